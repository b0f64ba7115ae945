// What a chip is, as one row of the chip table says it: its memories, its
// configuration word's layout, its device ID, its programming family.
#pragma once

#include "types.h"

// The programming families: chips that take the same serial commands in
// the same sequences (chips/families.h holds each family's codes,
// operations/families.h its sequences).
enum class Family : byte { PIC16F84, PIC16F628A, PIC16F88, PIC16F716, PIC16F87X };

// The serial commands every family takes, 6 bits on the wire, least
// significant bit first. The others are a family's own.
namespace icsp {
inline constexpr byte LOADCONFIG = 0x00;   // counter to 0x2000; a 14-bit data frame follows
inline constexpr byte LOADPROGRAM = 0x02;  // a data frame for program memory and the configuration space
inline constexpr byte LOADDATA = 0x03;     // a data frame for the data EEPROM
inline constexpr byte READPROGRAM = 0x04;  // the chip answers with a data frame
inline constexpr byte READDATA = 0x05;
inline constexpr byte INCREMENTADDRESS = 0x06;  // the address counter up by one
}  // namespace icsp

inline constexpr unsigned MS = 1000;  // microseconds

// What a memory of the chip holds.
enum class Kind : byte { None, Program, Id, DeviceId, Config, Calibration, Eeprom };

// How a memory's cells are erased.
enum class Erase : byte {
  None,     // read only (the device ID)
  Chip,     // only with the whole chip
  Bulk,     // a bulk erase of its own, which keeps every other memory
  InPlace,  // each cell's programming cycle erases it first
};

// One memory of the chip, as a programming pass meets it.
struct ChipMemory {
  Kind kind = Kind::None;  // None: the end of the row's list
  // Where the chip's address counter stands at its first cell: program
  // memory counts from 0 at a mode entry, the configuration space from
  // 0x2000 after load configuration; the data EEPROM is reached by the data
  // commands from a new mode entry, its cells counted from 0.
  word address = 0;
  word hexaddress = 0;  // the word address of its first cell in a HEX file
  word cells = 0;
  byte width = 14;      // bits a cell has: 14, or 8 in the EEPROM
  word mask = 0;        // the bits it is written and compared under
  // Bits written as 1 whatever the file gives: the configuration word's
  // unimplemented bits, so that a cell holds its erased value there.
  word fill = 0;
  byte load = 0, read = 0;  // its load and read commands
  unsigned cycle = 0;       // microseconds of one programming cycle, as documented
  byte latch = 1;           // cells one programming cycle takes
  Erase erase = Erase::None;
};

// A cell's bits, all set.
constexpr word cellbits(const ChipMemory& m) { return word((1u << m.width) - 1); }
// What an erased cell reads as: every bit it has set, and what is not
// implemented as it is written (the 16F87/88's second configuration word
// reads its unimplemented bits as 0).
constexpr word erasedvalue(const ChipMemory& m) { return word(m.mask | m.fill); }

// The memories a row may list: program, ID, device ID, two configuration
// words, EEPROM.
inline constexpr int MAXMEMORIES = 6;

// One choice of a configuration setting: the name --config gives it, its
// bits, and how the listing and id say it.
struct ConfigChoice {
  const char* name;   // "xt", "on", "intoscio"
  word bits;
  const char* shown;  // "XT", "Activado" (CP437)
};

// One setting of a configuration word: its name, its bits and its choices.
inline constexpr int MAXCHOICES = 8;
struct ConfigField {
  const char* name;   // --config's "osc", "wdt", "fosc", "mclre"
  word mask;
  ConfigChoice choices[MAXCHOICES];
  int count;
  const char* label;  // "  Oscilador:            %s", the listing's line (CP437)
};

// A configuration word this circuit may never again bring into
// programming mode: (word & mask) is one of the values. The circuit keeps
// Vdd on and can only raise Vpp after it, so a chip that runs its own
// program from its internal oscillator with MCLR off may never listen.
struct Lockout {
  word mask;
  word values[2];
  int count;
};

// Another name gputils' header gives a setting (_WDT_OFF beside
// _WDTE_OFF): the symbol without its underscore, in lower case ("wdt_off"),
// and the field and choice it names. A choice of null names a field by
// another name: name_choice is then a symbol for each of its choices
// ("wdt" for "wdte": wdt_on, wdt_off).
struct ConfigAlias {
  const char* name;
  const char* field;
  const char* choice;
};

