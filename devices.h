// The supported devices, one row each.
#pragma once

#include "globals.h"

struct DeviceRow {
  char key;          // the key that chooses it in the device menu
  int16_t code;      // DEVICE
  const char* name;  // as the header shows it
  word psize;        // program memory words
  word cmask;        // bits the configuration word has
  word defaultconfig;  // RC oscillator, watchdog off, power-up timer on, no protection
  int layout;        // configuration word layout of the editor
};

inline constexpr DeviceRow DEVICES[] = {
    {'C', 1, "PIC16C84", 1024, 0x3FFF, 0x3FFB, 1},
    {'F', 2, "PIC16F84", 1024, 0x3FFF, 0x3FF3, 2},
    {'3', 3, "PIC16F83", 512, 0x3FFF, 0x3FF3, 2},
};

// The row of a device code, or null for 0 (none chosen) and unknown codes.
inline const DeviceRow* devicerow(int code) {
  for (const auto& row : DEVICES)
    if (row.code == code) return &row;
  return nullptr;
}
