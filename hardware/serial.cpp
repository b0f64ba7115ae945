#include "hardware/serial.h"

#include <algorithm>

#include "hardware/delay.h"
#include "platform/pc/io.h"

namespace {

// ---- The command line's pace ----

// The edge's wait comes before it, and the next edge's deadline counts from
// when this one's access was made: on a real port the register is written
// at about the same point of every access, so edge to edge is access to
// access, and the 1 us half bit leaves ten times the chip's 100 ns of
// setup and hold for what that point varies. The minimums with no such
// margin (the frame gap, the cycles) count from when the access returned.
template <class Change>
void pacededge(Port& port, Change change) {
  port.edgemade = platform::pcwaituntil(port.due);
  change(port);
  port.edgedone = platform::pctime();
  port.due = port.edgemade + port.pace.halfbit;
}

void endframe(Port& port) { port.due = std::max(port.due, port.edgedone + port.pace.framegap); }

// A frame's steps, each change one write of the control register: a paced
// edge at its deadline, a change of the interactive pace at once and its
// delay after it; the data line read where a step says so.
void runframe(Port& port, const Frame& frame, bit* reads) {
  int n = 0;
  for (int i = 0; i < frame.count; ++i) {
    const Step& s = frame.steps[i];
    if (s.change && s.edge) pacededge(port, [&s](Port& p) { setlevels(p, s.levels); });
    else if (s.change) setlevels(port, s.levels);
    if (s.sample) reads[n++] = datain(port);
    if (s.delay) delay(s.delay);
  }
  if (frame.paced) endframe(port);
}

}  // namespace

void sendcmd(Port& port, byte b) { runframe(port, commandframe(levelsof(port), b, port.pace), nullptr); }

void senddata(Port& port, word w) { runframe(port, dataframe(levelsof(port), w, port.pace), nullptr); }

word recvdata(Port& port) {
  Frame frame = readframe(levelsof(port), port.pace);
  bit reads[Frame::MAXSTEPS];
  runframe(port, frame, reads);
  return wordof(frame, reads);
}

// Frames stay apart by two half bits from when the last one's access
// returned, more than twice a bit's low time: a logic analyser's decoder
// tells a command that takes no data frame from a data frame without its
// command only by that gap. About 1 us a frame more than the chip needs.
Pace paceof(const SerialTimes& t) {
  unsigned halfbit = std::max({CIRCUITHALFBIT, t.setup, t.hold});
  return {halfbit, std::max(t.framegap, 2 * halfbit)};
}

// The voltage falls no sooner than the next clock edge could, and its rise
// is the edge that the waits after a mode entry count from.
void vppreset(Port& port) {
  edge(port, vppoff);
  datawritable(port);
  datadown(port);
  clockdown(port);
  delay(VPPSETTLE);
  edge(port, vppon);
  delay(VPPSETTLE);
}

void edge(Port& port, void (*change)(Port&)) {
  if (paced(port)) pacededge(port, change);
  else change(port);
}

void waitafteredge(Port& port, uint64_t ns) { platform::pcwaituntil(port.edgedone + ns); }
