/*
 * Answers questions about chips from the constant CHIPS table. One group of functions finds a row
 * by code, name or device ID; the others take a row or its layout and interpret a configuration
 * word against its masks. Lookups are linear scans that return pointers into the table, so callers
 * own nothing and must handle null. No state is kept between calls.
 */
#include "chips/chips.h"

#include <strings.h>

#include <cstring>

#include "platform/console/console.h"
#include "platform/console/cp437.h"

const ChipRow* chiprow(int code) {
  for (const ChipRow& row : CHIPS)
    if (row.code == code) return &row;
  return nullptr;
}

// The digit test keeps "PIC16F84" from being taken for the gputils form, since its second
// character is a letter. For "p16f84a" the comparison skips the p and matches "16F84A", the row's
// name past "PIC".
const ChipRow* chipnamed(const char* text) {
  // gputils names a processor "p" and the part: gpasm -p p16f84a.
  bool gputils = (text[0] == 'p' || text[0] == 'P') && text[1] >= '0' && text[1] <= '9';
  for (const ChipRow& row : CHIPS)
    if (strcasecmp(text, row.name) == 0 || strcasecmp(text, row.name + 3) == 0 ||
        (gputils && strcasecmp(text + 1, row.name + 3) == 0))
      return &row;
  return nullptr;
}

std::string chipnames(const char* sep, const char* last) {
  std::string names;
  for (size_t i = 0; i < CHIPCOUNT; ++i) {
    if (i > 0) names += i + 1 == CHIPCOUNT ? last : sep;
    names += CHIPS[i].name + 3;
  }
  return names;
}

const ConfigLayout& configlayout(const ChipRow& row) { return *row.layout; }

namespace {

// Compares addresses, not contents: config must be the element inside row.memories, since a copy
// of the first word would count as the second.
bool second(const ChipRow& row, const ChipMemory& config) { return &config != memoryof(row, Kind::Config); }

}  // namespace

const ConfigLayout& layoutof(const ChipRow& row, const ChipMemory& config) {
  return second(row, config) && row.layout2 ? *row.layout2 : *row.layout;
}

word defaultof(const ChipRow& row, const ChipMemory& config) {
  return second(row, config) ? row.defaultconfig2 : row.defaultconfig;
}

bool locksout(const ChipRow& row, word config) {
  const Lockout& lock = row.layout->lockout;
  for (int i = 0; i < lock.count; ++i)
    if ((config & lock.mask) == lock.values[i]) return true;
  return false;
}

word protectionbits(const ChipRow& row) { return row.layout->protection; }

bool protects(const ChipRow& row, word config) {
  word bits = protectionbits(row);
  // Protection bits work inverted, so a clear one protects. A layout whose mask is 0 compares 0
  // with 0 and never protects.
  return (config & bits) != bits;
}

ProtectedWords protectedwords(const ChipRow& row, word config) {
  if (!protects(row, config)) return {};
  const ConfigLayout& layout = *row.layout;
  word bits = word(config & layout.protection);
  word words = memoryof(row, Kind::Program)->cells;
  for (int r = 0; r < layout.rangecount; ++r) {
    const CodeRange& range = layout.ranges[r];
    if (range.bits != bits) continue;
    // A range whose last is below its first stands for a setting that protects nothing, as does
    // one starting past this chip's memory.
    if (range.last < range.first || range.first >= words) return {};
    // last is inclusive and is clipped to the memory: 0x0200 to 0x07FF on a chip of 1024 words
    // gives 512 words from 0x0200.
    return {range.first, word((range.last < words ? range.last + 1 : words) - range.first)};
  }
  return {0, words};
}

bool protectsdata(const ChipRow& row, word config) {
  word bits = row.layout->dataprotection;
  return (config & bits) != bits;
}

bool guards(const ConfigLayout& layout, word config) {
  word bits = word(layout.protection | layout.dataprotection | layout.writeprotection);
  return (config & bits) != bits;
}

const ConfigField* fieldnamed(const ConfigLayout& layout, const char* name) {
  for (int f = 0; f < layout.count; ++f)
    if (std::strcmp(layout.fields[f].name, name) == 0) return &layout.fields[f];
  return nullptr;
}

const ConfigChoice* choiceof(const ConfigField& field, word config) {
  // The choices' bits are compared in place, unshifted, so they must lie within the field's mask.
  for (int c = 0; c < field.count; ++c)
    if ((config & field.mask) == field.choices[c].bits) return &field.choices[c];
  return nullptr;
}

std::string configsettings(const ConfigLayout& layout, word config) {
  std::string text;
  for (int f = 0; f < layout.count; ++f) {
    const ConfigChoice* choice = choiceof(layout.fields[f], config);
    text += platform::format(layout.fields[f].label, choice ? choice->shown : "inválido"_cp);
    text += '\n';
  }
  return text;
}

bool validconfig(const ChipRow& row, word config) { return validword(configlayout(row), config); }

bool validword(const ConfigLayout& layout, word config) {
  if ((config & layout.mustbeset) != layout.mustbeset) return false;
  for (int f = 0; f < layout.count; ++f)
    if (!choiceof(layout.fields[f], config)) return false;
  return true;
}

// Address 0 marks a row without an ID. With mask 0x3FE0, a read of 0x0564 reduces to 0x0560 and
// fits the PIC16F84A.
bool fitsid(const ChipRow& row, word id) { return row.id.address && (id & row.id.mask) == row.id.value; }

std::vector<const ChipRow*> chipswithid(word id, std::span<const ChipRow> table) {
  std::vector<const ChipRow*> rows;
  for (const ChipRow& row : table)
    if (fitsid(row, id)) rows.push_back(&row);
  return rows;
}

const ChipRow* chipwithid(word id) {
  std::vector<const ChipRow*> rows = chipswithid(id);
  return rows.size() == 1 ? rows[0] : nullptr;
}

// Inverting the mask also sets the bits above the 14-bit word, which 0x3FFF removes: 0x0564 gives
// revision 4.
unsigned revisionof(const ChipRow& row, word id) { return unsigned(id & ~row.id.mask & 0x3FFF); }

std::string rownames(const std::vector<const ChipRow*>& rows) {
  std::string names;
  for (size_t i = 0; i < rows.size(); ++i)
    names += std::string(i == 0 ? "" : i + 1 == rows.size() ? " o " : ", ") + rows[i]->name;
  return names;
}

word deviceidaddress() {
  // The first address found serves for all, because every row with an ID has it at 0x2006.
  for (const ChipRow& row : CHIPS)
    if (row.id.address) return row.id.address;
  return 0;
}
