// The chip's serial programming protocol on a parallel port: 6-bit
// commands and 14-bit data words on the clock (socket pin 12) and data
// (pin 13) lines, least significant bit first, one clock period per bit.
// Nothing is acknowledged. Each frame is built whole as line changes
// (hardware/bitbang.h), in the pace the port is driven in (Port::pace),
// and each change is one write of the control register: at the
// interactive program's pace (and --slow's) with its fixed delays after
// the edges; at the command line's, every edge no sooner than its minimum
// after the one before, so that a port access that took that long already
// adds no wait.
#pragma once

#include <cstdint>

#include "chips/row.h"
#include "hardware/lines.h"

// About 25.1 ms, in delay units (hardware/delay.h): the chip needs the
// voltage settled before and after it rises, with clock and data held low.
inline constexpr int VPPSETTLE = 25000;

void sendcmd(Port& port, byte b);
void senddata(Port& port, word w);
word recvdata(Port& port);

// Programming voltage off, clock and data low, then on again: the chip is in
// program/verify mode with its address counter at 0.
void vppreset(Port& port);

// The command line's pace for a chip's serial minimums: half a bit as long
// as the circuit's minimum or the chip's setup or hold time, whichever is
// the longest; frames apart by the chip's gap.
Pace paceof(const SerialTimes& times);
// Whether the port's edges are paced by deadlines.
inline bool paced(const Port& port) { return port.pace.halfbit != 0; }
// A line change made as a paced edge: no sooner than the last one's
// minimum, and the one the next waits count from. On a port that is not
// paced, made at once.
void edge(Port& port, void (*change)(Port&));
// Waits until ns have passed since the last paced edge's access returned:
// a cycle measured from the command that started it.
void waitafteredge(Port& port, uint64_t ns);
