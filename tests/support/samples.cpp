/*
 * Derives the tests' table of chip types and, from it, the words, cell images and HEX texts they
 * program. chiptypes builds the table on its first call, one testchipof per row of CHIPS, and the
 * lookups, lists and samples below all read that one copy. Contents come in two forms, a sparse
 * map from word address to value that hexfile turns into text, and a ChipImage with a value for
 * every cell. Both use formulas, so a wrong cell can be traced back to its address.
 */
#include "support/samples.h"

#include <cstring>
#include <stdexcept>

#include "chips/chips.h"
#include "support/hextext.h"

namespace {

// What a whole-chip erase counts as its phases, by family: the 16F84's
// three (ID and configuration, program, data), the 16F62xA's two bulk
// erases, one chip erase on the others.
int erasephases(sim::Family family) {
  switch (family) {
    case sim::Family::PIC16F84: return 3;
    case sim::Family::PIC16F62x: return 3;
    case sim::Family::PIC16F62xA: return 2;
    case sim::Family::PIC16F87x: return 2;
    default: return 1;
  }
}

// A chip type as the tests know it: its names, menu key and default word
// from the program's chip table, its memories and protection bits from the
// simulator's facts, which judge that table.
TestChip testchipof(const ChipRow& row) {
  sim::ChipType type;
  // A row the simulator can't name stops the building of the table, so each test that needs it
  // fails with the row's name.
  if (!sim::parsechiptype(row.name, type)) throw std::logic_error(std::string("no simulated ") + row.name);
  const sim::TypeFacts& f = sim::facts(type);
  const ChipRow* menu = menurowfor(row);
  // The 16F627/628 and 16F870-877 rewrite a word in place, as the 16F84A.
  const bool successor = f.family != sim::Family::PIC16F84 && f.family != sim::Family::PIC16F62x &&
                         f.family != sim::Family::PIC16F87x;
  // Protection on, every other bit set; on the successors with XT, so that
  // no such word turns the internal oscillator and MCLR off.
  const unsigned protectedconfig = (f.family != sim::Family::PIC16F84 ? 0x3FF1u : 0x3FFFu) & ~unsigned(f.protection);
  // The values follow TestChip's field order, so a new field there needs its value at the same
  // place here. name points three characters into the row's own string, past "PIC", which pgmnote
  // puts back.
  return {row.name + 3,         type,          menu ? menu->menukey : char(0), menu ? menu->code : int16_t(0),
          menu ? menu->name : "", f.programwords, row.defaultconfig,               protectedconfig,
          f.eeprombytes,         f.config2,     successor,                      erasephases(f.family),
          row.pgm};
}

}  // namespace

const ChipRow* menurowfor(const ChipRow& row) {
  if (row.menukey) return &row;
  if (row.family != Family::PIC16F84) return nullptr;
  // The first row that fits wins, so the order of CHIPS matters if several share layout and
  // program size.
  for (const ChipRow& menu : CHIPS)
    if (menu.menukey && menu.layout == row.layout && cellsof(menu, Kind::Program) == cellsof(row, Kind::Program))
      return &menu;
  return nullptr;
}

std::span<const TestChip> chiptypes() {
  // Built once and never changed afterwards, so spans, references and pointers into it stay valid
  // until the program ends.
  static const std::vector<TestChip> types = [] {
    std::vector<TestChip> all;
    for (const ChipRow& row : CHIPS) all.push_back(testchipof(row));
    return all;
  }();
  return types;
}

std::string typelist(const char* sep, const char* last) {
  std::string names;
  std::span<const TestChip> all = chiptypes();
  // The separator goes in front of a name: with ", " and " o ", three names give "A, B o C", and a
  // single one gets none.
  for (size_t i = 0; i < all.size(); ++i) names += (i == 0 ? "" : i + 1 == all.size() ? last : sep) + std::string(all[i].name);
  return names;
}

const TestChip& testchip(const char* name) {
  for (const TestChip& t : chiptypes())
    if (std::strcmp(t.name, name) == 0) return t;
  throw std::logic_error(std::string("no chip type ") + name);
}

std::string pgmnote(const TestChip& t) {
  if (!t.pgm) return "";
  const ChipRow* row = chipnamed(t.name);
  return std::string("velko: PIC") + t.name + " necesita una resistencia de 10 kΩ de la " + t.pgm + " a masa" +
         (row && row->package ? " en el adaptador" : "") +
         ": con LVP activo, como en un PIC nuevo o borrado, y esa pata al aire, no se lee bien.\n";
}

std::span<const TestChip> menuchips() {
  // These are copies, so an entry here has another address than the same chip in chiptypes;
  // compare names, not pointers.
  static const std::vector<TestChip> menu = [] {
    std::vector<TestChip> all;
    for (const TestChip& t : chiptypes())
      if (t.key) all.push_back(t);
    return all;
  }();
  return menu;
}

void fillchip(sim::Chip& chip, uint16_t value) {
  for (uint16_t a = 0; a < sim::programsize(chip.type()); ++a) chip.mem.program[a] = value & 0x3FFF;
  for (auto& w : chip.mem.id) w = value & 0x3FFF;
  for (auto& b : chip.mem.eeprom) b = uint8_t(value & 0xFF);
}

