// The chip table: one row per chip type, the one place that holds what a
// chip is — its names, its memories (where each sits, its cells, the mask
// it is written under, its commands and cycle time), its configuration
// word's layout, its device ID and its programming family. Everything that
// depends on the chip type reads its row. The simulated chip (sim/) keeps
// its own table, written from the makers' documents, as the judge of this
// one.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "chips/families.h"
#include "chips/layouts.h"
#include "chips/row.h"

// The PGM pins the circuit leaves open, and what the circuit needs for the
// chips that have one. The successors' maximum programming voltage is not
// confirmed by any source: the low end of the circuit's 12 to 14 V.
inline constexpr const char* RB4PGM = "pata 10 (RB4/PGM)";
inline constexpr const char* RB3PGM = "pata 9 (RB3/PGM)";
inline constexpr const char* RB4NOTE = "resistencia de 10 kΩ de la pata 10 (RB4/PGM) a masa; Vpp de 12 a 13 V"_cp;
inline constexpr const char* RB3NOTE = "resistencia de 10 kΩ de la pata 9 (RB3/PGM) a masa; Vpp de 12 a 13 V"_cp;
inline constexpr const char* F716NOTE = "Vpp de 12 a 13 V; sin cristal ni RC en el zócalo"_cp;
// The 16F87x/87xA come in 28 and 40 pins, through an adapter from the
// socket (the README's "Adapters"): PGM is RB3, pin 24 or 36, which the
// adapter pulls down. Their maximum programming voltage is not confirmed
// either.
inline constexpr const char* PGM28 = "pata 24 (RB3/PGM)";
inline constexpr const char* PGM40 = "pata 36 (RB3/PGM)";
inline constexpr const char* NOTE28 = "resistencia de 10 kΩ de la pata 24 (RB3/PGM) a masa en el adaptador; Vpp de 12 a 13 V"_cp;
inline constexpr const char* NOTE40 = "resistencia de 10 kΩ de la pata 36 (RB3/PGM) a masa en el adaptador; Vpp de 12 a 13 V"_cp;
inline constexpr const char* DIP28 = "DIP de 28 patas, con el adaptador de 28 patas";
inline constexpr const char* DIP40 = "DIP de 40 patas, con el adaptador de 40 patas";
// PIC16F62xA: the bulk erases are documented at 6 ms and the tools wait
// 10 ms; a fully written chip needs a wait after the mode entry before
// them, which the document does not give: the tools' 10 ms.
inline constexpr CycleTimes F628ATIMES = {.erase = 10 * MS, .eeerase = 10 * MS, .beforeerase = 10 * MS};
// PIC16F87/88 and 16F818/819 latch load configuration's data frame as their
// first ID word, as the 16F716 does (unconfirmed for these: the safer
// reading, since the frame then carries what that word is written with).
// The chip erase, 10 ms on the 16F87/88 and 8 ms
// as the 16F818's document is cited, 10 ms in the maker's own tool data: 10
// ms. End programming: no figure documented as far as the sources show;
// the tools' 100 us before the next command (unconfirmed).
inline constexpr CycleTimes F88TIMES = {.erase = 10 * MS, .ending = 100};

// What sets one chip of a family apart from its siblings.
struct Sibling {
  const char* name;
  int16_t code;
  word words;  // program memory
  word bytes;  // EEPROM
  word id;     // the device ID without its revision
  const ConfigLayout* layout = nullptr;
};
// The ID with its revision in bits 4-0 (4 on the 16F87/88/818/819, by one
// source: both readings agree on bit 5 up).
constexpr DeviceId revisioned(word id) { return {0x2006, id, 0x3FE0}; }

constexpr ChipRow f628arow(Sibling c) {
  return {.name = c.name,
          .code = c.code,
          .family = Family::PIC16F628A,
          .circuitnote = RB4NOTE,
          .memories = {f628a::program(c.words), f628a::id(), deviceid(), f628a::config(), f628a::eeprom(c.bytes)},
          .defaultconfig = 0x3FF3,
          .layout = c.layout,
          .id = revisioned(c.id),
          .times = F628ATIMES,
          .pgm = RB4PGM};
}

