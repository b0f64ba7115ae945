// The Intel HEX codec: records read from a line and written out. The HEX
// reader of the load command, the command line's read and the simulated
// chip file all go through it. As PIC assemblers write it, each 14-bit
// word stands low byte first at twice its word address.
#pragma once

#include <string>

#include "types.h"

// One record of a line.
struct HexRecord {
  unsigned count;    // data bytes
  unsigned address;  // byte address of the first, 16 bits
  unsigned type;     // 0 data, 1 end of file, 2 and 4 upper address bits, 3 and 5 start address
  byte data[255];
  bool checksumok;   // all its bytes, the checksum's too, sum to 0 modulo 256
  size_t length;     // characters from ':' through the checksum
};

// What parsehexrecord found at the start of a line.
enum { HEXRECORD, NORECORDMARK, NOTHEXDIGITS, LINECUTSHORT };

// The record at the start of line: ':', the byte count, the address, the
// type, the data bytes and the checksum, each two hexadecimal digits (the
// address four), upper or lower case. The line may go on after the
// checksum; it is never read past its NUL, nor past the first character
// that is not a digit. HEXRECORD with the fields set (the checksum checked,
// not required), or what stopped it.
int parsehexrecord(const char* line, HexRecord& r);

// Whether line is a record as INHX16 writes it (gpasm -a inhx16): its
// byte count a count of words, two bytes each, the checksum over all of
// them. Such a record is no Intel HEX record of that count.
bool inhx16record(const char* line);

// The word of a record's data at word index i: low byte first.
inline word hexword(const HexRecord& r, unsigned i) { return word(r.data[2 * i] | r.data[2 * i + 1] << 8); }

// One record's line, upper-case digits, with its line end.
std::string hexline(unsigned address, unsigned type, const byte* data, unsigned n);

enum { INHX32, INHX8M };

// The records of count words at word address base, 16 bytes to a record on
// 16-byte boundaries, as gpasm writes them.
std::string hexrecords(word base, const word* words, word count);
// A whole file: INHX32 opens with an upper-address record of 0, INHX8M has
// none; then the regions' words in order, then the end-of-file record.
struct HexRegion {
  word base;
  const word* words;
  word count;
};
std::string hexfiletext(int format, const HexRegion* regions, int n);
