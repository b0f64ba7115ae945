// The chip as a person reads it, for read --format list and show: program
// memory 8 words to a line, the ID words, the configuration words with
// their settings decoded as id decodes them, the EEPROM 16 bytes to a line
// with their characters. A run of whole lines that hold one word alone
// (erased cells, a protected chip's zeros) folds into one line with its
// address range, so that a listing of a chip is as long as what it holds,
// and two listings compare with diff.
#pragma once

#include <string>

#include "chips/chips.h"
#include "image/image.h"

// The listing of the whole chip's memories whose bits are in kinds
// (cli/cli.h's memorybit), in CP437.
std::string listing(const Image& chip, unsigned kinds);
