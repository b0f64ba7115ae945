// What the end-to-end tests need besides the terminal: the screens as a
// user sees them, and a reader and writer of chip files of their own, so
// that what the program wrote into the chip is checked independently of
// the program's and the simulator's code.
#pragma once

#include <map>
#include <string>
#include <vector>

class PtySession;

// ---- Chips and HEX files ----

// What cells a chip has: program words, EEPROM bytes, whether a second
// configuration word. A number alone is a chip of the 16F84's shape.
struct ChipShape {
  ChipShape(int words = 1024, int bytes = 64, bool second = false) : program(words), eeprom(bytes), config2(second) {}
  int program;
  int eeprom;
  bool config2;
};

// Every cell of a chip, as its file holds it.
struct ChipImage {
  std::vector<unsigned> program;
  unsigned id[4];
  unsigned config;
  bool hasconfig2 = false;  // the 16F87/88's word at 0x2008
  unsigned config2 = 0;
  std::vector<unsigned> eeprom;
};

ChipImage erasedchip(const ChipShape& shape);
// A chip full of something else in every cell, with this configuration word.
ChipImage junkchip(const ChipShape& shape, unsigned config);
// The cells where got differs from want ("0005: 3FFF, not 2805; ..."), the
// first few of them; "" when there are none.
std::string chipdiff(const ChipImage& got, const ChipImage& want);

// Words of an Intel HEX text by word address (the byte address / 2, low byte
// first), from records of types 00, 01 (end) and 04 (upper address). False,
// with the problem, for a line that is not a record with a right checksum,
// another record type, or a word of which only one byte is given.
bool hexwords(const std::string& text, std::map<unsigned, unsigned>& words, std::string& problem);

// The chip in a chip file: program words from 0, ID words at 0x2000, the
// configuration word at 0x2007, EEPROM bytes at 0x2100 (as words). False
// when a cell is missing, a word lies outside the chip or a value is wider
// than its cell.
bool readchip(const std::string& path, const ChipShape& shape, ChipImage& chip, std::string& problem);
// A chip file holding the chip (INHX8M).
std::string chiptext(const ChipImage& chip);

// A HEX file's words as the program writes them into an erased chip: each
// region from its first word through its highest word given, the words the
// file leaves out as 0; a file without configuration word gets deflt.
ChipImage programmed(const std::map<unsigned, unsigned>& words, const ChipShape& shape, unsigned deflt);

std::string readfile(const std::string& path);
// The last value a trace (VKTRACE) gives a one-bit wire of a scope, "" for
// none.
std::string lastvalue(const std::string& vcd, const std::string& scope, const std::string& wire);

// ---- Screens ----

extern const std::string KEYPROMPT;  // "\nPresione una tecla para continuar...\n"

// The version line ("Version of Feb 06 2001 19:13:53") of the header on a
// shown screen, or "" when the screen has none of that form.
std::string versionline(const std::string& shown);
// The header as a terminal shows it: lpt 0 for none chosen, device "" for
// none chosen.
std::string header(const std::string& version, int lpt, const std::string& device,
                   const std::string& fname);
// The main menu below the header, up to its prompt.
std::string menutext();

// Waits for text, then returns the screen as shown; "" when it did not come.
std::string shownafter(PtySession& s, const std::string& text, int timeout_ms = 10000);