// PIC16F627, PIC16F628 (not A): programmed as the 16F84A is, begin
// programming erasing each cell first, begin programming only (0x18) on
// what a bulk erase left erased, and the protection-disable sequence; PGM
// on RB4 and the 62xA's lockout. Times, the longest any source gives: 13 ms
// for begin programming (the document's erase and programming, 5 + 8 ms, as
// Pickle cites it, GBert/misc, pickle-ftdi/src/pic14.c), 16 ms for the ID
// and configuration words (what OpenProg waits after 0x08 for the IDs,
// rsenn/openprogrammer-opgui, progP16.c), 10 ms for begin programming only
// (Pickle's wait; the document's 8 ms), 15 ms for the disable sequence and
// the program memory's bulk erase (OpenProg's, on a protected chip) and 10
// ms for the EEPROM's. The EEPROM's bulk erase is begun by 0x18, as Pickle
// sends it after 0x0B (OpenProg sends 0x08: both start it in every source).
inline constexpr unsigned F62XCYCLE = 13 * MS, F62XCONFIG = 16 * MS;
constexpr ChipRow f62xrow(Sibling c) {
  return {.name = c.name,
          .code = c.code,
          .circuitnote = RB4NOTE,
          .memories = {f84::program(c.words, F62XCYCLE), f84::id(F62XCONFIG), deviceid(),
                       configword(0x2007, 0x3DFF, 0x0200, F62XCONFIG, Erase::InPlace), f84::eeprom(c.bytes, F62XCYCLE)},
          .defaultconfig = 0x3FF3,
          .layout = c.layout,
          .id = revisioned(c.id),
          .times = {.erase = 15 * MS, .eeerase = 10 * MS, .programonly = 10 * MS},
          .programonly = f84::BEGINPROGRAMMINGONLY,
          .pgm = RB4PGM,
          .eeerasebegin = f84::BEGINPROGRAMMINGONLY};
}

// PIC16F870-877: their own family (the 16F84A's commands without the bulk
// erases). Their device ID's revision is bits 4-0 (every source).
constexpr ChipRow f87xrow(Sibling c, bool forty) {
  return {.name = c.name,
          .code = c.code,
          .family = Family::PIC16F87X,
          .circuitnote = forty ? NOTE40 : NOTE28,
          .package = forty ? DIP40 : DIP28,
          .memories = {f87x::program(c.words), f87x::id(), deviceid(), f87x::config(), f87x::eeprom(c.bytes)},
          .defaultconfig = 0x3FF3,
          .layout = c.layout,
          .id = revisioned(c.id),
          .times = {.erase = 11 * MS, .eeerase = 11 * MS, .programonly = 10 * MS},
          .programonly = f84::BEGINPROGRAMMINGONLY,
          .pgm = forty ? PGM40 : PGM28};
}

constexpr ChipRow f88row(Sibling c) {
  ChipRow row = {.name = c.name,
                 .code = c.code,
                 .family = Family::PIC16F88,
                 .circuitnote = RB3NOTE,
                 .memories = {f88::program(c.words), f88::id(), deviceid(), f88::config(0x2007, 0x3FFF),
                              f88::eeprom(c.bytes)},
                 .defaultconfig = 0x3FF3,
                 .layout = c.layout,
                 .id = revisioned(c.id),
                 .times = F88TIMES,
                 .pgm = RB3PGM,
                 .id0fromload = true};
  return row;
}

// PIC16F873A/874A/876A/877A: the 16F88's commands, eight program words a
// cycle. The chip erase: 10 ms as the document is cited, 10.9 ms in the
// PICkit 2's device file, 15 ms what OpenProg waits: 15 ms. Load
// configuration's frame is taken as ID0's latch, as on the 16F88
// (unconfirmed: the safer reading). The sources disagree whether the
// device ID's revision has 4 bits or 5: the four IDs differ in bit 5 too,
// so the bits every source keeps (13-5) tell them apart.
constexpr ChipRow f87xarow(Sibling c, bool forty) {
  ChipRow row = f88row(c);
  row.circuitnote = forty ? NOTE40 : NOTE28;
  row.package = forty ? DIP40 : DIP28;
  row.memories[0] = f88::programa(c.words);
  row.memories[1] = f88::ida();
  row.memories[3] = f88::configa();
  row.memories[4] = f88::eeproma(c.bytes);
  row.times.erase = 15 * MS;
  row.pgm = forty ? PGM40 : PGM28;
  return row;
}

