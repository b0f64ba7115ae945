// How a batch ends, on one port and on several: its output broken (a
// `| head` that has its lines) ends it after the chip under way, status 2;
// the end of its input ends it as S does, a last line without its line end
// being a line; a line longer than the limit ends it, status 2, before it
// costs time or memory.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

const TestChip& F84A = testchip("16F84A");
const std::string BLINKTEXT = readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex");

// A batch of blink.hex on one port or two, each its own chip file, with
// its record, so that what it wrote is counted by the lines.
struct Batch {
  explicit Batch(int ports) : ports(ports) {
    hex = dir.write("blink.hex", BLINKTEXT);
    log = dir.path() + "/registro.json";
    options.env = {{"VKSIM", dir.path() + "/c1.hex" + (ports == 2 ? "," + dir.path() + "/c2.hex" : "")},
                   {"VKCHIP", F84A.name}};
    options.stdinpipe = true;
  }
  std::vector<std::string> args() const {
    std::vector<std::string> a = {"batch", "-q", "-d", F84A.name, "--log", log};
    if (ports == 2) a.insert(a.end(), {"-p", "1,2"});
    a.push_back(hex);
    return a;
  }
  // The chips written, as the record counts them.
  size_t chips() const {
    std::istringstream in(readfile(log));
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("\"result\":\"passed\"") != std::string::npos;
    return n;
  }
  TempDir dir;
  int ports;
  std::string hex, log;
  RunOptions options;
};

TEST(BatchEnd, ABrokenOutputEndsItAfterTheChipUnderWay) {
  for (int ports : {1, 2}) {
    SCOPED_TRACE(std::to_string(ports) + " ports");
    Batch b(ports);
    Child c(b.args(), b.options);
    c.send("\n");
    ASSERT_TRUE(c.waitout(ports == 1 ? "PIC 1: " : "LPT2: PIC 1: "));
    c.closeout();
    // As `yes ''` would: lines for many more chips.
    c.send(std::string(100, '\n'));
    Ran r = c.wait();
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("salida estándar: no se puede escribir: tubería rota"), std::string::npos) << r.err;
    // The first chip, and at most the one that was under way when the
    // pipe broke, on each port.
    EXPECT_GE(b.chips(), size_t(ports));
    EXPECT_LE(b.chips(), size_t(2 * ports));
  }
  // Broken from the start: no chip at all.
  Batch b(1);
  RunOptions o = b.options;
  o.stdoutbroken = true;
  Child c(b.args(), o);
  c.send(std::string(100, '\n'));
  EXPECT_EQ(c.wait().status, 2);
  EXPECT_EQ(b.chips(), 0u);
}

TEST(BatchEnd, TheEndOfItsInputEndsItAsSDoesAndALastLineWithoutItsEndIsALine) {
  struct Case {
    std::string input;
    size_t chips;  // on each port
  } cases[] = {{"\n\n", 2}, {"\nx", 2}, {"x", 1}, {"", 0}, {"\nS\n\n", 1}};
  for (int ports : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(ports) + " ports, input \"" + c.input + "\"");
      Batch b(ports);
      Child child(b.args(), b.options);
      child.send(c.input);
      child.closein();
      Ran r = child.wait();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(b.chips(), c.chips * size_t(ports));
      EXPECT_NE(r.out.find("Total: " + std::to_string(c.chips) + " PIC, "), std::string::npos) << r.out;
    }
  }
}

TEST(BatchEnd, ALineLongerThanTheLimitEndsItWithStatus2) {
  for (int ports : {1, 2}) {
    SCOPED_TRACE(std::to_string(ports) + " ports");
    Batch b(ports);
    Child c(b.args(), b.options);
    c.send("\n" + std::string(100000, 'x') + "\n\n");
    c.closein();
    Ran r = c.wait();
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("entrada estándar: una línea de más de 4096 bytes; el lote termina."), std::string::npos)
        << r.err;
    EXPECT_EQ(b.chips(), size_t(ports));  // the first chip's line alone was a line
  }
  // One at the limit is a line.
  Batch b(1);
  Child c(b.args(), b.options);
  c.send(std::string(4096, 'x') + "\n");
  c.closein();
  EXPECT_EQ(c.wait().status, 0);
  EXPECT_EQ(b.chips(), 1u);
}

}  // namespace
