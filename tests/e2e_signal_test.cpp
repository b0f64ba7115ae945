// A programming run cut short by an interrupt, a termination request, a
// terminal that hangs up or any other signal that ends a process: the
// program ends at once (after the running write cycle), the programming
// voltage goes off, and the chip file holds a whole chip, the words written
// so far new and the rest as they were.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/shutdown.h"
#include "support/e2e.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

constexpr int SIZE = 1024;

ChipImage before() {
  ChipImage chip = erasedchip(SIZE);
  for (int i = 0; i < SIZE; ++i) chip.program[size_t(i)] = unsigned(0x0100 + i) & 0x3FFF;
  for (unsigned i = 0; i < 4; ++i) chip.id[i] = 0x0010 + i;
  chip.config = 0x3FF2;
  for (unsigned i = 0; i < 64; ++i) chip.eeprom[i] = 0x40 + i;
  return chip;
}

// From the start to P of the interactive program, with a file of this
// text loaded: the program has begun programming.
bool startprogramming(PtySession& s, const std::string& text) {
  std::string hexfile = s.dir() + "/new.hex";
  std::FILE* f = std::fopen(hexfile.c_str(), "w");
  if (!f) return false;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  if (!tomenu(s) || !tofileprompt(s)) return false;
  s.type(hexfile + "\r");
  // The key wait drops keys typed before it asks for one.
  if (!s.waitfor("Carga completa.\n\nPresione una tecla para continuar...\n")) return false;
  s.type(" ");
  if (!s.waitfor("Su Elección (C,E,B,P,V,A,S): ")) return false;
  s.type("p");
  return s.waitfor("Memoria de Programa: programando...\n");
}

enum class Ending { CtrlC, Term, Hangup };

// The program stopped (VKSIGNAL=STOP) as word 8's cycle begins; the ending
// sent then, and the program let go on: it ends once that cycle is over.
void cut(Ending ending, int sig) {
  SCOPED_TRACE("ending " + std::to_string(int(ending)));
  const ChipImage old = before(), fresh = wholechip();
  PtyOptions options;
  options.chip = chiptext(old);
  options.stderrfile = true;
  options.env["VKSIGNAL"] = "STOP@write:0x0008";
  PtySession s(options);
  ASSERT_TRUE(startprogramming(s, chiptext(fresh)));
  ASSERT_TRUE(eventually([&] { return stopped(s.pid()); })) << s.output();
  switch (ending) {
    case Ending::CtrlC:
      // The terminal's line discipline sends SIGINT on its own time.
      s.type("\x03");
      ASSERT_TRUE(eventually([&] { return pending(s.pid(), SIGINT); }));
      break;
    case Ending::Term: s.signal(SIGTERM); break;
    case Ending::Hangup:
      // The hang-up comes once every copy of the terminal's master side is
      // closed (another session's child may hold one until its exec), and
      // brings its own SIGCONT after its SIGHUP.
      s.hangup();
      break;
  }
  if (ending != Ending::Hangup) s.signal(SIGCONT);
  EXPECT_EQ(s.waitexit(5000), 128 + sig);  // as a shell shows it
  EXPECT_EQ(s.signalled(), sig);           // a death by the signal itself
  if (ending != Ending::Hangup) {  // a hung-up terminal has no settings left to read
    EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
    EXPECT_EQ(s.output().find("Programación completa."), std::string::npos);
  }

  // A whole chip: words 0 to 8 new, the rest old. The signal waits for
  // the running write cycle to end, so no word is left half-written, the
  // chip saw no broken timing, and nothing more is written after it.
  ChipImage chip;
  std::string problem;
  ASSERT_TRUE(readchip(s.chipfile(), SIZE, chip, problem)) << problem;
  EXPECT_EQ(s.errors(), "");
  ChipImage expected = old;
  for (int i = 0; i <= 8; ++i) expected.program[size_t(i)] = fresh.program[size_t(i)];
  EXPECT_EQ(chipdiff(chip, expected), "");
}

TEST(Signals, EndAProgrammingRunAtOnceWithTheVoltageOffAndAWholeChip) {
  struct Case {
    Ending ending;
    int sig;
  };
  const Case cases[] = {{Ending::CtrlC, SIGINT}, {Ending::Term, SIGTERM}, {Ending::Hangup, SIGHUP}};
  std::vector<std::thread> runs;
  for (const Case& c : cases) runs.emplace_back([c] { cut(c.ending, c.sig); });
  for (auto& t : runs) t.join();
}

