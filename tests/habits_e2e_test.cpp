// What users of other programmers and of gputils do, through the real
// binary on the simulated programmer: the HEX file from standard input,
// files assembled another way and the hints they get, -qq, and the
// command line's Spanish in a terminal of plain ASCII.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/assemble.h"
#include "support/e2e.h"
#include "support/hextext.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

const TestChip& F84A = testchip("16F84A");

std::string blinktext() { return readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex"); }

std::map<unsigned, unsigned> blinkwords() {
  std::map<unsigned, unsigned> words;
  std::string problem;
  EXPECT_TRUE(hexwords(blinktext(), words, problem)) << problem;
  return words;
}

// "-" is standard input for write, verify and show, read whole before the
// port is opened: what a pipe gives is what the chip gets, on every port
// of a run, and the record holds its hash as it would the file's.
TEST(StandardInput, IsTheHexFileOfWriteVerifyAndShow) {
  Bench b(F84A);
  std::string hex = b.file("blink.hex", blinktext());
  RunOptions in;
  in.stdinpath = hex;
  std::string log = b.dir.path() + "/log.json";
  Ran w = b.run({"write", "-q", "-d", "16F84A", "--log", log, "-"}, in);
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.err, "");
  EXPECT_EQ(chipdiff(b.chip(), written(blinkwords(), F84A)), "");
  ASSERT_EQ(b.run({"verify", "-q", "-d", "16F84A", "--log", log, hex}).status, 0);
  std::istringstream records(readfile(log));
  std::string piped, named;
  std::getline(records, piped);
  std::getline(records, named);
  nlohmann::json frompipe = nlohmann::json::parse(piped), fromname = nlohmann::json::parse(named);
  EXPECT_EQ(frompipe["file"], "-");
  EXPECT_EQ(frompipe["sha256"], fromname["sha256"]);
  Ran v = b.run({"verify", "-d", "p16f84a", "-"}, in);
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_NE(v.out.find("Verificación completa: 31 palabras coinciden.\n"), std::string::npos) << v.out;
  Ran s = b.run({"show", "-d", "16F84A", "-"}, in);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, b.run({"show", "-d", "16F84A", hex}).out);

  // Through a pipe that gives the file in two pieces, to two ports at once.
  TempDir dir;
  RunOptions o;
  o.env = {{"VKSIM", dir.path() + "/c1.hex," + dir.path() + "/c2.hex"}, {"VKCHIP", "16F84A"}};
  o.stdinpipe = true;
  Child c({"write", "-q", "-p", "1,2", "-d", "16F84A", "-"}, o);
  std::string text = blinktext();
  c.send(text.substr(0, text.size() / 2));
  c.send(text.substr(text.size() / 2));
  c.closein();
  Ran both = c.wait();
  EXPECT_EQ(both.status, 0) << both.err;
  for (const char* file : {"/c1.hex", "/c2.hex"}) {
    ChipImage chip;
    std::string problem;
    ASSERT_TRUE(readchip(dir.path() + file, F84A, chip, problem)) << problem;
    EXPECT_EQ(chipdiff(chip, written(blinkwords(), F84A)), "") << file;
  }
}