// The 16F87/88 have a second configuration word at 0x2008, of two bits.
constexpr ChipRow f87row(Sibling c) {
  ChipRow row = f88row(c);
  row.memories[4] = f88::config(0x2008, 0x0003);
  row.memories[5] = f88::eeprom(c.bytes);
  row.layout2 = &LAYOUT16F87CONFIG2;
  row.defaultconfig2 = 0x0003;
  return row;
}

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
     .memories = {f84::program(1024, 10 * MS), f84::id(10 * MS), deviceid(), f84::config(10 * MS),
                  f84::eeprom(64, 10 * MS)},
     .defaultconfig = 0x3FF3,
     .layout = &LAYOUT16F84,
     .id = revisioned(0x0560),
     .times = {.erase = 10 * MS, .eeerase = 10 * MS, .programonly = 8 * MS},
     .programonly = f84::BEGINPROGRAMMINGONLY},
    // The 16F84's successors in the same socket. Their facts come from the
    // makers' documents as established tools cite them; where the sources
    // differ the longer wait is taken, and the erases wait the longest any
    // source gives, since an erase is one cycle of a run.
    f628arow({.name = "PIC16F627A", .code = 5, .words = 1024, .bytes = 128, .id = 0x1040, .layout = &LAYOUT16F62XA}),
    f628arow({.name = "PIC16F628A", .code = 6, .words = 2048, .bytes = 128, .id = 0x1060, .layout = &LAYOUT16F62XA}),
    f628arow({.name = "PIC16F648A", .code = 7, .words = 4096, .bytes = 256, .id = 0x1100, .layout = &LAYOUT16F648A}),
    f87row({.name = "PIC16F87", .code = 8, .words = 4096, .bytes = 256, .id = 0x0720, .layout = &LAYOUT16F87}),
    f87row({.name = "PIC16F88", .code = 9, .words = 4096, .bytes = 256, .id = 0x0760, .layout = &LAYOUT16F87}),
    f88row({.name = "PIC16F818", .code = 10, .words = 1024, .bytes = 128, .id = 0x04C0, .layout = &LAYOUT16F818}),
    f88row({.name = "PIC16F819", .code = 11, .words = 2048, .bytes = 256, .id = 0x04E0, .layout = &LAYOUT16F819}),
    {.name = "PIC16F716",
     .code = 12,
     .family = Family::PIC16F716,
     .circuitnote = F716NOTE,
     .memories = {f716::program(), f716::id(), deviceid(), f716::config()},
     .defaultconfig = 0x3FF3,
     .layout = &LAYOUT16F716,
     .id = revisioned(0x1140),
     // The bulk erase: 6 ms as the document is cited, 10 ms what two tools
     // wait. End programming: 100 us before the next command.
     .times = {.erase = 10 * MS, .ending = 100},
     // WinPic quotes the programming document: load configuration carries
     // ID0's data, the other ID words follow by load data
     // (zecarlos1957/wxpic, Trunk/src/WinPicPr/PIC16F716_PRG.cpp).
     .id0fromload = true},
    // What most 16F84 projects moved to, before the A parts.
    f62xrow({.name = "PIC16F627", .code = 13, .words = 1024, .bytes = 128, .id = 0x07A0, .layout = &LAYOUT16F627}),
    f62xrow({.name = "PIC16F628", .code = 14, .words = 2048, .bytes = 128, .id = 0x07C0, .layout = &LAYOUT16F628}),
    // The 28- and 40-pin parts, through an adapter.
    f87xrow({.name = "PIC16F870", .code = 15, .words = 2048, .bytes = 64, .id = 0x0D00, .layout = &LAYOUT16F870}, false),
    f87xrow({.name = "PIC16F871", .code = 16, .words = 2048, .bytes = 64, .id = 0x0D20, .layout = &LAYOUT16F870}, true),
    f87xrow({.name = "PIC16F872", .code = 17, .words = 2048, .bytes = 64, .id = 0x08E0, .layout = &LAYOUT16F870}, false),
    f87xrow({.name = "PIC16F873", .code = 18, .words = 4096, .bytes = 128, .id = 0x0960, .layout = &LAYOUT16F873}, false),
    f87xrow({.name = "PIC16F874", .code = 19, .words = 4096, .bytes = 128, .id = 0x0920, .layout = &LAYOUT16F873}, true),
    f87xrow({.name = "PIC16F876", .code = 20, .words = 8192, .bytes = 256, .id = 0x09E0, .layout = &LAYOUT16F876}, false),
    f87xrow({.name = "PIC16F877", .code = 21, .words = 8192, .bytes = 256, .id = 0x09A0, .layout = &LAYOUT16F876}, true),
    f87xarow({.name = "PIC16F873A", .code = 22, .words = 4096, .bytes = 128, .id = 0x0E40, .layout = &LAYOUT16F873A}, false),
    f87xarow({.name = "PIC16F874A", .code = 23, .words = 4096, .bytes = 128, .id = 0x0E60, .layout = &LAYOUT16F873A}, true),
    f87xarow({.name = "PIC16F876A", .code = 24, .words = 8192, .bytes = 256, .id = 0x0E00, .layout = &LAYOUT16F876A}, false),
    f87xarow({.name = "PIC16F877A", .code = 25, .words = 8192, .bytes = 256, .id = 0x0E20, .layout = &LAYOUT16F876A}, true),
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
// The row named "16F84A", "PIC16F84A" or, as gputils names it,
// "p16f84a", in either case; null for none.
const ChipRow* chipnamed(const char* text);
// The part names without "PIC" ("16C84, 16F84, 16F83 o 16F84A"), joined
// by sep, the last by last.
std::string chipnames(const char* sep, const char* last);

