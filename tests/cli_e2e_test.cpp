// The command-line mode through the real binary on the simulated programmer,
// as a script or a Makefile runs it: each command on each chip type, the
// chip file read back independently, stdout, stderr and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "support/causelines.h"
#include "support/e2e.h"
#include "support/hextext.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

// Every cell of a chip full of something else, not protected.
ChipImage junk(const ChipShape& shape) { return junkchip(shape, 0x3FF2); }

// The words of the map that are not the erased value: those a write after
// the erase gives a programming cycle.
unsigned cycles(const std::map<unsigned, unsigned>& words) {
  unsigned n = 0;
  for (const auto& [a, v] : words) n += (v & (a >= EEBASE ? 0xFF : 0x3FFF)) != (a >= EEBASE ? 0xFFu : 0x3FFFu);
  return n;
}

bool isdigits(const std::string& s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Every command on every chip type, through one port: the simulated PC's
// LPT1 (port empty), or its emulated USB adapter carrying the same circuit
// and chip ("ftdi"). The runs and their outcome the same, every edge judged.
static void eachcommandoneachchip(const std::string& port) {
  for (const TestChip& t : chiptypes()) {
    SCOPED_TRACE(t.name);
    const Bench b(t);
    auto run = [&](std::vector<std::string> args) {
      if (!port.empty()) args.insert(args.begin() + 1, {"-p", port});
      return b.run(args);
    };
    b.setchip(junk(t));
    auto words = sample(t);
    std::string hex = b.file("sample.hex", hexfile(words));
    const std::string n = std::to_string(words.size());

    // write: erase, every word the file holds, verify; nothing else.
    const std::string phases = "Borrando: " + std::to_string(t.phases) + " de " + std::to_string(t.phases) +
                               (t.phases == 1 ? " fase, T s\n" : " fases, T s\n");
    Ran r = run({"write", "-d", t.name, hex});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, pgmnote(t));
    EXPECT_EQ(untimed(r.out), phases +
                              "Escribiendo: " + n + " de " + n + " palabras, T s\n"
                              "Verificando: " + n + " de " + n + " palabras, T s\n"
                              "Programación completa. " + std::to_string(cycles(words)) +
                                  " palabras escritas con ciclo de escritura, " +
                                  std::to_string(words.size() - cycles(words)) + " sin él.\n");
    ChipImage chip = b.chip();
    EXPECT_EQ(chipdiff(chip, written(words, t)), "");

    r = run({"verify", "-d", t.name, hex});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(untimed(r.out), "Verificando: " + n + " de " + n + " palabras, T s\n"
                              "Verificación completa: " + n + " palabras coinciden.\n");

    // read: the whole chip in gpasm's layout, both formats; to stdout too.
    std::string back = b.dir.path() + "/back.hex", back8 = b.dir.path() + "/back8.hex";
    r = run({"read", "-d", t.name, back});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readfile(back), ":020000040000FA\n" + chiptext(chip));
    EXPECT_EQ(run({"read", "--format", "inhx8m", "-d", t.name, back8}).status, 0);
    EXPECT_EQ(readfile(back8), chiptext(chip));
    r = run({"read", "-d", t.name, "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, readfile(back));

    // blank, erase (which reads the chip back: without -d, the chip its
    // device ID names; one without an ID is erased only with -d), blank.
    const std::string all = std::to_string(t.cells());
    r = run({"blank", "-d", t.name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(untimed(r.out), "Comprobando: " + all + " de " + all + " palabras, T s\n");
    EXPECT_NE(r.err.find("velko: El PIC no está borrado: 0000 contiene 2800; "), std::string::npos) << r.err;
    r = run({"erase"});
    if (!t.hasid()) {
      EXPECT_EQ(r.status, 3);
      EXPECT_NE(r.err.find("no se borró nada"), std::string::npos) << r.err;
      EXPECT_EQ(chipdiff(b.chip(), chip), "");
      r = run({"erase", "-d", t.name});
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(untimed(r.out), phases + "Comprobando: " + all + " de " + all + " palabras, T s\n"
                              "Terminado: el PIC se lee borrado.\n");
    EXPECT_EQ(chipdiff(b.chip(), erasedchip(t)), "");
    r = run({"blank", "-d", t.name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(untimed(r.out), "Comprobando: " + all + " de " + all + " palabras, T s\nEl PIC está borrado.\n");

    // What read wrote, written onto another chip, gives the same chip.
    b.setchip(junk(t));
    EXPECT_EQ(run({"write", "-d", t.name, back}).status, 0);
    EXPECT_EQ(chipdiff(b.chip(), chip), "");
  }
}

TEST(CommandLine, EachCommandOnEachChipType) { eachcommandoneachchip(""); }

TEST(CommandLine, EachCommandOnEachChipTypeOnTheUsbAdapter) { eachcommandoneachchip("ftdi"); }

TEST(CommandLine, VerifyListsTheFirstTenDifferingWordsAndTheirNumber) {
  Bench b(testchip("16F84"));
  std::map<unsigned, unsigned> words;
  for (unsigned i = 0; i < 12; ++i) words[i] = 0x0100 + i;
  words[CONFIGADDR] = 0x3FF1;
  std::string hex = b.file("p.hex", hexfile(words));
  ChipImage chip = written(words, 1024);
  for (unsigned i = 0; i < 12; ++i) chip.program[i] = 0x0200 + i;
  b.setchip(chip);
  Ran r = b.run({"verify", "-d", "16f84", hex});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(untimed(r.out), "Verificando: 13 de 13 palabras, T s\n");
  std::string expected;
  for (unsigned i = 0; i < 10; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "velko: Error en %04X: Esperando %04X, encontrado %04X.\n", i, 0x100 + i, 0x200 + i);
    expected += line;
  }
  EXPECT_EQ(r.err, expected + "velko: 12 palabras difieren.\n" + OTHERPROGRAM);
}

TEST(CommandLine, AFileWithoutConfigurationWordGetsTheDefaultWithTheLoadsWarning) {
  Bench b(testchip("16C84"));
  std::map<unsigned, unsigned> words = {{0, 0x2805}, {1, 0x0000}};
  std::string hex = b.file("noconfig.hex", hexfile(words));
  Ran r = b.run({"write", "-q", "-d", "16C84", hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "velko: Cuidado: el archivo HEX no contenía la palabra de configuración.\n"
            "velko: La siguienta configuración será usada:\n"
            "velko:   Oscilador RC\n"
            "velko:   Watchdog timer desactivado\n"
            "velko:   Power-up timer activado\n"
            "velko:   Sin protección de código\n"
            "velko: Puede especificar otra configuración en el assembler o con --config.\n");
  EXPECT_EQ(b.chip().config, 0x3FFBu);
  // Settings composed in the device's layout, the others as in its default.
  EXPECT_EQ(b.run({"write", "-d", "16C84", "--config", "hs,cp=on", hex}).status, 0);
  EXPECT_EQ(b.chip().config, 0x3FEAu);
  EXPECT_EQ(b.run({"write", "-d", "16C84", "-c", "3ff1", hex}).err, "");
  EXPECT_EQ(b.chip().config, 0x3FF1u);
}

// A public 16F84 file's FFF1: bits 14 and 15 are no bits of a 14-bit chip,
// and the word is written and verified as the chip has it.
TEST(CommandLine, BitsFourteenAndFifteenOfTheConfigurationWordNeverCount) {
  Bench b(testchip("16F84"));
  std::string hex = b.file("fff1.hex", hexrecord(0, 0, {0x05, 0x28}) + "\n" + hexrecord(0, 0x400E, {0xF1, 0xFF}) +
                                           "\n:00000001FF\n");
  for (const char* command : {"write", "verify"}) {
    Ran r = b.run({command, "-q", "-d", "16F84", hex});
    EXPECT_EQ(r.status, 0) << command << r.err;
    EXPECT_EQ(r.err, "") << command;
  }
  EXPECT_EQ(b.chip().config, 0x3FF1u);
}

// Two records that give one word different values: which one the author
// meant is not for velko to guess.
TEST(CommandLine, AFileThatGivesAWordTwoValuesIsRefusedUnlessForced) {
  Bench b(testchip("16F84"));
  const std::map<unsigned, unsigned> last = {{0, 0x2805}, {1, 0x0000}, {CONFIGADDR, 0x3FF1}};
  std::string hex = b.file("twice.hex", hexrecord(0, 0x0002, {0x06, 0x28}) + "\n" + hexfile(last));
  b.setchip(erasedchip(1024));
  const std::string twice = "velko: dos registros dan a la dirección 0001 valores distintos, 2806 y 0000; ";
  Ran r = b.run({"write", "-q", "-d", "16F84", hex});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, twice + "--force toma el último.\nvelko: " + hex + ": no se pudo cargar el archivo.\n");
  EXPECT_EQ(chipdiff(b.chip(), erasedchip(1024)), "");
  r = b.run({"write", "-q", "-F", "-d", "16F84", hex});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, twice + "--force: se toma el último.\n");
  EXPECT_EQ(chipdiff(b.chip(), written(last, 1024)), "");
}

TEST(CommandLine, IncrementalWritesOnlyWhatDiffers) {
  Bench b(testchip("16F84"));
  auto words = sample(1024);
  std::string hex = b.file("s.hex", hexfile(words));
  ASSERT_EQ(b.run({"write", "-d", "16F84", hex}).status, 0);
  const std::string n = std::to_string(words.size());

  // Each word read once: found in place, it needs no verify after.
  Ran r = b.run({"write", "--incremental", "-d", "16F84", hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(untimed(r.out), "Escribiendo: " + n + " de " + n + " palabras, T s\n"
                            "Programación completa. 0 palabras escritas con ciclo de escritura, " + n + " sin él.\n");

  // One word changed in the file, one cell changed on the chip: two cycles,
  // and nothing outside the file is touched (no erase).
  words[5] = 0x1111;
  hex = b.file("s2.hex", hexfile(words));
  ChipImage chip = b.chip();
  chip.program[7] = 0x0007;
  chip.program[100] = 0x0100;  // not in the file: stays
  b.setchip(chip);
  r = b.run({"write", "--incremental", "-q", "-d", "16F84", hex});
  EXPECT_NE(r.out.find("Programación completa. 2 palabras escritas con ciclo de escritura"), std::string::npos)
      << r.out;
  ChipImage expected = written(words, 1024);
  expected.program[100] = 0x0100;
  EXPECT_EQ(chipdiff(b.chip(), expected), "");

  // A protected chip cannot be rewritten in place: erased and written whole.
  chip = b.chip();
  chip.config = 0x000F;
  b.setchip(chip);
  r = b.run({"write", "--incremental", "-d", "16F84", hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "velko: El PIC está protegido: se borra y se escribe entero.\n");
  EXPECT_EQ(r.out.rfind("Borrando: ", 0), 0u) << r.out;
  EXPECT_EQ(chipdiff(b.chip(), written(words, 1024)), "");
}

// A chip that cannot rewrite a word in place is compared first: a file
// found in place throughout is done with that one read of each word, any
// difference erases it and writes it whole.
TEST(CommandLine, IncrementalOnAChipThatCannotRewriteInPlaceComparesFirst) {
  const TestChip& t = testchip("16F628A");
  ASSERT_EQ(std::string(t.name), "16F628A");
  Bench b(t);
  auto words = sample(t);
  std::string hex = b.file("s.hex", hexfile(words));
  ASSERT_EQ(b.run({"write", "-d", t.name, hex}).status, 0);
  const std::string n = std::to_string(words.size());
  Ran r = b.run({"write", "--incremental", "-d", t.name, hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(untimed(r.out), "Comparando: " + n + " de " + n + " palabras, T s\n"
                            "Programación completa. 0 palabras escritas con ciclo de escritura, " + n + " sin él.\n");
  EXPECT_EQ(chipdiff(b.chip(), written(words, t)), "");

  ChipImage chip = b.chip();
  chip.program[7] = 0x0007;
  b.setchip(chip);
  r = b.run({"write", "--incremental", "-d", t.name, hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("se borra y se escribe entero"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Verificando: "), std::string::npos) << r.out;
  EXPECT_EQ(chipdiff(b.chip(), written(words, t)), "");
}

TEST(CommandLine, AProtectingConfigurationWordIsWrittenLast) {
  for (const TestChip& t : chiptypes()) {
    SCOPED_TRACE(t.name);
    Bench b(t);
    auto words = sample(t, t.protectedconfig);
    std::string hex = b.file("p.hex", hexfile(words));
    Ran r = b.run({"write", "-d", t.name, hex});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Verificando: "), std::string::npos);
    EXPECT_NE(r.out.find("Protegiendo: 1 de 1 palabra, "), r.out.npos) << r.out;
    EXPECT_NE(r.out.find("El PIC ahora está protegido: ya no se puede verificar ni leer.\n"), r.out.npos);
    EXPECT_EQ(chipdiff(b.chip(), written(words, t)), "");

    // What protection hides reads as 0.
    r = b.run({"verify", "-d", t.name, hex});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("velko: Error en 0000: Esperando 2800, encontrado 0000.\n"), r.err.npos) << r.err;
    EXPECT_NE(r.err.find("velko: El PIC está protegido: su memoria de programa se lee como 0.\n"), r.err.npos);
    std::string back = b.dir.path() + "/back.hex";
    r = b.run({"read", "-d", t.name, back});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velko: El PIC está protegido: su memoria de programa se lee como 0.\n" + PROTECTEDCHIP);
    std::map<unsigned, unsigned> got;
    std::string problem;
    ASSERT_TRUE(hexwords(readfile(back), got, problem)) << problem;
    EXPECT_EQ(got.at(0), 0u);
    EXPECT_EQ(got.at(CONFIGADDR), t.protectedconfig);
    if (t.eeprom) {
      EXPECT_EQ(got.at(EEBASE), 0x55u);
    }
    EXPECT_EQ(b.run({"blank", "-d", t.name}).status, 1);

    // The erase lifts it.
    EXPECT_EQ(b.run({"erase", "-d", t.name}).status, 0);
    EXPECT_EQ(b.run({"blank", "-d", t.name}).status, 0);
  }
}

// Every chip -d takes, as the messages list them.
const std::string ALLCHIPS = typelist(", ", ", ");

TEST(CommandLine, ExitStatusesAndTheirMessages) {
  Bench b(testchip("16F83"));
  std::string good = b.file("good.hex", hexfile(sample(512)));
  std::string big = b.file("big.hex", hexfile(sample(1024)));
  std::map<unsigned, unsigned> onetoomany;  // a word past the PIC16F83's 512
  for (unsigned a = 0; a <= 512; ++a) onetoomany[a] = 0x0000;
  std::string over = b.file("over.hex", hexfile(onetoomany));
  std::string damaged = b.file("damaged.hex", ":020000000528D2\n:00000001FF\n");
  std::string empty = b.file("empty.hex", ":00000001FF\n");
  std::string missing = b.dir.path() + "/missing.hex";
  std::string nofolder = b.dir.path() + "/no/back.hex";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // what stderr holds
  } cases[] = {
      {{"--bogus", "erase"}, 2, "velko: opción desconocida: --bogus (velko --help muestra las opciones)\n"},
      {{"-x", "erase"}, 2, "velko: opción desconocida: -x (velko --help muestra las opciones)\n"},
      {{"-d"}, 2, "velko: la opción -d necesita un valor (velko --help muestra las opciones)\n"},
      {{"frobnicate"}, 2, "velko: orden desconocida: frobnicate (velko --help muestra las opciones)\n"},
      {{"-d", "16F83", "write"}, 2, "velko: falta el archivo de la orden write (velko --help muestra las opciones)\n"},
      {{"verify", good}, 2, "velko: falta el tipo de PIC: -d " + ALLCHIPS + " o auto (velko --help muestra las opciones)\n"},
      {{"erase", "extra"}, 2, "velko: sobra el argumento: extra (velko --help muestra las opciones)\n"},
      {{"-d", "16F887", "blank"}, 2, "velko: tipo de PIC desconocido: 16F887 (" + ALLCHIPS + " o auto)\n"},
      {{"-d", "16F83", "--incremental", "verify", good}, 2,
       "velko: --incremental sólo vale para write (velko --help muestra las opciones)\n"},
      {{"-d", "16F83", "-c", "xt,wdt=maybe", "write", good}, 2, "velko: configuración inválida: xt,wdt=maybe (no se entiende «wdt=maybe»)\n"},
      {{"-d", "16F83", "-c", "xt, wdt=on", "write", good}, 2, "velko: configuración inválida: xt, wdt=on (no se entiende « wdt=on»)\n"},
      {{"-d", "16F83", "-c", "4000", "write", good}, 2, "velko: configuración inválida: 4000\n"},
      {{"-d", "16F83", "write", missing}, 2,
       "velko: " + missing + ": No se puede abrir el archivo.\nvelko: " + missing + ": no existe\n"},
      {{"-d", "16F83", "write", damaged}, 2,
       "velko: No se puede decodificar la línea:  ':020000000528D2'...\nvelko: " + damaged +
           ": no se pudo cargar el archivo.\n"},
      {{"-d", "16F83", "write", big}, 2,
       "velko: Dirección inválida: 03FFH\nvelko: " + big + ": no se pudo cargar el archivo.\n"},
      {{"-d", "16F83", "write", over}, 2,
       "velko: Dirección inválida: 0200H\nvelko: " + over + ": no se pudo cargar el archivo.\n"},
      {{"-d", "16F83", "write", empty}, 2, "velko: " + empty + ": el archivo no contiene ninguna palabra.\n"},
      {{"-d", "16F83", "read", nofolder}, 2, "velko: " + nofolder + ": no se puede escribir: no existe\n"},
      {{"-d", "16F83", "-p", "3", "blank"}, 3, "velko: No se encontró el puerto paralelo LPT3.\n"},
      {{"-d", "16F83", "-p", "/dev/ttyS0", "blank"}, 3, "velko: No se puede abrir /dev/ttyS0: no existe el dispositivo\n"},
      {{"-d", "16F83", "-p", "/dev/parport2", "blank"}, 3, "velko: No se puede abrir /dev/parport2: no existe\n"},
      // LPT2 of the simulated PC has nothing attached.
      {{"-d", "16F83", "-p", "2", "blank"}, 3,
       "velko: Cuidado: el hardware del VELKO no se encontró!\n"
       "velko: Compruebe el circuito, el cable y el puerto; --force sigue de todos modos.\n" + NOCIRCUIT},
      {{"-d", "16F83", "-p", "2", "-F", "-q", "write", good}, 3,
       "velko: Cuidado: el hardware del VELKO no se encontró!\n"
       "velko: Error en 0000: Esperando 2800, encontrado 3FFF.\n"
       "velko: el circuito no contestó a la prueba, y nada de lo leído prueba que haya un PIC en el zócalo.\n" +
           NOCIRCUIT},
  };
  b.setchip(erasedchip(512));
  const std::string before = readfile(b.chipfile);
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    Ran r = b.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(readfile(b.chipfile), before);  // nothing reached the chip
  }

  Ran r = b.run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Uso: velko [OPCIONES] ORDEN [ARCHIVO]\n", 0), 0u);
  r = b.run({"-V"});
  EXPECT_EQ(r.status, 0);
  // "velko 1.0 (Dec 22 2026 18:54:08)"
  size_t open = r.out.find(" (");
  EXPECT_EQ(r.out.rfind("velko ", 0), 0u) << r.out;
  EXPECT_TRUE(open != std::string::npos && isdigits(r.out, open + 6, 2) && isdigits(r.out, open + 9, 4) &&
              r.out.substr(open + 22) == ")\n")
      << r.out;
  // A chip file that is not a chip.
  b.file("chip.hex", "not a chip\n");
  EXPECT_EQ(b.run({"-d", "16F83", "blank"}).status, 2);
}

// show with --config lists the chip as a write with it leaves the chip.
TEST(CommandLine, ShowListsWhatAWriteWithAnOverrideWouldLeave) {
  struct Case {
    const TestChip& t;
    std::string config;  // in the chip's own layout
  } cases[] = {{testchip("16F84"), "wdt=on"}, {testchip("16F88"), "wdte=on"}};
  for (const auto& [t, config] : cases) {
    SCOPED_TRACE(t.name);
    Bench b(t);
    b.setchip(erasedchip(t));
    std::string hex = b.file("s.hex", hexfile(sample(t)));
    ASSERT_EQ(b.run({"write", "-q", "-d", t.name, "-c", config, hex}).status, 0);
    Ran read = b.run({"read", "--format", "list", "-d", t.name, "-"});
    ASSERT_EQ(read.status, 0) << read.err;
    Ran shown = runvelko({"show", "-d", t.name, "--config", config, hex});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out, read.out);
    EXPECT_NE(runvelko({"show", "-d", t.name, hex}).out, read.out);  // the file's own word differs
  }
  Ran r = runvelko({"show", "-d", "16F84", "-c", "wdt=maybe", VELKO_SOURCE_DIR "/examples/blink.hex"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velko: configuración inválida: wdt=maybe\n");
}

// A run of whole lines that hold one word alone is one line, whatever the
// word; a line that differs in one cell stays a line.
TEST(CommandLine, AListingFoldsEveryRunOfOneWord) {
  std::map<unsigned, unsigned> words = {{CONFIGADDR, 0x3FF1}};
  for (unsigned a = 0; a < 0x1F; ++a) words[a] = a < 8 ? 0x1111 : a < 0x18 ? 0x0000 : 0x2805;
  for (unsigned a = EEBASE; a < EEBASE + 16; ++a) words[a] = 0x00;
  TempDir dir;
  Ran r = runvelko({"show", "-d", "16F84", dir.write("fold.hex", hexfile(words))});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "PIC16F84\n"
                   "Memoria de programa\n"
                   "0000-0007  1111\n"
                   "0008-0017  0000\n"
                   "0018  2805 2805 2805 2805 2805 2805 2805 3FFF\n"
                   "0020-03FF  3FFF\n"
                   "ID  3FFF 3FFF 3FFF 3FFF\n"
                   "Palabra de configuración  3FF1\n"
                   "  Oscilador:            XT\n"
                   "  Watch Dog Timer:      Desactivado\n"
                   "  Power on Reset:       Activado\n"
                   "  Protección de código: Desactivado\n"
                   "EEPROM\n"
                   "2100-210F  00\n"
                   "2110-213F  FF\n");
  // A protected chip's program memory, read as 0000 throughout: one line.
  Bench b(testchip("16F84"));
  ChipImage chip = junk(testchip("16F84"));
  chip.config = 0x000F;
  b.setchip(chip);
  r = b.run({"read", "--format", "list", "-d", "16F84", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("PIC16F84\nMemoria de programa\n0000-03FF  0000\nID  ", 0), 0u) << r.out;
}

// Every line of the help within 80 columns of a terminal, its list of the
// chips, which grows with the table, wrapped whole.
TEST(CommandLine, TheHelpFitsEightyColumns) {
  Ran r = runvelko({"--help"});
  ASSERT_EQ(r.status, 0);
  std::string joined;
  size_t lines = 0, at = 0;
  for (size_t eol; (eol = r.out.find('\n', at)) != std::string::npos; at = eol + 1, ++lines) {
    std::string line = r.out.substr(at, eol - at);
    size_t columns = 0;  // UTF-8: each character but its continuation bytes
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
    joined += line.substr(std::min(line.find_first_not_of(' '), line.size())) + " ";  // indents aside
  }
  EXPECT_EQ(at, r.out.size()) << "the help ends with a line end";
  EXPECT_GT(lines, 40u);
  EXPECT_NE(joined.find("lee un PIC: " + typelist(", ", " o ") + ". Sin argumentos"),
            std::string::npos)
      << r.out;
}

// What a script meets, each case with its whole stdout (phase times
// blanked), stderr and status: ports as the help names them, results apart
// from diagnostics, one language, -q and -qq, the reason a file cannot be
// read, a forced run that proves nothing, empty values, counts that agree,
// files from editors and downloads.
TEST(CommandLine, WhatAScriptMeets) {
  Bench b(testchip("16F84"));
  const std::string d = b.dir.path();
  std::string one = b.file("one.hex", hexfile({{0, 0x2805}, {CONFIGADDR, 0x3FFF}}));
  std::string config = b.file("config.hex", hexfile({{CONFIGADDR, 0x3FF1}}));
  std::string bom = b.file("bom.hex", "\xEF\xBB\xBF" + hexfile({{0, 0x2805}, {CONFIGADDR, 0x3FF1}}));
  std::string cut = b.file("cut.hex", hexrecord(0, 0, {0x05, 0x28}) + "\n" + hexrecord(0, 0x400E, {0xF1, 0x3F}) + "\n");
  std::string locked = b.file("locked.hex", "x\n");
  chmod(locked.c_str(), 0);
  std::string missing = d + "/missing.hex";
  RunOptions nobody;  // root reads a file of mode 000
  if (geteuid() == 0) nobody.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  chmod(d.c_str(), 0777);
  const std::string noprobe = "velko: Cuidado: el hardware del VELKO no se encontró!\n";
  const std::string unproven =
      "velko: el circuito no contestó a la prueba, y nada de lo leído prueba que haya un PIC en el zócalo.\n";
  const std::string emptyvalue = " necesita un valor (velko --help muestra las opciones)\n";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::string out, err;
    bool erasedafter = true;  // the chip erased still, as it started
    const RunOptions* options = nullptr;
  } cases[] = {
      // -p takes LPT1-3 in either case, as the help says.
      // An erased PIC16F84 reads like an empty socket: said.
      {{"blank", "-d", "16F84", "-p", "LPT1"}, {}, 0, "Comprobando: 1093 de 1093 palabras, T s\nEl PIC está borrado.\n",
       noanswer("16F84")},
      {{"blank", "-q", "-d", "16F84", "-p", "lpt1"}, {}, 0, "El PIC está borrado.\n", noanswer("16F84")},
      {{"blank", "-d", "16F84", "-p", "LPT4"}, {}, 2, "",
       "velko: puerto desconocido: LPT4 (LPT1 a LPT3, 1 a 3, un dispositivo como /dev/parport0, o ftdi, "
       "ftdi:SERIE o ftdi:usb:LUGAR)\n"},
      // A chip where the port goes: the option that was meant.
      {{"blank", "-p", "16F84A"}, {}, 2, "",
       "velko: puerto desconocido: 16F84A (LPT1 a LPT3, 1 a 3, un dispositivo como /dev/parport0, o ftdi, "
       "ftdi:SERIE o ftdi:usb:LUGAR); "
       "¿quiso decir -d 16F84A?\n"},
      {{"blank", "-p", "pic16f628a"}, {}, 2, "",
       "velko: puerto desconocido: pic16f628a (LPT1 a LPT3, 1 a 3, un dispositivo como /dev/parport0, o ftdi, "
       "ftdi:SERIE o ftdi:usb:LUGAR); "
       "¿quiso decir -d pic16f628a?\n"},
      // A mismatch is a diagnostic, for verify as for write.
      {{"verify", "-d", "16F84", one}, {}, 1, "Verificando: 2 de 2 palabras, T s\n",
       "velko: Error en 0000: Esperando 2805, encontrado 3FFF.\nvelko: 1 palabra difiere.\n" + ERASEDORSILENT},
      {{"write", "-q", "-d", "16F84", "-p", "2", "-F", one}, {}, 3, "",
       noprobe + "velko: Error en 0000: Esperando 2805, encontrado 3FFF.\n" + unproven + NOCIRCUIT},
      // Every line in Spanish, the system's reasons too.
      {{"blank", "-d", "16F84"}, {{"VKSIM", d}}, 2, "", "velko: archivo del chip " + d + ": es una carpeta\n"},
      {{"blank", "-d", "16F84"}, {{"VKCHIP", "16F85"}}, 2, "",
       "velko: VKCHIP=16F85: no es un tipo de PIC (" + typelist(", ", " o ") + ")\n"},
      {{"blank", "-d", "16F84"}, {{"VKTRACE", d + "/no/run.vcd"}}, 2, "",
       "velko: archivo de traza " + d + "/no/run.vcd: no se puede escribir: no existe\n"},
      {{"read", "-d", "16F84", d + "/no/back.hex"}, {}, 2, "", "velko: " + d + "/no/back.hex: no se puede escribir: no existe\n"},
      {{"blank", "-d", "16F84", "-p", "/dev/parport7"}, {}, 3, "",
       "velko: No se puede abrir /dev/parport7: no existe el dispositivo\n"},
      // -q leaves the result line, -qq nothing but the diagnostics.
      {{"write", "-q", "-d", "16F84", config}, {}, 0,
       "Programación completa. 1 palabra escrita con ciclo de escritura, 0 sin él.\n", "", false},
      {{"write", "-qq", "-d", "16F84", config}, {}, 0, "", "", false},
      {{"verify", "-q", "-q", "-d", "16F84", one}, {}, 1, "",
       "velko: Error en 0000: Esperando 2805, encontrado 3FFF.\nvelko: 1 palabra difiere.\n" + ERASEDORSILENT},
      // A file that cannot be read says why.
      {{"write", "-d", "16F84", missing}, {}, 2, "",
       "velko: " + missing + ": No se puede abrir el archivo.\nvelko: " + missing + ": no existe\n"},
      {{"write", "-d", "16F84", d}, {}, 2, "",
       "velko: " + d + ": No se puede abrir el archivo.\nvelko: " + d + ": es una carpeta\n"},
      {{"write", "-d", "16F84", locked}, {}, 2, "",
       "velko: " + locked + ": No se puede abrir el archivo.\nvelko: " + locked + ": permiso denegado\n", true,
       &nobody},
      // Forced past a failed probe, nothing that reads like an empty socket
      // proves a chip there.
      {{"blank", "-d", "16F84", "-p", "2", "-F"}, {}, 3, "Comprobando: 1093 de 1093 palabras, T s\n",
       noprobe + unproven + NOCIRCUIT},
      // Nor does erase without -d erase anything: an ID of 3FFF proves no
      // chip there, nor which.
      {{"erase", "-p", "2", "-F"}, {}, 3, "",
       noprobe + "velko: no se encontró ningún ID de dispositivo (3FFF): nada de lo leído prueba qué PIC hay en el "
                 "zócalo, ni que haya uno, y no se borró nada; un PIC16C84, PIC16F84 o PIC16F83, que no lo tiene, "
                 "se borra con -d (-d 16F84).\n" + NOCIRCUIT},
      // An empty or blank value is no value.
      {{"write", "-d", "16F84", "-c", "", one}, {}, 2, "", "velko: la opción -c" + emptyvalue},
      {{"write", "-d", "16F84", "--config", "  ", one}, {}, 2, "", "velko: la opción --config" + emptyvalue},
      {{"write", "-d", "16F84", "--config=", one}, {}, 2, "", "velko: la opción --config" + emptyvalue},
      {{"blank", "-d", "", "-p", "1"}, {}, 2, "", "velko: la opción -d" + emptyvalue},
      {{"blank", "-d", "16F84", "-p", ""}, {}, 2, "", "velko: la opción -p" + emptyvalue},
      {{"blank", "-d", "16F84", "--only", ""}, {}, 2, "", "velko: la opción --only" + emptyvalue},
      {{"read", "--format", " ", "-d", "16F84", "-"}, {}, 2, "", "velko: la opción --format" + emptyvalue},
      // A value's own % shows as it was typed.
      {{"write", "-d", "16F84", "-c", "xt,a%b", one}, {}, 2, "",
       "velko: configuración inválida: xt,a%b (no se entiende «a%b»)\n"},
      {{"write", "-d", "16F84", "-c", "%s%%", one}, {}, 2, "", "velko: configuración inválida: %s%%\n"},
      {{"write", "-d", "16F84", "--serial", "1%s@eeprom:0", one}, {}, 2, "",
       "velko: --serial: no se entiende «1%s» en 1%s@eeprom:0 (INICIO[:PASO]@eeprom:DIR[:BYTES] o "
       "INICIO[:PASO]@retlw:DIR[:PALABRAS], de 1 a 8)\n"},
      // Counts agree with their nouns.
      {{"verify", "-d", "16F84", config}, {}, 1, "Verificando: 1 de 1 palabra, T s\n",
       "velko: Error en 2007: Esperando 3FF1, encontrado 3FFF.\nvelko: 1 palabra difiere.\n" + ERASEDORSILENT},
      // A byte-order mark before the first record; a file cut short.
      {{"write", "-q", "-d", "16F84", bom}, {}, 0,
       "Programación completa. 2 palabras escritas con ciclo de escritura, 0 sin él.\n", "", false},
      {{"write", "-d", "16F84", cut}, {}, 2, "",
       "velko: " + cut + ": le falta el registro de fin de archivo, puede estar cortado; "
       "--force lo carga de todos modos.\n"},
      {{"write", "-q", "-F", "-d", "16F84", cut}, {}, 0,
       "Programación completa. 2 palabras escritas con ciclo de escritura, 0 sin él.\n",
       "velko: " + cut + ": le falta el registro de fin de archivo; --force: se carga de todos modos.\n", false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "'" + a + "' ";
    SCOPED_TRACE(shown);
    b.setchip(erasedchip(1024));
    RunOptions o = c.options ? *c.options : RunOptions{};
    o.env.insert(c.env.begin(), c.env.end());
    Ran r = b.run(c.args, o);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(untimed(r.out), c.out);
    EXPECT_EQ(r.err, c.err);
    if (c.erasedafter) {
      EXPECT_EQ(chipdiff(b.chip(), erasedchip(1024)), "");
    }
  }
  // What the byte-order mark stood before reached the chip.
  b.setchip(erasedchip(1024));
  ASSERT_EQ(b.run({"write", "-q", "-d", "16F84", bom}).status, 0);
  EXPECT_EQ(b.chip().program[0], 0x2805u);
}

TEST(CommandLine, RunsWithStandardInputClosedAndOutputAPipe) {
  Bench b(testchip("16F84"));
  std::string hex = b.file("s.hex", hexfile(sample(1024)));
  RunOptions closed;
  closed.stdinclosed = true;
  Ran r = b.run({"write", "-d", "16F84", hex}, closed);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(chipdiff(b.chip(), written(sample(1024), 1024)), "");
}

TEST(CommandLine, OnATerminalProgressIsRedrawnInPlaceAndTheTerminalLeftAlone) {
  TempDir dir;
  std::string hex = dir.write("s.hex", hexfile(sample(1024)));
  PtyOptions o;
  o.args = {"write", "-d", "16F84", hex};
  PtySession s(o);
  ASSERT_EQ(s.waitexit(), 0);
  std::string out = s.output();
  EXPECT_NE(out.find("\rEscribiendo  ["), std::string::npos) << out;
  // The last drawing: the whole bar, the words, the time it took.
  size_t bar = out.find("####] ");
  EXPECT_NE(bar, std::string::npos) << out;
  EXPECT_NE(out.find("   18/18    0:00", bar), std::string::npos) << out;
  EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
  EXPECT_EQ(out.find("\033["), std::string::npos);  // no screen clearing
}

// The progress line stays one column short of the terminal's width, the
// width a terminal reports, else COLUMNS: a line that reaches the last
// column wraps, and every redrawing after it would start a line of its own.
TEST(CommandLine, TheProgressLineFitsANarrowTerminal) {
  TempDir dir;
  std::string hex = dir.write("s.hex", hexfile(everyword()));
  struct Case {
    unsigned short columns;
    std::string env;  // COLUMNS
    size_t widest;
    bool bar;
  } cases[] = {{40, "", 39, false}, {0, "30", 29, false}, {0, "", 79, true}, {60, "200", 59, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " COLUMNS=" + c.env);
    PtyOptions o;
    o.args = {"write", "-d", "16F84", hex};
    o.columns = c.columns;
    o.env["COLUMNS"] = c.env;
    PtySession s(o);
    ASSERT_EQ(s.waitexit(), 0) << s.output();
    // Each drawing follows a carriage return; the result line is no drawing.
    std::string out = s.output();
    size_t widest = 0, drawings = 0;
    for (size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 1)) {
      size_t end = out.find_first_of("\r\n", at + 1);
      widest = std::max(widest, (end == std::string::npos ? out.size() : end) - at - 1);
      drawings += out.compare(at + 1, 12, "Escribiendo ") == 0;
    }
    EXPECT_LE(widest, c.widest) << out;
    EXPECT_GT(drawings, 1u) << out;  // redrawn in place
    EXPECT_EQ(out.find("####") != std::string::npos, c.bar) << out;
    EXPECT_NE(out.find("1089/1089"), std::string::npos) << out;
  }
}

// An interrupt or a termination request during a write: the program ends
// after the running write cycle with the lines idle, and the chip file is a
// whole chip in which every word holds its old value, the erased value or
// the new one: after a signal in the erase, old or erased; after one in a
// word's cycle (as it begins, or inside its wait), new through that word
// and erased after it.
TEST(CommandLine, ASignalDuringAWriteLeavesAWholeChip) {
  const int size = 1024;
  const ChipImage old = junk(size);
  const std::map<unsigned, unsigned> words = everyword();
  const ChipImage fresh = written(words, size);
  struct Case {
    const char* event;
    int last;  // the last program word written; -1: none (a signal in the erase)
  } cases[] = {{"cycle:2", -1}, {"write:0x0000", 0}, {"write:0x0200+4ms", 0x200}, {"write:0x03FF", 0x3FF}};
  for (int sig : {SIGINT, SIGTERM}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(sig) + " at " + c.event);
      Bench b(testchip("16F84"));
      b.setchip(old);
      std::string hex = b.file("f.hex", hexfile(words));
      RunOptions o;
      o.env["VKSIGNAL"] = std::string(sig == SIGINT ? "INT@" : "TERM@") + c.event;
      Ran r = b.run({"write", "-d", "16F84", hex}, o);
      EXPECT_EQ(r.status, 128 + sig);
      EXPECT_TRUE(r.signalled);
      EXPECT_EQ(r.err, "");  // no broken timing, no half-written word
      EXPECT_EQ(r.out.find("Programación completa"), std::string::npos) << r.out;
      ChipImage chip = b.chip();
      for (int i = 0; i < size; ++i) {
        unsigned w = chip.program[size_t(i)];
        if (c.last < 0) EXPECT_TRUE(w == old.program[size_t(i)] || w == 0x3FFF) << i;
        else EXPECT_EQ(w, i <= c.last ? fresh.program[size_t(i)] : 0x3FFFu) << i;
      }
    }
  }
}

}  // namespace
