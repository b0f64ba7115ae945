// The 16F84's successors through the real binary on the simulated
// programmer, each with a file gpasm assembles for it: every command, the
// chip judged by srec_cmp and gpdasm rather than by velko, and no violation
// of the chip model in any run that should have none. Then what this
// circuit does to them: the wrong chip in either direction, a PGM pin left
// open, a configuration word that would lock the chip out.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/assemble.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

// "" when srec_cmp finds a, cut to the places b has data, the same as b.
// The 16F87/88's second configuration word has two bits; an erased chip
// reads the others as 0, whatever the file gives there: that word is
// compared apart, under its bits (CONFIG2 below).
std::string srecsame(const std::string& a, const std::string& b) {
  RunOptions tool;
  tool.binary = toolpath("srec_cmp");
  Ran r = Child({a, "-intel", "-crop", "-within", b, "-intel", "-exclude", "0x4010", "0x4012", b, "-intel", "-exclude",
                 "0x4010", "0x4012", "-verbose"},
                tool)
              .wait();
  if (r.status != 0) return r.out + r.err;
  std::map<unsigned, unsigned> x, y;
  std::string problem;
  if (!hexwords(readfile(a), x, problem) || !hexwords(readfile(b), y, problem)) return problem;
  if (y.count(0x2008) && (x[0x2008] & 0x0003) != (y[0x2008] & 0x0003)) return "CONFIG2 differs";
  return "";
}

// gpdasm's listing of what a file holds within the places another has
// data (srec_cat cuts it first).
std::string disassembled(const TestChip& t, const std::string& file, const std::string& within,
                         const std::string& scratch) {
  RunOptions cat, dasm;
  cat.binary = toolpath("srec_cat");
  dasm.binary = toolpath("gpdasm");
  Ran cut = Child({file, "-intel", "-crop", "-within", within, "-intel", "-o", scratch, "-intel"}, cat).wait();
  EXPECT_EQ(cut.status, 0) << cut.err;
  std::string out = Child({"-p", "p" + lower(t.name), scratch}, dasm).wait().out, kept;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("2008:", 0) != 0) kept += line + "\n";  // CONFIG2: compared by srecsame
  return kept;
}

// What a run that should meet no violation of the chip model may say on
// stderr.
bool clean(const Ran& r) { return r.err.find("PIC simulado") == std::string::npos; }

class Successor : public ::testing::TestWithParam<TestChip> {};

