// What the tests of whole runs cannot set up from outside: a 16F716 whose
// configuration word does not take, in process on the simulated
// programmer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/chips.h"
#include "cli/cli.h"
#include "sim/sim.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

int command(int which, const std::string& file = "") {
  CliRun run;
  run.command = which;
  run.file = file;
  run.device = chipnamed("16F716");
  run.quiet = 2;
  run.port = "1";
  return clicommand(run, [](const std::vector<platform::RunFile>&, int) {});
}

// The counter must leave 0x2007 after the word's cycle even when the word
// read back wrong: a 16F716 left there answers no read until a power-on
// reset, which this circuit never gives. The write fails; the next mode
// entry still finds the chip.
TEST(Config716, AWordThatDoesNotTakeLeavesTheChipAnswering) {
  TempDir dir;
  std::string hex = dir.write("x.hex", hexfile({{0, 0x2805}, {CONFIGADDR, 0x3FF1}}));
  ASSERT_TRUE(sim::startsim({sim::ChipType::PIC16F716}));
  sim::chip().fault.deadcell = CONFIGADDR;
  EXPECT_EQ(command(WRITECOMMAND, hex), DIFFERS);
  for (const auto& v : sim::chip().violations()) EXPECT_NE(v.kind, sim::ViolationKind::ConfigNotPassed) << v.what;
  // The device ID and the words read as they are.
  EXPECT_EQ(command(IDCOMMAND), DONE);
  EXPECT_EQ(command(VERIFYCOMMAND, dir.write("p.hex", hexfile({{0, 0x2805}, {CONFIGADDR, 0x3FFF}}))), DONE);
  EXPECT_TRUE(sim::chip().violations().empty());
  sim::stopsim();
}

}  // namespace
