// The two front ends against each other: random images written by the
// interactive program's P and by the command line's write give the same
// chip, with no violation in either run.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "chips/chips.h"
#include "cli/cli.h"
#include "platform/console/scripted.h"
#include "shell/device.h"
#include "shell/program.h"
#include "sim/sim.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

// Each region given from its first word on, with no gap: the interactive
// program writes every word up to a used count, the command line only the
// words a file gives, so only a file without gaps means the same to both.
std::map<unsigned, unsigned> randomimage(std::mt19937& rng, const ChipRow& row) {
  auto pick = [&](unsigned n) { return unsigned(rng() % n); };
  auto value = [&](unsigned mask) { return pick(4) == 0 ? mask : unsigned(rng()) & mask; };  // erased ones too
  std::map<unsigned, unsigned> words;
  unsigned program = pick(cellsof(row, Kind::Program) + 1u), ids = pick(5), eeprom = pick(65);
  for (unsigned i = 0; i < program; ++i) words[i] = value(0x3FFF);
  for (unsigned i = 0; i < ids; ++i) words[IDBASE + i] = value(0x3FFF);
  // A word the editor composes: one choice of each of its four menus.
  const ConfigLayout& layout = configlayout(row);
  word config = 0x3FFF;
  for (int f = 0; f < layout.count; ++f) {
    const ConfigField& field = layout.fields[f];
    config = word((config & ~field.mask) | field.choices[pick(unsigned(field.count))].bits);
  }
  words[CONFIGADDR] = config;
  for (unsigned i = 0; i < eeprom; ++i) words[EEBASE + i] = value(0xFF);
  return words;
}

sim::Memory interactively(sim::ChipType type, const ChipRow& menurow, const std::map<unsigned, unsigned>& words) {
  MenuState s;
  EXPECT_TRUE(sim::startsim({type}));
  choosedevice(s, menurow);
  for (const auto& [a, v] : words) {
    if (a < IDBASE) s.PMEM[a] = word(v), s.PUSED = word(a + 1);
    else if (a < CONFIGADDR) s.IMEM[a - IDBASE] = word(v), s.IUSED = word(a - IDBASE + 1);
    else if (a == CONFIGADDR) s.CMEM[0] = word(v), s.CUSED = 1;
    else s.DMEM[a - EEBASE] = word(v), s.DUSED = word(a - EEBASE + 1);
  }
  s.port.lpt = 1;
  s.port.base = 0x378;
  platform::ScriptedConsole console{" "};
  program(s, 1);
  EXPECT_NE(console.output().find("Programaci\xA2n completa."), std::string::npos);
  EXPECT_TRUE(sim::chip().violations().empty());
  sim::Memory mem = sim::chip().mem;
  sim::stopsim();
  return mem;
}

sim::Memory bycommandline(sim::ChipType type, const ChipRow& row, const std::string& hex) {
  InProcessWrite w = writeinprocess(type, row, hex);
  EXPECT_EQ(w.status, DONE);
  EXPECT_TRUE(w.clean);
  return w.mem;
}

TEST(FrontEnds, RandomImagesGiveTheSameChipThroughEither) {
  std::mt19937 rng(20261224);
  TempDir dir;
  for (const TestChip& t : menuchips()) {
    sim::ChipType type;
    ASSERT_TRUE(sim::parsechiptype(t.name, type));
    const ChipRow& row = *chipnamed(t.name);
    // The menu has no PIC16F84A: it is programmed as the PIC16F84.
    const ChipRow* menurow = nullptr;
    for (const ChipRow& r : CHIPS)
      if (r.menukey == t.key) menurow = &r;
    ASSERT_NE(menurow, nullptr);
    for (int round = 0; round < 3; ++round) {
      auto words = randomimage(rng, row);
      SCOPED_TRACE(std::string(t.name) + " round " + std::to_string(round) + ", " + std::to_string(words.size()) +
                   " words");
      std::string hex = dir.write("r.hex", hexfile(words));
      sim::Memory a = interactively(type, *menurow, words), b = bycommandline(type, row, hex);
      EXPECT_EQ(0, std::memcmp(a.program, b.program, cellsof(row, Kind::Program) * sizeof a.program[0]));
      EXPECT_EQ(0, std::memcmp(a.id, b.id, sizeof a.id));
      EXPECT_EQ(a.config, b.config);
      EXPECT_EQ(0, std::memcmp(a.eeprom, b.eeprom, sizeof a.eeprom));
    }
  }
}

}  // namespace
