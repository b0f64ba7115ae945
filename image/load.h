// The load command of the main menu.
#pragma once

#include "chips/chips.h"
#include "image/image.h"

// Asks for a file name, loads that HEX file into the image, and warns when
// it held no configuration word or one with bits the chip lacks.
void load();

// What the loaded configuration word calls for a warning about: the file
// held none (the device's default is used), or it is not a word the
// chosen device takes (bits it lacks, protection bits set unevenly).
enum { NOCONFIG = 1, INVALIDBITS };
// In an image, as the row takes it.
int configproblem(const ChipRow& row, const Image& image);
// In the interactive program's image, as the chosen device takes it; a
// word with bit 14 or 15 set has bits no device has.
int configproblem();
// The warning's texts, one a line as the screen writes them (a text may end
// in an empty line of its own), up to a null; none for 0.
const char* const* configwarning(int problem);
// The warning's lines, without the header and the key wait.
void printconfigwarning(int problem);