// Every signal that ends a process and can be caught, raised in a
// command-line write as word 0x100's cycle begins: the hooks drive the
// lines idle before the program dies by that very signal, so the trace
// ends with the programming voltage off, and the chip holds words 0 to
// 0x100.
TEST(Signals, EveryOneEndsACommandLineWriteWithTheVoltageOff) {
  const std::vector<int>& all = platform::terminationsignals();
  const ChipImage fresh = wholechip();
  const std::string image = chiptext(fresh);
  std::vector<std::thread> runs;
  constexpr size_t THREADS = 4;
  for (size_t t = 0; t < THREADS; ++t) {
    runs.emplace_back([&, t] {
      for (size_t i = t; i < all.size(); i += THREADS) {
        int sig = all[i];
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        std::string vcd = dir.path() + "/run.vcd";
        RunOptions o;
        o.env["VKSIM"] = dir.path() + "/chip.hex";
        o.env["VKTRACE"] = vcd;
        o.env["VKSIGNAL"] = std::to_string(sig) + "@write:0x0100";
        o.prefix = {"/usr/bin/prlimit", "--core=0"};  // the faults' and SIGQUIT's kin would dump one
        Ran r = runvelko({"write", "-d", "16F84", dir.write("new.hex", image)}, o);
        EXPECT_TRUE(r.signalled) << r.status << r.err;
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(r.err, "");  // no violation, no voltage left on
        EXPECT_EQ(lastvalue(readfile(vcd), "socket", "pin4_vpp"), "0");
        ChipImage chip, expected = erasedchip(SIZE);
        std::string problem;
        ASSERT_TRUE(readchip(dir.path() + "/chip.hex", SIZE, chip, problem)) << problem;
        for (int w = 0; w <= 0x100; ++w) expected.program[size_t(w)] = fresh.program[size_t(w)];
        EXPECT_EQ(chipdiff(chip, expected), "");
      }
    });
  }
  for (auto& t : runs) t.join();
}

// The same on the USB adapter, whose frames go out queued ahead of the
// chip: the signal, raised as word 0x100's cycle begins, ends the run once
// what the adapter holds is clocked out, the voltage off, no violation,
// and the chip holds the file's words from 0 to 0x100 or a little past
// (what was queued before the signal came), the rest erased.
TEST(Signals, EndACommandLineWriteOnTheUsbAdapterWithTheVoltageOff) {
  const ChipImage fresh = wholechip();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    std::string vcd = dir.path() + "/run.vcd";
    RunOptions o;
    o.env["VKSIM"] = dir.path() + "/chip.hex";
    o.env["VKTRACE"] = vcd;
    o.env["VKSIGNAL"] = std::to_string(sig) + "@write:0x0100";
    Ran r = runvelko({"write", "-p", "ftdi", "-d", "16F84", dir.write("new.hex", chiptext(fresh))}, o);
    EXPECT_TRUE(r.signalled) << r.status << r.err;
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lastvalue(readfile(vcd), "socket", "pin4_vpp"), "0");
    ChipImage chip;
    std::string problem;
    ASSERT_TRUE(readchip(dir.path() + "/chip.hex", SIZE, chip, problem)) << problem;
    int last = 0x100;
    while (last + 1 < SIZE && chip.program[size_t(last + 1)] == fresh.program[size_t(last + 1)]) ++last;
    EXPECT_LT(last, 0x110);
    ChipImage expected = erasedchip(SIZE);
    for (int w = 0; w <= last; ++w) expected.program[size_t(w)] = fresh.program[size_t(w)];
    EXPECT_EQ(chipdiff(chip, expected), "");
  }
}

