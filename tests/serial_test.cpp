// The serial frames as the circuit sees them, and words read from the chip
// model, on the simulated PC.
#include <gtest/gtest.h>

#include <string>

#include "hardware/delay.h"
#include "hardware/lines.h"
#include "hardware/serial.h"
#include "image/image.h"
#include "operations/cycle.h"
#include "programmer/parallel.h"
#include "sim/sim.h"

namespace {

// One frame read off LPT1's trace: the data line at each rising and each
// falling clock edge ('-' while nobody drives it), whether it went low
// between two clock periods, and the bits the PC sampled.
struct Frame {
  std::string rising, falling, gaps, samples;
};

char level(const sim::Lines& l) { return !l.pcdrives && !l.chipdrives ? '-' : l.data ? '1' : '0'; }

Frame frame() {
  Frame f;
  bool clock = sim::lines().clock;
  bool low = false;  // the data line went low while the clock was low, since the last fall
  bool periods = false;
  for (const auto& a : sim::trace()) {
    if (a.reg == 1 && !a.write) f.samples += a.value & BUSYBIT ? '0' : '1';
    if (a.reg != 2 || !a.write) continue;
    if (!clock && a.lines.clock) {
      f.rising += level(a.lines);
      if (periods) f.gaps += low ? '0' : '1';
    } else if (clock && !a.lines.clock) {
      f.falling += level(a.lines);
      periods = true;
      low = !a.lines.data;  // a 0 stays low after the fall, with no write to say so
    } else if (!a.lines.clock && !a.lines.data) {
      low = true;
    }
    clock = a.lines.clock;
  }
  sim::cleartrace();
  return f;
}

class Serial : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override { sim::stopsim(); }
  // The chip in programming mode, its counter at 0, tracing from here on.
  void start(const sim::Options& options) {
    sim::startsim(options);
    port.base = 0x378;
    allpinslow(port);
    delay(25000);
    vppon(port);
    delay(25000);
    sim::settrace(true);
  }
  void expectclean() {
    EXPECT_TRUE(sim::chip().violations().empty());
    for (const auto& v : sim::chip().violations()) ADD_FAILURE() << v.what;
  }
  Port port;  // the line driver's, on LPT1, at the interactive program's pace
};

TEST_F(Serial, ACommandIsSixClocksWithTheDataSetWhileTheClockIsLow) {
  uint64_t start = sim::now();
  sendcmd(port, icsp::INCREMENTADDRESS);
  // One letter per control write: L/H clock low with data low/high, l/h
  // clock high. 0 1 1 0 0 0; the line is writable and low already, and a
  // write that would change nothing is not sent: a 0 is just the clock.
  std::string writes;
  for (const auto& a : sim::trace()) writes += "LHlh"[(a.lines.clock ? 2 : 0) + (a.lines.data ? 1 : 0)];
  EXPECT_EQ(writes, "lL" "HhHL" "HhHL" "lL" "lL" "lL");
  // Each half period at least one unit, the guard before the first clock two.
  const auto& t = sim::trace();
  EXPECT_GE(t[0].ns - start, 2011u);
  uint64_t edge = t[0].ns;
  bool clock = true;
  for (const auto& a : t) {
    if (a.lines.clock == clock) continue;
    EXPECT_GE(a.ns - edge, 1005u) << a.ns;  // the half period before this edge
    edge = a.ns;
    clock = a.lines.clock;
  }
  for (const auto& a : t) EXPECT_TRUE(a.lines.vpp && a.lines.pcdrives);
  expectclean();
}

