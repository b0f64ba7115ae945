// The chip table: one row per chip type, the one place that holds what a
// chip is — its names, memory map, configuration word, device ID, cycle
// times and programming commands. Everything that depends on the chip type
// reads its row. The simulated chip (sim/) keeps its own table, written
// from the makers' documents, as the judge of this one.
#pragma once

#include <cstddef>
#include <string>

#include "types.h"

// One choice of a configuration setting: the editor's answer key, the
// name --config gives it, and the field's bits for it.
struct ConfigChoice {
  char key;          // X L R H for the oscillator; A (on) or D (off)
  const char* name;  // "xt", "on", "off"
  word bits;
};

// One setting of the configuration word: the bits it takes and its choices.
struct ConfigField {
  const char* name;  // --config's "osc", "wdt", "pwrt", "cp"
  word mask;
  ConfigChoice choices[4];
  int count;
};

// The configuration editor's four menus, in their order.
enum { OSCILLATOR, WATCHDOG, POWERUP, PROTECTION, CONFIGFIELDS };

// How a chip's configuration word is laid out. Bits outside the fields are
// unimplemented: they read as 1, so a word with one of them clear was
// made for another chip.
struct ConfigLayout {
  ConfigField fields[CONFIGFIELDS];
  word unimplemented;
};

// What the chip makers document for each cycle, in microseconds (the
// longer where two of their documents differ); 0 where the chip has no
// such cycle.
struct CycleTimes {
  unsigned program;      // begin programming (8): a program, ID or configuration word
  unsigned eeprom;       // begin programming (8): a data EEPROM byte
  unsigned programonly;  // begin programming only (24): a word a bulk erase left erased
  unsigned erase;        // bulk erase of program memory, the protection-disable sequence
  unsigned eeerase;      // bulk erase of the data EEPROM
};

// The device ID word a chip answers with: the chip's value in the bits of
// mask, its revision in the rest.
struct DeviceId {
  word address;  // 0: the chip has none
  word value;
  word mask;
};

struct ChipRow {
  const char* name;    // "PIC16F84A", as the header and the messages show it
  char menukey;        // the device menu's key; 0: the menu does not offer it
  int16_t code;        // DEVICE
  word psize;          // program memory words, from 0x0000
  word idbase;         // the ID words
  word idwords;
  word configaddr;     // the configuration word
  word eebase;         // the data EEPROM, one word per byte
  word eebytes;
  word cmask;          // the bits the configuration word is written and compared under
  word defaultconfig;  // RC oscillator, watchdog off, power-up timer on, no protection
  int layout;          // the editor's layout: 1 or 2 (CONFIGLAYOUTS[layout - 1])
  DeviceId id;
  CycleTimes times;
  byte programonly;    // the begin programming only command; 0: none
};

// PIC16C84: the power-up timer bit is on when set, code protection is bit
// 4 alone, bits 13-5 are not implemented. PIC16F83, PIC16F84, PIC16F84A:
// the power-up timer bit is active low, and code protection takes bits
// 13-4, all clear (on) or all set (off).
inline constexpr ConfigLayout CONFIGLAYOUTS[2] = {
    {{{"osc", 0x0003, {{'X', "xt", 0x0001}, {'L', "lp", 0x0000}, {'R', "rc", 0x0003}, {'H', "hs", 0x0002}}, 4},
      {"wdt", 0x0004, {{'A', "on", 0x0004}, {'D', "off", 0x0000}}, 2},
      {"pwrt", 0x0008, {{'A', "on", 0x0008}, {'D', "off", 0x0000}}, 2},
      {"cp", 0x0010, {{'A', "on", 0x0000}, {'D', "off", 0x0010}}, 2}},
     0x3FE0},
    {{{"osc", 0x0003, {{'X', "xt", 0x0001}, {'L', "lp", 0x0000}, {'R', "rc", 0x0003}, {'H', "hs", 0x0002}}, 4},
      {"wdt", 0x0004, {{'A', "on", 0x0004}, {'D', "off", 0x0000}}, 2},
      {"pwrt", 0x0008, {{'A', "on", 0x0000}, {'D', "off", 0x0008}}, 2},
      {"cp", 0x3FF0, {{'A', "on", 0x0000}, {'D', "off", 0x3FF0}}, 2}},
     0x0000},
};

inline constexpr ChipRow CHIPS[] = {
    {"PIC16C84", 'C', 1, 1024, 0x2000, 4, 0x2007, 0x2100, 64, 0x3FFF, 0x3FFB, 1,
     {0, 0, 0}, {10000, 10000, 0, 10000, 10000}, 0},
    {"PIC16F84", 'F', 2, 1024, 0x2000, 4, 0x2007, 0x2100, 64, 0x3FFF, 0x3FF3, 2,
     {0, 0, 0}, {10000, 20000, 0, 10000, 20000}, 0},
    {"PIC16F83", '3', 3, 512, 0x2000, 4, 0x2007, 0x2100, 64, 0x3FFF, 0x3FF3, 2,
     {0, 0, 0}, {10000, 20000, 0, 10000, 20000}, 0},
    // Made today; the menu's F programs it as a PIC16F84, with 20 ms cycles.
    {"PIC16F84A", 0, 4, 1024, 0x2000, 4, 0x2007, 0x2100, 64, 0x3FFF, 0x3FF3, 2,
     {0x2006, 0x0560, 0x3FE0}, {10000, 10000, 8000, 10000, 10000}, 24},
};
inline constexpr size_t CHIPCOUNT = sizeof CHIPS / sizeof CHIPS[0];

// The largest of each memory over the table: the image is sized for it.
constexpr word largest(word ChipRow::*size) {
  word most = 0;
  for (const ChipRow& row : CHIPS)
    if (row.*size > most) most = row.*size;
  return most;
}
inline constexpr word MAXPROGRAM = largest(&ChipRow::psize);
inline constexpr word MAXID = largest(&ChipRow::idwords);
inline constexpr word MAXEEPROM = largest(&ChipRow::eebytes);

// The row of a DEVICE code; null for 0 (none chosen) and unknown codes.
const ChipRow* chiprow(int code);
// The row named "16F84A" or "PIC16F84A", in either case; null for none.
const ChipRow* chipnamed(const char* text);
// The part names without "PIC" ("16C84, 16F84, 16F83 o 16F84A"), joined
// by sep, the last by last.
std::string chipnames(const char* sep, const char* last);

const ConfigLayout& configlayout(const ChipRow& row);
// The code-protection bits, all set when protection is off.
word protectionbits(const ChipRow& row);
// Whether the configuration word turns the row's code protection on. Bits
// set unevenly protect too: a chip takes any of them clear as protected.
bool protects(const ChipRow& row, word config);
// The word composed from one answer key per field, each field's bits set
// from 0x3FFF; 0xFFFF for a key a field does not offer.
word composeword(const ConfigLayout& layout, const char answers[CONFIGFIELDS]);
// The choice each field of config holds; null where the field's bits match
// no choice (protection bits set unevenly).
const ConfigChoice* choiceof(const ConfigField& field, word config);
// Whether config is a word this chip takes: every field holds one of its
// choices, every unimplemented bit is 1, nothing above the cmask. A word
// that fails was made for another chip.
bool validconfig(const ChipRow& row, word config);
// The row whose device ID the word is; null when none is.
const ChipRow* chipwithid(word id);
// Where the table's chips that have a device ID keep it.
word deviceidaddress();
