#include "chips/chips.h"

#include <strings.h>

const ChipRow* chiprow(int code) {
  for (const ChipRow& row : CHIPS)
    if (row.code == code) return &row;
  return nullptr;
}

const ChipRow* chipnamed(const char* text) {
  for (const ChipRow& row : CHIPS)
    if (strcasecmp(text, row.name) == 0 || strcasecmp(text, row.name + 3) == 0) return &row;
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

const ConfigLayout& configlayout(const ChipRow& row) { return CONFIGLAYOUTS[row.layout - 1]; }

word protectionbits(const ChipRow& row) { return configlayout(row).fields[PROTECTION].mask; }

bool protects(const ChipRow& row, word config) {
  word bits = protectionbits(row);
  return (config & bits) != bits;
}

word composeword(const ConfigLayout& layout, const char answers[CONFIGFIELDS]) {
  word config = 0x3FFF;
  for (int f = 0; f < CONFIGFIELDS; ++f) {
    const ConfigField& field = layout.fields[f];
    const ConfigChoice* chosen = nullptr;
    for (int c = 0; c < field.count; ++c)
      if (field.choices[c].key == answers[f]) chosen = &field.choices[c];
    if (!chosen) return 0xFFFF;
    config = word((config & ~field.mask) | chosen->bits);
  }
  return config;
}

const ConfigChoice* choiceof(const ConfigField& field, word config) {
  for (int c = 0; c < field.count; ++c)
    if ((config & field.mask) == field.choices[c].bits) return &field.choices[c];
  return nullptr;
}

bool validconfig(const ChipRow& row, word config) {
  const ConfigLayout& layout = configlayout(row);
  if ((config & ~row.cmask) != 0 || (config & layout.unimplemented) != layout.unimplemented) return false;
  for (const ConfigField& field : layout.fields)
    if (!choiceof(field, config)) return false;
  return true;
}

const ChipRow* chipwithid(word id) {
  for (const ChipRow& row : CHIPS)
    if (row.id.address && (id & row.id.mask) == row.id.value) return &row;
  return nullptr;
}

word deviceidaddress() {
  for (const ChipRow& row : CHIPS)
    if (row.id.address) return row.id.address;
  return 0;
}
