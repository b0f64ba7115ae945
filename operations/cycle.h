// Entering programming mode, and one programming cycle.
#pragma once

#include "hardware/lines.h"
#include "operations/context.h"

// About 20.1 ms after a begin programming: longer than the chip's self-timed
// erase/write cycle (10 ms at most). The chip is never polled; this wait is
// the only assurance that the cycle has ended.
inline constexpr int PROGRAMWAIT = 20000;

// Programming voltage off, clock and data low, then on again: the chip is in
// program/verify mode with its address counter at 0.
void vppreset(Port& port);
// The same on the interactive program's port.
void vppreset();
// The same for an operation, its port first paced as the context says:
// the command line's deadlines where it waits the makers' times
// (hardware/serial.h), else the interactive program's delays.
void vppreset(Context& ctx);
// A command that starts a cycle the makers document at us microseconds,
// and the cycle's wait; an interrupt or termination request is acted on
// once the cycle is over.
void runcycle(Context& ctx, byte command, unsigned us);
// The wait of such a cycle after the command that started it: us from the
// command's last edge with the makers' times, else the interactive
// program's 20 ms.
void waitcycle(Context& ctx, unsigned us);
// A wait the makers give that has no 20 ms of its own (after end
// programming, after the mode entry): us from the last edge, or after the
// access on a port the interactive program paces.
void waitminimum(Context& ctx, unsigned us);