const ConfigLayout& configlayout(const ChipRow& row);
// The layout of one of the row's configuration words (the second's where
// the memory is the second), and the word a file without it gets.
const ConfigLayout& layoutof(const ChipRow& row, const ChipMemory& config);
word defaultof(const ChipRow& row, const ChipMemory& config);
// Whether the word locks the chip out of this circuit (chips/row.h,
// Lockout).
bool locksout(const ChipRow& row, word config);
// The code-protection bits, all set when protection is off.
word protectionbits(const ChipRow& row);
// Whether the configuration word turns the row's code protection on. Bits
// set unevenly protect too: a chip takes any of them clear as protected.
bool protects(const ChipRow& row, word config);
// The program words the configuration word protects: none where it
// protects nothing, all of them where its protection bits match no setting
// of a partial protection.
struct ProtectedWords {
  word first = 0;
  word count = 0;
};
ProtectedWords protectedwords(const ChipRow& row, word config);
// Whether the configuration word protects the data EEPROM (CPD): such an
// EEPROM reads as 0 and cannot be kept across an erase.
bool protectsdata(const ChipRow& row, word config);
// Whether a configuration word of this layout protects anything: the code
// (CP), the EEPROM (CPD), a range against the chip's own writes (WRT).
// Such a word is written after every memory it protects.
bool guards(const ConfigLayout& layout, word config);
// The field of the layout by its name; null for none.
const ConfigField* fieldnamed(const ConfigLayout& layout, const char* name);
// The choice a field of config holds; null where the field's bits match no
// choice (protection bits set unevenly).
const ConfigChoice* choiceof(const ConfigField& field, word config);
// The settings a configuration word holds in the layout, one line each as
// the configuration editor's summary names them ("  Oscilador:            XT"),
// CP437; a field whose bits match no choice is "inválido".
std::string configsettings(const ConfigLayout& layout, word config);
// Whether config is a word this chip takes: every field holds one of its
// choices and every unimplemented bit that reads as 1 is 1. Bits 14 and 15
// do not exist in a 14-bit word and never count. A word that fails was made
// for another chip.
bool validconfig(const ChipRow& row, word config);
// The same in a layout.
bool validword(const ConfigLayout& layout, word config);
// Whether the word is the row's device ID, in the bits its mask keeps (the
// rest is the revision); false for a row without one.
bool fitsid(const ChipRow& row, word id);
// The rows whose device ID the word is, in the table's order: none, one,
// or several where rows share an ID (an LF part, a revision of its own).
std::vector<const ChipRow*> chipswithid(word id, std::span<const ChipRow> table = CHIPS);
// The one row whose device ID the word is; null when none is, or several.
const ChipRow* chipwithid(word id);
// The revision the word gives as the row's device ID.
unsigned revisionof(const ChipRow& row, word id);
// The rows' names, "PIC16F87 o PIC16F88".
std::string rownames(const std::vector<const ChipRow*>& rows);
// Where the table's chips that have a device ID keep it.
word deviceidaddress();
