// The pieces of a production run on their own: SHA-256 against coreutils'
// sha256sum, the record's appended lines, the serial's notation, the state
// file's lock across processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/serial.h"
#include "cli/sha256.h"
#include "platform/files/records.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

TEST(Sha256, AgreesWithSha256sumAcrossTheBlockBoundaries) {
  const std::string tool = toolpath("sha256sum");
  ASSERT_NE(tool, "") << "sha256sum is missing (coreutils)";
  TempDir dir;
  // Empty, one padding block, a length that needs a second block, whole
  // blocks, and a long text with every byte value.
  for (size_t n : {0, 3, 55, 56, 63, 64, 65, 119, 128, 100000}) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += char(i * 7 + i / 256);
    std::string path = dir.write("data", bytes);
    RunOptions o;
    o.binary = tool;
    Ran r = Child({path}, o).wait();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(sha256hex(bytes), r.out.substr(0, 64)) << n;
  }
}

// A record of lines in braces, for the appends below.
const platform::RecordKind BRACES = {
    [](const std::string& line) { return line.size() >= 2 && line.front() == '{' && line.back() == '}'; },
    [](const std::string& tail) { return tail.front() == '{'; }};

TEST(Record, ALineIsAppendedWholeAndOnlyABrokenTailOfTheKindCutFirst) {
  TempDir dir;
  std::string log = dir.path() + "/log";
  platform::RecordFile judged;
  ASSERT_FALSE(platform::appendline(log, "{\"a\":1}\n", BRACES, judged));
  // A writer killed in the middle of its line.
  dir.write("log", readfile(log) + "{\"b\":");
  ASSERT_FALSE(platform::appendline(log, "{\"c\":3}\n", BRACES, judged));
  EXPECT_EQ(readfile(log), "{\"a\":1}\n{\"c\":3}\n");
  // Another file under the name: judged afresh, its broken line cut too.
  std::remove(log.c_str());
  dir.write("log", "{\"half");
  ASSERT_FALSE(platform::appendline(log, "{\"d\":4}\n", BRACES, judged));
  EXPECT_EQ(readfile(log), "{\"d\":4}\n");
  // A tail, or a line, of another kind: nothing added, nothing cut.
  for (const std::string& other : {std::string("{\"d\":4}\nlast"), std::string("first\n{\"d\":4}\n")}) {
    std::remove(log.c_str());
    dir.write("log", other);
    EXPECT_EQ(platform::appendline(log, "{\"e\":5}\n", BRACES, judged).code, platform::NOTRECORD);
    EXPECT_EQ(readfile(log), other);
  }
  // What cannot be a record: a folder.
  EXPECT_EQ(platform::appendline(dir.path(), "x\n", BRACES, judged).code, EISDIR);
}

TEST(Serials, TheNotation) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t start = 0, step = 0;
    bool retlw = false;
    unsigned address = 0, cells = 0;
  } cases[] = {
      {"1000@eeprom:0x10:2", true, 1000, 1, false, 0x10, 2},
      {"0x10:5@retlw:256", true, 16, 5, true, 256, 4},
      {"1@eeprom:0:8", true, 1, 1, false, 0, 8},
      {"1@eeprom:0:9", false, 0, 0, false, 0, 0},   // more than 64 bits
      {"1@eeprom:0:0", false, 0, 0, false, 0, 0},
      {"1:0@eeprom:0", false, 0, 0, false, 0, 0},   // a step of nothing repeats
      {"70000@eeprom:0:2", false, 0, 0, false, 0, 0},  // does not fit
      {"1@flash:0", false, 0, 0, false, 0, 0},
      {"1", false, 0, 0, false, 0, 0},
      {"x@eeprom:0", false, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SerialSpec s;
    std::string mistake;
    ASSERT_EQ(parseserial(c.text, s, mistake), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(s.start, c.start);
    EXPECT_EQ(s.step, c.step);
    EXPECT_EQ(s.retlw, c.retlw);
    EXPECT_EQ(s.address, c.address);
    EXPECT_EQ(s.cells, c.cells);
  }
}

// Processes that hand out numbers at once: each number once, none lost.
TEST(Serials, HandedOutOnceEachAcrossProcesses) {
  TempDir dir;
  Serials s;
  s.spec.start = 1;
  s.statefile = dir.path() + "/estado";
  const int PROCESSES = 4, EACH = 25;
  std::vector<int> pipes;
  for (int p = 0; p < PROCESSES; ++p) {
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    if (fork() == 0) {
      close(fd[0]);
      for (int i = 0; i < EACH; ++i) {
        uint64_t value = 0;
        if (handout(s, value) >= 0) _exit(1);
        std::string line = std::to_string(value) + "\n";
        if (write(fd[1], line.data(), line.size()) < 0) _exit(1);
      }
      _exit(0);
    }
    close(fd[1]);
    pipes.push_back(fd[0]);
  }
  std::vector<bool> seen(PROCESSES * EACH + 1);
  for (int fd : pipes) {
    std::string text;
    char block[256];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, size_t(n));
    close(fd);
    for (size_t at = 0, eol; (eol = text.find('\n', at)) != std::string::npos; at = eol + 1) {
      unsigned v = unsigned(std::stoul(text.substr(at, eol - at)));
      ASSERT_LT(v, seen.size());
      EXPECT_FALSE(seen[v]) << v << " twice";
      seen[v] = true;
    }
  }
  for (int p = 0; p < PROCESSES; ++p) {
    int status = 0;
    wait(&status);
    EXPECT_EQ(status, 0);
  }
  for (size_t v = 1; v < seen.size(); ++v) EXPECT_TRUE(seen[v]) << v << " lost";
  EXPECT_EQ(readfile(s.statefile), "{\"kind\":\"serial\",\"next\":101}\n");
}

}  // namespace
