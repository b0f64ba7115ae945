// Production runs through the real binary on the simulated programmer:
// serial numbers in the chip (judged by the chip file and gpdasm), an SQTP
// file used in order, a batch driven through a pipe, SIGKILL in the middle
// of batches, several ports at once, and the record of every chip held to
// what happened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/e2e.h"
#include "support/hextext.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

using nlohmann::json;

const TestChip& F84A = testchip("16F84A");
const TestChip& F628A = testchip("16F628A");

std::map<unsigned, unsigned> blinkwords() {
  std::map<unsigned, unsigned> words;
  std::string problem;
  EXPECT_TRUE(hexwords(readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex"), words, problem)) << problem;
  return words;
}

std::string blink(const Bench& b) { return b.file("blink.hex", readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex")); }

// Another chip in the socket: a new file renamed over the chip file, of the
// type its .type file names ("": the bench's).
void putchip(const Bench& b, const ChipImage& chip, const std::string& type = "") {
  std::string next = b.file("next.hex", chiptext(chip));
  ASSERT_EQ(std::rename(next.c_str(), b.chipfile.c_str()), 0);
  if (type.empty()) std::remove((b.chipfile + ".type").c_str());
  else b.file("chip.hex.type", type + "\n");
}

// The record's lines, each parsed; a line that is no JSON fails the test.
std::vector<json> records(const std::string& path) {
  std::vector<json> lines;
  std::istringstream in(readfile(path));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not JSON: " << line;
    lines.push_back(j);
  }
  return lines;
}

unsigned eepromserial(const ChipImage& chip, unsigned at, unsigned bytes) {
  unsigned v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= chip.eeprom[at + i] << (8 * i);
  return v;
}

RunOptions with(const Bench& b, std::map<std::string, std::string> env = {}) {
  RunOptions o;
  o.env = std::move(env);
  o.env.emplace("VKSIM", b.chipfile);
  o.env.emplace("VKCHIP", b.type.name);
  return o;
}

TEST(Serials, GoIntoTheEepromAndAsRetlwEachChipItsOwn) {
  const std::string gpdasm = toolpath("gpdasm");
  ASSERT_NE(gpdasm, "") << "gpdasm is missing (Debian package gputils; scripts/setup installs it)";
  struct Case {
    const char* serial;
    unsigned first, second;  // the numbers two writes put in
  } cases[] = {{"1000@eeprom:0x10:2", 1000, 1001}, {"0x123456:0x10@retlw:0x200:3", 0x123456, 0x123466}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    Bench b(F84A);
    std::string hex = blink(b);
    for (unsigned value : {c.first, c.second}) {
      Ran r = b.run({"write", "-d", "16F84A", "--serial", c.serial, hex});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("Número de serie: " + std::to_string(value) + "\n"), std::string::npos) << r.out;
      ChipImage want = written(blinkwords(), F84A), chip = b.chip();
      if (std::string(c.serial).find("eeprom") != std::string::npos) {
        EXPECT_EQ(eepromserial(chip, 0x10, 2), value);
        want.eeprom[0x10] = value & 0xFF;
        want.eeprom[0x11] = value >> 8;
      } else {
        // RETLW 0x34nn, the lowest byte first, as gpdasm reads the chip.
        RunOptions tool;
        tool.binary = gpdasm;
        Ran listed = Child({"-p", "p16f84a", b.chipfile}, tool).wait();
        for (unsigned i = 0; i < 3; ++i) {
          char line[64];
          std::snprintf(line, sizeof line, "%04x:  34%02x  retlw   0x%02x", 0x200 + i, (value >> (8 * i)) & 0xFF,
                        (value >> (8 * i)) & 0xFF);
          EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out.substr(0, 400);
          want.program[0x200 + i] = 0x3400 | ((value >> (8 * i)) & 0xFF);
        }
      }
      EXPECT_EQ(chipdiff(chip, want), "");
    }
    // The next is kept beside the file, named after it.
    json state = json::parse(readfile(hex + ".serie"));
    EXPECT_EQ(state["next"], c.second + (c.second - c.first));
  }
}

TEST(Serials, CellsTheFileSetsAreRefusedUnlessForced) {
  Bench b(F84A);
  std::string hex = blink(b);  // VELKO\0 at the EEPROM's start
  b.setchip(junkchip(F84A, 0x3FF2));
  Ran r = b.run({"write", "-d", "16F84A", "--serial", "7@eeprom:2:2", hex});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velko: el número de serie ocupa 2 palabras que el archivo ya da, desde 2102; --force lo escribe "
                   "encima.\n");
  EXPECT_EQ(chipdiff(b.chip(), junkchip(F84A, 0x3FF2)), "");  // nothing touched
  EXPECT_NE(access((hex + ".serie").c_str(), F_OK), 0);       // nothing handed out
  r = b.run({"write", "-F", "-d", "16F84A", "--serial", "7@eeprom:2:2", hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(eepromserial(b.chip(), 2, 2), 7u);
  // Outside the chip, or where it has no EEPROM.
  EXPECT_EQ(b.run({"write", "-d", "16F84A", "--serial", "7@eeprom:63:2", hex}).status, 2);
  EXPECT_EQ(b.run({"write", "-d", "16F84A", "--serial", "7@retlw:0x3FF:2", hex}).status, 2);
}

TEST(Serials, AnSqtpFileIsUsedInOrderUntilItRunsOut) {
  Bench b(F84A);
  std::string hex = blink(b);
  // Three chips' records: RETLW words at 0x300, the last one's after an
  // extended linear address record, and one into the EEPROM.
  std::string sqtp = b.file("serie.num", hexrecord(0, 0x0600, {0x11, 0x34, 0x22, 0x34}) + "\n" +
                                             hexrecord(4, 0, {0x00, 0x00}) + "\n" +
                                             hexrecord(0, 0x0600, {0x33, 0x34, 0x44, 0x34}) + "\r\n" +
                                             hexrecord(0, 0x4240, {0x05, 0x00}) + "\n" + hexrecord(1, 0, {}) + "\n");
  const unsigned want[3][2] = {{0x3411, 0x3422}, {0x3433, 0x3444}};
  for (int part = 0; part < 3; ++part) {
    SCOPED_TRACE(part);
    Ran r = b.run({"write", "-d", "16F84A", "--sqtp", sqtp, "--serial-state", b.dir.path() + "/estado", hex});
    ASSERT_EQ(r.status, 0) << r.err;
    ChipImage chip = b.chip();
    if (part < 2) {
      EXPECT_EQ(chip.program[0x300], want[part][0]);
      EXPECT_EQ(chip.program[0x301], want[part][1]);
    } else {
      EXPECT_EQ(chip.program[0x300], 0x3FFFu);
      EXPECT_EQ(chip.eeprom[0x20], 0x05u);
    }
  }
  ChipImage before = b.chip();
  Ran r = b.run({"write", "-d", "16F84A", "--sqtp", sqtp, "--serial-state", b.dir.path() + "/estado", hex});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("no quedan registros de " + sqtp + " (usados 3 de 3)"), std::string::npos) << r.err;
  EXPECT_EQ(chipdiff(b.chip(), before), "");  // untouched
  // A damaged file is refused before anything runs.
  std::string bad = b.file("bad.num", ":0406000011342234FF\n");
  r = b.run({"write", "-d", "16F84A", "--sqtp", bad, hex});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velko: --sqtp " + bad + ": línea 1: suma de control incorrecta\n");
}

// Waits for the batch's summary of chip n.
void summary(Child& c, unsigned n) { ASSERT_TRUE(c.waitout("PIC " + std::to_string(n) + ": ")) << n; }

TEST(Batch, FiveChipsThroughAPipeWithOneOfTheWrongTypeInTheMiddle) {
  Bench b(F84A);
  std::string hex = blink(b), log = b.dir.path() + "/registro.json";
  RunOptions o = with(b);
  o.stdinpipe = true;
  putchip(b, junkchip(F84A, 0x3FF2));
  Child c({"batch", "-q", "-d", "16F84A", "--serial", "1@eeprom:0x30:2", "--log", log, hex}, o);
  const unsigned serials[5] = {1, 2, 0, 3, 4};  // the third got none
  for (unsigned n = 1; n <= 5; ++n) {
    if (n == 3) putchip(b, junkchip(F628A, 0x3FF2), "16F628A");
    else if (n > 1) putchip(b, junkchip(F84A, 0x3FF2));
    c.send("\n");
    summary(c, n);
    if (n == 3) {
      std::string problem;
      ChipImage untouched;
      ASSERT_TRUE(readchip(b.chipfile, F628A, untouched, problem)) << problem;
      EXPECT_EQ(chipdiff(untouched, junkchip(F628A, 0x3FF2)), "");
      continue;
    }
    ChipImage want = written(blinkwords(), F84A);
    want.eeprom[0x30] = serials[n - 1];
    want.eeprom[0x31] = 0;
    EXPECT_EQ(chipdiff(b.chip(), want), "") << n;
  }
  c.send("S\n");
  Ran r = c.wait();
  EXPECT_EQ(r.status, 3);  // the wrong chip: its device ID not -d's
  EXPECT_NE(r.out.find("PIC 3: fallido; van 2 correctos, 1 fallido.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PIC 5: número de serie 4, correcto; van 4 correctos, 1 fallido.\n"), std::string::npos);
  EXPECT_NE(r.out.find("Total: 5 PIC, 4 correctos, 1 fallido.\n"), std::string::npos);
  EXPECT_NE(r.err.find("el PIC del zócalo es un PIC16F628A"), std::string::npos) << r.err;
  std::vector<json> lines = records(log);
  ASSERT_EQ(lines.size(), 5u);
  for (unsigned n = 1; n <= 5; ++n) {
    const json& l = lines[n - 1];
    SCOPED_TRACE(l.dump());
    EXPECT_EQ(l["batch_chip"], n);
    EXPECT_EQ(l["command"], "batch");
    EXPECT_EQ(l["port"], "LPT1");
    EXPECT_EQ(l["chip"], "PIC16F84A");
    EXPECT_EQ(l["result"], n == 3 ? "failed" : "passed");
    EXPECT_EQ(l["status"], n == 3 ? 3 : 0);
    EXPECT_EQ(l["words_written"], n == 3 ? 0 : 33);
    EXPECT_EQ(l["differences"], 0);
    if (n == 3) {
      EXPECT_TRUE(l["serial"].is_null());
      EXPECT_NE(l["device_id"], "0x0561");
    } else {
      EXPECT_EQ(l["serial"], serials[n - 1]);
      EXPECT_EQ(l["device_id"], "0x0561");
      EXPECT_EQ(l["revision"], 1);
      EXPECT_EQ(l["serial_spoiled"], false);
    }
    EXPECT_EQ(l["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(l["time"].get<std::string>().size(), 24u);  // 2026-12-25T01:02:03.456Z
  }
}

TEST(Batch, SigkillAnywhereNeverReusesASerialNorLeavesABrokenLine) {
  Bench b(F84A);
  std::string hex = blink(b), log = b.dir.path() + "/registro.json";
  std::vector<unsigned> given;  // every number a run said it handed out
  for (int run = 0; run < 16; ++run) {
    SCOPED_TRACE(run);
    RunOptions o = with(b);
    o.stdinpipe = true;
    Child c({"batch", "-d", "16F84A", "--serial", "1@eeprom:0x30:2", "--log", log, hex}, o);
    c.send(std::string(40, '\n'));
    // From the first chip's serial on, however long the start took (an
    // emulated CPU takes many times longer): the kills land inside the batch.
    EXPECT_TRUE(c.waitout("Número de serie: "));
    std::this_thread::sleep_for(std::chrono::milliseconds(run * 5));
    c.signal(SIGKILL);
    Ran r = c.wait();
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
      if (line.rfind("Número de serie: ", 0) == 0) given.push_back(unsigned(std::stoul(line.substr(18))));
    std::string state = readfile(hex + ".serie");
    if (!given.empty()) {
      EXPECT_GT(json::parse(state)["next"].get<unsigned>(), given.back());
    }
    // Every line that was ended is whole.
    std::string text = readfile(log);
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded()) << line;
    }
  }
  std::set<unsigned> distinct(given.begin(), given.end());
  EXPECT_EQ(distinct.size(), given.size());
  ASSERT_GT(given.size(), 10u);  // the kills came in the middle of the batches, not all before them
  // A run to the end: it goes on past every number handed out, and the
  // record holds no broken line, each serial in it once.
  Ran r = b.run({"write", "-d", "16F84A", "--serial", "1@eeprom:0x30:2", "--log", log, hex});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(eepromserial(b.chip(), 0x30, 2), *distinct.rbegin());
  std::set<unsigned> logged;
  for (const json& l : records(log)) {
    if (!l["serial"].is_null()) {
      EXPECT_TRUE(logged.insert(l["serial"].get<unsigned>()).second) << l.dump();
    }
  }
}

TEST(Ports, ThreeAtOnceEachWithItsOwnResultAndTheStatusOfTheWorst) {
  struct Case {
    const char* name;
    const char* command;
    bool second;     // LPT2 has a chip file
    bool differs;    // LPT2's chip holds something else
    int status;
  } cases[] = {
      {"all three pass", "write", true, false, 0},
      {"one chip differs", "verify", true, true, 1},
      {"one port has no circuit", "write", false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string hex = dir.write("blink.hex", readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex"));
    std::string files[3] = {dir.path() + "/c1.hex", c.second ? dir.path() + "/c2.hex" : "", dir.path() + "/c3.hex"};
    ChipImage good = written(blinkwords(), F84A);
    for (int i = 0; i < 3; ++i)
      if (!files[i].empty()) dir.write("c" + std::to_string(i + 1) + ".hex", chiptext(i == 1 && c.differs ? junkchip(F84A, 0x3FF2) : good));
    RunOptions o;
    o.env = {{"VKSIM", files[0] + "," + files[1] + "," + files[2]}, {"VKCHIP", "16F84A"}};
    Ran r = runvelko({c.command, "-p", "1,2,3", "-d", "16F84A", "--log", dir.path() + "/log", hex}, o);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // In a pipe, each line after its port.
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) {
      EXPECT_TRUE(line.rfind("LPT", 0) == 0 && line[4] == ':') << line;
    }
    std::map<std::string, int> statuses;
    for (const json& l : records(dir.path() + "/log")) statuses[l["port"]] = l["status"];
    EXPECT_EQ(statuses["LPT1"], 0);
    EXPECT_EQ(statuses["LPT3"], 0);
    EXPECT_EQ(statuses["LPT2"], c.status);
    if (c.status == 3) {
      EXPECT_NE(r.err.find("velko: LPT2: Cuidado: el hardware del VELKO no se encontró!"), std::string::npos) << r.err;
    }
  }
  // A usage error comes before any port is touched, said once.
  TempDir dir;
  RunOptions o;
  o.env = {{"VKSIM", dir.path() + "/c1.hex," + dir.path() + "/c2.hex"}};
  Ran r = runvelko({"write", "-p", "1,2", "-d", "16F84", dir.path() + "/missing.hex"}, o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velko: " + dir.path() + "/missing.hex: No se puede abrir el archivo.\nvelko: " + dir.path() +
                       "/missing.hex: no existe\n");
  EXPECT_NE(access((dir.path() + "/c1.hex").c_str(), F_OK), 0);
  EXPECT_EQ(runvelko({"write", "-p", "1,lpt1", "-d", "16F84", "x.hex"}).status, 2);
}

// The rows a terminal of width columns shows for text: printable
// characters (UTF-8) put at the cursor, wrapping past the last column;
// \r, \n, and the escapes the ports' display uses (up, erase below, erase
// the rest of the row). A row a line wrapped out of is joined to the next,
// so that each line stands as written.
std::vector<std::string> terminallines(const std::string& text, size_t width) {
  std::vector<std::vector<std::string>> rows(1);
  size_t row = 0, col = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find_first_not_of("0123456789;", i + 2);
      int n = end > i + 2 ? std::atoi(text.c_str() + i + 2) : 1;
      char op = text[end];
      if (op == 'A') row -= std::min(row, size_t(n));
      if (op == 'J') rows.resize(row + 1);
      if (op == 'J' || op == 'K') rows[row].resize(std::min(rows[row].size(), col));
      i = end;
      continue;
    }
    if (c == '\r') col = 0;
    if (c == '\n') ++row, col = 0;
    if (row >= rows.size()) rows.resize(row + 1);
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {  // a character's continuation
      rows[row][col - 1] += c;
      continue;
    }
    if (col == width) {
      rows[row].push_back("\n");  // wrapped
      if (++row >= rows.size()) rows.resize(row + 1);
      col = 0;
    }
    if (rows[row].size() <= col) rows[row].resize(col + 1, " ");
    rows[row][col++] = std::string(1, c);
  }
  std::vector<std::string> lines;
  std::string line;
  for (const auto& cells : rows) {
    bool wrapped = !cells.empty() && cells.back() == "\n";
    for (size_t i = 0; i + wrapped < cells.size(); ++i) line += cells[i];
    if (wrapped) continue;
    lines.push_back(line);
    line.clear();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// On a terminal, every line a port ends stands whole above the ports'
// progress, after its port, however long: a result wider than the terminal
// wraps, it is not cut. The progress lines fit one column short of the
// width, and go once the ports are done.
TEST(Ports, OnATerminalEveryLineStandsWholeAboveTheProgress) {
  TempDir dir;
  std::string hex = dir.write("blink.hex", readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex"));
  PtyOptions o;
  o.columns = 80;
  o.env = {{"VKSIM", dir.path() + "/c1.hex," + dir.path() + "/c2.hex"}, {"VKCHIP", "16F84A"}};
  o.args = {"write", "-p", "1,2", "-d", "16F84A", hex};
  PtySession s(o);
  ASSERT_EQ(s.waitexit(), 0) << s.output();
  std::vector<std::string> shown = terminallines(s.output(), 80);
  const std::string result = "Programación completa. 31 palabras escritas con ciclo de escritura, 0 sin él.";
  for (const char* port : {"LPT1", "LPT2"}) {
    SCOPED_TRACE(port);
    std::vector<std::string> mine;
    for (const std::string& line : shown)
      if (line.rfind(std::string(port) + ": ", 0) == 0) mine.push_back(line.substr(6));
    // Each phase's last drawing, then the result.
    ASSERT_EQ(mine.size(), 4u) << s.output();
    EXPECT_EQ(mine[0].substr(0, 13), "Borrando     ");
    EXPECT_EQ(mine[1].substr(0, 13), "Escribiendo  ");
    EXPECT_EQ(mine[2].substr(0, 13), "Verificando  ");
    EXPECT_EQ(mine[3], result);
  }
  for (const std::string& line : shown) EXPECT_NE(line.substr(0, 6), "LPT1  ") << "a progress line left: " << line;
  // Every progress line drawn fits.
  std::string out = s.output();
  for (size_t at = 0; (at = out.find("LPT", at)) != std::string::npos; ++at)
    if (out.compare(at + 4, 2, "  ") == 0) {
      size_t eol = out.find('\n', at);
      std::vector<std::string> row = terminallines(out.substr(at, eol - at), 1000);
      EXPECT_LE(row.empty() ? 0 : row[0].size(), 79u) << row[0];
    }
}

TEST(Record, AFailedChipSpoilsItsSerialAndASignalStillLeavesItsLine) {
  Bench b(F84A);
  std::string hex = blink(b), log = b.dir.path() + "/registro.json";
  // A worn cell: the write fails there, and the number is gone.
  Ran r = b.run({"write", "-d", "16F84A", "--serial", "5@eeprom:0x30:2", "--log", log, hex},
                with(b, {{"VKFAULT", "weakcell=0x0005"}}));
  EXPECT_EQ(r.status, 1);
  r = b.run({"write", "-d", "16F84A", "--serial", "5@eeprom:0x30:2", "--log", log, hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(eepromserial(b.chip(), 0x30, 2), 6u);
  // A termination signal in the middle of a write of the whole chip.
  std::string whole = b.file("whole.hex", hexfile(everyword()));
  Child c({"write", "-d", "16F84A", "--serial", "5@retlw:0x3F0:2", "-F", "--log", log, whole}, with(b));
  ASSERT_TRUE(c.waitout("Borrando"));
  c.signal(SIGTERM);
  r = c.wait();
  EXPECT_EQ(r.status, 128 + SIGTERM);
  std::vector<json> lines = records(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["result"], "failed");
  EXPECT_EQ(lines[0]["status"], 1);
  EXPECT_EQ(lines[0]["serial"], 5);
  EXPECT_EQ(lines[0]["serial_spoiled"], true);
  EXPECT_GE(lines[0]["differences"].get<unsigned>(), 1u);
  EXPECT_EQ(lines[0]["words_written"], 3);  // 0000, 0004 and the worn 0005 (0001-0003 hold the erased value)
  EXPECT_EQ(lines[1]["result"], "passed");
  EXPECT_EQ(lines[1]["serial"], 6);
  EXPECT_EQ(lines[2]["result"], "interrupted");
  EXPECT_EQ(lines[2]["status"], 128 + SIGTERM);
  EXPECT_EQ(lines[2]["serial"], 5);  // another HEX file: another state file beside it
  EXPECT_EQ(lines[2]["serial_spoiled"], true);
  EXPECT_EQ(lines[2]["options"], json({"write", "-d", "16F84A", "--serial", "5@retlw:0x3F0:2", "-F", "--log", log, whole}));
}

// Every command keeps its line, by its own name: the ones that write
// nothing too.
TEST(Record, EachCommandIsNamedAsTheCommandLineNamesIt) {
  Bench b(F84A);
  std::string hex = blink(b), log = b.dir.path() + "/registro.json";
  const std::vector<std::vector<std::string>> runs = {
      {"verify", "-d", "16F84A", hex}, {"blank", "-d", "16F84A"}, {"id"}, {"diagnose"}};
  for (const auto& args : runs) {
    std::vector<std::string> logged = args;
    logged.insert(logged.end(), {"--log", log});
    b.run(logged);
  }
  std::vector<json> lines = records(log);
  ASSERT_EQ(lines.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(lines[i]["command"], runs[i][0]);
}

}  // namespace
