// Each programming family's own commands, and the memories a row lists.
#pragma once

#include "chips/row.h"

// ---- The memories, as every family's chips have them ----

// Program memory from 0, written `latch` words a cycle.
constexpr ChipMemory programmemory(word words, unsigned cycle, byte latch, Erase erase) {
  return {.kind = Kind::Program, .cells = words, .mask = 0x3FFF, .load = icsp::LOADPROGRAM, .read = icsp::READPROGRAM,
          .cycle = cycle, .latch = latch, .erase = erase};
}
// The four ID words at 0x2000, one a cycle.
constexpr ChipMemory idwords(unsigned cycle, Erase erase) {
  return {.kind = Kind::Id, .address = 0x2000, .hexaddress = 0x2000, .cells = 4, .mask = 0x3FFF,
          .load = icsp::LOADPROGRAM, .read = icsp::READPROGRAM, .cycle = cycle, .erase = erase};
}
// The device ID word, where a chip has one: read only.
constexpr ChipMemory deviceid() {
  return {.kind = Kind::DeviceId, .address = 0x2006, .hexaddress = 0x2006, .cells = 1, .mask = 0x3FFF,
          .load = icsp::LOADPROGRAM, .read = icsp::READPROGRAM, .erase = Erase::None};
}
// A configuration word: the bits it has (mask), those it lacks written as
// 1 (fill).
constexpr ChipMemory configword(word address, word mask, word fill, unsigned cycle, Erase erase) {
  return {.kind = Kind::Config, .address = address, .hexaddress = address, .cells = 1, .mask = mask, .fill = fill,
          .load = icsp::LOADPROGRAM, .read = icsp::READPROGRAM, .cycle = cycle, .erase = erase};
}
// The data EEPROM: reached by the data commands from a new mode entry,
// each byte a word at 0x2100 + n in a HEX file.
constexpr ChipMemory dataeeprom(word bytes, unsigned cycle, Erase erase) {
  return {.kind = Kind::Eeprom, .hexaddress = 0x2100, .cells = bytes, .width = 8, .mask = 0x00FF,
          .load = icsp::LOADDATA, .read = icsp::READDATA, .cycle = cycle, .erase = erase};
}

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

constexpr ChipMemory program(word words, unsigned cycle) { return programmemory(words, cycle, 1, Erase::Bulk); }
constexpr ChipMemory id(unsigned cycle) { return idwords(cycle, Erase::InPlace); }
constexpr ChipMemory config(unsigned cycle) { return configword(0x2007, 0x3FFF, 0, cycle, Erase::InPlace); }
constexpr ChipMemory eeprom(word bytes, unsigned cycle) { return dataeeprom(bytes, cycle, Erase::Bulk); }
}  // namespace f84

// PIC16F870/871/872/873/874/876/877: the 16F84A's commands without the
// bulk erases (9, 11): begin programming (0x08) erases each cell before it
// writes it, begin programming only (0x18) writes what an erase left
// erased, one cell a cycle, self-timed; the protection-disable sequence (1,
// 7, begin programming, 1, 7) erases program memory, the ID words and the
// configuration word after load configuration, the EEPROM after load data.
// Times, the longest any source gives: 10 ms for every begin programming
// and begin programming only (WinPic's and Pickle's waits; the document's
// 4 + 4 ms and 4 ms as Pickle cites it, GBert/misc, pickle-ftdi/src/pic14.c;
// the PICkit 2's device file 4 ms), 11 ms for each disable sequence (the
// PICkit 2's 10.9 ms, GBert/misc, pickit2/pk2cmd/pk2cmd/PK2DeviceFile.dat;
// Pickle 10 ms, OpenProg 8 ms).
namespace f87x {
constexpr ChipMemory program(word words) { return programmemory(words, 10 * MS, 1, Erase::InPlace); }
constexpr ChipMemory id() { return idwords(10 * MS, Erase::InPlace); }
// Bit 10 is not implemented: written as 1.
constexpr ChipMemory config() { return configword(0x2007, 0x3BFF, 0x0400, 10 * MS, Erase::InPlace); }
constexpr ChipMemory eeprom(word bytes) { return dataeeprom(bytes, 10 * MS, Erase::InPlace); }
}  // namespace f87x