// An interrupt or a termination request that lands inside a programming
// cycle (as the command that begins it is taken, or within its wait, or
// the wait after end programming on the chips that time their own pulse):
// the cycle runs its whole time, the cell it writes takes its word, the
// voltage falls only after it, and nothing more is written. The chip
// model's list of violations, empty, proves the timing: the voltage off
// or a clock edge before the cycle's time is over is one (a cut-short
// cycle), and so is the voltage left on at the end.
struct Inside {
  const TestChip& type;
  std::string pace;  // "menu", "slow" or "" (the makers' times)
  unsigned cell;     // the cell whose cycle it lands in
  std::string delay; // after the cycle began: "" (as it begins), "+5ms"
  unsigned last;     // the last cell that cycle writes
};

void inside(const Inside& c, int sig) {
  const ChipImage old = junkchip(c.type, c.type.defaultconfig), fresh = everycell(c.type);
  char event[64];
  std::snprintf(event, sizeof event, "%s@write:0x%04X%s", sig == SIGINT ? "INT" : "TERM", c.cell, c.delay.c_str());
  SCOPED_TRACE(std::string(c.type.name) + " " + (c.pace.empty() ? "documented" : c.pace) + " " + event);
  ChipImage chip;
  std::string problem;
  if (c.pace == "menu") {
    // The interactive program writes over what the chip holds.
    PtyOptions options;
    options.chip = chiptext(old);
    options.stderrfile = true;
    options.env["VKSIGNAL"] = event;
    PtySession s(options);
    ASSERT_TRUE(startprogramming(s, chiptext(fresh)));
    EXPECT_EQ(s.waitexit(), 128 + sig);
    EXPECT_EQ(s.signalled(), sig);
    EXPECT_EQ(s.errors(), "");
    ASSERT_TRUE(readchip(s.chipfile(), c.type, chip, problem)) << problem;
    EXPECT_EQ(chipdiff(chip, writtenthrough(fresh, old, c.last)), "");
    return;
  }
  Bench b(c.type);
  b.setchip(old);
  RunOptions o;
  o.env["VKSIGNAL"] = event;
  std::vector<std::string> args = {"write", "-q", "-d", c.type.name};
  if (c.pace == "slow") args.push_back("--slow");
  args.push_back(b.file("f.hex", chiptext(fresh)));
  Ran r = b.run(args, o);
  EXPECT_EQ(r.status, 128 + sig) << r.err;
  EXPECT_TRUE(r.signalled);
  EXPECT_EQ(r.err, pgmnote(c.type));
  EXPECT_EQ(chipdiff(b.chip(), writtenthrough(fresh, erasedchip(c.type), c.last)), "");
}

TEST(Signals, OneInsideAProgrammingCycleWaitsForItsEnd) {
  const TestChip &f84 = testchip("16F84"), &f84a = testchip("16F84A"), &f628a = testchip("16F628A"), &f88 = testchip("16F88"),
                 &f716 = testchip("16F716");
  const Inside cases[] = {
      // The interactive program: 20 ms a cycle, its end polled on the timer.
      {f84, "menu", 0x0010, "", 0x0010},
      {f84, "menu", 0x0010, "+5ms", 0x0010},
      {f84, "menu", 0x2105, "+19ms", 0x2105},
      // --slow: the same 20 ms on the command line.
      {f84a, "slow", 0x0010, "+5ms", 0x0010},
      {f88, "slow", 0x0011, "+19ms", 0x0013},
      // The makers' times: the cycle's wait is slept through.
      {f84a, "", 0x0010, "", 0x0010},
      {f84a, "", 0x0010, "+3ms", 0x0010},
      {f84a, "", 0x2105, "+9ms", 0x2105},
      {f628a, "", 0x0123, "+2ms", 0x0123},
      {f628a, "", 0x217F, "+5ms", 0x217F},
      {f88, "", 0x0011, "+1ms", 0x0013},      // a row of four, pulsed 2 ms
      {f88, "", 0x0011, "+2050us", 0x0013},   // in the 100 µs after end programming
      {f88, "", 0x2105, "+3ms", 0x2105},
      {f716, "", 0x0011, "+1ms", 0x0013},
      {f716, "", 0x2001, "+1ms", 0x2001},
      {f716, "", 0x2007, "+1ms", 0x2007},     // held until the counter has left 0x2007
  };
  std::vector<std::thread> runs;
  for (int sig : {SIGINT, SIGTERM})
    runs.emplace_back([&cases, sig] {
      for (const Inside& c : cases) inside(c, sig);
    });
  for (auto& t : runs) t.join();
}

}  // namespace
