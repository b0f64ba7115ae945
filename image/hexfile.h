// The Intel HEX reader: 16-bit words, low byte first, at byte addresses
// twice the word address, as PIC assemblers write them.
#pragma once

#include "globals.h"
#include "platform/files/textfile.h"

// Whether s is a whole record: ':', the byte count (at most 32), address,
// type and data as two-digit hexadecimal fields inside the line, and a
// checksum that brings the sum of all its bytes to 0. Anything after the
// checksum is not looked at.
byte validhexline(const char* s);
// What the reader has to say while it reads a file, to whoever shows it:
// the load command on the screen, the command line on stderr.
struct HexDiagnostics {
  void (*skipped)(const char* line);       // no record (cut to 40 characters): the reading goes on
  void (*undecodable)(const char* line);   // a damaged record: the load fails
  void (*outside)(unsigned long address);  // the last word of a record outside its region: the load fails
};
// The load command's: the texts on the screen, as the menu has always shown them.
extern const HexDiagnostics SCREENDIAGNOSTICS;

// Reads an open HEX file into the image from empty, marking the words it
// gives as held, and telling d what it skips and why a load fails. A UTF-8
// byte-order mark at the very start of the file (Windows editors write one)
// is no part of the first line. On failure the used counts are 0 and FNAME
// is empty. Returns 1 when the file was read, 0 when the load failed; with
// ended, whether the reading stopped at an end-of-file record (a file cut
// short, by an interrupted download, has none).
byte readhexfile(platform::TextFile* f, const HexDiagnostics& d, bool* ended = nullptr);
// The load command's reading: readhexfile, then the summary of what was
// loaded, or the failure acknowledged with a key.
byte loadhexfile(platform::TextFile* f);