// PIC16F627A, PIC16F628A, PIC16F648A: every cycle self-timed, one cell a
// cycle; the bulk erases are self-timed too, and with the counter in the
// configuration space the program memory's takes the ID and configuration
// words with it, protection and all. The configuration word is written
// through load data for program memory at 0x2007.
namespace f628a {
inline constexpr byte BEGINPROGRAMMING = 0x08;
inline constexpr byte ERASEPROGRAM = 0x09;
inline constexpr byte ERASEDATA = 0x0B;
// Whether begin programming erases a word before it writes it is not
// documented as far as the sources show: every cell is written only into
// an erased chip (Erase::Chip), and the EEPROM, which has a bulk erase of
// its own, after that erase.
constexpr ChipMemory program(word words) { return programmemory(words, 4 * MS, 1, Erase::Chip); }
constexpr ChipMemory id() { return idwords(4 * MS, Erase::Chip); }
// Bits 12-9 are not implemented: written as 1, as an erased chip reads them.
constexpr ChipMemory config() { return configword(0x2007, 0x21FF, 0x1E00, 4 * MS, Erase::Chip); }
// An EEPROM byte: 6 ms is the document's minimum as the tools cite it;
// OpenProg waits 8 ms a byte ("internally timed, T=6ms min", Write12F6xx in
// rsenn/openprogrammer-opgui, progP16.c): the longer is taken.
constexpr ChipMemory eeprom(word bytes) { return dataeeprom(bytes, 8 * MS, Erase::Bulk); }
}  // namespace f628a

// PIC16F87, PIC16F88, PIC16F818, PIC16F819: program memory is written four
// words a cycle from latches chosen by the counter's low two bits; the
// configuration space and the EEPROM one cell a cycle. Every programming
// cycle is timed by the programmer: begin programming only starts it, end
// programming ends it. The chip erase from the configuration space erases
// everything, protection included; the bulk erases are not documented to
// keep the other memories, so nothing is erased but by it.
namespace f88 {
inline constexpr byte BEGINERASE = 0x08;  // externally timed, a row or a byte
inline constexpr byte BEGINPROGRAMMINGONLY = 0x18;
inline constexpr byte ENDPROGRAMMING = 0x17;
inline constexpr byte CHIPERASE = 0x1F;
// The programming pulse: 1 ms as the 16F87/88's document is cited, 1 to 2 ms
// for the 16F818's; 2 ms, the longer, for all four.
constexpr ChipMemory program(word words) { return programmemory(words, 2 * MS, 4, Erase::Chip); }
constexpr ChipMemory id() { return idwords(2 * MS, Erase::Chip); }
// The 16F87/88's CONFIG2 has two bits; an erased chip reads the others as
// 0, and they are written so.
constexpr ChipMemory config(word address, word mask) { return configword(address, mask, 0, 2 * MS, Erase::Chip); }
// No figure of the EEPROM's own write time was found: 4 ms, what the tools
// give a byte's erase, is taken for its write as well (unconfirmed).
constexpr ChipMemory eeprom(word bytes) { return dataeeprom(bytes, 4 * MS, Erase::Chip); }
// PIC16F873A/874A/876A/877A: the same commands, program memory eight words
// a cycle. Their programming pulse: 1 ms as the document is cited (TPROG1),
// 10 ms what Pickle waits for its eight latches (GBert/misc,
// pickle-ftdi/src/pic14.c): 10 ms. A configuration or ID word and an EEPROM
// byte: 12 ms, what OpenProg waits (rsenn/openprogrammer-opgui, progP16.c;
// Pickle 10 ms, the PICkit 2's device file 3 and 2 ms).
constexpr ChipMemory programa(word words) { return programmemory(words, 10 * MS, 8, Erase::Chip); }
constexpr ChipMemory ida() { return idwords(12 * MS, Erase::Chip); }
// Bits 12, 5 and 4 are not implemented: written as 1.
constexpr ChipMemory configa() { return configword(0x2007, 0x2FCF, 0x1030, 12 * MS, Erase::Chip); }
constexpr ChipMemory eeproma(word bytes) { return dataeeprom(bytes, 12 * MS, Erase::Chip); }
}  // namespace f88

// PIC16F716: program memory four words a cycle, the configuration space one
// word a cycle, each cycle begun by begin programming and ended by end
// programming (0x0E here); no EEPROM. The bulk erase with the counter in
// the configuration space takes the ID words and the configuration word
// with program memory.
namespace f716 {
inline constexpr byte BEGINPROGRAMMING = 0x18;
inline constexpr byte ENDPROGRAMMING = 0x0E;
inline constexpr byte ERASEPROGRAM = 0x09;
// 1 ms is the document's minimum as the tools cite it, 2 ms what they wait.
constexpr ChipMemory program() { return programmemory(2048, 2 * MS, 4, Erase::Chip); }
// The ID and configuration words: the PICkit 2's device file waits 2.5 ms
// for each (its 16F716 scripts, GBert/misc,
// pickit2/pk2cmd/pk2cmd/PK2DeviceFile.dat), longer than the others' 2 ms.
inline constexpr unsigned CONFIGPULSE = 2500;
constexpr ChipMemory id() { return idwords(CONFIGPULSE, Erase::Chip); }
// Bits 12-8 and 5-4 are not implemented: written as 1.
constexpr ChipMemory config() { return configword(0x2007, 0x20CF, 0x1F30, CONFIGPULSE, Erase::Chip); }
}  // namespace f716
