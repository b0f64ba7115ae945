/*
 * Builds Intel HEX text in memory: hexfiletext strings together what hexrecords makes of each
 * region, and record renders each run of bytes with its checksum.
 */
#include "image/hexwrite.h"

#include <cstdio>

namespace {

std::string record(unsigned address, unsigned type, const unsigned char* bytes, unsigned n) {
  char text[16];
  std::string line;
  std::snprintf(text, sizeof text, ":%02X%04X", n, address & 0xFFFF);
  line += text;
  std::snprintf(text, sizeof text, "%02X", type);
  line += text;
  unsigned sum = n + (address >> 8 & 0xFF) + (address & 0xFF) + type;
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, "%02X", bytes[i]);
    line += text;
    sum += bytes[i];
  }
  // Brings the record's byte sum to 0 modulo 256: INHX32's opening record sums to 6 and gets FA.
  // The outer mask turns 0x100 into 00.
  std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text;
}

}  // namespace

std::string hexrecords(word base, const word* words, word count) {
  std::string out;
  unsigned first = 2u * base, end = first + 2u * count;
  for (unsigned a = first; a < end;) {
    // With base 5 the bytes start at 10, so the first record stops at 16 after three words, and
    // later ones start aligned.
    unsigned stop = (a / 16 + 1) * 16;  // the next 16-byte boundary
    if (stop > end) stop = end;
    unsigned char bytes[16];
    unsigned n = 0;
    for (unsigned b = a; b < stop; ++b) {
      word w = words[(b - first) / 2];
      bytes[n++] = (b & 1) ? byte(w >> 8) : byte(w & 0xFF);
    }
    out += record(a, 0, bytes, n);
    a = stop;
  }
  return out;
}

std::string hexfiletext(int format, const HexRegion* regions, int n) {
  std::string out;
  static const unsigned char ZERO[2] = {0, 0};
  if (format == INHX32) out += record(0, 4, ZERO, 2);
  for (int i = 0; i < n; ++i) out += hexrecords(regions[i].base, regions[i].words, regions[i].count);
  out += record(0, 1, nullptr, 0);
  return out;
}
