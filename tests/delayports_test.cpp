// The port accesses of the microsecond delay, one by one.
//
// This executable brings its own outportb and inportb: the delay's accesses
// are recorded here and passed to a timer on a virtual clock that moves 1 µs
// per access, as on the simulated PC. The linker then takes nothing from the
// I/O space (platform/pc/io.cpp), so the simulated PC is not available here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hardware/delay.h"
#include "platform/pc/io.h"
#include "platform/pc/timer.h"

namespace {

struct Access {
  bool write;
  word port;
  byte value;  // written or read
};

platform::VirtualClock CLOCK;
platform::Pit TIMER{CLOCK};
std::vector<Access> ACCESSES;

}  // namespace

void outportb(word port, byte value) {
  ACCESSES.push_back({true, port, value});
  TIMER.write(port, value);
  CLOCK.ns += 1000;
}

byte inportb(word port) {
  byte value = TIMER.read(port);
  ACCESSES.push_back({false, port, value});
  CLOCK.ns += 1000;
  return value;
}

namespace {

std::string show(const Access& a) {
  char text[16];
  if (a.write) std::snprintf(text, sizeof text, "out %02X %02X", a.port, a.value);
  else std::snprintf(text, sizeof text, "in %02X", a.port);
  return text;
}

std::vector<std::string> shown(size_t from, size_t to) {
  std::vector<std::string> out;
  for (size_t i = from; i < to && i < ACCESSES.size(); ++i) out.push_back(show(ACCESSES[i]));
  return out;
}

TEST(DelayPorts, TheTimerIsProgrammedAndPolledInTheTimersOwnOrder) {
  struct Case {
    int k;
    unsigned count;  // 6k/5 truncated; for a multiple of 5 one less is as good
  } cases[] = {{1, 1}, {2, 2}, {10, 12}, {20000, 24000}, {25000, 30000}, {27306, 32767}, {30000, 36000}};
  for (const auto& c : cases) {
    ACCESSES.clear();
    TIMER.write(0x61, 0xA8);
    delay(c.k);
    ASSERT_GE(ACCESSES.size(), 14u) << c.k;
    std::vector<std::string> setup = shown(0, 8);
    unsigned count = ACCESSES[4].value | ACCESSES[6].value << 8;
    EXPECT_TRUE(count == c.count || (c.k % 5 == 0 && count == c.count - 1)) << c.k << ": " << count;
    char low[16], high[16];
    std::snprintf(low, sizeof low, "out 42 %02X", count & 0xFF);
    std::snprintf(high, sizeof high, "out 42 %02X", count >> 8);
    // Gate on and speaker off with the other bits kept, mode 0, the count
    // low byte first; each timer access followed by a read of 0x61.
    EXPECT_EQ(setup, (std::vector<std::string>{"in 61", "out 61 A9", "out 43 B0", "in 61", low, "in 61", high, "in 61"}))
        << c.k;
    // Then latch, low byte, high byte, each with its read of 0x61, until the
    // high byte read has bit 7 set.
    size_t polls = (ACCESSES.size() - 8) / 6;
    EXPECT_EQ(ACCESSES.size(), 8 + 6 * polls) << c.k;
    for (size_t p = 0; p < polls; ++p) {
      size_t at = 8 + 6 * p;
      ASSERT_EQ(shown(at, at + 6), (std::vector<std::string>{"out 43 80", "in 61", "in 42", "in 61", "in 42", "in 61"}))
          << c.k << " poll " << p;
      EXPECT_EQ(bool(ACCESSES[at + 4].value & 0x80), p + 1 == polls) << c.k << " poll " << p;
    }
    if (count & 0x8000) {
      EXPECT_EQ(polls, 1u) << c.k;  // bit 15 set from the start
    }
  }
}

}  // namespace