TEST_F(Serial, CommandFramesCarryTheLowSixBitsLeastSignificantFirst) {
  enum Follow { None, Out, In };
  struct Case {
    byte code;
    const char* bits;
    Follow follow;  // the data frame the chip expects after it
  } cases[] = {
      {icsp::INCREMENTADDRESS, "011000", None}, {0x46, "011000", None},   // above 63: the same frame
      {icsp::LOADPROGRAM, "010000", Out},       {icsp::READPROGRAM, "001000", In}, {icsp::LOADDATA, "110000", Out},
      {icsp::READDATA, "101000", In},           {f84::ERASEPROGRAM, "100100", None}, {f84::ERASEDATA, "110100", None},
      {icsp::LOADCONFIG, "000000", Out},        {0xFF, "111111", None},
  };
  for (const auto& c : cases) {
    sendcmd(port, c.code);
    Frame f = frame();
    EXPECT_EQ(f.rising, c.bits) << int(c.code);
    EXPECT_EQ(f.falling, c.bits) << int(c.code);
    EXPECT_EQ(port.control, 0x0B) << int(c.code);  // clock low, data driven low, voltage on
    if (c.follow == Out) senddata(port, 0x3FFF);
    if (c.follow == In) recvdata(port);
    sim::cleartrace();
  }
  // The bulk erases came after load data of 0x3FFF, as the chip wants them;
  // 63 is no command of the chip's.
  ASSERT_EQ(sim::chip().violations().size(), 1u);
  EXPECT_EQ(sim::chip().violations()[0].kind, sim::ViolationKind::UnknownCommand);
}

TEST_F(Serial, DataWordsOutAreAStartBitFourteenBitsAndAStopBit) {
  struct Case {
    word w;
    const char* bits;
  } cases[] = {
      {0x3FFF, "0111111111111110"},
      {0xFFFF, "0111111111111110"},  // bits 14 and 15 never travel
      {0x0000, "0000000000000000"},
      {0x2A5C, "0001110100101010"},
  };
  for (const auto& c : cases) {
    sendcmd(port, icsp::LOADPROGRAM);
    sim::cleartrace();
    senddata(port, c.w);
    Frame f = frame();
    EXPECT_EQ(f.rising, c.bits) << c.w;
    EXPECT_EQ(f.falling, c.bits) << c.w;
    EXPECT_EQ(f.gaps, std::string(15, '0')) << c.w;  // low between every two bits, ones included
    EXPECT_EQ(port.control, 0x0B) << c.w;
  }
  expectclean();
}

TEST_F(Serial, AWordInComesFromTheChipBetweenTwoDiscardedSamples) {
  sim::chip().mem.program[0] = 0x2A5C;
  sim::chip().mem.program[1] = 0xC000 | 0x1555;  // bits 14 and 15 stored, never sent
  sendcmd(port, icsp::READPROGRAM);
  sim::cleartrace();
  EXPECT_EQ(recvdata(port), 0x2A5C);
  Frame f = frame();
  // Released before the chip drives it from the 2nd rising edge, and after
  // it lets go at the 16th: the pull-up.
  EXPECT_EQ(f.rising, "-00111010010101-");
  EXPECT_EQ(f.falling, "-00111010010101-");
  EXPECT_EQ(f.samples, "1001110100101011");
  EXPECT_EQ(port.control, 0x01);  // clock low, the line released, voltage on
  EXPECT_FALSE(sim::lines().pcdrives);
  sendcmd(port, icsp::INCREMENTADDRESS);  // straight after a read: writable again, no contention
  sendcmd(port, icsp::READPROGRAM);
  EXPECT_EQ(recvdata(port), 0x1555);
  sim::chip().mem.eeprom[1] = 0xA5;  // the counter is at 1
  sendcmd(port, icsp::READDATA);
  EXPECT_EQ(recvdata(port) & 0x00FF, 0x00A5);
  expectclean();
}

TEST_F(Serial, AWordInHasBits14And15ClearWhateverTheLineHolds) {
  struct Case {
    sim::Options options;
    word expected;
  } cases[] = {
      {{sim::ChipType::PIC16F84, "", {}, true}, 0x3FFF},  // empty socket: pulled up throughout
      {{}, 0x3FFF},                                       // an erased word
  };
  sim::Fault zeros;
  zeros.stuckzero = 0xFFFF;  // the chip drives every bit low
  for (const auto& c : cases) {
    start(c.options);
    sendcmd(port, icsp::READPROGRAM);
    EXPECT_EQ(recvdata(port), c.expected);
    expectclean();
  }
  start({sim::ChipType::PIC16F84, "", zeros});
  sendcmd(port, icsp::READPROGRAM);
  sim::cleartrace();
  EXPECT_EQ(recvdata(port), 0);
  EXPECT_EQ(frame().samples, "1000000000000001");  // the first and last samples high, and dropped
  expectclean();
}

// ---- The command line's pace ----

