#include "support/samples.h"

#include "support/hextext.h"

const TestChip CHIPTYPES[12] = {
    {"16C84", sim::ChipType::PIC16C84, 'C', 1, "PIC16C84", 1024, 0x3FFB, 0x3FEF},
    {"16F84", sim::ChipType::PIC16F84, 'F', 2, "PIC16F84", 1024, 0x3FF3, 0x000F},
    {"16F83", sim::ChipType::PIC16F83, '3', 3, "PIC16F83", 512, 0x3FF3, 0x000F},
    {"16F84A", sim::ChipType::PIC16F84A, 'F', 2, "PIC16F84", 1024, 0x3FF3, 0x000F},
    // XT where it is written as a sample, protection by CP (bit 13); LVP
    // left on, as the simulated socket ties PGM low.
    {"16F627A", sim::ChipType::PIC16F627A, 0, 0, "", 1024, 0x3FF3, 0x1FF1, 128, false, true, 2, "pata 10 (RB4/PGM)"},
    {"16F628A", sim::ChipType::PIC16F628A, 0, 0, "", 2048, 0x3FF3, 0x1FF1, 128, false, true, 2, "pata 10 (RB4/PGM)"},
    {"16F648A", sim::ChipType::PIC16F648A, 0, 0, "", 4096, 0x3FF3, 0x1FF1, 256, false, true, 2, "pata 10 (RB4/PGM)"},
    {"16F87", sim::ChipType::PIC16F87, 0, 0, "", 4096, 0x3FF3, 0x1FF1, 256, true, true, 1, "pata 9 (RB3/PGM)"},
    {"16F88", sim::ChipType::PIC16F88, 0, 0, "", 4096, 0x3FF3, 0x1FF1, 256, true, true, 1, "pata 9 (RB3/PGM)"},
    {"16F818", sim::ChipType::PIC16F818, 0, 0, "", 1024, 0x3FF3, 0x1FF1, 128, false, true, 1, "pata 9 (RB3/PGM)"},
    {"16F819", sim::ChipType::PIC16F819, 0, 0, "", 2048, 0x3FF3, 0x1FF1, 256, false, true, 1, "pata 9 (RB3/PGM)"},
    {"16F716", sim::ChipType::PIC16F716, 0, 0, "", 2048, 0x3FF3, 0x1FF1, 0, false, true, 1},
};

std::string pgmnote(const TestChip& t) {
  if (!t.pgm) return "";
  return std::string("velko: PIC") + t.name + " necesita una resistencia de 10 kΩ de la " + t.pgm +
         " a masa: con LVP activo, como en un PIC nuevo o borrado, y esa pata al aire, no se lee bien.\n";
}

std::span<const TestChip> menuchips() { return {CHIPTYPES, 4}; }

void fillchip(sim::Chip& chip, uint16_t value) {
  for (uint16_t a = 0; a < sim::programsize(chip.type()); ++a) chip.mem.program[a] = value & 0x3FFF;
  for (auto& w : chip.mem.id) w = value & 0x3FFF;
  for (auto& b : chip.mem.eeprom) b = uint8_t(value & 0xFF);
}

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
  if (shape.eeprom) {
    w[EEBASE + 0] = 0x0055;
    w[EEBASE + 1] = 0x00FF;     // erased value
    w[EEBASE + unsigned(shape.eeprom) - 1] = 0x00AA;  // the last byte
  }
  return w;
}

ChipImage wholechip() {
  ChipImage chip = erasedchip(1024);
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
  for (size_t i = 0; i < chip.program.size(); ++i) chip.program[i] = unsigned(0x0100 + 7 * i) & 0x1FFF;
  for (unsigned i = 0; i < 4; ++i) chip.id[i] = 0x0011 * (i + 1);
  chip.config = t.defaultconfig;
  for (size_t i = 0; i < chip.eeprom.size(); ++i) chip.eeprom[i] = unsigned(1 + i % 200);
  return chip;
}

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
  const TestChip &c84 = CHIPTYPES[0], &f84 = CHIPTYPES[1];
  std::vector<Sample> all = {
      {"blink.hex", f84, readfile(examples + "blink.hex")},
      {"blink-inhx8m.hex", c84, readfile(examples + "blink-inhx8m.hex")},
      {"noconfig.hex", c84, hexfile({{0, 0x2805}, {1, 0x0000}})},
      {"wholechip.hex", f84, chiptext(wholechip())},
      {"everyword.hex", f84, hexfile(everyword())},
  };
  for (const TestChip& t : CHIPTYPES) {
    all.push_back({std::string("sample-") + t.name + ".hex", t, hexfile(sample(t))});
    all.push_back({std::string("protected-") + t.name + ".hex", t, hexfile(sample(t, t.protectedconfig))});
  }
  return all;
}
