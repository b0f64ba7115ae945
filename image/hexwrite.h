// Intel HEX out, as gpasm writes it: each word low byte first at twice its
// word address, 16 bytes to a record on 16-byte boundaries, upper-case
// digits; INHX32 opens with an upper-address record of 0, INHX8M has none.
#pragma once

#include <string>

#include "globals.h"

enum { INHX32, INHX8M };

// The records of count words at word address base.
std::string hexrecords(word base, const word* words, word count);
// A whole file: the regions' words in order, then the end-of-file record.
// Each region: its word address, its words and how many.
struct HexRegion {
  word base;
  const word* words;
  word count;
};
std::string hexfiletext(int format, const HexRegion* regions, int n);
