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
// Reads an open HEX file into the image from empty, marking the words it
// gives as held, and printing what it skips and why a load fails. On failure
// the used counts are 0 and FNAME is empty. Returns 1 when the file was
// read, 0 when the load failed.
byte readhexfile(platform::TextFile* f);
// The load command's reading: readhexfile, then the summary of what was
// loaded, or the failure acknowledged with a key.
byte loadhexfile(platform::TextFile* f);
