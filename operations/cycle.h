// Entering programming mode, and one programming cycle.
#pragma once

#include "operations/context.h"

// About 20.1 ms after a begin programming (20114 us: the 20000 delay units
// the interactive program has always waited): longer than the chip's
// self-timed erase/write cycle (10 ms at most). The chip is never polled;
// this wait is the only assurance that the cycle has ended.
inline constexpr unsigned PROGRAMWAIT = 20114;

// Program/verify mode from a new mode entry, the chip's address counter at
// 0, its frames clocked as the context says: by the chip's serial minimums
// where it waits the makers' times, else at the interactive program's pace.
void vppreset(Context& ctx);
// A command that starts a cycle the makers document at us microseconds,
// and the cycle's wait; an interrupt or termination request is acted on
// once the cycle is over.
void progcycle(Context& ctx, byte command, unsigned us);
// The wait of such a cycle after the command that started it: us with the
// makers' times, else the interactive program's 20 ms.
void waitcycle(Context& ctx, unsigned us);
// A wait the makers give that has no 20 ms of its own (after end
// programming, after the mode entry): us from the last edge.
void waitminimum(Context& ctx, unsigned us);
