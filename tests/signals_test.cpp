// Termination signals end the program through its hooks, whatever it is
// doing when they land.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/shutdown.h"
#include "platform/process/start.h"
#include "platform/files/textfile.h"
#include "start/pc.h"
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
      ::testing::KilledBySignal(SIGTERM), "");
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
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(Signals, OneThatComesDuringStartUpEndsTheProgramBeforeTheFirstScreen) {
  TempDir dir;
  EXPECT_EXIT(
      {
        setenv("VKSIM", (dir.path() + "/chip.hex").c_str(), 1);
        platform::catchsignals();
        raise(SIGTERM);
        platform::start();
        startpc();
        std::fputs("started\n", stderr);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "^$");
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
      ::testing::KilledBySignal(SIGINT), "^cycle over\n$");
}

void say(const char* text) { std::fputs(text, stderr); }
void idle() { say("idle\n"); }
void save() { say("save\n"); }
void terminal() { say("terminal\n"); }
void secondsignal() { raise(SIGINT); }
void failed() { platform::failexit(2); }

void hookall() {
  platform::atshutdown(platform::Hook::Terminal, terminal);
  platform::atshutdown(platform::Hook::SaveChip, save);
  platform::atshutdown(platform::Hook::LinesIdle, idle);
}

TEST(Signals, EndTheProgramByTheSignalItselfOnceTheHooksHaveRun) {
  // A shell loop stops on a death by SIGINT, not on a status of 130.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(
        {
          platform::catchsignals();
          hookall();
          raise(sig);
          platform::checksignals();
          std::exit(0);
        },
        ::testing::KilledBySignal(sig), "^idle\nsave\nterminal\n$")
        << sig;
  }
  // The first of two decides: one that comes while the hooks run, or an
  // exit that comes after a signal not yet acted on.
  EXPECT_EXIT(
      {
        platform::catchsignals();
        platform::atshutdown(platform::Hook::LinesIdle, secondsignal);
        raise(SIGTERM);
        platform::checksignals();
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(
      {
        platform::catchsignals();
        raise(SIGHUP);
        platform::exitprogram(1);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EXIT(
      {
        platform::catchsignals();
        platform::atshutdown(platform::Hook::SaveChip, secondsignal);
        platform::exitprogram(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Signals, ARunThatFailedAtShutdownEndsWithItsStatusUnlessItEndsOtherwise) {
  struct Case {
    int status;     // the exit the program asks for
    int sig;        // a signal before it, or 0
    int expected;   // the exit status; -1: killed by sig
  } cases[] = {{0, 0, 2}, {1, 0, 1}, {0, SIGTERM, -1}};
  for (const auto& c : cases) {
    auto run = [&c] {
      platform::catchsignals();
      platform::atshutdown(platform::Hook::SaveChip, failed);
      if (c.sig) raise(c.sig);
      platform::exitprogram(c.status);
    };
    if (c.expected < 0) EXPECT_EXIT(run(), ::testing::KilledBySignal(c.sig), "");
    else EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.expected), "") << c.status;
  }
}

// Many hooks of their own: every one runs, however many there are.
template <int N>
void numbered() {
  std::fprintf(stderr, "%d ", N);
}
template <int... N>
void hookmany(std::integer_sequence<int, N...>) {
  (platform::atshutdown(platform::Hook::Report, numbered<N>), ...);
}

TEST(Signals, EveryHookRegisteredRuns) {
  std::string all;
  for (int i = 0; i < 100; ++i) all += std::to_string(i) + " ";
  EXPECT_EXIT(
      {
        hookmany(std::make_integer_sequence<int, 100>());
        platform::exitprogram(0);
      },
      ::testing::ExitedWithCode(0), "^" + all + "$");
}

}  // namespace
