// The record of every chip (--log) is a record or the run fails: a line
// that cannot be written is status 4 in every front end of production, a
// file that is no velko log is never appended to nor cut, a stream is
// written as one, the files a run keeps are none of its inputs nor the
// simulator's chip file, and runs that start together on a new log all
// keep their line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/e2e.h"
#include "support/hextext.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

namespace {

using nlohmann::json;

const TestChip& F84A = testchip("16F84A");
const std::string BLINKTEXT = readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex");

std::map<unsigned, unsigned> blinkwords() {
  std::map<unsigned, unsigned> words;
  std::string problem;
  EXPECT_TRUE(hexwords(BLINKTEXT, words, problem)) << problem;
  return words;
}

// The lines of a record, each parsed; one that is no JSON object fails.
std::vector<json> records(const std::string& path) {
  std::vector<json> lines;
  std::istringstream in(readfile(path));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    EXPECT_TRUE(j.is_object()) << "not a record's line: " << line;
    lines.push_back(j);
  }
  return lines;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A write, a batch of three chips and a write on two ports, each with its
// record on a full disk: every chip that ran is written and verified, its
// line lost, and the run says so and ends with status 4; the batch ends at
// its first chip. The log holds no part of a line.
TEST(Record, ALineThatCannotBeWrittenIsStatus4InEveryFrontEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // before the file
    int ports;
    std::string input;  // a batch's standard input
  } cases[] = {
      {"write", {"write", "-q"}, 1, ""},
      {"batch", {"batch", "-q"}, 1, "\n\n\n"},
      {"two ports", {"write", "-q", "-p", "1,2"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SmallDisk disk(dir.path() + "/full", 16);
    ASSERT_TRUE(disk.mounted());
    std::string log = disk.path() + "/registro.json";
    dir.write("full/registro.json", "");  // empty: no block of its own
    disk.fill();
    std::string hex = dir.write("blink.hex", BLINKTEXT);
    std::string chips[2] = {dir.path() + "/c1.hex", dir.path() + "/c2.hex"};
    RunOptions o;
    o.env = {{"VKSIM", c.ports == 2 ? chips[0] + "," + chips[1] : chips[0]}, {"VKCHIP", F84A.name}};
    o.stdinpipe = !c.input.empty();
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-d", F84A.name, "--log", log, hex});
    Child child(args, o);
    child.send(c.input);
    child.closein();
    Ran r = child.wait();
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("--log " + log + ": no se puede escribir: no queda espacio en el disco"), std::string::npos)
        << r.err;
    EXPECT_EQ(readfile(log), "");
    for (int p = 0; p < c.ports; ++p) {
      ChipImage chip;
      std::string problem;
      ASSERT_TRUE(readchip(chips[p], F84A, chip, problem)) << problem;
      EXPECT_EQ(chipdiff(chip, written(blinkwords(), F84A)), "") << p;
    }
    if (std::string(c.name) == "batch") {
      EXPECT_NE(r.out.find("PIC 1: correcto"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("PIC 2:"), std::string::npos) << r.out;
    }
  }
}

// What --log may name: a file of velko's own lines (with a broken last
// line, which alone is cut), an empty or missing one, a stream; anything
// else is refused before the chip is touched, and left as it was.
TEST(Record, OnlyAVelkoLogIsAppendedToAndOnlyItsBrokenLastLineIsCut) {
  const std::string line = R"({"time":"2026-12-25T01:02:03.456Z","port":"LPT1","chip":"PIC16F84A","command":"blank",)"
                           R"("result":"passed","status":0})"
                           "\n";
  std::string cut = BLINKTEXT.substr(0, BLINKTEXT.size() - 1);  // its end record without the line end
  struct Case {
    const char* name;
    std::function<std::string(TempDir&)> make;  // the log's path
    int status;
    std::string after;  // what the file holds before the run's line ("-": left as it was, no line added)
  } cases[] = {
      {"missing", [](TempDir& d) { return d.path() + "/new.json"; }, 0, ""},
      {"empty", [](TempDir& d) { return d.write("log.json", ""); }, 0, ""},
      {"a velko log", [&](TempDir& d) { return d.write("log.json", line); }, 0, line},
      {"its last line broken by a kill", [&](TempDir& d) { return d.write("log.json", line + R"({"time":"2026-12)"); },
       0, line},
      {"a few bytes of a line's start", [&](TempDir& d) { return d.write("log.json", line + "{\"ti"); }, 0, line},
      {"notes", [](TempDir& d) { return d.write("notes.txt", "first\nlast"); }, 2, "-"},
      {"one unterminated line", [](TempDir& d) { return d.write("notes.txt", "last"); }, 2, "-"},
      {"a HEX file without its last line end", [&](TempDir& d) { return d.write("b3.hex", cut); }, 2, "-"},
      {"JSON that is no velko line", [](TempDir& d) { return d.write("other.json", "{\"a\":1}\n"); }, 2, "-"},
      {"a velko log with a foreign line", [&](TempDir& d) { return d.write("log.json", line + "hola\n" + line); }, 2,
       "-"},
      {"a folder",
       [](TempDir& d) {
         mkdir((d.path() + "/folder").c_str(), 0755);
         return d.path() + "/folder";
       },
       2, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b(F84A);
    std::string log = c.make(b.dir);
    bool folder = std::string(c.name) == "a folder";
    std::string before = folder ? "" : readfile(log);
    Ran r = b.run({"blank", "-q", "-d", F84A.name, "--log", log});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (folder) continue;
    if (c.after == "-") {
      EXPECT_EQ(readfile(log), before);
      EXPECT_NE(r.err.find("--log " + log + ": "), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Comprobando"), std::string::npos);
      continue;
    }
    std::string now = readfile(log);
    ASSERT_EQ(now.substr(0, c.after.size()), c.after);
    std::vector<json> lines = records(log);
    ASSERT_EQ(lines.size(), std::count(c.after.begin(), c.after.end(), '\n') + 1u) << now;
    EXPECT_EQ(lines.back()["command"], "blank");
  }
  // A character device, and a FIFO with a reader: written as streams.
  Bench b(F84A);
  EXPECT_EQ(b.run({"blank", "-q", "-d", F84A.name, "--log", "/dev/null"}).status, 0);
  std::string fifo = b.dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Ran r = b.run({"blank", "-q", "-d", F84A.name, "--log", fifo});
  EXPECT_EQ(r.status, 0) << r.err;
  char got[4096];
  ssize_t n = read(reader, got, sizeof got);
  close(reader);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(json::parse(std::string(got, size_t(n)))["result"] == "passed");
}

// The files a run keeps (its record, its backup, its serial state) may not
// be one of the files it reads, nor the simulator's chip file, nor one
// another: refused with status 2 before anything runs, each file as it was.
TEST(Record, TheFilesARunKeepsAreNoneOfItsInputsNorTheChipFile) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>(const Bench&, const std::string& hex)> args;
    const char* says;
  } cases[] = {
      {"--log the input",
       [](const Bench&, const std::string& hex) {
         return std::vector<std::string>{"write", "-d", F84A.name, "--log", hex, hex};
       },
       "es el archivo de entrada"},
      {"--log the chip file",
       [](const Bench& b, const std::string& hex) {
         return std::vector<std::string>{"write", "-d", F84A.name, "--log", b.chipfile, hex};
       },
       "es el archivo del chip"},
      {"--backup the input",
       [](const Bench&, const std::string& hex) {
         return std::vector<std::string>{"write", "--keep-eeprom", "--backup", hex, "-d", F84A.name, hex};
       },
       "es el archivo de entrada"},
      {"--serial-state the input",
       [](const Bench&, const std::string& hex) {
         return std::vector<std::string>{"write", "-d", F84A.name, "--serial", "1@eeprom:0x30:2", "--serial-state", hex,
                                         hex};
       },
       "es el archivo de entrada"},
      {"--serial-state the chip file",
       [](const Bench& b, const std::string& hex) {
         return std::vector<std::string>{"write",          "-d",      F84A.name, "--serial", "1@eeprom:0x30:2",
                                         "--serial-state", b.chipfile, hex};
       },
       "es el archivo del chip"},
      {"--log the SQTP file",
       [](const Bench& b, const std::string& hex) {
         std::string sqtp = b.file("s.num", hexrecord(0, 0x4260, {0x05, 0x00}) + "\n" + hexrecord(1, 0, {}) + "\n");
         return std::vector<std::string>{"write", "-d", F84A.name, "--sqtp", sqtp, "--log", sqtp, hex};
       },
       "es el archivo SQTP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b(F84A);
    b.setchip(junkchip(F84A, 0x3FF2));
    std::string chipbefore = readfile(b.chipfile);
    std::string hex = b.file("blink.hex", BLINKTEXT);
    Ran r = b.run(c.args(b, hex));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(readfile(hex), BLINKTEXT);
    EXPECT_TRUE(readfile(b.chipfile) == chipbefore) << "the chip file changed";
  }
  // The state file a serial takes by default, beside its HEX file, is the
  // chip file.
  Bench b(F84A);
  std::string hex = b.file("c", BLINKTEXT);
  RunOptions o;
  o.env["VKSIM"] = hex + ".serie";
  Ran r = b.run({"write", "-d", F84A.name, "--serial", "1@eeprom:0x30:2", hex}, o);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("es el archivo del chip"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(hex + ".serie"));
}

// Many runs that start together on a log that is not there yet: each
// keeps its line, none finds the file "changed while it was opened".
TEST(Record, RunsThatStartTogetherOnANewLogEachKeepTheirLine) {
  TempDir dir;
  std::string log = dir.path() + "/nuevo.json";
  const int runs = 16;
  std::vector<std::unique_ptr<Child>> children;
  for (int round = 0; round < 6; ++round) {
    std::remove(log.c_str());
    children.clear();
    for (int i = 0; i < runs; ++i) {
      RunOptions o;
      o.env = {{"VKSIM", dir.path() + "/c" + std::to_string(i) + ".hex"}, {"VKCHIP", F84A.name}};
      children.push_back(std::make_unique<Child>(std::vector<std::string>{"blank", "-d", F84A.name, "--log", log}, o));
    }
    for (auto& c : children) {
      Ran r = c->wait();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("--log"), std::string::npos) << r.err;
    }
    EXPECT_EQ(records(log).size(), size_t(runs));
  }
}

}  // namespace
