#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "shell/load.h"
#include "support/hextext.h"
#include "support/tempdir.h"

namespace {

const std::string KEY = "\nPresione una tecla para continuar...\n";
const std::string ASK = "Archivo a cargar: ";
const std::string DONE = "Carga completa.\n" + KEY;
const std::string CANNOTOPEN = "No se puede abrir el archivo.\n" + KEY;
const std::string DEFAULTWARNING =
    std::string("Cuidado: el archivo HEX no contenía la palabra de configuración.\n\n"
                "La siguienta configuración será usada:\n\n"
                "  Oscilador RC\n"
                "  Watchdog timer desactivado\n"
                "  Power-up timer activado\n"
                "  Sin protección de código\n\n"
                "Puede especificar otra configuración en el assembler o en el menú.\n"_cp) +
    KEY;
const std::string BITSWARNING =
    std::string("Cuidado: La palabra de configuración tiene bits inválidos.\n\n"
                "Su programa pudo haber sido ensamblado para un tipo\n"
                "diferente de PIC. Seleccione el dispositivo cuidadosamente.\n"
                "\n"_cp) +
    KEY;

// The screens written, each without the header drawn at its top.
std::vector<std::string> screens(const std::string& output) {
  const std::string header_end = "---------------------------------\n\n";
  std::vector<std::string> out;
  size_t at = output.find('\f');
  while (at != std::string::npos) {
    size_t next = output.find('\f', at + 1);
    std::string s = output.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    size_t body = s.find(header_end);
    out.push_back(body == std::string::npos ? s : s.substr(body + header_end.size()));
    at = next;
  }
  return out;
}

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    s.DEVICE = 2;
    s.CMASK = 0x3FFF;
    s.DEFAULTCONFIG = 0x3FF3;
  }

  // Runs the load command on a name typed by the user, pressing a key at
  // every wait; returns its screens.
  std::vector<std::string> run(const std::string& name) {
    platform::ScriptedConsole con{name + "\n", " ", " ", " "};
    load(s);
    return screens(con.output());
  }

  std::string file(const std::string& lines) { return dir.write("prog.hex", lines); }

  MenuState s;
  TempDir dir;
};

const std::string CODE = ":020000000528D1\n";

TEST_F(Load, AFileWithAValidConfigurationWord) {
  std::string name = file(CODE + ":02400E00F13F80\n:00000001FF\n");
  EXPECT_EQ(run(name), std::vector<std::string>{ASK + loadsummary(1, 1, 0, 0) + DONE});
  EXPECT_EQ(std::string(s.FNAME), name);
  EXPECT_EQ(s.CMEM[0], 0x3FF1);
}

TEST_F(Load, AConfigurationWordWithBitsTheChipLacks) {
  std::string name = file(CODE + hexrecord(0, 0x400E, {0xF1, 0xFF}) + "\n");
  EXPECT_EQ(run(name),
            (std::vector<std::string>{ASK + loadsummary(1, 1, 0, 0) + DONE, BITSWARNING}));
  EXPECT_EQ(s.CMEM[0], 0xFFF1);  // kept as loaded
  EXPECT_EQ(s.CUSED, 1);
}

TEST_F(Load, AFileWithoutAConfigurationWord) {
  std::string name = file(CODE);
  auto shown = run(name);
  EXPECT_EQ(shown, (std::vector<std::string>{ASK + loadsummary(1, 0, 0, 0) + DONE, DEFAULTWARNING}));
  EXPECT_EQ(s.CUSED, 0);
  EXPECT_EQ(s.CMEM[0], 0);  // the default is only announced
}

TEST_F(Load, TheHeaderOfTheWarningShowsTheFile) {
  platform::ScriptedConsole con{file(CODE) + "\n", " ", " "};
  load(s);
  EXPECT_NE(con.screen().find("PIC16F84   " + dir.path() + "/prog.hex\n"), std::string::npos);
}

TEST_F(Load, AFileReplacesTheEditorsConfigurationWord) {
  s.CMEM[0] = 0x0005;
  s.CUSED = 1;
  run(file(CODE + ":02400E00F13F80\n"));
  EXPECT_EQ(s.CMEM[0], 0x3FF1);
  EXPECT_EQ(s.CUSED, 1);

  // A file without one leaves the image without one, and says so.
  s.CMEM[0] = 0x0005;
  auto shown = run(file(CODE));
  EXPECT_EQ(s.CUSED, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], DEFAULTWARNING);
}

// The reader's message, its failure with a key wait, "Carga completa."
// with one, then, the counts being 0, the default configuration's warning.
TEST_F(Load, AFailedLoadStillEndsAsEveryLoadDoes) {
  const std::string failed = "No se pudo encontrar el archivo.\n" + KEY + DONE;
  struct Case {
    std::string lines, cause;
  } cases[] = {
      {CODE + ":02400E00F13F80\n:02080000FF3FB8\n", "Dirección inválida: 0400H\n"_cp},
      {CODE + ":020000000528D2\n", "No se puede decodificar la línea:  ':020000000528D2'...\n"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    platform::ScriptedConsole con{file(c.lines) + "\n", " ", " ", " "};
    load(s);
    EXPECT_EQ(screens(con.output()), (std::vector<std::string>{ASK + c.cause + failed, DEFAULTWARNING}));
    EXPECT_STREQ(s.FNAME, "");
    EXPECT_EQ(s.PUSED + s.CUSED, 0);
  }
}

TEST_F(Load, NamesThatCannotBeOpened) {
  // A successful load first: a failed open leaves its image alone.
  run(file(CODE + ":02400E00F13F80\n"));
  ASSERT_EQ(s.PUSED, 1);
  for (const std::string& name : {std::string(""), dir.path(), dir.path() + "/missing.hex",
                                  dir.path() + "/prog.hex "}) {
    std::snprintf(s.FNAME, sizeof s.FNAME, "before");
    EXPECT_EQ(run(name), std::vector<std::string>{ASK + CANNOTOPEN}) << name;
    EXPECT_STREQ(s.FNAME, "") << name;
    EXPECT_EQ(s.PUSED, 1) << name;
    EXPECT_EQ(s.CUSED, 1) << name;
    EXPECT_EQ(s.PMEM[0], 0x2805) << name;
  }
}

// Files as they come from editors and downloads.
TEST_F(Load, AByteOrderMarkKeepsTheFirstRecordAndACutFileLoadsAsEver) {
  // The first record's word is loaded: the summary counts it.
  std::string name = file("\xEF\xBB\xBF" + CODE + ":02400E00F13F80\n:00000001FF\n");
  EXPECT_EQ(run(name), std::vector<std::string>{ASK + loadsummary(1, 1, 0, 0) + DONE});
  EXPECT_EQ(s.PMEM[0], 0x2805);
  // No end record: read to its end, "Carga completa." as the menu always said.
  name = file(CODE + ":02400E00F13F80\n");
  EXPECT_EQ(run(name), std::vector<std::string>{ASK + loadsummary(1, 1, 0, 0) + DONE});
  EXPECT_EQ(s.CMEM[0], 0x3FF1);
}

TEST_F(Load, TheNameIsTakenAsTyped) {
  // Trailing blanks stay part of the name.
  std::string name = dir.write("blank.hex ", CODE + ":02400E00F13F80\n");
  EXPECT_EQ(run(name), std::vector<std::string>{ASK + loadsummary(1, 1, 0, 0) + DONE});
  EXPECT_EQ(std::string(s.FNAME), name);
}

}  // namespace
