// Entering programming mode, one programming cycle, and the write/verify
// pass over one memory region.
#pragma once

#include "globals.h"

// About 20.1 ms after a begin programming: longer than the chip's self-timed
// erase/write cycle (10 ms at most). The chip is never polled; this wait is
// the only assurance that the cycle has ended.
inline constexpr int PROGRAMWAIT = 20000;

// Programming voltage off, clock and data low, then on again: the chip is in
// program/verify mode with its address counter at 0.
void vppreset();
// Begin programming and the wait of the chip's erase/write cycle; an
// interrupt or termination request is acted on once the cycle is over.
void runcycle();
// A load command with its data word, then a programming cycle.
void progcycle(byte cmd, word arg);
// Walks used words of a region from the chip's current address: mode 1
// writes each and reads it back, mode 0 only reads back; every word is
// compared under mask. Returns 0 at the first mismatch, 1 otherwise.
byte programall(int mode, word mask, byte writecommand, byte readcommand, word* array,
                word base, word used);
