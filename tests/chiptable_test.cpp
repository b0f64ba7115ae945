// The chip table against the simulator's own table (written apart from it,
// from the makers' documents), the configuration words each chip takes,
// and the cycle times the command line waits, measured in virtual time.
#include <gtest/gtest.h>

#include <string>

#include "chips/chips.h"
#include "cli/cli.h"
#include "device/device.h"
#include "globals.h"
#include "image/load.h"
#include "sim/chip.h"
#include "sim/sim.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/state.h"
#include "support/tempdir.h"

namespace {

TEST(ChipTable, AgreesWithTheSimulatorsTable) {
  for (const ChipRow& row : CHIPS) {
    SCOPED_TRACE(row.name);
    sim::ChipType type;
    ASSERT_TRUE(sim::parsechiptype(row.name + 3, type));
    const sim::TypeFacts& f = sim::facts(type);
    EXPECT_STREQ(f.name, row.name);
    const ChipMemory& program = *memoryof(row, Kind::Program);
    const ChipMemory& config = *memoryof(row, Kind::Config);
    const ChipMemory& data = *memoryof(row, Kind::Eeprom);
    EXPECT_EQ(f.programwords, program.cells);
    EXPECT_EQ(f.protection, protectionbits(row));
    EXPECT_EQ(f.unimplemented, configlayout(row).mustbeset);
    EXPECT_EQ(f.deviceid, row.id.value);
    if (row.id.address) {
      EXPECT_EQ(row.id.address, 0x2006);
      EXPECT_EQ(row.id.mask, 0x3FE0);  // the revision in bits 4-0
    }
    EXPECT_EQ(f.write, program.cycle * 1000ull);
    EXPECT_EQ(f.write, config.cycle * 1000ull);
    EXPECT_EQ(f.eewrite, data.cycle * 1000ull);
    EXPECT_EQ(f.programonly, row.times.programonly * 1000ull);
    EXPECT_EQ(f.erase, row.times.erase * 1000ull);
    EXPECT_EQ(f.eeerase, row.times.eeerase * 1000ull);
    EXPECT_EQ(row.programonly != 0, sim::commandname(type, 24) != nullptr);
    EXPECT_TRUE(row.programonly == 0 || row.programonly == 24);
    const sim::Area& eeprom = sim::area(type, sim::Region::Eeprom);
    EXPECT_EQ(eeprom.first, data.hexaddress);
    EXPECT_EQ(eeprom.cells, data.cells);
    EXPECT_EQ(sim::area(type, sim::Region::Id).first, memoryof(row, Kind::Id)->address);
    EXPECT_EQ(sim::area(type, sim::Region::Id).cells, memoryof(row, Kind::Id)->cells);
    EXPECT_EQ(sim::area(type, sim::Region::Config).first, config.address);
    EXPECT_TRUE(validconfig(row, row.defaultconfig));
  }
  // And every simulated type of the PIC16F84's family is a row (the
  // successors' rows come with their programming families).
  for (const sim::TypeFacts& f : sim::alltypes()) {
    if (f.family != sim::Family::PIC16F84) continue;
    EXPECT_NE(chipnamed(f.name), nullptr) << f.name;
  }
}

// The load's warning about invalid bits, for words made for other chips.
TEST(ChipTable, TheLoadWarnsOfAWordTheChipCannotTake) {
  struct Case {
    word config;
    bool on16c84, on16f8x;
  } cases[] = {
      {0x3F65, false, false}, {0x3F75, false, false}, {0x3F09, false, false}, {0x2F4A, false, false},
      {0x3FF1, true, true},   {0x000F, false, true},  {0x3FEF, true, false},  {0x4000, false, false},
      {0xFFF3, false, false},
  };
  for (const ChipRow& row : CHIPS) {
    for (const Case& c : cases) {
      resetglobals();
      choosedevice(row);
      CMEM[0] = c.config;
      CUSED = 1;
      bool takes = row.layout == &LAYOUT16C84 ? c.on16c84 : c.on16f8x;
      EXPECT_EQ(configproblem(), takes ? 0 : INVALIDBITS) << row.name << " " << std::hex << c.config;
    }
  }
}

// Waits are checked where they can be measured exactly: in the simulated
// PC's virtual time, with the chip model judging every cycle.
struct Timed {
  uint64_t ns;
  bool clean;
};

Timed writesample(const ChipRow& row, bool slow, const std::string& hex) {
  sim::ChipType type;
  sim::parsechiptype(row.name + 3, type);
  InProcessWrite w = writeinprocess(type, row, hex, slow);
  return {w.ns, w.status == 0 && w.clean};
}

TEST(ChipTable, TheCommandLineWaitsEachChipsDocumentedTimesAndSlowTheProgramsTwenty) {
  TempDir dir;
  for (const ChipRow& row : CHIPS) {
    SCOPED_TRACE(row.name);
    auto words = sample(cellsof(row, Kind::Program));
    std::string hex = dir.write("s.hex", hexfile(words));
    // The file's words that take a cycle, and what the documents give them.
    unsigned programcycles = 0, eepromcycles = 0;
    for (const auto& [a, v] : words) {
      if (a >= EEBASE) eepromcycles += (v & 0xFF) != 0xFF;
      else programcycles += (v & 0x3FFF) != 0x3FFF;
    }
    unsigned programus = row.programonly ? row.times.programonly : memoryof(row, Kind::Program)->cycle;
    uint64_t documented = 1000ull * (programcycles * programus + eepromcycles * memoryof(row, Kind::Eeprom)->cycle +
                                     2 * row.times.erase + row.times.eeerase);
    // --slow: the interactive program's 20000 delay units, 20.114 ms.
    uint64_t cycles = programcycles + eepromcycles + 3, twenty = cycles * 20'000'000ull;
    uint64_t slowest = cycles * 20'114'000ull;
    Timed fast = writesample(row, false, hex), slow = writesample(row, true, hex);
    EXPECT_TRUE(fast.clean);
    EXPECT_TRUE(slow.clean);
    // Mode entries (about 50 ms each) and the bits between cycles come on
    // top of the cycles, the same in both: the difference is the cycles'.
    EXPECT_GE(fast.ns, documented);
    EXPECT_GE(slow.ns, twenty);
    EXPECT_GT(slow.ns - fast.ns, twenty - documented);
    EXPECT_LT(slow.ns - fast.ns, slowest - documented + 100'000ull);
  }
}

}  // namespace
