// Passes over the whole chip for the command line: every word a file gave
// written, rewritten where it differs, compared or read, each with the same
// programming cycle and read-back as the program command. The chip's
// address counter is brought to each region as the program command brings
// it; words between those a pass visits are stepped over.
#pragma once

#include "globals.h"
#include "operations/cycle.h"

// What a pass does with each word it visits.
enum {
  CHECKWORDS,    // read back and compare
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
// Every cell holding its erased value: all bits 1.
ChipWords erasedwords();
// The whole chip of the chosen device: program memory (PSIZE words), the ID
// words, the configuration word, the EEPROM bytes, all visited.
void chipareas(Area areas[4], ChipWords& chip);
// Leaves only the area which to be visited.
void onlyarea(Area areas[4], int which);

struct Tally {
  unsigned cycles = 0;   // words written with a programming cycle
  unsigned nocycle = 0;  // written words that needed none
  unsigned differ = 0;   // words whose read-back differed
};

// Brings the chip into program/verify mode and its address counter to each
// area in turn, the ID words and the configuration word after load
// configuration, the EEPROM after a new mode entry (which a pass that has no
// EEPROM area to visit may leave out). False as soon as visitarea returns
// false.
bool walkareas(const Area areas[4], bool (*visitarea)(const Area&), bool dataentry = true);

// Enters program/verify mode and reads the word at a device address from
// 0x2000 up (the ID words, the device ID, the configuration word): load
// configuration, which writes nothing without a begin programming, then
// increments to it.
word readconfigword(word address);

// Runs one pass in program/verify mode. A write pass stops at the first
// word that reads back wrong; a compare pass goes through every word.
// Returns false when a word differed.
bool passareas(int kind, const Area areas[4], Tally& tally);
