#include "hardware/bitbang.h"

namespace {

// A frame built step by step from the lines as they are.
struct Builder {
  Frame frame;
  Levels now;

  void step(bool edge = false, int delay = 0, bool sample = false) {
    frame.steps[frame.count++] = {now, true, edge, sample, delay};
    frame.samples += sample;
  }
  // The last step's wait made longer.
  void waitlonger(int delay) { frame.steps[frame.count - 1].delay += delay; }

  // ---- The interactive program's pace ----

  // The data line driven, low; then two delay units.
  void writable() {
    now.drives = 1;
    now.data = 0;
    step(false, 2);
  }
  // The chip takes a bit on the falling clock edge: the level is set while
  // the clock is low and held through the high half-period and past the
  // fall.
  void sendbit(bit b) {
    now.data = b;
    step();
    now.clock = 1;
    step(false, 1);
    now.clock = 0;
    step(false, 1);
    now.data = 0;
    step();
  }
  // The chip puts a bit out on the rising edge; it is stable after the fall.
  void recvbit() {
    now.clock = 1;
    step(false, 1);
    now.clock = 0;
    step(false, 1, true);
  }

  // ---- The command line's pace ----

  // The chip takes the bit on the fall, half a bit after the rise that set
  // it; the data stays until the next bit's rise, half a bit after the fall.
  void pacedbit(bit b) {
    now.clock = 1;
    now.drives = 1;
    now.data = b;
    step(true);
    now.clock = 0;
    step(true);
  }
};

}  // namespace

Frame commandframe(Levels at, byte command, const Pace& pace) {
  Builder b{{}, at};
  b.frame.paced = pace.halfbit != 0;
  if (b.frame.paced) {
    for (int i = 0; i < 6; ++i, command >>= 1) b.pacedbit(command & 1);
    return b.frame;
  }
  b.writable();
  for (int i = 0; i < 6; ++i, command >>= 1) b.sendbit(command & 1);
  b.waitlonger(2);
  return b.frame;
}

Frame dataframe(Levels at, word w, const Pace& pace) {
  Builder b{{}, at};
  b.frame.paced = pace.halfbit != 0;
  if (b.frame.paced) {
    b.pacedbit(0);
    for (int i = 0; i < 14; ++i, w >>= 1) b.pacedbit(w & 1);
    b.pacedbit(0);
    return b.frame;
  }
  b.writable();
  b.sendbit(0);
  for (int i = 0; i < 14; ++i, w >>= 1) b.sendbit(w & 1);
  b.sendbit(0);
  b.waitlonger(2);
  return b.frame;
}

// At the command line's pace the line is let go with the start bit's rise,
// a half bit before the chip drives it from the second, and the start and
// stop bits are not read; the chip lets go at the stop bit's rise, and the
// next command's first rise takes the line back. At the interactive pace
// the line is let go first, and every bit is read.
Frame readframe(Levels at, const Pace& pace) {
  Builder b{{}, at};
  b.frame.paced = pace.halfbit != 0;
  if (b.frame.paced) {
    b.now.clock = 1;
    b.now.drives = 0;
    b.now.data = 1;
    b.step(true);
    b.now.clock = 0;
    b.step(true);
    for (int i = 0; i < 14; ++i) {
      b.now.clock = 1;
      b.step(true);
      b.now.clock = 0;
      b.step(true, 0, true);
    }
    b.now.clock = 1;
    b.step(true);
    b.now.clock = 0;
    b.step(true);
    return b.frame;
  }
  b.now.drives = 0;
  b.now.data = 1;
  b.step(false, 2);
  for (int i = 0; i < 16; ++i) b.recvbit();
  b.frame.steps[b.frame.count++] = {b.now, false, false, false, 2};
  b.frame.firstbit = 1;
  return b.frame;
}

word wordof(const Frame& frame, const bit* reads) {
  word w = 0;
  for (int i = 0; i < 14; ++i) w |= word((reads[frame.firstbit + i] & 1) << i);
  return w;
}
