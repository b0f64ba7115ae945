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
  // The configuration word's code-protection bits: all set, no protection.
  // A chip with any of them clear reads its program memory as 0.
  word cpbits;
};

inline constexpr DeviceRow DEVICES[] = {
    {'C', 1, "PIC16C84", 1024, 0x3FFF, 0x3FFB, 1, 0x0010},
    {'F', 2, "PIC16F84", 1024, 0x3FFF, 0x3FF3, 2, 0x3FF0},
    {'3', 3, "PIC16F83", 512, 0x3FFF, 0x3FF3, 2, 0x3FF0},
};

// The row of a device code, or null for 0 (none chosen) and unknown codes.
inline const DeviceRow* devicerow(int code) {
  for (const auto& row : DEVICES)
    if (row.code == code) return &row;
  return nullptr;
}

// Whether a configuration word turns the chosen device's code protection on.
inline bool protects(word config) {
  const DeviceRow* row = devicerow(DEVICE);
  return row && (config & row->cpbits) != row->cpbits;
}
