// The memory image: everything that can be written into the chip, as the
// HEX reader fills it and the program and verify commands hand it on.
#pragma once

#include "globals.h"

// One region of the chip's programming address space: its words in the
// image, the word address of its first word, and its size and used count.
struct Region {
  word* array;
  word base;
  const word* size;
  word* used;
  bool* held;
};

// Tested from the top: a record belongs to the first region whose base is
// at or below the word address of its first word.
inline constexpr Region REGIONS[] = {
    {DMEM, 0x2100, &DSIZE, &DUSED, DHELD},  // data EEPROM, one word per byte
    {CMEM, 0x2007, &CSIZE, &CUSED, CHELD},  // configuration word
    {IMEM, 0x2000, &ISIZE, &IUSED, IHELD},  // ID words
    {PMEM, 0x0000, &PSIZE, &PUSED, PHELD},  // program memory
};

// The region that a record starting at this word address goes to.
const Region& regionof(word address);

// Sets the four used counts to 0; the words stay as they are.
void cleararrays();
// Sets every word of the four regions to 0, and marks none as given by a
// file, as at program start.
void zeroarrays();
// Whether a record of count words at word address lies inside the region
// that starts at base and holds size words (a record of no word does).
bool fitsregion(word address, word base, word size, int count);
// Stores count words at word address into one region. A record whose last
// word lies beyond the region's size is reported and nothing of it is
// stored. Returns 1 when stored, 0 when rejected.
byte stuffarray(word address, word* array, word base, word size, word* used, const word* data,
                int count);