// Records carry byte addresses, twice the word address, and the low byte first: 0x3FF1 at 0x2007
// becomes F1 3F at 0x400E. The map's order makes the addresses ascend. Values aren't cut to 14
// bits here.
std::string hexfile(const std::map<unsigned, unsigned>& words) {
  std::string out;
  for (const auto& [address, value] : words)
    out += hexrecord(0, 2 * address, {int(value & 0xFF), int(value >> 8)}) + "\n";
  return out + ":00000001FF\n";
}

std::map<unsigned, unsigned> sample(const ChipShape& shape, unsigned config) {
  std::map<unsigned, unsigned> w;
  for (unsigned i = 0; i < 10; ++i) w[i] = 0x2800 + i;
  w[3] = 0x3FFF;              // erased value
  w[20] = 0x0123;             // after a gap
  w[unsigned(shape.program) - 1] = 0x0AAA;  // the last word
  w[IDBASE + 0] = 0x0001;
  w[IDBASE + 2] = 0x3FFF;     // ID 1 and 3 left out
  w[CONFIGADDR] = config;
  // Without EEPROM the last-byte address would be EEBASE - 1, a cell that doesn't exist.
  if (shape.eeprom) {
    w[EEBASE + 0] = 0x0055;
    w[EEBASE + 1] = 0x00FF;     // erased value
    w[EEBASE + unsigned(shape.eeprom) - 1] = 0x00AA;  // the last byte
  }
  return w;
}

ChipImage wholechip() {
  ChipImage chip = erasedchip(1024);
  // The highest value, at i = 1023, is 0x3DFB, so no word reaches the erased 0x3FFF; the EEPROM
  // runs from 0xC0 down to 0x81, clear of 0xFF.
  for (unsigned i = 0; i < 1024; ++i) chip.program[i] = (0x2A00 + 5 * i) & 0x3FFF;
  for (unsigned i = 0; i < 4; ++i) chip.id[i] = 0x0020 + i;
  chip.config = 0x3FF1;
  for (unsigned i = 0; i < 64; ++i) chip.eeprom[i] = 0xC0 - i;
  return chip;
}

std::map<unsigned, unsigned> everyword() {
  std::map<unsigned, unsigned> words;
  for (unsigned i = 0; i < 1024; ++i) words[i] = (0x2A00 + 3 * i) & 0x3FFF;
  for (unsigned i = 0; i < 64; ++i) words[EEBASE + i] = 0x10 + i;
  words[CONFIGADDR] = 0x3FF1;
  return words;
}

ChipImage everycell(const TestChip& t) {
  ChipImage chip = erasedchip(t);
  // The mask keeps each word below 0x2000, so none is 0x3FFF on larger chips either: word 1133 is
  // 0x1FFB and word 1134 wraps to 0x0002. The step 7 is odd, so no value repeats within 8192
  // words.
  for (size_t i = 0; i < chip.program.size(); ++i) chip.program[i] = unsigned(0x0100 + 7 * i) & 0x1FFF;
  for (unsigned i = 0; i < 4; ++i) chip.id[i] = 0x0011 * (i + 1);
  chip.config = t.defaultconfig;
  for (size_t i = 0; i < chip.eeprom.size(); ++i) chip.eeprom[i] = unsigned(1 + i % 200);
  return chip;
}

// Starts from rest and lays fresh over it, so both must have the same shape. With last = 0x2001,
// all program words and ID words 0 and 1 are fresh, while ID words 2 and 3, the configuration and
// the EEPROM stay as in rest.
ChipImage writtenthrough(const ChipImage& fresh, const ChipImage& rest, unsigned last) {
  ChipImage chip = rest;
  for (size_t i = 0; i < chip.program.size(); ++i)
    if (i <= last) chip.program[i] = fresh.program[i];
  for (unsigned i = 0; i < 4; ++i)
    if (IDBASE + i <= last) chip.id[i] = fresh.id[i];
  if (CONFIGADDR <= last) chip.config = fresh.config;
  if (CONFIGADDR + 1 <= last) chip.config2 = fresh.config2;
  for (size_t i = 0; i < chip.eeprom.size(); ++i)
    if (EEBASE + i <= last) chip.eeprom[i] = fresh.eeprom[i];
  return chip;
}

std::vector<Sample> samples() {
  const std::string examples = std::string(VELKO_SOURCE_DIR) + "/examples/";
  // Sample keeps a reference to its chip, which is why these must refer to the lasting table and
  // not to local copies.
  const TestChip &c84 = testchip("16C84"), &f84 = testchip("16F84");
  std::vector<Sample> all = {
      {"blink.hex", f84, readfile(examples + "blink.hex")},
      {"blink-inhx8m.hex", c84, readfile(examples + "blink-inhx8m.hex")},
      {"noconfig.hex", c84, hexfile({{0, 0x2805}, {1, 0x0000}})},
      {"wholechip.hex", f84, chiptext(wholechip())},
      {"everyword.hex", f84, hexfile(everyword())},
  };
  for (const TestChip& t : chiptypes()) {
    // The two files of a type differ in the configuration word alone: 0x3FF1 by default, then the
    // type's protecting word.
    all.push_back({std::string("sample-") + t.name + ".hex", t, hexfile(sample(t))});
    all.push_back({std::string("protected-") + t.name + ".hex", t, hexfile(sample(t, t.protectedconfig))});
  }
  return all;
}
