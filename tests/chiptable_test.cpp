// The chip table against the simulator's own table (written apart from it,
// from the makers' documents), the configuration words each chip takes,
// and the cycle times the command line waits, measured in virtual time.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "chips/chips.h"
#include "cli/cli.h"
#include "image/configcheck.h"
#include "shell/device.h"
#include "shell/load.h"
#include "sim/chip.h"
#include "sim/sim.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

// The program's row of each chip against the simulator's own facts. The
// 16F84 family waits exactly the documented times; the successors' rows
// may wait longer than the model's minimums (the safer value where sources
// differ), never less.
TEST(ChipTable, AgreesWithTheSimulatorsTable) {
  auto us = [](uint64_t ns) { return unsigned(ns / 1000); };
  for (const ChipRow& row : CHIPS) {
    SCOPED_TRACE(row.name);
    sim::ChipType type;
    ASSERT_TRUE(sim::parsechiptype(row.name + 3, type));
    const sim::TypeFacts& f = sim::facts(type);
    EXPECT_STREQ(f.name, row.name);
    const ChipMemory& program = *memoryof(row, Kind::Program);
    const ChipMemory& config = *memoryof(row, Kind::Config);
    const ChipMemory* data = memoryof(row, Kind::Eeprom);
    // The 16F627/628 program as the 16F84A does, with the newer chips'
    // unimplemented bits and the longer of their sources' times.
    bool f84 = f.family == sim::Family::PIC16F84;
    bool as84a = row.family == Family::PIC16F84 || row.family == Family::PIC16F87X;
    EXPECT_EQ(as84a, f84 || f.family == sim::Family::PIC16F62x || f.family == sim::Family::PIC16F87x);
    EXPECT_EQ(row.family == Family::PIC16F87X, f.family == sim::Family::PIC16F87x);
    EXPECT_EQ(f.programwords, program.cells);
    EXPECT_EQ(f.eeprombytes, data ? data->cells : 0);
    EXPECT_EQ(f.config2, cellsof(row, Kind::Config) == 2);
    EXPECT_EQ(f.latches, program.latch);
    EXPECT_EQ(f.protection, protectionbits(row));
    EXPECT_EQ(f.dataprotection, configlayout(row).dataprotection);
    // Unimplemented bits: the 16C84's must read 1; the successors' are
    // written as 1 and never compared.
    if (f84) {
      EXPECT_EQ(f.unimplemented, configlayout(row).mustbeset);
    } else {
      EXPECT_EQ(f.unimplemented, config.fill);
      EXPECT_EQ(config.mask, 0x3FFF & ~f.unimplemented);
    }
    EXPECT_EQ(f.deviceid, row.id.value);
    if (row.id.address) {
      EXPECT_EQ(row.id.address, 0x2006);
      EXPECT_EQ(row.id.mask & f.revisionmask, 0);  // the revision is no part of the chip's value
    }
    EXPECT_EQ(f.pgmpin != 0, row.pgm != nullptr);
    if (row.pgm) {
      EXPECT_NE(std::string(row.pgm).find("pata " + std::to_string(f.pgmpin) + " (" + f.pgmname), std::string::npos);
    }
    // What the row waits against the model's documented minimums.
    unsigned erase = us(f.chiperase ? f.chiperase : f.erase);
    if (f84) {
      EXPECT_EQ(us(f.write), program.cycle);
      EXPECT_EQ(us(f.write), config.cycle);
      EXPECT_EQ(us(f.eewrite), data->cycle);
      EXPECT_EQ(us(f.programonly), row.times.programonly);
      EXPECT_EQ(erase, row.times.erase);
      EXPECT_EQ(us(f.eeerase), row.times.eeerase);
    } else {
      EXPECT_GE(program.cycle, us(f.write));
      EXPECT_GE(config.cycle, us(f.write));
      if (data) {
        EXPECT_GE(data->cycle, us(f.eewrite));
      }
      EXPECT_GE(row.times.erase, erase);
      EXPECT_GE(row.times.eeerase, data && row.family != Family::PIC16F88 ? us(f.eeerase) : 0u);
      if (row.programonly) {
        EXPECT_GE(row.times.programonly, us(f.programonly));
      }
      EXPECT_GE(row.times.ending, us(f.endwait));
      EXPECT_GE(row.times.beforeerase, us(f.entrywait));
    }
    EXPECT_EQ(row.programonly != 0, as84a && sim::commandname(type, 24) != nullptr);
    EXPECT_TRUE(row.programonly == 0 || row.programonly == 24);
    if (data) {
      const sim::Area& eeprom = sim::area(type, sim::Region::Eeprom);
      EXPECT_EQ(eeprom.first, data->hexaddress);
      EXPECT_EQ(eeprom.cells, data->cells);
    }
    EXPECT_EQ(sim::area(type, sim::Region::Id).first, memoryof(row, Kind::Id)->address);
    EXPECT_EQ(sim::area(type, sim::Region::Id).cells, memoryof(row, Kind::Id)->cells);
    EXPECT_EQ(sim::area(type, sim::Region::Config).first, config.address);
    EXPECT_TRUE(validconfig(row, row.defaultconfig));
  }
  // And every simulated type is a row.
  for (const sim::TypeFacts& f : sim::alltypes()) EXPECT_NE(chipnamed(f.name), nullptr) << f.name;
}

