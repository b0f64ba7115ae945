#include "cli/listing.h"

#include "cli/cli.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"

namespace {

// How a memory's lines look: cells to a line, the digits of a cell, and
// whether the line ends with the cells as characters.
struct Rows {
  word perline;
  int digits;
  bool characters;
};
constexpr Rows PROGRAMROWS = {8, 4, false};
constexpr Rows EEPROMROWS = {16, 2, true};

// Whether the whole line from at holds value alone.
bool sameline(const Rows& r, const word* cells, unsigned at, unsigned count, word value) {
  if (at + r.perline > count) return false;
  for (unsigned i = at; i < at + r.perline; ++i)
    if (cells[i] != value) return false;
  return true;
}

// "0000  2805 0000 ..." a line, and "0018-03FF  3FFF" for a run of whole
// lines that hold one word alone: an erased chip's 3FFF, a protected one's
// 0000, a table of one value.
std::string rows(const Rows& r, unsigned base, const word* cells, unsigned count) {
  std::string text;
  for (unsigned at = 0; at < count;) {
    if (sameline(r, cells, at, count, cells[at])) {
      unsigned last = at;
      while (sameline(r, cells, last, count, cells[at])) last += r.perline;
      text += platform::format("%04X-%04X  %0*X\n", base + at, base + last - 1, r.digits, unsigned(cells[at]));
      at = last;
      continue;
    }
    unsigned end = at + r.perline < count ? at + r.perline : count;
    text += platform::format("%04X ", base + at);
    for (unsigned i = at; i < end; ++i) text += platform::format(" %0*X", r.digits, unsigned(cells[i]));
    if (r.characters) {
      text += "  ";
      for (unsigned i = at; i < end; ++i) text += cells[i] >= 0x20 && cells[i] < 0x7F ? char(cells[i]) : '.';
    }
    text += '\n';
    at = end;
  }
  return text;
}

}  // namespace

std::string listing(const Image& chip, unsigned kinds) {
  const ChipRow& row = *chip.chip;
  std::string text = std::string(row.name) + "\n";
  for (int m = 0; m < chip.count; ++m) {
    const Store& s = chip.stores[m];
    Kind kind = s.memory->kind;
    if (!(kinds & memorybit(kind))) continue;
    switch (kind) {
      case Kind::Program: text += "Memoria de programa\n" + rows(PROGRAMROWS, s.first(), s.words, s.size); break;
      case Kind::Id:
        text += "ID ";
        for (word i = 0; i < s.size; ++i) text += platform::format(" %04X", s.words[i]);
        text += '\n';
        break;
      case Kind::Config: {
        // The second word of a chip that has two says so.
        bool second = s.memory != memoryof(row, Kind::Config);
        text += platform::format("%s%s  %04X\n", "Palabra de configuración"_cp, second ? " 2" : "", s.words[0]) +
                configsettings(layoutof(row, *s.memory), s.words[0]);
        break;
      }
      case Kind::Eeprom: text += "EEPROM\n" + rows(EEPROMROWS, s.first(), s.words, s.size); break;
      default: break;
    }
  }
  return text;
}
