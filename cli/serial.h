// Serial numbers: a number of its own in every chip a write programs, in
// the data EEPROM or as RETLW instructions in program memory, or the
// records of an SQTP file, one per chip, in order; and the state file that
// hands each out once, whatever becomes of the chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "image/image.h"

// --serial START[:STEP]@eeprom:ADDR[:BYTES] or @retlw:ADDR[:WORDS].
struct SerialSpec {
  uint64_t start = 0, step = 1;
  bool retlw = false;  // RETLW 0x34nn in program memory, else EEPROM bytes
  unsigned address = 0;  // the first cell: an EEPROM byte's offset, or a program word
  unsigned cells = 4;    // bytes, one a cell, the lowest first
};
// False with the part that is wrong, for a usage line.
bool parseserial(const std::string& text, SerialSpec& spec, std::string& mistake);

// One word the serial puts in the chip, at its HEX file's word address.
struct SerialWord {
  unsigned address;
  word value;
};

// An SQTP file: Intel HEX records, each data record one chip's words (low
// byte first, at twice the word address), an extended linear address
// record (04) setting the upper address of those that follow, an end of
// file record (01) ending it. False with the problem.
bool parsesqtp(const std::string& text, std::vector<std::vector<SerialWord>>& parts, std::string& problem);

// What the serial numbers of a run are and where they go.
struct Serials {
  bool sqtp = false;
  SerialSpec spec;
  std::vector<std::vector<SerialWord>> parts;  // an SQTP file's records
  std::string sqtpname;                        // its name, as given
  std::string statefile;                       // where the next one is kept
};

// The words a serial number puts into the chip (value for --serial, the
// record's number from 0 for --sqtp).
std::vector<SerialWord> serialwords(const Serials& s, const ChipRow& chip, uint64_t value);

// Before anything runs: every cell a serial takes lies in the chip, in a
// memory the write takes (only, the memories of --only or --keep-eeprom, a
// bit each by kind), each SQTP word fits its cell, and none is a word the
// file gives (unless force: then said, and the serial goes there instead).
// A status to end with (2), or -1.
int checkserialcells(const Serials& s, const ChipRow& chip, Image& file, bool force, unsigned only, bool keepeeprom);

// The next serial, handed out: the state file locked (waiting for another
// run that holds it), read, advanced past it, synced, unlocked; only then
// may it go into a chip. value is the number (--serial) or the record's
// index (--sqtp). A status to end with (5: none left; 2: the state file
// cannot be used), or -1.
int handout(const Serials& s, uint64_t& value);

// The words put into the image, replacing any there (with --force).
void placeserial(const std::vector<SerialWord>& words, Image& image);

// The state file beside the HEX file, named after it: "blink.hex.serie".
std::string defaultstatefile(const std::string& hexfile);
