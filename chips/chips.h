// The chip table: one row per chip type, the one place that holds what a
// chip is — its names, its memories (where each sits, its cells, the mask
// it is written under, its commands and cycle time), its configuration
// word's layout, its device ID and its programming family. Everything that
// depends on the chip type reads its row. The simulated chip (sim/) keeps
// its own table, written from the makers' documents, as the judge of this
// one.
#pragma once

#include <cstddef>
#include <string>

#include "chips/families.h"
#include "chips/layouts.h"
#include "chips/row.h"

inline constexpr ChipRow CHIPS[] = {
    {.name = "PIC16C84",
     .menukey = 'C',
     .code = 1,
     .memories = {f84::program(1024, 10 * MS), f84::id(10 * MS), f84::config(10 * MS), f84::eeprom(64, 10 * MS)},
     .defaultconfig = 0x3FFB,
     .layout = &LAYOUT16C84,
     .times = {.erase = 10 * MS, .eeerase = 10 * MS, .programonly = 0}},
    {.name = "PIC16F84",
     .menukey = 'F',
     .code = 2,
     .memories = {f84::program(1024, 10 * MS), f84::id(10 * MS), f84::config(10 * MS), f84::eeprom(64, 20 * MS)},
     .defaultconfig = 0x3FF3,
     .layout = &LAYOUT16F84,
     .times = {.erase = 10 * MS, .eeerase = 20 * MS, .programonly = 0}},
    {.name = "PIC16F83",
     .menukey = '3',
     .code = 3,
     .memories = {f84::program(512, 10 * MS), f84::id(10 * MS), f84::config(10 * MS), f84::eeprom(64, 20 * MS)},
     .defaultconfig = 0x3FF3,
     .layout = &LAYOUT16F84,
     .times = {.erase = 10 * MS, .eeerase = 20 * MS, .programonly = 0}},
    // Made today; the menu's F programs it as a PIC16F84, with 20 ms cycles.
    {.name = "PIC16F84A",
     .code = 4,
     .memories = {f84::program(1024, 10 * MS), f84::id(10 * MS), f84::deviceid(), f84::config(10 * MS),
                  f84::eeprom(64, 10 * MS)},
     .defaultconfig = 0x3FF3,
     .layout = &LAYOUT16F84,
     .id = {0x2006, 0x0560, 0x3FE0},
     .times = {.erase = 10 * MS, .eeerase = 10 * MS, .programonly = 8 * MS},
     .programonly = f84::BEGINPROGRAMMINGONLY},
};
inline constexpr size_t CHIPCOUNT = sizeof CHIPS / sizeof CHIPS[0];

// The row's memory of this kind (the first, where it has two); null where
// it has none.
constexpr const ChipMemory* memoryof(const ChipRow& row, Kind kind) {
  for (const ChipMemory& m : row.memories)
    if (m.kind == kind) return &m;
  return nullptr;
}
// The cells the row's memories of this kind have together: 0 where it has none.
constexpr word cellsof(const ChipRow& row, Kind kind) {
  word n = 0;
  for (const ChipMemory& m : row.memories)
    if (m.kind == kind) n = word(n + m.cells);
  return n;
}

// The largest of each memory over the table: the image is sized for it.
constexpr word largest(Kind kind) {
  word most = 0;
  for (const ChipRow& row : CHIPS)
    if (cellsof(row, kind) > most) most = cellsof(row, kind);
  return most;
}
inline constexpr word MAXPROGRAM = largest(Kind::Program);
inline constexpr word MAXID = largest(Kind::Id);
inline constexpr word MAXCONFIG = largest(Kind::Config);
inline constexpr word MAXEEPROM = largest(Kind::Eeprom);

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
// Whether the configuration word protects the data EEPROM (CPD): such an
// EEPROM reads as 0 and cannot be kept across an erase.
bool protectsdata(const ChipRow& row, word config);
// The field of the layout by its name; null for none.
const ConfigField* fieldnamed(const ConfigLayout& layout, const char* name);
// The choice a field of config holds; null where the field's bits match no
// choice (protection bits set unevenly).
const ConfigChoice* choiceof(const ConfigField& field, word config);
// Whether config is a word this chip takes: every field holds one of its
// choices and every unimplemented bit that reads as 1 is 1. Bits 14 and 15
// do not exist in a 14-bit word and never count. A word that fails was made
// for another chip.
bool validconfig(const ChipRow& row, word config);
// The row whose device ID the word is; null when none is.
const ChipRow* chipwithid(word id);
// Where the table's chips that have a device ID keep it.
word deviceidaddress();
