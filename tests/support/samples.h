// The HEX files the end-to-end tests program, in one place, so that the
// tests judged by outside tools (srecord, gpsim, gpdasm) program the same.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "sim/chip.h"
#include "support/e2e.h"

struct ChipRow;  // chips/row.h

constexpr unsigned IDBASE = 0x2000, CONFIGADDR = 0x2007, EEBASE = 0x2100;

// The chip types, as the tests know them: one for each row of the
// program's chip table, in its order, its memories as the simulator's
// facts give them (support/samples.cpp).
struct TestChip {
  const char* name;          // -d and VKCHIP
  sim::ChipType sim;
  char key;                  // the device menu's key that programs it; 0: none
  int16_t device;            // the DEVICE that key chooses
  const char* header;        // the name the header then shows
  int size;                  // program words
  unsigned defaultconfig;    // RC, watchdog off, power-up timer on, no protection
  unsigned protectedconfig;  // a configuration word that turns protection on
  int eeprom = 64;           // EEPROM bytes; 0: none
  bool config2 = false;      // a second configuration word at 0x2008
  bool successor = false;    // of the 16F84's successors: written only after an erase of the whole chip
  int phases = 3;            // what an erase of the whole chip counts as its phases
  const char* pgm = nullptr; // the PGM pin the circuit leaves open
  operator ChipShape() const { return {size, eeprom, config2}; }
  // Whether it answers at 0x2006 with a device ID, as the chip model's
  // facts say.
  bool hasid() const { return sim::facts(sim).deviceid != 0; }
  // Every cell a whole-chip pass visits.
  unsigned cells() const { return unsigned(size + 4 + 1 + (config2 ? 1 : 0) + eeprom); }
};
// The line every write prints on stderr for a chip with a PGM pin; "" for
// the others.
std::string pgmnote(const TestChip& t);
// Every chip type: 16C84, 16F84, 16F83, 16F84A (programmed as the
// PIC16F84 from the menu), then the successors.
std::span<const TestChip> chiptypes();
// The one named "16F628A"; a test that names none fails at once.
const TestChip& testchip(const char* name);
// The chips the interactive program programs: those with a menu key.
std::span<const TestChip> menuchips();
// The chip types' names joined by sep, the last by last: "16C84, 16F84,
// ... o 16F716".
std::string typelist(const char* sep, const char* last);
// The row of the device menu that programs the row's chip (its own, or
// the 16F84's for a 16F84A); null where the menu programs none.
const ChipRow* menurowfor(const ChipRow& row);

// Every program and ID word of the chip to value (cut to 14 bits) and
// every EEPROM byte to its low byte, the configuration words as they are:
// a chip that holds something other than what a test writes into it.
void fillchip(sim::Chip& chip, uint16_t value);

// A HEX file of these words (word address: value), one record each.
std::string hexfile(const std::map<unsigned, unsigned>& words);
// A file with gaps in every region and words that hold the erased value.
std::map<unsigned, unsigned> sample(const ChipShape& shape, unsigned config = 0x3FF1);
// Every cell of a 1K chip given, none of them erased.
ChipImage wholechip();
// Every program word, the configuration word and every EEPROM byte of a
// 1K chip, no ID word.
std::map<unsigned, unsigned> everyword();

// Every cell of the type given, none of them erased, the configuration word
// the type's default (neither protecting nor locking the chip out): a write
// gives each cell a cycle of its own (a row of four program words on the
// chips that latch four), in address order.
ChipImage everycell(const TestChip& t);
// A chip after a write of fresh that stopped after the cycle that wrote
// the cell at address last: the cells up to it (in address order: program
// memory, the ID words, the configuration words, the EEPROM) as fresh has
// them, the others as rest has them.
ChipImage writtenthrough(const ChipImage& fresh, const ChipImage& rest, unsigned last);

struct Sample {
  std::string name;  // a file name for it
  const TestChip& type;  // the chip it is programmed on
  std::string text;
};
// Each file the end-to-end tests program: the examples, the command line's
// samples on each type (with and without protection, without configuration
// word) and the whole chips the interrupted writes start.
std::vector<Sample> samples();
