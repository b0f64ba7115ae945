// What users of other programmers and of gputils do, through the real
// binary on the simulated programmer: the HEX file from standard input,
// files assembled another way and the hints they get, and -qq.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/e2e.h"
#include "support/hextext.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

const TestChip& F84A = CHIPTYPES[3];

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

}  // namespace
