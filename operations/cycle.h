// Entering programming mode, and one programming cycle.
#pragma once

#include "chips/chips.h"
#include "globals.h"

// About 20.1 ms after a begin programming: longer than the chip's self-timed
// erase/write cycle (10 ms at most). The chip is never polled; this wait is
// the only assurance that the cycle has ended.
inline constexpr int PROGRAMWAIT = 20000;

// What each kind of programming cycle waits, in delay units, and which
// command writes a cell that a bulk erase has left erased.
struct CycleWaits {
  int program;       // begin programming: a program, ID or configuration word
  int eeprom;        // begin programming: a data EEPROM byte
  int erase;         // bulk erase of program memory, the protection-disable sequence
  int eeerase;       // bulk erase of the data EEPROM
  byte erasedbegin;  // BEGINPROGRAMMING, or the chip's begin programming only
  int erasedwait;    // its wait
};
// The interactive program's: 20.1 ms and begin programming for every cycle,
// longer than any of these chips needs.
inline constexpr CycleWaits INTERACTIVEWAITS = {PROGRAMWAIT, PROGRAMWAIT, PROGRAMWAIT, PROGRAMWAIT,
                                                BEGINPROGRAMMING, PROGRAMWAIT};
// The times the chip's makers document for it, and its begin programming
// only where it has one.
CycleWaits documentedwaits(const ChipRow& row);

// Programming voltage off, clock and data low, then on again: the chip is in
// program/verify mode with its address counter at 0.
void vppreset();
// Begin programming (or command) and the wait of the chip's erase/write
// cycle; an interrupt or termination request is acted on once the cycle is
// over.
void runcycle(byte command = BEGINPROGRAMMING, int wait = PROGRAMWAIT);
// A load command with its data word, then a programming cycle.
void progcycle(byte cmd, word arg);

