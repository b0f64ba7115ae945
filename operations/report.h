// What the operations tell the front end that runs them. The interactive
// screens print their texts from these calls, the command line draws its
// progress; the operations themselves print nothing.
#pragma once

#include "globals.h"

// The regions, in the order the chip's address counter meets them.
enum { PROGRAMREGION, IDREGION, CONFIGREGION, DATAREGION };
// The erase's phases: ID and configuration words (lifting code protection),
// program memory, data EEPROM.
enum { ERASINGCONFIG, ERASINGPROGRAM, ERASINGDATA };

struct Report {
  void (*region)(int which);     // a region's pass is about to begin
  void (*pass)(int mode);        // the region pass starts, mode as given to it
  void (*at)(word address);      // a word is about to be written or read
  void (*mismatch)(word address, word expected, word found);
  void (*erasing)(int phase);    // an erase phase is about to begin
};

// Says nothing: what runs before a front end has installed its own.
inline constexpr Report SILENT = {
    [](int) {}, [](int) {}, [](word) {}, [](word, word, word) {}, [](int) {},
};

inline const Report* REPORT = &SILENT;
