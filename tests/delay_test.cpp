// The microsecond delay on the simulated PC, where every port access is a
// 1 µs bus cycle: how long each wait lasts, and what it leaves in port 0x61.
#include <gtest/gtest.h>

#include <cstdint>

#include "hardware/delay.h"
#include "platform/pc/io.h"
#include "sim/sim.h"

namespace {

class Delay : public ::testing::Test {
 protected:
  void SetUp() override { sim::startsim(); }
  void TearDown() override { sim::stopsim(); }
  uint64_t timed(int k) {
    uint64_t start = sim::now();
    delay(k);
    return sim::now() - start;
  }
};

// Nanoseconds for a number of timer clocks at 1,193,182 Hz.
double nsof(double counts) { return counts * 1e9 / 1193182.0; }

TEST_F(Delay, AWaitIsNeverShorterThanItsUnits) {
  for (int k : {1, 2, 10, 20000, 25000, 27306, 27307}) {
    uint64_t took = timed(k);
    EXPECT_GE(double(took), k * 1005.7) << k;
    // The whole count, then at most one more poll of the latched count.
    EXPECT_LE(double(took), nsof(k * 1.2 + 1) + 20000) << k;
  }
}

// delay(k) counts int(k * 1.2) timer clocks: the units asked for a time
// must count at least its clocks, and one unit fewer must not.
TEST(DelayUnits, AreTheFewestThatWaitAtLeastTheTimeAsked) {
  for (unsigned us = 1; us <= 32000; ++us) {
    unsigned long long clocks = (us * 1193182ull + 999999) / 1000000;  // rounded up
    int k = delayunits(us);
    ASSERT_GE((unsigned long long)(int(k * 1.2)), clocks) << us;
    ASSERT_LT((unsigned long long)(int((k - 1) * 1.2)), clocks) << us;
  }
}

TEST_F(Delay, TheLargestCountStillWaitsAndOneWellPastItReturnsAtTheFirstRead) {
  EXPECT_GE(double(timed(27306)), nsof(0x7FFF));
  // Count 36000 has bit 15 set from the start: eight accesses to program the
  // timer, then one latch and its two reads, each followed by a read of 0x61.
  EXPECT_EQ(timed(30000), 14000u);
}

TEST_F(Delay, Port61KeepsItsOtherBits) {
  for (int before : {0x00, 0x01, 0x02, 0x03, 0x5D, 0xFC, 0xFE, 0xFF}) {
    outportb(0x61, uint8_t(before));
    delay(2);
    EXPECT_EQ(inportb(0x61), (before & ~0x02) | 0x01) << before;
  }
}

}  // namespace