// Where standard input is needed for something else, or is no HEX file,
// the run says so and touches no port.
TEST(StandardInput, RefusedOrNamedWhereItCannotBeTheFile) {
  Bench b(F84A);
  std::string hex = b.file("blink.hex", blinktext());
  std::string empty = b.file("empty", ""), damaged = b.file("damaged", ":0200000005\n");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  } cases[] = {
      // A batch reads a line for each chip there.
      {{"batch", "-d", "16F84A", "-"}, hex,
       "velko: -: batch lee de la entrada estándar una línea por PIC; nombre el archivo HEX (velko --help muestra "
       "las opciones)\n"},
      // The serial state goes beside the file, which has no folder.
      {{"write", "-d", "16F84A", "--serial", "1@eeprom:0", "-"}, hex,
       "velko: -: el siguiente número de serie se guarda junto al archivo HEX, y la entrada estándar no está en "
       "ninguna carpeta; nombre el archivo de estado con --serial-state (velko --help muestra las opciones)\n"},
      {{"write", "-d", "16F84A", "-"}, empty, "velko: entrada estándar: está vacía: no trae ningún archivo HEX.\n"},
      {{"verify", "-d", "16F84A", "-"}, damaged,
       "velko: No se puede decodificar la línea:  ':0200000005'...\nvelko: entrada estándar: no se pudo cargar el "
       "archivo.\n"},
      // A file the run keeps may not be the one standard input is.
      {{"write", "-d", "16F84A", "--only", "program", "--backup", hex, "-"}, hex,
       "velko: --backup " + hex + ": es el archivo de entrada\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunOptions in;
    in.stdinpath = c.input;
    Ran r = b.run(c.args, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(access(b.chipfile.c_str(), F_OK), 0);  // no port opened, no chip file made
  }
}

// gpasm's output of source, in its format (-a).
std::string gpasmfile(const Bench& b, const std::string& name, const std::string& source, const std::string& format) {
  std::string asmfile = b.file(name + ".asm", source), hex = b.dir.path() + "/" + name + ".hex";
  RunOptions tool;
  tool.binary = toolpath("gpasm");
  Ran r = Child({"-q", "-a", format, "-o", hex, asmfile}, tool).wait();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return hex;
}

// A file assembled another way than velko reads gets, after the reader's
// line, what to change in the source or the assembler's options; the
// change it names makes a file that writes what the source meant.
TEST(GpasmFiles, GetTheChangeToMakeWhereTheyCannotBeRead) {
  Bench b(testchip("16F628A"));  // a PIC16F628A
  std::string blink = readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.asm");
  std::string inhx16 = gpasmfile(b, "blink16", blink, "inhx16");
  Ran r = b.run({"write", "-d", "16F84", inhx16});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velko: No se puede decodificar la línea:  ':010000002805D2'...\n"
                   "velko: la línea es un registro INHX16 (gpasm -a inhx16), que cuenta palabras donde Intel HEX "
                   "cuenta bytes: velko lee INHX8M e INHX32; ensamble el programa con gpasm -a inhx8m.\n"
                   "velko: " + inhx16 + ": no se pudo cargar el archivo.\n");
  EXPECT_EQ(b.run({"show", "-d", "16F84", gpasmfile(b, "blink8m", blink, "inhx8m")}).status, 0);

  // gpasm counts an EEPROM org in the file's bytes, two to an EEPROM byte.
  auto eeprom = [&](const char* org) {
    return "\tLIST P=16F628A\n\tORG 0\n\tgoto $\n\tORG " + std::string(org) + "\n\tDE \"AB\"\n\tEND\n";
  };
  std::string odd = gpasmfile(b, "odd", eeprom("0x2101"), "inhx32");
  r = b.run({"write", "-d", "16F628A", odd});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velko: Palabra incompleta: 2100H (el archivo da sólo uno de sus dos bytes)\n"
                   "velko: en el archivo HEX cada byte de la EEPROM ocupa dos bytes, desde una dirección par, y "
                   "gpasm cuenta en esos bytes las direcciones de la EEPROM: un org impar allí deja la palabra a "
                   "medias; use un org par (el byte n de la EEPROM va en org 0x2100 + 2n).\n"
                   "velko: " + odd + ": no se pudo cargar el archivo.\n");
  // Byte 1 of the EEPROM, as the hint says: org 0x2102.
  r = b.run({"show", "-d", "16F628A", gpasmfile(b, "even", eeprom("0x2102"), "inhx32")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2100  FF 41 42 FF"), std::string::npos) << r.out;
  // A half word in program memory is no EEPROM's, and gets no such hint.
  r = b.run({"show", "-d", "16F628A", b.file("half.hex", hexrecord(0, 1, {0x05, 0x28}) + "\n:00000001FF\n")});
  EXPECT_EQ(r.err, "velko: Palabra incompleta: 0000H (el archivo da sólo uno de sus dos bytes)\nvelko: " +
                       b.dir.path() + "/half.hex: no se pudo cargar el archivo.\n");
}

// -qq prints nothing but errors: no result line, and none of the notes a
// run that goes as asked gives (the PGM pin's, a skipped line, a file
// without a configuration word, a read into a .bin), which -q still shows;
// what fails is said in full.
TEST(Quiet, TwiceLeavesNothingButErrors) {
  Bench f628a(testchip("16F628A")), f84(testchip("16F84"));
  std::string blink = readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex");
  std::string noconfig;
  for (size_t at = 0, eol; (eol = blink.find('\n', at)) != std::string::npos; at = eol + 1)
    if (blink.compare(at, 7, ":02400E") != 0) noconfig += blink.substr(at, eol + 1 - at);
  std::string commented = f84.file("commented.hex", "; blink, without __CONFIG\n" + noconfig);
  std::string config = "velko: Cuidado: el archivo HEX no contenía la palabra de configuración.\n"
                       "velko: La siguienta configuración será usada:\nvelko:   Oscilador RC\n"
                       "velko:   Watchdog timer desactivado\nvelko:   Power-up timer activado\n"
                       "velko:   Sin protección de código\n"
                       "velko: Puede especificar otra configuración en el assembler o con --config.\n";
  std::string f628 = assemble(f628a.dir, testchip("16F628A"));
  std::string bin = f84.dir.path() + "/out.bin";
  struct Case {
    const Bench& bench;
    std::vector<std::string> args;
    int status;
    std::string quiet, quieter;  // stderr with -q, with -qq
  } cases[] = {
      {f628a, {"write", "-d", "16F628A", f628}, 0, pgmnote(testchip("16F628A")), ""},
      {f84, {"write", "-d", "16F84", commented}, 0,
       "velko: Línea Invalida (omitida): '; blink, without __CONFIG'...\n" + config, ""},
      {f84, {"read", "-d", "16F84", bin}, 0,
       "velko: " + bin + ": se escribe en Intel HEX (INHX32), no en binario: es lo que leen velko write y gputils, "
       "y un PIC no tiene un formato binario común; --format inhx8m o list elige otro.\n",
       ""},
      // A failure says what it says either way.
      {f84, {"verify", "-d", "16F84A", commented}, 3, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    Ran q = c.bench.run([&] { auto a = c.args; a.insert(a.begin() + 1, "-q"); return a; }());
    Ran qq = c.bench.run([&] { auto a = c.args; a.insert(a.begin() + 1, "-qq"); return a; }());
    EXPECT_EQ(q.status, c.status) << q.err;
    EXPECT_EQ(qq.status, c.status);
    EXPECT_EQ(qq.out, "");
    if (c.status == 0) {
      EXPECT_EQ(q.err, c.quiet);
      EXPECT_EQ(qq.err, c.quieter);
      EXPECT_NE(q.out, "");
    } else {
      EXPECT_NE(qq.err, "");
      EXPECT_EQ(qq.err, q.err.substr(q.err.size() - qq.err.size()));
    }
  }
  // The PGM pin's note keeps its condition: a chip without one gets none.
  EXPECT_EQ(f84.run({"write", "-q", "-d", "16F84", f84.file("blink.hex", blink)}).err, "");
  // A batch's lines for each chip and its totals are results too.
  RunOptions twochips;
  twochips.stdinpath = f628a.file("two", "\n\n");
  Ran batch = f628a.run({"batch", "-qq", "-d", "16F628A", f628}, twochips);
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.out, "Coloque el siguiente PIC y pulse Intro (S para terminar)\n"
                       "Coloque el siguiente PIC y pulse Intro (S para terminar)\n"
                       "Coloque el siguiente PIC y pulse Intro (S para terminar)\n");
  EXPECT_EQ(batch.err, "");
}

// Under LC_ALL=C a text's characters outside ASCII become what a reader of
// plain ASCII writes: kohm for kΩ, no opening ¿, unaccented letters.
TEST(Spanish, InPlainAsciiReadsAsItsReaderWritesIt) {
  RunOptions c;
  c.env = {{"LC_ALL", "C"}};
  Ran list = runvelko({"--list-devices"}, c);
  EXPECT_NE(list.out.find("16F628A  2048 palabras, EEPROM de 128 bytes, 1 palabra de configuracion; DIP de 18 patas, en el "
                          "zocalo; fuera del menu; "
                          "no probado en un PIC real; resistencia de 10 kohm de la pata 10 (RB4/PGM) a masa"),
            std::string::npos)
      << list.out;
  Ran port = runvelko({"blank", "-p", "16F84A"}, c);
  EXPECT_EQ(port.err,
            "velko: puerto desconocido: 16F84A (LPT1 a LPT3, 1 a 3, un dispositivo como /dev/parport0, o ftdi, "
            "ftdi:SERIE o ftdi:usb:LUGAR); quiso decir -d 16F84A?\n");
}

}  // namespace
