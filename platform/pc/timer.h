// Channel 2 of the PC's 8254 interval timer (ports 0x42 and 0x43) and the
// system control port 0x61 that gates it, as a software model. The count is
// never ticked: it is computed on demand from a clock as the time counted so
// far × 1,193,182 Hz, the way QEMU's i8254 does it.
#pragma once

#include <cstdint>

namespace platform {

// A source of time in nanoseconds.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t now() = 0;
  // Whether waiting on this clock may sleep (real time only).
  virtual bool cansleep() const { return false; }
  // Sleeps until the clock reads at least ns, or a signal arrives.
  virtual void sleepuntil(uint64_t ns) { (void)ns; }
  // Returns once the clock reads at least ns (here by polling it), with
  // what it read then.
  virtual uint64_t waituntil(uint64_t ns) {
    uint64_t t;
    while ((t = now()) < ns) {
    }
    return t;
  }
};

// A remaining wait longer than this, on a clock that can sleep, is slept
// through up to MARGIN before its end: the scheduler's wake-up latency
// (with a 1 µs timer slack) stays well inside it, so the polling that
// follows still ends the wait, on time.
inline constexpr uint64_t SLEEP_MIN_NS = 1'000'000;
inline constexpr uint64_t MARGIN_NS = 250'000;

// CLOCK_MONOTONIC: the real PC.
class MonotonicClock : public Clock {
 public:
  uint64_t now() override;
  bool cansleep() const override { return true; }
  void sleepuntil(uint64_t ns) override;
  // A sleep through most of a long wait, the rest polled.
  uint64_t waituntil(uint64_t ns) override;
};

// Time that moves only when told to: the simulated PC, where each port
// access is one 1 µs bus cycle, and a wait for a time moves it there.
class VirtualClock : public Clock {
 public:
  uint64_t now() override { return ns; }
  uint64_t waituntil(uint64_t until) override {
    if (until > ns) ns = until;
    return ns;
  }
  uint64_t ns = 0;
};

inline constexpr uint64_t PIT_HZ = 1193182;

class Pit {
 public:
  explicit Pit(Clock& clock) : clock_(clock) {}

  // Port 0x42 (channel 2's count), 0x43 (mode and command, write only) or
  // 0x61 (bit 0 gate of channel 2, bit 1 speaker; every bit reads back as
  // written). Other ports are ignored.
  void write(uint16_t port, uint8_t value);
  uint8_t read(uint16_t port);

  // The count as the counter holds it now.
  uint16_t count();

  // The clock it counts on: the PC's time.
  Clock& clock() { return clock_; }

  // A remaining wait longer than SLEEP_MIN_NS, seen at a latch command on a
  // clock that can sleep, is slept through up to MARGIN_NS before its end;
  // the caller's own polling ends it.

 private:
  bool shouldrun() const { return loaded_ && !held_ && (port61_ & 1); }
  void pause(uint64_t now);
  void resume(uint64_t now);
  uint64_t counted(uint64_t now) const;  // timer clocks since the load
  void load(uint16_t value);
  void sleepuntilwrap(uint64_t now, uint16_t current);

  Clock& clock_;
  uint8_t port61_ = 0;
  uint8_t access_ = 3;     // 1 low byte, 2 high byte, 3 low then high
  bool writehigh_ = false;  // the next write of a two-byte access is the high byte
  bool readhigh_ = false;   // the next read of a two-byte access is the high byte
  uint8_t lowbyte_ = 0;
  uint16_t initial_ = 0;    // the count loaded; 0 counts as 65536
  bool loaded_ = false;     // a count has been loaded since the mode was set
  bool held_ = false;       // counting stopped by a partly written count
  bool latched_ = false;
  uint16_t latch_ = 0;
  bool running_ = false;    // counting now (loaded, not held, gate on)
  uint64_t since_ = 0;      // when the current stretch of counting began
  uint64_t banked_ = 0;     // nanoseconds counted in earlier stretches
};

}  // namespace platform
