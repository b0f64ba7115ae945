// The Intel HEX reader: 16-bit words, low byte first, at byte addresses
// twice the word address, as PIC assemblers write them.
#pragma once

#include "globals.h"
#include "image/image.h"
#include "platform/files/textfile.h"

// Whether s is a whole record: ':', the byte count (at most 32), address,
// type and data as two-digit hexadecimal fields inside the line, and a
// checksum that brings the sum of all its bytes to 0. Anything after the
// checksum is not looked at.
byte validhexline(const char* s);
// What the reader has to say while it reads a file, to whoever shows it:
// the load command on the screen, the command line on stderr.
class HexDiagnostics {
 public:
  virtual ~HexDiagnostics() = default;
  virtual void skipped(const char* line) = 0;        // no record (cut to 40 characters): the reading goes on
  virtual void undecodable(const char* line) = 0;    // a damaged record: the load fails
  virtual void outside(unsigned long address) = 0;   // the last word of a record outside the chip: the load fails
};
// The load command's: the texts on the screen, as the menu has always shown them.
HexDiagnostics& screendiagnostics();

// Reads an open HEX file into the image from empty, marking the words it
// gives as held, and telling d what it skips and why a load fails. A
// record goes to the memory its first word is in; one that runs past that
// memory's end fails the load, unless the next memory follows without a gap
// (the 16F87/88's two configuration words in one record). A UTF-8
// byte-order mark at the very start of the file (Windows editors write one)
// is no part of the first line. On failure the used counts are 0. Returns 1
// when the file was read, 0 when the load failed; with ended, whether the
// reading stopped at an end-of-file record (a file cut short, by an
// interrupted download, has none).
byte readhexfile(platform::TextFile* f, HexDiagnostics& d, Image& image, bool* ended = nullptr);
// The load command's reading into the interactive program's image:
// readhexfile, then the summary of what was loaded, or the failure
// acknowledged with a key and FNAME emptied.
byte loadhexfile(platform::TextFile* f);
