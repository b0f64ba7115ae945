// What a loaded configuration word calls for a warning about, and the
// warning's texts, for both front ends.
#pragma once

#include "chips/chips.h"
#include "image/image.h"

// The file held none (the device's default is used), or it is not a word
// the chosen device takes (bits it lacks, protection bits set unevenly).
enum { NOCONFIG = 1, INVALIDBITS };
// In an image, as the row takes it.
int configproblem(const ChipRow& row, const Image& image);
// The warning's texts, one a line as the screen writes them (a text may end
// in an empty line of its own), up to a null; none for 0.
const char* const* configwarning(int problem);
