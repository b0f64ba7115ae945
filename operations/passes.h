// The one write/verify pass, for both front ends: every word of a region
// written and read back, compared, or read, with the programming cycle of
// operations/cycle.h. The interactive program's program and verify walk
// every word up to a region's used count, stop at the first mismatch and
// write even the erased value; the command line visits only the words a
// file gave, writes only what an erased chip lacks or what differs, and
// compares every word. The chip's address counter is brought to each region
// as the program command brings it; words between those a pass visits are
// stepped over.
#pragma once

#include "globals.h"
#include "operations/cycle.h"
#include "operations/report.h"

// What a pass does with each word it visits.
enum {
  CHECKWORDS,    // read back and compare
  WRITEWORDS,    // write, read back and compare
  WRITEERASED,   // into an erased chip: write where the word is not the erased
                 // value (all bits 1), read back and compare
  REWRITEWORDS,  // read first; write and read back only where it differs
  READWORDS,     // read into the area's words
};

// One region as a pass sees it.
struct Area {
  int which;          // PROGRAMREGION, IDREGION, CONFIGREGION or DATAREGION
  word base;          // device address of its first word
  word mask;          // the bits a cell has
  byte load, read;    // its load and read commands
  word* words;
  const bool* held;   // the words to visit; null: all
  word count;         // words from the first
  byte begin;         // the command that begins a write cycle, and its wait
  int wait;
};

struct Tally {
  unsigned cycles = 0;   // words written with a programming cycle
  unsigned nocycle = 0;  // written words that needed none
  unsigned differ = 0;   // words whose read-back differed
  // Words that show a chip answers: read back equal to a word that is not
  // the erased value, or read (READWORDS) as neither the erased value nor
  // 0. Nothing attached reads all ones (the released line floats high), a
  // missing port all zeros.
  unsigned present = 0;
};

// A pass: what it does with each word, whether a mismatch ends it, whom it
// reports to, and what it counted.
struct Pass {
  int kind;
  bool stopatfirst;      // a write pass always stops at the first mismatch
  const Report* report;
  int mode = -1;         // what report->pass() is told at each region (the program command's mode)
  Tally tally;
};

// The image's four regions: the words the loaded file gave, each written
// with the interactive program's begin programming and 20 ms.
void imageareas(Area areas[4]);
// Sets each area's write cycle from waits: a cell that a bulk erase has
// just left erased may take the chip's begin programming only.
void timeareas(Area areas[4], const CycleWaits& waits, bool erased);
// The whole chip's cells, as a pass reads them or compares with them.
struct ChipWords {
  word program[MAXPROGRAM];  // the first PSIZE
  word id[MAXID];
  word config;
  word eeprom[MAXEEPROM];
};
// The cells a memory of the chip has (PROGRAMREGION ... DATAREGION).
word regioncells(const ChipRow& row, int which);
// Every cell holding its erased value: all bits 1.
ChipWords erasedwords();
// The whole chip of the chosen device: program memory (PSIZE words), the ID
// words, the configuration word, the EEPROM bytes, all visited.
void chipareas(Area areas[4], ChipWords& chip);
// Leaves only the area which to be visited.
void onlyarea(Area areas[4], int which);

// The pass over one area's words from the chip's current address: the pass
// announced, then each word, the counter advanced past it. False when a
// word ends the pass; the counter then stays on it. visitarea announces the
// region first.
bool visitwords(Pass& pass, const Area& area);
bool visitarea(Pass& pass, const Area& area);

// The program command's pass (mode 1: write each word and read it back;
// mode 0, or any other: only read back), reporting to REPORT and ending at
// the first mismatch.
Pass programpass(int mode);
// The program command's region pass: used words of a region from the
// chip's current address, every word compared under mask. Returns 0 at the
// first mismatch, 1 otherwise.
byte programall(int mode, word mask, byte writecommand, byte readcommand, word* array,
                word base, word used);

// Brings the chip into program/verify mode and its address counter to each
// area in turn, the ID words and the configuration word after load
// configuration, the EEPROM after a new mode entry (which a pass that has no
// EEPROM area to visit may leave out). False as soon as an area's pass is.
bool walkareas(const Area areas[4], Pass& pass, bool dataentry = true);

// Runs one pass over the four areas in program/verify mode. Returns false
// when a word differed.
bool runpass(Pass& pass, const Area areas[4]);

// Enters program/verify mode and reads the word at a device address from
// 0x2000 up (the ID words, the device ID, the configuration word): load
// configuration, which writes nothing without a begin programming, then
// increments to it.
word readconfigword(word address);

// The erase command's sequence, reported to report: every cell erased, code
// protection lifted; the chip stays in program/verify mode. Each cycle
// waits as waits says.
void eraseall(const CycleWaits& waits, const Report& report);
// One memory's bulk erase alone, from a new mode entry: program memory
// (PROGRAMREGION: with the counter in program memory, the ID words and the
// configuration word are kept) or the data EEPROM (DATAREGION). Neither
// lifts code protection.
void eraseregion(int which, const CycleWaits& waits);
