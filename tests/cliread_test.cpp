// The command line's read, in process on the simulated programmer: while
// its output waits (a FIFO for its reader), the chip's lines are idle.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "chips/chips.h"
#include "cli/cli.h"
#include "sim/sim.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

TEST(ReadOutput, AFifoWaitsForItsReaderWithTheVoltageOff) {
  TempDir dir;
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(sim::startsim({sim::ChipType::PIC16F84}));
  CliRun run;
  run.command = READCOMMAND;
  run.file = fifo;
  run.device = chipnamed("16F84");
  run.quiet = true;
  run.port = "1";
  int status = -1;
  std::atomic<pid_t> reader = 0;
  std::thread reading([&] {
    reader = gettid();
    status = clicommand(run, [](const std::vector<platform::RunFile>&, int) {});
  });
  // The chip has been read, and the output's open waits for its reader.
  ASSERT_TRUE(eventually([&] { return reader && waitingin(getpid(), reader) == "wait_for_partner"; }));
  sim::Lines lines = sim::lines();
  EXPECT_FALSE(lines.vpp);
  EXPECT_FALSE(lines.clock);
  std::string got = readfile(fifo);
  reading.join();
  EXPECT_EQ(status, DONE);
  EXPECT_EQ(got.rfind(":020000040000FA\n", 0), 0u);
  EXPECT_TRUE(sim::chip().violations().empty());
  sim::stopsim();
}

}  // namespace
