// The serial protocol's frames (hardware/bitbang.h) as the bytes of a
// synchronous bit-bang adapter (hardware/adapterpins.h): each byte puts
// the pins at its levels for one period of the adapter's clock, and the
// adapter sends back, for every byte, the pins sampled just before that
// byte is applied. So each line change is one byte, a read of the data
// line after a change is in the sample of the byte after it, and every
// wait is idle bytes, counted from the byte that starts it: whatever the
// USB transfers do, the lines move on the adapter's clock alone.
//
// The byte counts are minimums on the adapter's clock as its rate is
// documented, stretched by the rate's tolerance: a byte taken longer (the
// adapter stalled for want of its host) only makes a wait longer.
#pragma once

#include <cstdint>
#include <vector>

#include "hardware/bitbang.h"
#include "types.h"

// The adapter's clock: a byte every bytens, give or take RATETOLERANCE.
// The FT232R makes its clocks from one 48 MHz oscillator, which full-speed
// USB holds to 0.25 % (a device's data rate, USB 2.0 7.1.11); 1 % is taken.
inline constexpr double RATETOLERANCE = 0.01;

class ByteStream {
 public:
  explicit ByteStream(double bytens) : bytens_(bytens) {}

  // The fewest bytes that last at least ns on the adapter's clock.
  uint64_t bytesfor(double ns) const;

  // The pace frames are clocked in until the next mode entry.
  void setpace(const Pace& pace);
  const Pace& pace() const { return pace_; }
  // A frame from the lines as they stand; the index of the byte whose
  // sample holds each of its reads into samples (Frame::samples of them).
  void frame(const Frame& frame, uint64_t* samples);
  // The lines to levels in one byte, no sooner than the minimums before
  // it allow; with edge, the waits that follow count from it, and the
  // next edge comes no sooner than half a bit after it.
  void change(const Levels& levels, bool edge);
  // The next change no sooner than ns after the last edge: a cycle counted
  // from the command that began it.
  void waitfromedge(double ns);
  // The next change no sooner than ns after the last change.
  void waitfromchange(double ns);
  // Idle bytes up to the one at index, so that the sample of index is
  // made.
  void reach(uint64_t index) { at(index + 1); }

  double bytens() const { return bytens_; }
  Levels levels() const { return now_; }
  // The last change's byte.
  uint64_t lastchange() const { return lastchange_; }
  byte current() const { return byte_; }
  // Every byte made so far, from the first.
  uint64_t made() const { return made_; }
  // The bytes made since the last take, handed over.
  std::vector<byte>& pending() { return out_; }

 private:
  void emit(byte b);
  void at(uint64_t index);  // idle bytes up to index

  double bytens_;
  Levels now_;
  byte byte_ = 0;
  Pace pace_;
  uint64_t halfbytes_ = 1, gapbytes_ = 2;
  uint64_t made_ = 0;      // bytes made
  uint64_t lastedge_ = 0;  // index of the last edge (or paced change)
  uint64_t lastchange_ = 0;
  uint64_t earliest_ = 0;  // index the next change may be at
  std::vector<byte> out_;
};
