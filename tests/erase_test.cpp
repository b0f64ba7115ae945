// The erase command on the simulated programmer: every chip type, protected
// or not, ends blank, and the loaded image stays as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "hardware/lines.h"
#include "operations/families.h"
#include "operations/passes.h"
#include "operations/report.h"
#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "programmer/parallel.h"
#include "shell/program.h"
#include "sim/sim.h"
#include "support/samples.h"
#include "support/state.h"

namespace {

using sim::ChipType;

// Starts each test from a fresh menu state and stops the simulator after it. Tests set up the
// simulated chip themselves, because its type and contents differ from case to case.
class Erase : public ::testing::Test {
 protected:
  void SetUp() override {
    s->port.lpt = 1;
    s->port.base = 0x378;
  }
  // This runs even when a failed ASSERT leaves the test body early, so no simulator stays running
  // for the next test. After a full pass of the loop below it is a second stop in a row.
  void TearDown() override { sim::stopsim(); }
  // The image as it stands.
  struct Image {
    std::vector<word> pmem, imem, cmem, dmem;
    word pused, cused, iused, dused;
    std::string fname;
    bool operator==(const Image&) const = default;
  };
  // Copies the arrays whole, not just their used parts, so a change past the used counts shows up
  // too. The name is compared only up to its terminator.
  Image image() {
    return {std::vector<word>(s->PMEM, s->PMEM + 1024), std::vector<word>(s->IMEM, s->IMEM + 4),
            std::vector<word>(s->CMEM, s->CMEM + 1), std::vector<word>(s->DMEM, s->DMEM + 64),
            s->PUSED, s->CUSED, s->IUSED, s->DUSED, s->FNAME};
  }
  FreshState s;
};

// Blank means every bit set: 0x3FFF in the 14-bit program, ID and configuration words, 0xFF in the
// EEPROM bytes. The program check stops at the size of the chip's own type.
bool blank(const sim::Chip& chip) {
  for (uint16_t a = 0; a < sim::programsize(chip.type()); ++a)
    if (chip.mem.program[a] != 0x3FFF) return false;
  for (uint16_t w : chip.mem.id)
    if (w != 0x3FFF) return false;
  for (uint8_t b : chip.mem.eeprom)
    if (b != 0xFF) return false;
  return chip.mem.config == 0x3FFF;
}

TEST_F(Erase, LeavesEveryChipBlankAndTheImageAsItWas) {
  for (const TestChip& t : menuchips()) {
    for (bool protectedchip : {false, true}) {
      SCOPED_TRACE(std::string(t.name) + (protectedchip ? " protected" : ""));
      const ChipRow* row = chiprow(t.device);
      s->DEVICE = row->code;
      s->PSIZE = cellsof(*row, Kind::Program);
      s->CMASK = memoryof(*row, Kind::Config)->mask;
      s->DEFAULTCONFIG = row->defaultconfig;
      ASSERT_TRUE(sim::startsim({t.sim}));
      fillchip(sim::chip(), 0x0ABC);
      sim::chip().mem.config = protectedchip ? t.protectedconfig : 0x3FF1;
      // Confirms that the configuration word chosen really gives the protection this case is named
      // for.
      ASSERT_EQ(sim::chip().codeprotected(), protectedchip);
      // The values run from 0x1000 to 0x13FF, so neither the chip's 0x0ABC filling nor an erased
      // 0x3FFF could pass for an untouched image.
      for (word i = 0; i < 1024; ++i) s->PMEM[i] = word(0x1000 + i);
      s->IMEM[1] = 0x0007;
      s->CMEM[0] = 0x3FF1;
      s->DMEM[5] = 0x0042;
      s->PUSED = 300, s->IUSED = 2, s->CUSED = 1, s->DUSED = 6;
      std::strcpy(s->FNAME, "prog.hex");
      Image before = image();

      // The one key answers the prompt that ends the command.
      platform::ScriptedConsole con{" "};
      uint64_t start = sim::now();
      erase(*s);
      // Directly below the menu: no screen is cleared.
      EXPECT_EQ(con.output(), std::string("Borrando ID y configuración, programa, datos...Terminado.\n"_cp) +
                                  "\nPresione una tecla para continuar...\n");
      EXPECT_TRUE(blank(sim::chip()));
      EXPECT_TRUE(sim::chip().violations().empty()) << sim::chip().violations()[0].what;
      EXPECT_EQ(image(), before);
      EXPECT_FALSE(sim::lines().vpp);
      EXPECT_EQ(s->port.control, 0x0F);
      // The mode entry and three cycles: about 110.6 ms of fixed waits.
      EXPECT_GE(sim::now() - start, 2 * 25'100'000ull + 3 * 20'100'000ull);
      sim::stopsim();
    }
  }
}

// Calls the family's erase directly instead of through the menu command. The console has no keys
// scripted and must stay empty.
TEST_F(Erase, TheSequenceRunsWithoutTheScreen) {
  ASSERT_TRUE(sim::startsim({ChipType::PIC16F84}));
  fillchip(sim::chip(), 0x0000);
  sim::chip().mem.config = 0x000F;
  platform::ScriptedConsole con;
  ::Image image = menuimage(*s);
  Report silent;
  ParallelProgrammer programmer(s->port);
  Context ctx{CHIPS[1], image, programmer, silent};
  familyops(ctx.chip).eraseall(ctx);
  // The sequence is called on its own here, so the test drives the lines idle itself before it
  // checks the voltage and the control register.
  allpinslow(s->port);
  EXPECT_EQ(con.output(), "");
  EXPECT_TRUE(blank(sim::chip()));
  EXPECT_TRUE(sim::chip().violations().empty());
  EXPECT_FALSE(sim::lines().vpp);
  EXPECT_EQ(s->port.control, 0x0F);
}

}  // namespace
