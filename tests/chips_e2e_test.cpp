// What the command line does with the chip's own facts, through the real
// binary on the simulated programmer: the device ID (id, and the check
// before every command), and configuration words made for other chips.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/causelines.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

struct Socket {
  Socket(const TestChip& t, std::map<std::string, std::string> more = {}) : type(t), env(std::move(more)) {
    chipfile = dir.path() + "/chip.hex";
    env["VKSIM"] = chipfile;
    env["VKCHIP"] = t.name;
  }
  Ran run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.env = env;
    return runvelko(args, options);
  }
  ChipImage chip() const {
    ChipImage c;
    std::string problem;
    EXPECT_TRUE(readchip(chipfile, type, c, problem)) << problem;
    return c;
  }
  const TestChip& type;
  std::map<std::string, std::string> env;
  TempDir dir;
  std::string chipfile;
};

const TestChip& typenamed(const std::string& name) {
  for (const TestChip& t : chiptypes())
    if (name == t.name) return t;
  throw name;
}

TEST(DeviceId, IdNamesTheChipAndDecodesItsConfigurationWord) {
  struct Case {
    const char* chip;
    std::vector<std::string> args;
    std::string revision;  // VKCHIPREV, "" unset
    int status;
    std::string out;
  } cases[] = {
      {"16F84A", {"id"}, "", 0,
       "PIC16F84A, revisión 1\nPalabra de configuración: 3FF1\n"
       "  Oscilador:            XT\n  Watch Dog Timer:      Desactivado\n"
       "  Power on Reset:       Activado\n  Protección de código: Desactivado\n"},
      {"16F84A", {"id"}, "7", 0, "PIC16F84A, revisión 7\n"},
      // No device ID: the word decoded as -d's chip has it, else not at all.
      {"16F84", {"id"}, "", 1,
       "No se encontró ningún ID de dispositivo (3FFF): un PIC16C84, PIC16F84 o PIC16F83 no lo tiene, "
       "o el zócalo o el circuito no contesta.\nPalabra de configuración: 3FF1\n"
       "  (-d nombra el PIC para descifrar sus ajustes)\n"},
      {"16F83", {"id", "-d", "16F83"}, "", 1, "Palabra de configuración: 3FF1\n  Oscilador:            XT\n"},
      {"16C84", {"id", "-d", "16C84"}, "", 1, "  Power on Reset:       Desactivado\n"},
      // LPT2 has nothing attached: the line floats high, and nothing read
      // proves a chip there.
      {"16F84A", {"id", "-F", "-p", "2"}, "", 3, "No se encontró ningún ID de dispositivo (3FFF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " " + c.revision);
    std::map<std::string, std::string> env;
    if (!c.revision.empty()) env["VKCHIPREV"] = c.revision;
    Socket s(typenamed(c.chip), env);
    ChipImage chip = erasedchip(s.type);
    chip.config = 0x3FF1;
    s.dir.write("chip.hex", chiptext(chip));
    Ran r = s.run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
}

TEST(DeviceId, ANamedChipWithAnIdIsCheckedBeforeAnythingElse) {
  Socket s(typenamed("16F84"));
  ChipImage chip = junkchip(1024, 0x3FF2);
  s.dir.write("chip.hex", chiptext(chip));
  const std::string before = readfile(s.chipfile);
  std::string hex = s.dir.write("blink.hex", readfile(VELKO_SOURCE_DIR "/examples/blink.hex"));
  std::string out = s.dir.path() + "/out.hex";
  const std::string refused =
      "velko: no se encontró ningún ID de dispositivo (3FFF): no es un PIC16F84A, y nada de lo leído prueba que haya "
      "un PIC en el zócalo ni que el circuito conteste; --force no sigue sin él.\n" + OTHERCHIP;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"write", hex}, {"write", "--incremental", hex}, {"verify", hex}, {"read", out}, {"blank"}, {"erase"}}) {
    SCOPED_TRACE(args[0]);
    args.insert(args.begin(), {"-d", "16F84A"});
    Ran r = s.run(args);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, refused);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readfile(s.chipfile), before);
  }
  EXPECT_EQ(readfile(out), "");  // not made

  // Nor does --force: an ID of 3FFF proves no chip there at all.
  Ran r = s.run({"-d", "16F84A", "-F", "-q", "erase"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.err, refused);
  EXPECT_EQ(readfile(s.chipfile), before);

  // The chip -d names passes: nothing is said.
  Socket a(typenamed("16F84A"));
  r = a.run({"-d", "16F84A", "-q", "blank"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Configuration words found in public projects for other chips: on a
// PIC16F8x their protection bits are uneven (the chip would be left
// protected), on a PIC16C84 they clear bits it does not have.
TEST(ConfigurationWord, AWordMadeForAnotherChipIsRefusedUnlessForced) {
  struct Case {
    unsigned config;
    bool on16c84, on16f8x;  // whether the chip takes it
  } cases[] = {
      {0x3F65, false, false},  // PIC16F628: XT, watchdog on, power-up timer, MCLR, BOD
      {0x3F75, false, false},
      {0x3F09, false, false},
      {0x2F4A, false, false},  // PIC16F877
      {0x3FF1, true, true},
      {0x3FFB, true, true},
      {0x000F, false, true},   // 16F8x protected
      {0x3FEF, true, false},   // 16C84 protected
      {0x1FF3, false, false},
  };
  for (const TestChip& t : menuchips()) {  // the successors' words: successors_e2e_test
    for (const Case& c : cases) {
      bool takes = t.name == std::string("16C84") ? c.on16c84 : c.on16f8x;
      char shown[8];
      std::snprintf(shown, sizeof shown, "%04X", c.config);
      SCOPED_TRACE(std::string(t.name) + " " + shown);
      Socket s(t);
      std::string hex = s.dir.write("c.hex", hexfile({{0, 0x2805}, {CONFIGADDR, c.config}}));
      Ran r = s.run({"write", "-q", "-d", t.name, hex});
      const std::string warning = "velko: Cuidado: La palabra de configuración tiene bits inválidos.\n";
      if (takes) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        continue;
      }
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err.rfind(warning, 0), 0u) << r.err;
      EXPECT_NE(r.err.find(std::string("velko: la palabra de configuración ") + shown +
                           " parece hecha para otro PIC, no para un PIC" + t.name +
                           "; --force la escribe de todos modos.\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(readfile(s.chipfile), "");  // nothing written, not even the erase
      // verify only compares, with the load's warning.
      r = s.run({"verify", "-q", "-d", t.name, hex});
      EXPECT_EQ(r.err.rfind(warning, 0), 0u) << r.err;
      r = s.run({"write", "-q", "-F", "-d", t.name, hex});
      EXPECT_NE(r.err.find(std::string("velko: --force: se escribe la palabra de configuración ") + shown),
                std::string::npos)
          << r.err;
      EXPECT_NE(readfile(s.chipfile), "");
    }
  }
}

}  // namespace
