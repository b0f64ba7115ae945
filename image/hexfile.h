// The Intel HEX reader: 16-bit words, low byte first, at byte addresses
// twice the word address, as PIC assemblers write them.
#pragma once

#include "image/image.h"
#include "image/intelhex.h"
#include "platform/files/textfile.h"

// What a reading takes beyond the records every reading takes: how long a
// record may be, how much of a line one read takes, and how the records'
// bytes become words.
enum {
  // The load command's: each record's pairs of bytes are its words (an odd
  // last byte dropped, an odd address taken as the even one below), and a
  // later record's word replaces an earlier one's.
  PAIRS,
  // The command line's: each byte at its own address, the low byte of a
  // word at the even one, so that a word may come in halves from two
  // records (srec_cat -obs=255 writes records of an odd length); a word of
  // which the file gives one byte alone fails the load, and so does a
  // second value of a byte.
  BYTES,
  // The same with --force: of two values the later one is taken, and said.
  BYTESFORCED,
};
struct HexRules {
  unsigned longest;  // data bytes a record may carry
  int line;          // characters one read takes; the rest of a longer line is a line of its own
  int placing;
};
// A record of 32 bytes takes 75 characters; one of 255 (every record the
// format allows: srec_cat -obs=64 writes 64), 521.
inline constexpr HexRules MENURULES = {32, 254, PAIRS};
inline constexpr HexRules CLIRULES = {255, 1023, BYTES};

// Whether s is a whole record as a reading takes it: ':', the byte count
// (at most longest: the load command's 32), address, type and data as
// two-digit hexadecimal fields inside the line, and a checksum that brings
// the sum of all its bytes to 0. Anything after the checksum is not looked
// at. The record, where record is given.
byte validhexline(const char* s, unsigned longest = MENURULES.longest, HexRecord* record = nullptr);

// What the reader has to say while it reads a file, to whoever shows it:
// the load command on the screen, the command line on stderr.
class HexDiagnostics {
 public:
  virtual ~HexDiagnostics() = default;
  virtual void skipped(const char* line) = 0;        // no record (cut to 40 characters): the reading goes on
  virtual void undecodable(const char* line) = 0;    // a damaged record: the load fails
  // Right after undecodable: the record reads whole as INHX16 writes it,
  // its count of bytes a count of words (gpasm -a inhx16).
  virtual void wordcounted() {}
  virtual void outside(unsigned long address) = 0;   // the last word of a record outside the chip: the load fails
  // The rest only bytewise (BYTES, BYTESFORCED). A record gives the word at
  // address a value other than an earlier one gave: refused, the load
  // fails; else the later one is taken.
  virtual void conflicting(unsigned long /*address*/, word /*earlier*/, word /*later*/, bool /*refused*/) {}
  // The file gives one byte of the word at address, in a memory of that
  // kind, not the other: the load fails.
  virtual void halfword(unsigned long /*address*/, Kind /*kind*/) {}
};
// Reads an open HEX file into the image from empty, under the rules,
// marking the words it gives as held, and telling d what it skips and why a
// load fails. A record goes to the memory its first word is in; one that
// runs past that memory's end fails the load, unless the next memory
// follows without a gap (the 16F87/88's two configuration words in one
// record). A UTF-8 byte-order mark at the very start of the file (Windows
// editors write one) is no part of the first line. On failure the used
// counts are 0 and no word is held. Returns 1 when the file was read, 0 when the load failed;
// with ended, whether the reading stopped at an end-of-file record (a file
// cut short, by an interrupted download, has none).
byte readhexfile(platform::TextFile* f, HexDiagnostics& d, Image& image, const HexRules& rules = MENURULES,
                 bool* ended = nullptr);
