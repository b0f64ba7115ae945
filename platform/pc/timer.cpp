#include "platform/pc/timer.h"

#include <cerrno>
#include <ctime>

#include "platform/process/shutdown.h"

namespace platform {

namespace {

constexpr uint64_t NS_PER_S = 1'000'000'000;

// Whole timer clocks in ns nanoseconds, without overflow for any run time.
uint64_t clocksin(uint64_t ns) {
  return ns / NS_PER_S * PIT_HZ + ns % NS_PER_S * PIT_HZ / NS_PER_S;
}

// Nanoseconds until the clocks-th timer clock has passed (rounded up).
uint64_t nsfor(uint64_t clocks) {
  return clocks / PIT_HZ * NS_PER_S + (clocks % PIT_HZ * NS_PER_S + PIT_HZ - 1) / PIT_HZ;
}

}  // namespace

uint64_t MonotonicClock::now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * NS_PER_S + uint64_t(ts.tv_nsec);
}

void MonotonicClock::sleepuntil(uint64_t ns) {
  timespec ts;
  ts.tv_sec = time_t(ns / NS_PER_S);
  ts.tv_nsec = long(ns % NS_PER_S);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) checksignals();
}

uint64_t MonotonicClock::waituntil(uint64_t ns) {
  if (ns > now() + SLEEP_MIN_NS) sleepuntil(ns - MARGIN_NS);
  return Clock::waituntil(ns);
}

void Pit::pause(uint64_t now) {
  if (!running_) return;
  banked_ += now - since_;
  running_ = false;
}

void Pit::resume(uint64_t now) {
  if (running_ || !shouldrun()) return;
  since_ = now;
  running_ = true;
}

uint64_t Pit::counted(uint64_t now) const {
  return clocksin(banked_ + (running_ ? now - since_ : 0));
}

uint16_t Pit::count() { return uint16_t(initial_ - counted(clock_.now())); }

void Pit::load(uint16_t value) {
  uint64_t now = clock_.now();
  pause(now);
  initial_ = value;
  banked_ = 0;
  loaded_ = true;
  held_ = false;
  resume(now);
}

// Mode 0 counts down through 0 to 0xFFFF, so a count below 0x8000 first
// shows bit 15 set when it has passed zero: current + 1 clocks from now.
void Pit::sleepuntilwrap(uint64_t now, uint16_t current) {
  if (!running_ || current >= 0x8000) return;
  uint64_t target = since_ + (nsfor(counted(now) + current + 1) - banked_);
  if (target > now + SLEEP_MIN_NS) clock_.sleepuntil(target - MARGIN_NS);
}

void Pit::write(uint16_t port, uint8_t value) {
  uint64_t now = clock_.now();
  switch (port) {
    case 0x43: {
      if ((value >> 6) != 2) return;  // channels 0 and 1, read-back: not modelled
      uint8_t access = (value >> 4) & 3;
      if (access == 0) {  // counter latch: holds until both bytes are read
        if (!latched_) {
          latch_ = uint16_t(initial_ - counted(now));
          latched_ = true;
          readhigh_ = false;
          if (clock_.cansleep()) sleepuntilwrap(now, latch_);
        }
        return;
      }
      // A new mode: the counter waits for its count.
      access_ = access;
      writehigh_ = readhigh_ = latched_ = false;
      pause(now);
      loaded_ = false;
      return;
    }
    case 0x42:
      if (access_ == 1) {
        load(value);
      } else if (access_ == 2) {
        load(uint16_t(value << 8));
      } else if (!writehigh_) {
        // The low byte stops the count; the high byte loads and starts it.
        lowbyte_ = value;
        writehigh_ = true;
        pause(now);
        held_ = true;
      } else {
        writehigh_ = false;
        load(uint16_t(lowbyte_ | value << 8));
      }
      return;
    case 0x61:
      port61_ = value;
      if (value & 1) resume(now);
      else pause(now);
      return;
    default:
      return;
  }
}

uint8_t Pit::read(uint16_t port) {
  if (port == 0x61) return port61_;
  if (port != 0x42) return 0xFF;
  uint16_t value = latched_ ? latch_ : count();
  bool high;
  if (access_ == 3) {
    high = readhigh_;
    readhigh_ = !readhigh_;
    if (high) latched_ = false;
  } else {
    high = access_ == 2;
    latched_ = false;
  }
  return uint8_t(high ? value >> 8 : value);
}

}  // namespace platform
