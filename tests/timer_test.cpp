#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc/io.h"
#include "platform/pc/realpc.h"
#include "platform/pc/timer.h"
#include "sim/sim.h"

namespace {

using platform::Pit;

// The first nanosecond at which `counts` timer clocks have passed.
uint64_t nsof(uint64_t counts) { return (counts * 1000000000 + 1193181) / 1193182; }

class Timer : public ::testing::Test {
 protected:
  platform::VirtualClock clock;
  Pit pit{clock};

  // Gate on, mode 0 with low-then-high access, the count.
  void start(uint16_t count) {
    pit.write(0x61, 0x01);
    pit.write(0x43, 0xB0);
    pit.write(0x42, uint8_t(count));
    pit.write(0x42, uint8_t(count >> 8));
  }
  uint16_t latched() {
    pit.write(0x43, 0x80);
    uint8_t low = pit.read(0x42);
    return uint16_t(low | pit.read(0x42) << 8);
  }
};

TEST_F(Timer, CountsDownFromTheClockAndWrapsPastZero) {
  struct Case {
    uint16_t loaded;
    uint64_t elapsed_ns;
    uint16_t latched;
  } cases[] = {
      {30000, 0, 30000},
      {30000, 1000000, 30000 - 1193},         // 1 ms is 1193.182 clocks
      {30000, nsof(30000) - 1, 1},
      {30000, nsof(30000), 0},
      {30000, nsof(30001), 0xFFFF},           // past zero: bit 15 set
      {30000, nsof(30000 + 32768), 0x8000},
      {30000, nsof(30000 + 32769), 0x7FFF},   // a wait polled too late goes on
      {1, nsof(2), 0xFFFF},
      {0, nsof(1), 0xFFFF},                   // 0 is 65536
      {0x7FFF, 0, 0x7FFF},
      {0x8000, 0, 0x8000},                    // bit 15 set from the start
  };
  for (const auto& c : cases) {
    clock.ns = 5000;
    start(c.loaded);
    clock.ns += c.elapsed_ns;
    uint16_t got = latched();
    EXPECT_EQ(got, c.latched) << c.loaded << " after " << c.elapsed_ns << " ns";
    EXPECT_EQ(bool(got & 0x8000), bool(c.latched & 0x8000));
  }
}

TEST_F(Timer, LatchHoldsUntilBothBytesAreRead) {
  start(1000);
  clock.ns += nsof(100);
  pit.write(0x43, 0x80);
  clock.ns += nsof(300);
  pit.write(0x43, 0x80);  // a second latch before the reads is ignored
  EXPECT_EQ(pit.read(0x42), 900 & 0xFF);
  clock.ns += nsof(300);
  EXPECT_EQ(pit.read(0x42), 900 >> 8);
  // Without a latch the reads give the count as it runs, low byte first.
  EXPECT_EQ(pit.read(0x42), 300 & 0xFF);
  EXPECT_EQ(pit.read(0x42), 300 >> 8);
  EXPECT_EQ(latched(), 300);
}

TEST_F(Timer, LowByteStopsTheCountAndHighByteLoadsIt) {
  start(1000);
  clock.ns += nsof(100);
  pit.write(0x42, 0x34);
  clock.ns += nsof(500);
  EXPECT_EQ(latched(), 900);
  pit.write(0x42, 0x12);
  EXPECT_EQ(latched(), 0x1234);
  clock.ns += nsof(0x34);
  EXPECT_EQ(latched(), 0x1200);
}

TEST_F(Timer, CountsOnlyWhileTheGateIsOn) {
  pit.write(0x61, 0xFC);  // gate off; the other bits are kept as written
  EXPECT_EQ(pit.read(0x61), 0xFC);
  pit.write(0x43, 0xB0);
  pit.write(0x42, 0x10);
  pit.write(0x42, 0x27);  // 10000
  clock.ns += nsof(5000);
  EXPECT_EQ(latched(), 10000);
  pit.write(0x61, 0xFD);
  clock.ns += nsof(1000);
  pit.write(0x61, 0xFC);
  clock.ns += nsof(5000);
  EXPECT_EQ(latched(), 9000);
  pit.write(0x61, 0xFE);  // speaker bit alone does not count
  clock.ns += nsof(5000);
  EXPECT_EQ(latched(), 9000);
  pit.write(0x61, 0x01);
  clock.ns += nsof(2000);
  EXPECT_EQ(latched(), 7000);
  EXPECT_EQ(pit.read(0x61), 0x01);
}

TEST_F(Timer, OtherChannelsAndTheReadBackCommandAreIgnored) {
  start(500);
  pit.write(0x43, 0x30);  // channel 0
  pit.write(0x43, 0x70);  // channel 1
  pit.write(0x43, 0xE8);  // read-back
  pit.write(0x42, 0x99);  // channel 2 kept its mode: low byte, then high
  pit.write(0x42, 0x00);
  EXPECT_EQ(latched(), 0x99);
  EXPECT_EQ(pit.read(0x43), 0xFF);
}

// The wait the program builds: a count, then latch and read until bit 15.
uint64_t waitfor(uint16_t count, platform::Clock& clock) {
  outportb(0x61, inportb(0x61) | 1);
  outportb(0x43, 0xB0);
  outportb(0x42, uint8_t(count));
  outportb(0x42, uint8_t(count >> 8));
  uint64_t start = clock.now();
  for (;;) {
    outportb(0x43, 0x80);
    inportb(0x42);
    if (inportb(0x42) & 0x80) return clock.now() - start;
  }
}

TEST(TimerPorts, AWaitOnTheVirtualClockLastsItsCount) {
  sim::startsim();
  struct Virtual : platform::Clock {
    uint64_t now() override { return sim::now(); }
  } clock;
  for (uint16_t count : {1, 12, 24000, 30000}) {
    uint64_t took = waitfor(count, clock);
    EXPECT_GE(took, nsof(count + 1)) << count;
    EXPECT_LE(took, nsof(count + 1) + 6000) << count;  // one poll is 3 µs + 3 accesses
  }
  sim::stopsim();
}

TEST(TimerPorts, ASleepingWaitOnTheRealClockIsNeverShort) {
  platform::MonotonicClock clock;
  Pit pit(clock);
  pit.write(0x61, 0x01);
  pit.write(0x43, 0xB0);
  pit.write(0x42, 24000 & 0xFF);
  uint64_t start = clock.now();  // before the count starts: the wait can only look longer
  pit.write(0x42, 24000 >> 8);
  for (;;) {
    pit.write(0x43, 0x80);
    pit.read(0x42);
    if (pit.read(0x42) & 0x80) break;
  }
  EXPECT_GE(clock.now() - start, nsof(24001));
}

// The PC's time for deadlines, from its timer's clock: on the simulated PC
// a wait moves the virtual time to its deadline and reading it is no bus
// cycle; on the real clock a wait, polled or slept through, ends no sooner.
TEST(PcTime, AWaitEndsAtItsDeadlineOnEitherClock) {
  EXPECT_EQ(platform::pctime(), 0u);  // no PC started
  sim::startsim();
  uint64_t t = platform::pctime();
  EXPECT_EQ(platform::pcwaituntil(t + 12345), t + 12345);
  EXPECT_EQ(sim::now(), t + 12345);
  EXPECT_EQ(platform::pcwaituntil(t), t + 12345);  // one past returns at once
  sim::stopsim();
  platform::startrealpc("/nonexistent", platform::systemppdev(), {0x01, 0x0F, 0x04});
  for (uint64_t wait : {0ull, 20'000ull, 3'000'000ull}) {
    uint64_t start = platform::pctime();
    EXPECT_GE(platform::pcwaituntil(start + wait), start + wait) << wait;
    EXPECT_GE(platform::pctime(), start + wait) << wait;
  }
  platform::stoprealpc();
}

}  // namespace
