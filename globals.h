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

// Serial programming command codes (6 bits on the wire).
inline constexpr byte LOADCONFIG = 0;
inline constexpr byte LOADPROGRAM = 2;
inline constexpr byte READPROGRAM = 4;
inline constexpr byte INCREMENTADDRESS = 6;
inline constexpr byte BEGINPROGRAMMING = 8;
inline constexpr byte LOADDATA = 3;
inline constexpr byte READDATA = 5;
inline constexpr byte ERASEPROGRAM = 9;
inline constexpr byte ERASEDATA = 11;

// Memory image: program memory, ID words, configuration word, data EEPROM
// (one word per EEPROM byte), with room for the largest chip of the table.
// Words are kept with all 16 bits as read.
inline word PSIZE = 1024;
inline constexpr word ISIZE = MAXID;
inline constexpr word CSIZE = 1;
inline constexpr word DSIZE = MAXEEPROM;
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