TEST_P(Successor, EveryCommandOnAFileGpasmAssembled) {
  const TestChip& t = GetParam();
  ASSERT_NE(toolpath("gpasm"), "") << "gputils is missing (scripts/setup installs it)";
  ASSERT_NE(toolpath("srec_cmp"), "") << "srecord is missing (scripts/setup installs it)";
  Bench b(t);
  b.setchip(junkchip(t, 0x3FF2));
  std::string hex = assemble(b.dir, t);

  Ran r = b.run({"write", "-q", "-d", t.name, hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, pgmnote(t));
  EXPECT_EQ(srecsame(b.chipfile, hex), "");
  r = b.run({"verify", "-q", "-d", t.name, hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(clean(r)) << r.err;

  // What read gives is the file, by srec_cmp and by gpdasm; show lists the
  // file as read lists the chip.
  std::string back = b.dir.path() + "/back.hex";
  r = b.run({"read", "-q", "-d", t.name, back});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(srecsame(back, hex), "");
  EXPECT_EQ(disassembled(t, back, hex, b.dir.path() + "/a.hex"), disassembled(t, hex, hex, b.dir.path() + "/b.hex"));
  Ran listed = b.run({"read", "--format", "list", "-d", t.name, "-"});
  Ran shown = b.run({"show", "-d", t.name, hex});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, listed.out);
  EXPECT_EQ(shown.out.rfind("PIC" + std::string(t.name) + "\nMemoria de programa\n", 0), 0u) << shown.out;

  // id names the chip, and decodes its configuration word(s) in Spanish.
  r = b.run({"id"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("PIC" + std::string(t.name) + ", revisión 1\nPalabra de configuración: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  Oscilador:            XT\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Palabra de configuración 2:") != std::string::npos, t.config2) << r.out;

  // blank, erase, blank; -d auto finds the chip.
  EXPECT_EQ(b.run({"blank", "-q", "-d", t.name}).status, 1);
  r = b.run({"erase", "-q", "-d", t.name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(clean(r)) << r.err;
  EXPECT_EQ(chipdiff(b.chip(), erasedchip(t)), "");
  EXPECT_EQ(b.run({"blank", "-q", "-d", t.name}).status, 0);
  r = b.run({"write", "-d", "auto", hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("-d auto: PIC" + std::string(t.name) + ", revisión 1\n", 0), 0u) << r.out;
  EXPECT_EQ(srecsame(b.chipfile, hex), "");

  // --incremental: nothing written where nothing differs; a word that
  // differs needs the whole chip erased on the chips that cannot rewrite
  // one in place, and is rewritten alone on the others.
  r = b.run({"write", "--incremental", "-d", t.name, hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" 0 palabras escritas con ciclo de escritura"), std::string::npos) << r.out;
  ChipImage changed = b.chip();
  changed.program[5] = 0x0000;  // a word the file gives
  b.setchip(changed);
  r = b.run({"write", "-q", "--incremental", "-d", t.name, hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("no puede reescribir una palabra en su sitio: se borra y se escribe entero") != std::string::npos,
            t.successor)
      << r.err;
  EXPECT_EQ(srecsame(b.chipfile, hex), "");
  EXPECT_TRUE(clean(r)) << r.err;
}

// The wrong chip, in either direction: nothing is written.
TEST_P(Successor, TheWrongChipIsRefusedEitherWay) {
  const TestChip& t = GetParam();
  Bench socket(t), old(testchip("16F84"));  // a successor, and a PIC16F84
  std::string hex = socket.file("s.hex", hexfile({{0, 0x2805}, {CONFIGADDR, 0x3FF1}}));  // fits either
  Ran r = socket.run({"write", "-q", "-d", "16F84", hex});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("el PIC del zócalo es un PIC" + std::string(t.name)), std::string::npos) << r.err;
  EXPECT_EQ(readfile(socket.chipfile), "");  // no file: the chip was never changed
  r = old.run({"write", "-q", "-d", t.name, hex});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("no se encontró ningún ID de dispositivo (3FFF): no es un PIC" + std::string(t.name)),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readfile(old.chipfile), "");
}

// An erased chip has LVP on: with its PGM pin left open it misreads the
// entry, and the write fails; the chip model says why.
TEST_P(Successor, APgmPinLeftOpenSpoilsTheWrite) {
  const TestChip& t = GetParam();
  if (!t.pgm) GTEST_SKIP() << "no PGM pin";
  Bench b(t);
  RunOptions o;
  o.env["VKPGM"] = "float";
  Ran r = b.run({"write", "-q", "-d", t.name, assemble(b.dir, t)}, o);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(pgmnote(t)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PIC simulado"), std::string::npos) << r.err;
}

// The internal oscillator with MCLR off locks the chip out of this circuit:
// refused, or with --force written with a warning, after which the chip
// never enters programming mode again here.
TEST_P(Successor, AWordThatLocksTheChipOutIsRefusedUnlessForced) {
  const TestChip& t = GetParam();
  if (!sim::facts(t.sim).internaloscillator) GTEST_SKIP() << "no internal oscillator, no MCLRE";
  Bench b(t);
  std::string locking = assemble(b.dir, t, "INTOSCIO", "OFF");
  Ran r = b.run({"write", "-q", "-d", t.name, locking});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("elige el oscilador interno con MCLR desactivado"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("use _MCLRE_ON o un oscilador externo; --force la escribe de todos modos."), std::string::npos)
      << r.err;
  EXPECT_EQ(readfile(b.chipfile), "");
  r = b.run({"write", "-q", "--force", "-d", t.name, locking});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--force: se escribe de todos modos; puede que este circuito no vuelva a programar el PIC."),
            std::string::npos)
      << r.err;
  r = b.run({"verify", "-q", "-d", t.name, locking});
  EXPECT_NE(r.status, 0);
}

// CPD protects the EEPROM: a word that turns it on goes last, after the
// EEPROM it hides has been written and verified, whether the file, -c or
// the word kept across an erase (--only eeprom) carries it. The chip file
// and gpdasm judge what the chip holds; its reads then show 0 there, and
// the compare that fails names CPD.
TEST_P(Successor, DataProtectionGoesOnAfterTheEeprom) {
  const TestChip& t = GetParam();
  if (!t.eeprom) GTEST_SKIP() << "no EEPROM";
  Bench b(t);
  b.setchip(junkchip(t, 0x3FF2));
  std::string hex = assemble(b.dir, t, "XT", "ON", "ON");
  Ran r = b.run({"write", "-d", t.name, hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(clean(r)) << r.err;
  // After the verify (the 16F87/88's second word rides with the first).
  size_t verified = r.out.find("Verificando: "), protecting = r.out.find("Protegiendo: ");
  EXPECT_NE(protecting, std::string::npos) << r.out;
  EXPECT_LT(verified, protecting) << r.out;
  EXPECT_NE(r.out.find("La EEPROM del PIC ahora está protegida (CPD): ya no se puede verificar ni leer.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(srecsame(b.chipfile, hex), "");
  EXPECT_EQ(disassembled(t, b.chipfile, hex, b.dir.path() + "/a.hex"), disassembled(t, hex, hex, b.dir.path() + "/b.hex"));
  EXPECT_EQ(b.chip().eeprom[0], unsigned('V'));

  // A protected EEPROM reads 0 on the model, as on a real chip.
  r = b.run({"verify", "-d", t.name, hex});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("velko: Error en 2100: Esperando 0056, encontrado 0000.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("velko: La EEPROM del PIC está protegida (CPD): se lee como 0.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("causa probable: la EEPROM está protegida (CPD"), std::string::npos) << r.err;
  std::string back = b.dir.path() + "/back.hex";
  r = b.run({"read", "-q", "-d", t.name, back});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("velko: La EEPROM del PIC está protegida (CPD): se lee como 0.\n"), std::string::npos) << r.err;

  // The same word from -c, on a file without it.
  Bench c(t);
  std::string plain = c.file("plain.hex", hexfile({{0, 0x2805}, {EEBASE, 0x55}, {EEBASE + 1, 0xAA}}));
  r = c.run({"write", "-q", "-d", t.name, "-c", "cpd=on,lvp=off,fosc=xt", plain});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(clean(r)) << r.err;
  ChipImage chip = c.chip();
  EXPECT_EQ(chip.eeprom[0], 0x55u);
  EXPECT_EQ(chip.eeprom[1], 0xAAu);
  EXPECT_EQ(chip.config & 0x0100, 0u);

  // --only eeprom on that chip: its word, CPD and all, is kept across the
  // erase, and put back after the new EEPROM.
  std::string other = c.file("other.hex", hexfile({{EEBASE, 0x12}}));
  r = c.run({"write", "-q", "--only", "eeprom", "--backup", c.dir.path() + "/kept.hex", "-d", t.name, other});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(clean(r)) << r.err;
  ChipImage now = c.chip();
  EXPECT_EQ(now.eeprom[0], 0x12u);
  EXPECT_EQ(now.eeprom[1], 0xFFu);
  EXPECT_EQ(now.program[0], 0x2805u);
  EXPECT_EQ(now.config, chip.config);
}

// Load configuration's frame is the first ID word's latch on the 16F87/88,
// 16F818/819 and 16F716: it carries 3FFF, or the ID0 the file gives, so
// that a file without ID0 leaves it erased and one with ID0 = 3FFF
// verifies. On every successor, judged by the chip file and gpdasm.
TEST_P(Successor, TheIdWordsAreTheFilesAndNoOthers) {
  const TestChip& t = GetParam();
  const std::map<unsigned, unsigned> cases[] = {
      {{0, 0x2805}, {IDBASE + 1, 0x0011}, {IDBASE + 2, 0x0022}, {IDBASE + 3, 0x0033}, {CONFIGADDR, 0x3FF1}},
      {{0, 0x2805}, {IDBASE, 0x3FFF}, {IDBASE + 1, 0x0011}, {CONFIGADDR, 0x3FF1}},
      {{0, 0x2805}, {IDBASE, 0x1234}, {IDBASE + 3, 0x0033}, {CONFIGADDR, 0x3FF1}},
  };
  for (const auto& words : cases) {
    Bench b(t);
    std::string hex = b.file("ids.hex", hexfile(words));
    Ran r = b.run({"write", "-q", "-d", t.name, hex});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(clean(r)) << r.err;
    EXPECT_EQ(chipdiff(b.chip(), written(words, t)), "");
    EXPECT_EQ(srecsame(b.chipfile, hex), "");
    EXPECT_EQ(disassembled(t, b.chipfile, hex, b.dir.path() + "/a.hex"),
              disassembled(t, hex, hex, b.dir.path() + "/b.hex"));
    EXPECT_EQ(b.run({"verify", "-q", "-d", t.name, hex}).status, 0);
  }
}

// The 16F716 has no EEPROM: --only cannot take it, and --keep-eeprom keeps
// nothing.
TEST(Successor716, AMemoryTheChipLacks) {
  Bench b(testchip("16F716"));
  std::string hex = b.file("a.hex", hexfile({{0, 0x2805}, {CONFIGADDR, 0x3FF1}}));
  Ran r = b.run({"write", "-q", "--only", "eeprom", "-d", "16F716", hex});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velko: --only: el PIC16F716 no tiene EEPROM.\n");
  r = b.run({"write", "-q", "--keep-eeprom", "-d", "16F716", hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "velko: el PIC16F716 no tiene EEPROM: --keep-eeprom no cambia nada.\n");
  // What an erase of the whole chip takes and is kept: only what it has.
  std::string backup = b.dir.path() + "/kept.hex";
  r = b.run({"write", "-q", "--only", "config", "--backup", backup, "-d", "16F716", hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("lo que se conserva (la memoria de programa, los ID) está guardado en " + backup + "."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("EEPROM"), std::string::npos) << r.err;
}

// Partial code protection (the 16F627/628's CP_75 and CP_50, the 16F873-877's
// CP_HALF and CP_UPPER_256): the word goes
// on after every word was written and verified; then the protected part
// reads 0 and the rest as written, on the model and in what velko says of
// it: the read's, the verify's and diagnose's lines name the range, and the
// listing names the setting's range. Each setting on each chip that has one.
TEST(PartialProtection, EachSettingProtectsItsRangeAndNoOther) {
  struct Case {
    const char* chip;
    const char* cp;       // -c cp=...
    unsigned first, last; // the words it protects; last < first: none
    const char* listed;   // the listing's line
  } cases[] = {
      {"16F628", "all", 0x000, 0x7FF, "0000-07FF"},
      {"16F628", "75", 0x200, 0x7FF, "0200-07FF"},
      {"16F628", "50", 0x400, 0x7FF, "0400-07FF"},
      {"16F627", "all", 0x000, 0x3FF, "0000-03FF"},
      {"16F627", "75", 0x200, 0x3FF, "0200-03FF"},
      {"16F627", "50", 1, 0, "ninguna (50)"},
      {"16F877", "half", 0x1000, 0x1FFF, "1000-1FFF"},
      {"16F877", "upper_256", 0x1F00, 0x1FFF, "1F00-1FFF"},
      {"16F873", "half", 0x0800, 0x0FFF, "0800-0FFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " cp=" + c.cp);
    const TestChip* t = &testchip(c.chip);
    Bench b(*t);
    // A word below 0x200, one in each quarter above it, and the last.
    std::map<unsigned, unsigned> words = {{0x000, 0x2805}, {0x1FF, 0x3401}, {0x200, 0x3402},
                                          {0x3FF, 0x3403}, {CONFIGADDR, 0x3FF1}};
    if (t->size > 0x400) words.insert({{0x400, 0x3404}, {0x7FF, 0x3405}});
    if (t->size > 0x800) words.insert({{0x800, 0x3406}, {0xEFF, 0x3407}, {0xF00, 0x3408}, {0xFFF, 0x3409}});
    if (t->size > 0x1000) words.insert({{0x1000, 0x340A}, {0x1EFF, 0x340B}, {0x1F00, 0x340C}, {0x1FFF, 0x340D}});
    std::string hex = b.file("p.hex", hexfile(words));
    Ran r = b.run({"write", "-d", t->name, "-c", std::string("cp=") + c.cp, hex});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(clean(r)) << r.err;
    EXPECT_LT(r.out.find("Verificando: "), r.out.find("Protegiendo: ")) << r.out;
    if (c.first != 0 && c.last >= c.first) {
      EXPECT_NE(r.out.find("El PIC ahora está protegido de " + std::string(c.listed).substr(0, 4) + " a " +
                           std::string(c.listed).substr(5, 4) + ": esa parte ya no se puede verificar ni leer.\n"),
                std::string::npos)
          << r.out;
    }
    // The model holds every word; its reads give 0 in the range alone.
    ChipImage chip = b.chip();
    for (const auto& [a, v] : words)
      if (a < CONFIGADDR) {
        EXPECT_EQ(chip.program[a], v) << std::hex << a;
      }
    bool some = c.last >= c.first;
    Ran back = b.run({"read", "--format", "list", "-d", t->name, "-"});
    EXPECT_EQ(back.status, some ? 1 : 0) << back.err;
    EXPECT_NE(back.out.find("  Protección de código: " + std::string(c.listed) + "\n"), std::string::npos) << back.out;
    const std::string listed = c.listed, from = listed.substr(0, 4), to = listed.substr(5, 4);
    std::string range = c.first == 0 ? "El PIC está protegido: su memoria de programa se lee como 0."
                                     : "El PIC está protegido de " + from + " a " + to +
                                           ": esa parte de su memoria de programa se lee como 0.";
    if (some) {
      EXPECT_NE(back.err.find("velko: " + range + "\n"), std::string::npos) << back.err;
    } else {
      EXPECT_EQ(back.err.find("protegido"), std::string::npos) << back.err;
    }
    std::string out = b.dir.path() + "/back.hex";
    b.run({"read", "-q", "-d", t->name, out});
    std::map<unsigned, unsigned> got;
    std::string problem;
    ASSERT_TRUE(hexwords(readfile(out), got, problem)) << problem;
    for (const auto& [a, v] : words)
      if (a < CONFIGADDR) {
        EXPECT_EQ(got[a], a >= c.first && a <= c.last ? 0u : v) << std::hex << a;
      }

    // verify names the range; diagnose too, where the word protects any.
    r = b.run({"verify", "-d", t->name, "-c", std::string("cp=") + c.cp, hex});
    EXPECT_EQ(r.status, some ? 1 : 0) << r.err;
    if (some) {
      EXPECT_NE(r.err.find("velko: " + range + "\n"), std::string::npos) << r.err;
    }
    r = b.run({"diagnose", "-d", t->name});
    std::string active = "protección de código activa";
    if (c.first != 0 && some) active += " de " + from + " a " + to;
    EXPECT_EQ(r.out.find(active + ": mal\n") != std::string::npos, some) << r.out;
  }
}

// The enhanced mid-range parts fit the socket, and the programming voltage
// would harm them: refused by name with status 2, the port never opened
// (no trace, no chip file), whatever the command and however -d spells it.
TEST(Refused, TheEnhancedMidRangePartsAreNeverDriven) {
  const std::string why =
      " no se programa con este circuito: la gama media mejorada (12F1xxx y 16F1xxx) admite como mucho 9.0 V en "
      "MCLR/Vpp (el 16F1826 y el 16F1827; sin confirmar en los demás) y el circuito pone de 12 a 14 V, que la "
      "dañarían\n";
  struct Case {
    std::vector<std::string> args;
    const char* part;
  } cases[] = {
      {{"write", "-d", "16F1826", "HEX"}, "16F1826"},
      {{"-d", "PIC16F1827", "erase"}, "16F1827"},
      {{"read", "-d", "p16f1847", "-"}, "16F1847"},
      {{"-d", "16lf1847", "id"}, "16LF1847"},
      {{"-d", "12F1822", "blank"}, "12F1822"},
      {{"-d", "16F84", "-d", "16F1829LIN", "verify", "HEX"}, "16F1829LIN"},
  };
  for (const Case& c : cases) {
    Bench b(testchip("16F84"));
    std::string hex = b.file("a.hex", hexfile({{0, 0x2805}, {CONFIGADDR, 0x3FF1}}));
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "HEX") a = hex;
    RunOptions o;
    o.env["VKTRACE"] = b.dir.path() + "/run.vcd";
    o.env["VKSIM"] = b.chipfile;
    Ran r = b.run(args, o);
    EXPECT_EQ(r.status, 2) << c.part;
    EXPECT_EQ(r.err, "velko: el PIC" + std::string(c.part) + why);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readfile(b.dir.path() + "/run.vcd"), "") << c.part;
    EXPECT_EQ(readfile(b.chipfile), "") << c.part;
  }
  // A chip velko takes, on the same bench, leaves its trace.
  Bench b(testchip("16F84"));
  RunOptions o;
  o.env["VKTRACE"] = b.dir.path() + "/run.vcd";
  EXPECT_EQ(b.run({"-d", "16F84", "blank"}, o).status, 0);
  EXPECT_NE(readfile(b.dir.path() + "/run.vcd"), "");
}

std::vector<TestChip> successors() {
  std::vector<TestChip> out;
  // The chips after the 16F84 and its kin: those with a PGM pin or
  // another erase.
  for (const TestChip& t : chiptypes())
    if (t.successor || t.pgm) out.push_back(t);
  return out;
}

INSTANTIATE_TEST_SUITE_P(EachSuccessor, Successor, ::testing::ValuesIn(successors()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