// The chip in programming mode on a port paced as the command line paces
// it, tracing from the voltage's rise on.
class PacedSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::startsim({});
    port.base = 0x378;
    ctx.documented = true;
    vppreset(ctx);
    sim::settrace(true);
  }
  void TearDown() override { sim::stopsim(); }
  const ChipRow& row = *chipnamed("16F84");
  ImageBuffer image{row};
  Report report;
  Port port;
  ParallelProgrammer programmer{port};
  Context ctx{row, image.image(), programmer, report};
};

TEST_F(PacedSerial, ABitIsTwoWritesEachEdgeItsMinimumAfterTheOneBefore) {
  sim::chip().mem.program[0] = 0x2A5C;
  sendcmd(port, icsp::LOADPROGRAM);
  senddata(port, 0x1555);
  sendcmd(port, icsp::READPROGRAM);
  EXPECT_EQ(recvdata(port), 0x2A5C);
  sendcmd(port, icsp::INCREMENTADDRESS);
  // Every control write moves the clock: a rise that may set the data (or
  // take the line back, or let it go), a fall that changes nothing else.
  // The clock high half a bit on the simulated PC, where an access takes
  // as long as that: no wait comes on top of it; low as long, or as long
  // as a status read takes after the fall. Between frames the gap, from
  // when the last fall's access returned.
  const Pace& pace = port.pace;
  ASSERT_EQ(pace.halfbit, 1000u);
  const sim::Access* last = nullptr;
  int reads = 0, rises = 0, gaps = 0;
  for (const auto& a : sim::trace()) {
    if (!a.write) {
      ++reads;
      continue;
    }
    ASSERT_EQ(a.reg, 2);
    ASSERT_TRUE(last == nullptr || a.lines.clock != last->lines.clock) << a.ns;
    if (last && !a.lines.clock) {
      EXPECT_EQ(a.lines.data, last->lines.data) << a.ns;
      EXPECT_EQ(a.lines.pcdrives, last->lines.pcdrives) << a.ns;
      EXPECT_EQ(a.ns - last->ns, pace.halfbit) << a.ns;
    } else if (last) {
      uint64_t low = a.ns - last->ns;
      bool gap = low > 2 * pace.halfbit;
      gaps += gap;
      EXPECT_TRUE(gap ? low >= pace.framegap : low == pace.halfbit || low == 2 * pace.halfbit) << a.ns;
    }
    rises += a.lines.clock;
    last = &a;
  }
  // 6 + 16 + 6 + 16 + 6 clocks in five frames.
  EXPECT_EQ(rises, 50);
  EXPECT_EQ(reads, 14);
  EXPECT_EQ(gaps, 4);
  EXPECT_TRUE(sim::chip().violations().empty());
  for (const auto& v : sim::chip().violations()) ADD_FAILURE() << v.what;
}

TEST_F(PacedSerial, TheReadFrameLetsTheLineGoWithItsFirstRise) {
  sim::chip().mem.program[0] = 0x2A5C;
  sendcmd(port, icsp::READPROGRAM);
  sim::cleartrace();
  EXPECT_EQ(recvdata(port), 0x2A5C);
  Frame f = frame();
  EXPECT_EQ(f.rising, "-00111010010101-");
  EXPECT_EQ(f.samples, "00111010010101");  // the start and stop bits not read
  sendcmd(port, icsp::INCREMENTADDRESS);
  EXPECT_TRUE(sim::lines().pcdrives);
  EXPECT_TRUE(sim::chip().violations().empty());
}

// A cycle counts from its command's last edge: the next edge comes the
// documented time after it, not that time after a wait of its own.
TEST_F(PacedSerial, ACycleIsMeasuredFromTheCommandThatStartedIt) {
  sendcmd(port, icsp::LOADPROGRAM);
  senddata(port, 0x1234);
  sim::cleartrace();
  progcycle(ctx, f84::BEGINPROGRAMMING, 10'000);
  uint64_t fall = 0;
  for (const auto& a : sim::trace()) fall = a.ns;  // the command's last edge
  sendcmd(port, icsp::READPROGRAM);
  const sim::Access& next = sim::trace()[12];
  EXPECT_EQ(next.ns - fall, 1000u + 10'000'000u);  // from when the fall's access returned
  EXPECT_EQ(recvdata(port), 0x1234);
  EXPECT_TRUE(sim::chip().violations().empty());
}

}  // namespace