// The program words a code-protection setting protects, where a setting
// protects only part of program memory (CP_50, CP_75, CP_HALF): the
// protection bits' value and the words, first to last. A setting that
// protects nothing has last below first.
struct CodeRange {
  word bits;
  word first, last;
};

// How a configuration word is laid out. Bits outside the fields are
// unimplemented.
inline constexpr int MAXFIELDS = 12;
struct ConfigLayout {
  ConfigField fields[MAXFIELDS];
  int count;
  // Unimplemented bits that read as 1, so that a word with one of them
  // clear was made for another chip; 0 where a clear one does no harm.
  word mustbeset;
  // The protection bits: all set while protection is off.
  word protection;
  // The data-protection bits (CPD): all set while the EEPROM is readable; 0
  // where the chip has none.
  word dataprotection;
  Lockout lockout = {0, {0, 0}, 0};
  // The bits that protect a range of program memory against the chip's own
  // writes (WRT): all set while off; 0 where the chip has none.
  word writeprotection = 0;
  // The header's other names for the settings; null: none.
  const ConfigAlias* aliases = nullptr;
  int aliascount = 0;
  // The part of program memory each protection setting protects; null:
  // every setting but off protects all of it, as does a value of the
  // protection bits the list lacks (bits set unevenly).
  const CodeRange* ranges = nullptr;
  int rangecount = 0;
};

// What the chip makers document for the cycles that are not one memory's
// own, in microseconds (the longer where two of their documents differ); 0
// where the chip has no such cycle.
struct CycleTimes {
  unsigned erase = 0;        // the erase of program memory, or of the whole chip
  unsigned eeerase = 0;      // bulk erase of the data EEPROM
  unsigned programonly = 0;  // begin programming only: a word a bulk erase left erased
  unsigned ending = 0;       // after end programming, before the next command
  unsigned beforeerase = 0;  // after the mode entry, before the erase of a chip
};

// The serial minimums the makers document, in nanoseconds: the data line
// steady before and after the falling clock edge that takes a bit, and a
// frame's last falling edge to the next frame's first rising edge (a
// command and its data word, or two commands).
struct SerialTimes {
  unsigned setup = 0;
  unsigned hold = 0;
  unsigned framegap = 0;
};
// The PIC16F84's programming document's: 100 ns of setup and of hold, 1 us
// between frames. No source gives the successors' own figures
// (unconfirmed); the tools clock them slower than any likely minimum, and
// every row takes these.
inline constexpr SerialTimes F84SERIAL = {.setup = 100, .hold = 100, .framegap = 1000};

// The device ID a chip answers with: the chip's value in the bits of mask,
// its revision in the rest.
struct DeviceId {
  word address;  // 0: the chip has none
  word value;
  word mask;
};

struct ChipRow {
  const char* name;       // "PIC16F84A", as the header and the messages show it
  char menukey = 0;       // the device menu's key; 0: the menu does not offer it
  int16_t code = 0;       // DEVICE
  Family family = Family::PIC16F84;
  // Whether the row has been tried on a real chip. Only the simulator and
  // the kernel's parallel-port drivers have run so far.
  bool tested = false;
  // What the circuit needs for this chip, in one line (CP437); null: nothing.
  const char* circuitnote = nullptr;
  // Its package and how it meets the circuit's 18-pin socket (CP437); null:
  // an 18-pin DIP, in the socket itself.
  const char* package = nullptr;
  ChipMemory memories[MAXMEMORIES] = {};
  // RC oscillator, watchdog off, power-up timer on, no protection: the
  // word a file without one gets.
  word defaultconfig = 0x3FFF;
  const ConfigLayout* layout = nullptr;
  // The second configuration word's layout and its erased value, where the
  // chip has one.
  const ConfigLayout* layout2 = nullptr;
  word defaultconfig2 = 0x3FFF;
  DeviceId id = {0, 0, 0};
  CycleTimes times = {};
  SerialTimes serial = F84SERIAL;
  byte programonly = 0;   // the begin programming only command; 0: none
  // The PGM pin the circuit leaves open ("pata 10 (RB4/PGM)"); null: none.
  const char* pgm = nullptr;
  // Whether the chip latches load configuration's data frame as its first
  // ID word, which a cycle at 0x2000-0x2003 then programs.
  bool id0fromload = false;
  // The command that starts the bulk erase of the data EEPROM after its
  // erase command, where it is not the family's begin programming; 0: that.
  byte eeerasebegin = 0;
};

