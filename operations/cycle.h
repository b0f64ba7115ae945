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
// A command that starts a cycle, and the wait of the cycle; an interrupt or
// termination request is acted on once the cycle is over.
void runcycle(Port& port, byte command, int wait);
// What a cycle the makers document at us microseconds waits, in delay
// units: that time, or the interactive program's 20 ms.
int cyclewait(const Context& ctx, unsigned us);
