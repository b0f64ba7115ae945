// Each programming family's own commands, and its memories as a row lists
// them.
#pragma once

#include "chips/row.h"

// PIC16C84, PIC16F83, PIC16F84, PIC16F84A: every cycle self-timed, one cell
// a cycle; begin programming erases the cell and writes it. The protection
// is lifted by the disable sequence 1, 7, begin programming, 1, 7.
namespace f84 {
inline constexpr byte BEGINPROGRAMMING = 0x08;
inline constexpr byte ERASEPROGRAM = 0x09;  // bulk erase of program memory: preload 0x3FFF, then begin programming
inline constexpr byte ERASEDATA = 0x0B;     // bulk erase of the data EEPROM, the same way
inline constexpr byte DISABLE1 = 0x01;      // the protection-disable sequence's first and last codes
inline constexpr byte DISABLE7 = 0x07;
inline constexpr byte BEGINPROGRAMMINGONLY = 0x18;  // the PIC16F84A alone: writes without erasing first

constexpr ChipMemory program(word words, unsigned cycle) {
  return {.kind = Kind::Program, .address = 0x0000, .hexaddress = 0x0000, .cells = words, .mask = 0x3FFF,
          .load = icsp::LOADPROGRAM, .read = icsp::READPROGRAM, .cycle = cycle, .erase = Erase::Bulk};
}
constexpr ChipMemory id(unsigned cycle) {
  return {.kind = Kind::Id, .address = 0x2000, .hexaddress = 0x2000, .cells = 4, .mask = 0x3FFF,
          .load = icsp::LOADPROGRAM, .read = icsp::READPROGRAM, .cycle = cycle, .erase = Erase::InPlace};
}
constexpr ChipMemory deviceid() {
  return {.kind = Kind::DeviceId, .address = 0x2006, .hexaddress = 0x2006, .cells = 1, .mask = 0x3FFF,
          .load = icsp::LOADPROGRAM, .read = icsp::READPROGRAM, .erase = Erase::None};
}
constexpr ChipMemory config(unsigned cycle) {
  return {.kind = Kind::Config, .address = 0x2007, .hexaddress = 0x2007, .cells = 1, .mask = 0x3FFF,
          .load = icsp::LOADPROGRAM, .read = icsp::READPROGRAM, .cycle = cycle, .erase = Erase::InPlace};
}
constexpr ChipMemory eeprom(word bytes, unsigned cycle) {
  return {.kind = Kind::Eeprom, .address = 0x0000, .hexaddress = 0x2100, .cells = bytes, .width = 8, .mask = 0x00FF,
          .load = icsp::LOADDATA, .read = icsp::READDATA, .cycle = cycle, .erase = Erase::Bulk};
}
}  // namespace f84

