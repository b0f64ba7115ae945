// The simulated PC's signals at chosen moments (VKSIGNAL, sim::Options::
// signals): each lands where it was asked to, judged by the virtual clock
// and by what the chip model holds afterwards, the same on every run
// whatever the host's load.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "cli/cli.h"
#include "platform/pc/io.h"
#include "platform/process/shutdown.h"
#include "sim/sim.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"

namespace {

using sim::SignalAt;
using sim::SignalEvent;

volatile std::sig_atomic_t GOT = 0;
void got(int) { GOT = GOT + 1; }

// SIGUSR1 counted by this test instead of ending it.
struct Counted {
  Counted() {
    struct sigaction sa = {};
    sa.sa_handler = got;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &old);
    GOT = 0;
  }
  ~Counted() {
    sigaction(SIGUSR1, &old, nullptr);
    sim::stopsim();
  }
  struct sigaction old;
};

TEST(SimSignals, ATimeLandsAtTheFirstLookAtTheClockFromThen) {
  Counted c;
  // Within a wait: raised at its own time, not at the wait's end.
  sim::Options o;
  o.signals = {{SIGUSR1, SignalEvent::Time, 5'000'000}};
  ASSERT_TRUE(sim::startsim(o));
  platform::pcwaituntil(4'999'999);
  EXPECT_EQ(GOT, 0);
  platform::pcwaituntil(9'000'000);
  EXPECT_EQ(GOT, 1);
  ASSERT_EQ(sim::raisedsignals().size(), 1u);
  EXPECT_EQ(sim::raisedsignals()[0].ns, 5'000'000u);
  platform::pcwaituntil(20'000'000);
  EXPECT_EQ(GOT, 1);  // once

  // Between port accesses, each 1 µs: at the first one from then on, the
  // twelfth (at 11 µs).
  o.signals = {{SIGUSR1, SignalEvent::Time, 10'500}};
  ASSERT_TRUE(sim::startsim(o));
  GOT = 0;
  int accesses = 0;
  while (!GOT && accesses < 100) {
    outportb(0x37A, 0x0C);
    ++accesses;
  }
  EXPECT_EQ(accesses, 12);
  ASSERT_EQ(sim::raisedsignals().size(), 1u);
  EXPECT_EQ(sim::raisedsignals()[0].ns, 11'000u);
}

// A wait the signal lands in is cut short there, as a sleep on the real
// clock that EINTR interrupts, unless a cycle holds the signal: then the
// wait runs out and the program ends after it.
void waitwithsignal(bool held) {
  platform::catchsignals();
  sim::Options o;
  o.signals = {{SIGTERM, SignalEvent::Time, 5'000'000}};
  if (!sim::startsim(o)) std::exit(3);
  platform::atshutdown(platform::Hook::Report, [] { std::fprintf(stderr, "%llu\n", (unsigned long long)sim::now()); });
  if (held) platform::holdsignals();
  platform::pcwaituntil(20'000'000);
  std::fputs("waited\n", stderr);
  platform::releasesignals();
  std::exit(0);
}

TEST(SimSignals, AWaitItLandsInEndsThereUnlessTheSignalIsHeld) {
  EXPECT_EXIT(waitwithsignal(false), ::testing::KilledBySignal(SIGTERM), "^5000000\n$");
  EXPECT_EXIT(waitwithsignal(true), ::testing::KilledBySignal(SIGTERM), "^waited\n20000000\n$");
}

// A chip event in a command-line write in this process: the same moment
// on every run, the cycle counted as the chip counts them.
TEST(SimSignals, AChipEventLandsAsTheChipTakesItTheSameOnEveryRun) {
  Counted c;
  const ChipRow& row = *chipnamed("16F84A");
  std::vector<sim::Raised> first;
  for (int run = 0; run < 2; ++run) {
    sim::Options o(sim::ChipType::PIC16F84A);
    o.signals = {{SIGUSR1, SignalEvent::Write, 0x0002}, {SIGUSR1, SignalEvent::Cycle, 0, 2}};
    ASSERT_TRUE(sim::startsim(o));
    TempDir dir;
    CliRun r;
    r.command = WRITECOMMAND;
    r.file = dir.write("f.hex", hexfile({{0, 0x2805}, {1, 0x0001}, {2, 0x0002}, {CONFIGADDR, 0x3FF3}}));
    r.device = &row;
    r.quiet = 2;
    r.port = "1";
    GOT = 0;
    EXPECT_EQ(clicommand(r, [](const std::vector<platform::RunFile>&, int) {}), DONE);
    EXPECT_EQ(GOT, 2);
    std::vector<sim::Raised> raised = sim::raisedsignals();
    ASSERT_EQ(raised.size(), 2u);
    // The second cycle is the erase's second; the one that writes 0x0002
    // comes after the erase's three and the two words before it.
    EXPECT_EQ(raised[0].cycles, 2u);
    EXPECT_EQ(raised[1].cycles, 6u);
    EXPECT_LT(raised[0].ns, raised[1].ns);
    EXPECT_TRUE(sim::chip().violations().empty());
    if (run == 0) first = raised;
    else EXPECT_EQ(raised[1].ns, first[1].ns);
  }
}

// ---- Through the real binary, VKSIGNAL ----

TEST(SimSignals, VksignalLandsAtTheChipEventItNames) {
  struct Case {
    const TestChip& type;
    std::string signal;
    unsigned last;  // the last cell written; 0xFFFF: nothing, the chip untouched
  } cases[] = {
      {testchip("16F84A"), "TERM@write:0x0010", 0x0010},
      {testchip("16F84A"), "INT@write:0x2002", 0x2002},
      {testchip("16F84A"), "TERM@write:0x2105+4ms", 0x2105},  // inside its cycle
      {testchip("16F84A"), "TERM@cycle:4", 0x0000},            // the erase's three cycles, then word 0
      {testchip("16F84A"), "TERM@entry:2", 0xFFFF},            // the erase's entry, after the ID's
      {testchip("16F628A"), "HUP@write:0x0123", 0x0123},
      {testchip("16F628A"), "TERM@write:0x217F", 0x217F},
      {testchip("16F88"), "TERM@write:0x0011", 0x0013},  // a row of four words a cycle
      {testchip("16F88"), "TERM@write:0x0011+1ms", 0x0013},
      {testchip("16F716"), "TERM@write:0x2001", 0x2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type.name) + " " + c.signal);
    Bench b(c.type);
    const ChipImage old = junkchip(c.type, c.type.defaultconfig), fresh = everycell(c.type);
    b.setchip(old);
    RunOptions o;
    o.env["VKSIGNAL"] = c.signal;
    Ran r = b.run({"write", "-q", "-d", c.type.name, b.file("f.hex", chiptext(fresh))}, o);
    EXPECT_TRUE(r.signalled) << r.status << r.err;
    EXPECT_EQ(r.err, pgmnote(c.type));  // no violation
    EXPECT_EQ(chipdiff(b.chip(), c.last == 0xFFFF ? old : writtenthrough(fresh, erasedchip(c.type), c.last)), "");
  }
}

// A virtual time lands at the same moment on every run: the same chip
// after it; a later time, more of the write.
TEST(SimSignals, VksignalAtATimeLandsTheSameOnEveryRun) {
  const TestChip& t = testchip("16F84A");
  const ChipImage fresh = everycell(t);
  auto cellsnew = [&](const ChipImage& chip) {
    size_t n = 0;
    while (n < chip.program.size() && chip.program[n] == fresh.program[n]) ++n;
    return n;
  };
  std::vector<size_t> reached;
  for (const char* at : {"2s", "4s", "4s"}) {
    SCOPED_TRACE(at);
    Bench b(t);
    RunOptions o;
    o.env["VKSIGNAL"] = std::string("TERM@time:") + at;
    Ran r = b.run({"write", "-q", "-d", t.name, b.file("f.hex", chiptext(fresh))}, o);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.err, "");
    size_t n = cellsnew(b.chip());
    ASSERT_GT(n, 0u);
    EXPECT_LT(n, fresh.program.size());
    EXPECT_EQ(chipdiff(b.chip(), writtenthrough(fresh, erasedchip(t), unsigned(n - 1))), "");
    reached.push_back(n);
  }
  EXPECT_LT(reached[0], reached[1]);
  EXPECT_EQ(reached[1], reached[2]);
}

TEST(SimSignals, ABadVksignalStopsTheProgramAtStart) {
  struct Case {
    const char* value;
    const char* says;
  } cases[] = {
      {"TERM", "TERM: falta @"},
      {"FOO@cycle:1", "FOO@cycle:1: no es una señal"},
      {"TERM@cycle:0", "no es un evento"},
      {"TERM@time:5", "no es un evento"},
      {"TERM@write:0x2200", "TERM@write:0x2200: no es una celda del PIC16F84"},
      {"TERM@cycle:2+3", "el retraso tras el evento no es una duración"},
      {"TERM@cycle:2,", "señal vacía en la lista"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TempDir dir;
    RunOptions o;
    o.env = {{"VKSIM", dir.path() + "/chip.hex"}, {"VKSIGNAL", c.value}};
    Ran r = runvelko({"id"}, o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("velko: VKSIGNAL=") + c.value + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
