// The serial protocol's frames as line changes, for any programmer that
// drives the lines itself: a 6-bit command, a 14-bit data word sent, a
// data word read, each as the list of changes of the clock, the data line,
// its direction and the voltage that makes it, with the time each takes
// and the reads of the data line among them. A frame is built whole and
// handed over at once: the parallel port makes each change a register
// write (hardware/serial.h); a programmer that sends its changes in one
// transfer (a USB adapter's bit-bang) or sets several lines in one call (a
// GPIO chip) takes the same list.
//
// The two paces (Pace): the interactive program's, each bit in three
// changes, the data set while the clock is low, with fixed delays after
// the clock's edges, as its users' circuits were built for; the command
// line's, each bit in two changes, the data set with the clock's rise and
// left as it is at the fall, every change a clock edge no sooner than half
// a bit after the one before, and frames a gap apart.
#pragma once

#include "types.h"

// How the clock edges are paced: each no sooner than its minimum after the
// edge before it. A half bit of 0 is the interactive program's timing:
// fixed delays after each edge.
struct Pace {
  unsigned halfbit = 0;   // ns from a clock edge to the next
  unsigned framegap = 0;  // ns from a frame's last falling edge to the next frame's first rising edge
};

// What the programmer drives, as the chip's socket sees it.
struct Levels {
  bit clock = 0;   // pin 12 high
  bit data = 0;    // pin 13 as the programmer would drive it: high
  bit drives = 1;  // the programmer drives pin 13; 0: it lets the line go
  bit vpp = 0;     // the programming voltage on pin 4
  bool operator==(const Levels&) const = default;
};

// One step of a frame: a change of the lines (or none), then the data line
// read where it says so, then the wait after it.
struct Step {
  Levels levels;        // the lines after the change
  bool change = true;   // false: only the wait
  bool edge = false;    // a clock edge of the command line's pace: no sooner than half a bit after the last
  bool sample = false;  // the data line read right after the change
  int delay = 0;        // delay units after it (hardware/delay.h), the interactive program's pace
};

// A frame's steps, and where its data bits are among its reads.
struct Frame {
  static constexpr int MAXSTEPS = 72;  // a data frame at the interactive pace: 1 + 16 bits of 4
  Step steps[MAXSTEPS];
  int count = 0;
  bool paced = false;  // ends with the frame gap before the next one's first edge
  int firstbit = 0;    // the read of the data word's bit 0; 14 bits from there
  int samples = 0;     // the reads it makes
};

// The frames, from the lines as they are (at): every level the frame does
// not clock is kept.
Frame commandframe(Levels at, byte command, const Pace& pace);
// A start bit 0, bits 0-13, a stop bit 0.
Frame dataframe(Levels at, word w, const Pace& pace);
// The chip's answer to a read command: the line let go, the chip's bits
// read after each falling edge (it puts a bit out on the rise); the start
// and stop bits carry nothing.
Frame readframe(Levels at, const Pace& pace);
// The word a read frame's reads give.
word wordof(const Frame& frame, const bit* reads);
