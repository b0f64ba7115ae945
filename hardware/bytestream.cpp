#include "hardware/bytestream.h"

#include <algorithm>
#include <cmath>

#include "hardware/adapterpins.h"
#include "hardware/delay.h"
#include "hardware/lines.h"

uint64_t ByteStream::bytesfor(double ns) const {
  if (ns <= 0) return 0;
  return uint64_t(std::ceil(ns * (1 + RATETOLERANCE) / bytens_ - 1e-9));
}

// The half bit as the circuit and the chip need it, each edge at least one
// byte; frames apart by the chip's gap and by two half bits at least, so
// that a decoder still tells a frame's end from a bit of it.
void ByteStream::setpace(const Pace& pace) {
  pace_ = pace;
  halfbytes_ = std::max<uint64_t>(1, bytesfor(pace.halfbit ? pace.halfbit : CIRCUITHALFBIT));
  gapbytes_ = std::max(bytesfor(pace.framegap), 2 * halfbytes_);
}

void ByteStream::emit(byte b) {
  out_.push_back(b);
  byte_ = b;
  ++made_;
}

void ByteStream::at(uint64_t index) {
  while (made_ < index) emit(byte_);
}

void ByteStream::change(const Levels& levels, bool edge) {
  uint64_t index = std::max(made_, earliest_);
  if (edge) index = std::max(index, lastedge_ + halfbytes_);
  at(index);
  now_ = levels;
  emit(adapterbyte(levels));
  lastchange_ = index;
  if (edge) lastedge_ = index;
  earliest_ = index + 1;
}

void ByteStream::waitfromedge(double ns) { earliest_ = std::max(earliest_, lastedge_ + bytesfor(ns)); }

void ByteStream::waitfromchange(double ns) { earliest_ = std::max(earliest_, lastchange_ + bytesfor(ns)); }

// A paced step is an edge; a step of the interactive pace is a change with
// its delay after it, every change marking the time a cycle's wait counts
// from. A read is in the sample of the byte after the change.
void ByteStream::frame(const Frame& frame, uint64_t* samples) {
  int n = 0;
  for (int i = 0; i < frame.count; ++i) {
    const Step& s = frame.steps[i];
    if (s.change) {
      change(s.levels, true);
      if (!s.edge) lastedge_ = lastchange_;
    }
    if (s.sample) samples[n++] = lastchange_ + 1;
    if (s.delay) {
      uint64_t from = s.change ? lastchange_ : std::max(made_, earliest_);
      earliest_ = std::max(earliest_, from + bytesfor(s.delay * DELAYUNITNS));
    }
  }
  if (frame.paced) earliest_ = std::max(earliest_, lastedge_ + gapbytes_);
}
