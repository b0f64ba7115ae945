// Termination signals end the program through its hooks, whatever it is
// doing when they land.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/shutdown.h"
#include "platform/process/start.h"
#include "platform/files/textfile.h"
#include "platform/console/streams.h"
#include "start/pc.h"
#include "support/tempdir.h"

// Sleeps until the timer that repeats once a signal has come has
// interrupted the sleep n times: each interruption is what the test waits
// for, however late the machine lets it come.
void interrupted(int n) {
  for (int i = 0; i < n; ++i) pause();
}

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
        interrupted(2);  // the repeated interruptions do not end it either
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

void nocore() {
  rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

bool faulted(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// Whether sig's default action ends a process, seen in a child of its own
// (a signal whose default stops the process stops it; it is then killed).
bool defaultends(int sig) {
  pid_t child = fork();
  if (child == 0) {
    nocore();
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

TEST(Signals, EveryOneThatWouldEndTheProcessEndsItByTheSignalItselfOnceTheHooksHaveRun) {
  // The system's own list: every signal whose default ends a process, but
  // SIGKILL, which no handler sees, and the two the program ignores.
  std::vector<int> ending;
  for (int sig = 1; sig <= SIGRTMAX; ++sig)
    if (sig != SIGKILL && sig != SIGPIPE && sig != SIGXFSZ && defaultends(sig)) ending.push_back(sig);
  EXPECT_EQ(platform::terminationsignals(), ending);
  EXPECT_GT(ending.size(), 40u);  // the real-time signals among them
  // A shell loop stops on a death by SIGINT, not on a status of 130. The
  // faults too, when another process sends them.
  for (int sig : ending) {
    EXPECT_EXIT(
        {
          nocore();
          platform::catchsignals();
          hookall();
          kill(getpid(), sig);
          platform::checksignals();
          std::exit(0);
        },
        ::testing::KilledBySignal(sig), "^idle\nsave\nterminal\n$")
        << strsignal(sig);
  }
  // A closed pipe, the file size limit and a stop request from outside
  // end nothing: the write fails instead, and the program is never held
  // stopped with the voltage on.
  for (int sig : {SIGPIPE, SIGXFSZ, SIGTSTP}) {
    EXPECT_EXIT(
        {
          platform::catchsignals();
          hookall();
          raise(sig);
          platform::checksignals();
          std::fputs("went on\n", stderr);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^went on\n$")
        << strsignal(sig);
  }
}

TEST(Signals, TheProgramsOwnFaultIsLeftToItsUsualHandling) {
  // Not taken for a request to end: the instruction faults again as it
  // would have (a core file, or a sanitizer's report), it never loops.
  EXPECT_EXIT(
      {
        nocore();
        platform::catchsignals();
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        std::exit(0);
      },
      faulted, "");
}

TEST(Signals, TheRepeatedInterruptionIsNoSignalFromOutside) {
  // Once a signal is held, a timer's SIGALRM interrupts every 50 ms: the
  // run still ends by the signal that came, not by SIGALRM, and a SIGALRM
  // sent from outside is not taken for the timer's.
  EXPECT_EXIT(
      {
        platform::catchsignals();
        platform::holdsignals();
        raise(SIGUSR1);
        interrupted(2);
        platform::releasesignals();
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGUSR1), "");
  EXPECT_EXIT(
      {
        platform::catchsignals();
        kill(getpid(), SIGALRM);
        platform::checksignals();
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGALRM), "");
}

TEST(Signals, TheFirstOfTwoDecides) {
  // One that comes while the hooks run, or an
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

// ---- The critical section: a restore that has begun is finished ----

void announce(int sig) { std::fprintf(stderr, "finishing, %d came\n", sig); }
void mark(const char* text) { std::fputs(text, stderr); }

TEST(Critical, HoldsEverySignalAnnouncesTheFirstOnceAndLeavingActsOnIt) {
  // The announcement comes from the program's flow, at the next check (not
  // from the handler, which would have said it before "raised"); other
  // signals, and a write cycle's own release, hold nothing less.
  EXPECT_EXIT(
      {
        platform::catchsignals();
        hookall();
        platform::entercritical(announce);
        raise(SIGTERM);
        mark("raised\n");
        platform::checksignals();
        raise(SIGINT);
        raise(SIGHUP);
        platform::holdsignals();
        platform::releasesignals();
        interrupted(2);  // the repeated interruptions end nothing either
        platform::checksignals();
        mark("restored\n");
        platform::leavecritical();
        mark("not reached\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "^raised\nfinishing, 15 came\nrestored\nidle\nsave\nterminal\n$");
  // The RAII form, nested in another: the outer one's leave acts.
  EXPECT_EXIT(
      {
        platform::catchsignals();
        platform::CriticalSection outer(announce);
        {
          platform::CriticalSection inner(nullptr);
          raise(SIGUSR1);
          platform::checksignals();
        }
        mark("inner left\n");
      },
      ::testing::KilledBySignal(SIGUSR1), "^finishing, 10 came\ninner left\n$");
}

TEST(Critical, ASecondSignalOfTheSameNumberEndsItAfterTheRunningCycle) {
  EXPECT_EXIT(
      {
        platform::catchsignals();
        hookall();
        platform::entercritical(announce);
        raise(SIGINT);
        platform::checksignals();
        platform::holdsignals();  // a cycle begins
        raise(SIGINT);
        platform::checksignals();
        mark("cycle over\n");
        platform::releasesignals();
        mark("not reached\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "^finishing, 2 came\ncycle over\nidle\nsave\nterminal\n$");
}

TEST(Critical, OneThatCameBeforeEndsTheProgramBeforeTheSectionBegins) {
  EXPECT_EXIT(
      {
        platform::catchsignals();
        hookall();
        raise(SIGHUP);
        platform::entercritical(announce);
        mark("begun\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "^idle\nsave\nterminal\n$");
}

// Standard error after a hang-up may fail or block: neither ends the
// section or holds it up. The exit status 7 shows the section went on.
void announceonstderr(int) { platform::error("%s", "terminando la restauración"); }
void stderrclosed() {
  int p[2];
  if (pipe(p) != 0) std::exit(3);
  close(p[0]);
  dup2(p[1], 2);
}
void stderrfull() {
  int p[2];
  if (pipe(p) != 0) std::exit(3);
  fcntl(p[1], F_SETFL, O_NONBLOCK);
  while (write(p[1], "x", 1) == 1) {
  }
  fcntl(p[1], F_SETFL, 0);  // a write now blocks, as on a stalled terminal
  dup2(p[1], 2);
}

TEST(Critical, AStandardErrorThatFailsOrBlocksEndsNothing) {
  for (void (*spoil)() : {stderrclosed, stderrfull}) {
    EXPECT_EXIT(
        {
          platform::catchsignals();
          platform::startstreams();
          spoil();
          platform::entercritical(announceonstderr);
          raise(SIGHUP);
          platform::checksignals();
          platform::error("%s", "otra línea");
          std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
  }
}
