// Termination signals end the program through its hooks, whatever it is
// doing when they land.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shutdown.h"
#include "platform/textfile.h"
#include "support/tempdir.h"

namespace {

TEST(Signals, OneThatLandsJustBeforeABlockingCallStillEndsTheProgram) {
  TempDir dir;
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO that nobody writes to blocks; the signal has already
  // been noted, so nothing else would interrupt the open.
  EXPECT_EXIT(
      {
        platform::catchsignals();
        raise(SIGTERM);
        platform::textopen(fifo.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
  // Reading one whose writer says nothing blocks too.
  EXPECT_EXIT(
      {
        platform::catchsignals();
        int writer = open(fifo.c_str(), O_RDWR);
        platform::TextFile* f = platform::textopen(fifo.c_str());
        if (writer < 0 || !f) std::exit(3);
        raise(SIGINT);
        char line[16];
        platform::textgets(line, sizeof line, f);
        std::exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
}

TEST(Signals, OneHeldDuringAWriteCycleEndsTheProgramWhenItEnds) {
  EXPECT_EXIT(
      {
        platform::catchsignals();
        platform::holdsignals();
        raise(SIGINT);
        platform::checksignals();
        usleep(120000);  // the repeated interruptions do not end it either
        platform::checksignals();
        std::fputs("cycle over\n", stderr);
        platform::releasesignals();
        std::exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "^cycle over\n$");
}

}  // namespace