// A chip by its part name, with PIC, or as gputils names its processors
// (gpasm -p p16f84a), in either case; nothing else.
TEST(ChipTable, EachRowIsNamedAsTheToolsNameIt) {
  for (const ChipRow& row : CHIPS) {
    std::string part = row.name + 3, lower = part;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : {part, lower, std::string(row.name), "pic" + lower, "p" + lower, "P" + part})
      EXPECT_EQ(chipnamed(name.c_str()), &row) << name;
  }
  for (const char* name : {"", "p", "P", "PIC", "pp16f84", "p 16f84", "16F84 ", "x16f84", "pic", "16F85", "pi16f84"})
    EXPECT_EQ(chipnamed(name), nullptr) << name;
}

// The menu's load warns of invalid bits, for words made for other chips,
// bits 14 and 15 included, on the chips its device menu programs.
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
    if (row.layout != &LAYOUT16C84 && row.layout != &LAYOUT16F84) continue;
    for (const Case& c : cases) {
      MenuState s;
      choosedevice(s, row);
      s.CMEM[0] = c.config;
      s.CUSED = 1;
      bool takes = row.layout == &LAYOUT16C84 ? c.on16c84 : c.on16f8x;
      EXPECT_EQ(configproblem(s), takes ? 0 : INVALIDBITS) << row.name << " " << std::hex << c.config;
    }
  }
}

// A configuration word is judged by the bits the chip has: bits 14 and 15
// never count, and on the successors neither do the unimplemented ones
// (toolchains write them 0 or 1). On the 16F84 family its own rules hold.
TEST(ChipTable, AWordIsJudgedByTheChipsImplementedBits) {
  struct Case {
    const char* chip;
    word config;
    bool valid, locks;
  } cases[] = {
      {"16F84", 0xFFF1, true, false},     {"16F84", 0x3F65, false, false},  {"16C84", 0xFFFB, true, false},
      {"16C84", 0x3FEB, true, false},     {"16C84", 0x3FCB, false, false},  {"16F628A", 0xFF41, true, false},
      {"16F628A", 0xFFF9, true, false},   {"16F628A", 0x216A, true, false}, {"16F628A", 0x2178, true, false},
      {"16F628A", 0x2158, true, true},    {"16F628A", 0x3F3C, true, false}, {"16F628A", 0x3F1C, true, true},  {"16F628A", 0x3F5D, true, true},
      {"16F628A", 0x3F7C, true, false},   {"16F88", 0x3F1C, true, true},    {"16F88", 0x2F70, true, false},
      {"16F818", 0x39FF, false, false},   {"16F819", 0x39FF, true, false},  {"16F716", 0x3FF3, true, false},
      {"16F716", 0x0000, true, false},
  };
  for (const Case& c : cases) {
    const ChipRow& row = *chipnamed(c.chip);
    EXPECT_EQ(validconfig(row, c.config), c.valid) << c.chip << " " << std::hex << c.config;
    EXPECT_EQ(locksout(row, c.config), c.locks) << c.chip << " " << std::hex << c.config;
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
    if (row.family != Family::PIC16F84) continue;  // one cell a cycle; the successors' in the benchmarks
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
    // Six mode entries (the device ID's, the erase's, two for the write and
    // two for the verify), each two 25.1 ms settlings, come on top of the
    // cycles in both, and the bits between cycles: the command line's
    // deadlines take a fraction of what the interactive program's delays
    // after each edge take. Cycles waited 20 ms would take more than that.
    uint64_t entries = 6 * 2 * 25'143'000ull;
    EXPECT_GE(fast.ns, documented + entries);
    EXPECT_GE(slow.ns, twenty + entries);
    EXPECT_LT(fast.ns - documented - entries, (slow.ns - slowest - entries) / 5);
  }
}

}  // namespace
