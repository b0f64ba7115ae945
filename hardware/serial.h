// The chip's serial programming protocol: 6-bit commands and 14-bit data
// words on the clock (socket pin 12) and data (pin 13) lines, least
// significant bit first, one clock period per bit. Nothing is acknowledged.
//
// A port is driven in one of two paces (Port::pace). The interactive
// program's (and --slow's): each bit in three writes, data set while the
// clock is low, with fixed delays after the edges, as its users' circuits
// were built for. The command line's: each bit in two writes, the data set
// with the clock's rise and left as it is at the fall; every edge no
// sooner than its minimum after the one before, so that a port access that
// took that long already adds no wait.
#pragma once

#include <cstdint>

#include "chips/row.h"
#include "hardware/lines.h"

void sendbit(Port& port, bit b);
bit recvbit(Port& port);
void sendcmd(Port& port, byte b);
void senddata(Port& port, word w);
word recvdata(Port& port);

// The same on the interactive program's port.
void sendbit(bit b);
bit recvbit();
void sendcmd(byte b);
void senddata(word w);
word recvdata();

// Programming voltage off, clock and data low, then on again: the chip is in
// program/verify mode with its address counter at 0.
void vppreset(Port& port);
// The same on the interactive program's port.
void vppreset();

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
