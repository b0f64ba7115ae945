// Shared types and the module-level state of the program. Every variable
// lives for the whole run and starts with the value given here.
#pragma once

#include <cstdint>

#include "chips/chips.h"
#include "types.h"

// Console: the key last accepted by getchoice (upper case) and the line
// buffer that getstring fills and returns.
inline byte CHOICE = 0;
inline char buf[256] = {};

// The parallel port carrying the circuit: LPT number (0 = none chosen yet)
// and its I/O base address.
inline int16_t LPT = 0;
inline word PORT = 0;

// Chosen device: 0 none, else the code of its row in the chip table (1
// PIC16C84, 2 PIC16F84, 3 PIC16F83; 4 PIC16F84A, chosen by the command line).
inline int16_t DEVICE = 0;

// Name of the loaded HEX file as typed (CP437), empty while none is loaded.
inline char FNAME[255] = {};

// Shadow of the parallel port's control register.
inline byte BITS = 0x0F;

// The serial programming commands of the chips the device menu offers (6
// bits on the wire), as the chip table's families state them.
inline constexpr byte LOADCONFIG = icsp::LOADCONFIG;
inline constexpr byte LOADPROGRAM = icsp::LOADPROGRAM;
inline constexpr byte READPROGRAM = icsp::READPROGRAM;
inline constexpr byte INCREMENTADDRESS = icsp::INCREMENT;
inline constexpr byte BEGINPROGRAMMING = f84::BEGINPROGRAMMING;
inline constexpr byte LOADDATA = icsp::LOADDATA;
inline constexpr byte READDATA = icsp::READDATA;
inline constexpr byte ERASEPROGRAM = f84::ERASEPROGRAM;
inline constexpr byte ERASEDATA = f84::ERASEDATA;

// Memory image: program memory, ID words, configuration word, data EEPROM
// (one word per EEPROM byte), with room for the largest chip of the table,
// of which the chips the device menu offers take PSIZE program words, 4 ID
// words, one configuration word and 64 EEPROM bytes. Words are kept with
// all 16 bits as read.
inline word PSIZE = 1024;
inline constexpr word ISIZE = 4;
inline constexpr word CSIZE = 1;
inline constexpr word DSIZE = 64;
inline word PMEM[MAXPROGRAM] = {};
inline word IMEM[MAXID] = {};
inline word CMEM[1] = {};
inline word DMEM[MAXEEPROM] = {};
inline word PUSED = 0, CUSED = 0, IUSED = 0, DUSED = 0;
// Which words the loaded file itself gave (a gap between its records holds a
// word of the image but none of the file's).
inline bool PHELD[MAXPROGRAM] = {};
inline bool IHELD[MAXID] = {};
inline bool CHELD[1] = {};
inline bool DHELD[MAXEEPROM] = {};
inline word CMASK = 0x3FFF;
inline word DEFAULTCONFIG = 0;
