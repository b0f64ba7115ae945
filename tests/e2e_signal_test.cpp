// A programming run cut short by an interrupt, a termination request, a
// terminal that hangs up or any other signal that ends a process: the
// program ends at once (after the running write cycle), the programming
// voltage goes off, and the chip file holds a whole chip, the words written
// so far new and the rest as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "platform/process/shutdown.h"
#include "support/e2e.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/samples.h"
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

enum class Ending { CtrlC, Term, Hangup };

struct Outcome {
  bool midway = false;  // the run was still in program memory when it ended
};

void cut(Ending ending, int sig, Outcome& outcome) {
  SCOPED_TRACE("ending " + std::to_string(int(ending)));
  const ChipImage old = before(), fresh = wholechip();
  PtyOptions options;
  options.chip = chiptext(old);
  options.stderrfile = true;
  PtySession s(options);
  std::string hexfile = s.dir() + "/new.hex";
  std::FILE* f = std::fopen(hexfile.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(chiptext(fresh).c_str(), f);
  std::fclose(f);

  ASSERT_TRUE(tomenu(s));
  ASSERT_TRUE(tofileprompt(s));
  s.type(hexfile + "\r");
  // The key wait drops keys typed before it asks for one.
  ASSERT_TRUE(s.waitfor("Carga completa.\n\nPresione una tecla para continuar...\n"));
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  s.type("p");
  ASSERT_TRUE(s.waitfor("Memoria de Programa: programando...\n"));
  ASSERT_TRUE(s.waitfor("0008\b\b\b\b")) << s.output();  // eight words written and verified
  auto sent = std::chrono::steady_clock::now();
  switch (ending) {
    case Ending::CtrlC: s.type("\x03"); break;
    case Ending::Term: s.signal(SIGTERM); break;
    case Ending::Hangup: s.hangup(); break;
  }
  EXPECT_EQ(s.waitexit(5000), 128 + sig);  // as a shell shows it
  EXPECT_EQ(s.signalled(), sig);           // a death by the signal itself
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  EXPECT_LT(took.count(), 1000);
  if (ending != Ending::Hangup) {  // a hung-up terminal has no settings left to read
    EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
    EXPECT_EQ(s.output().find("Programación completa."), std::string::npos);
  }

  // A whole chip: words 0 to k-1 new, the rest old. The signal waits for
  // a running write cycle to end, so no word is left half-written and the
  // chip saw no broken timing.
  ChipImage chip;
  std::string problem;
  ASSERT_TRUE(readchip(s.chipfile(), SIZE, chip, problem)) << problem;
  int k = 0;
  while (k < SIZE && chip.program[size_t(k)] == fresh.program[size_t(k)]) ++k;
  outcome.midway = k < SIZE - 1;
  if (!outcome.midway) return;
  EXPECT_GE(k, 8);
  EXPECT_EQ(s.errors(), "");
  ChipImage expected = old;
  for (int i = 0; i < k; ++i) expected.program[size_t(i)] = fresh.program[size_t(i)];
  EXPECT_EQ(chipdiff(chip, expected), "") << "k " << k;
}

TEST(Signals, EndAProgrammingRunAtOnceWithTheVoltageOffAndAWholeChip) {
  struct Case {
    Ending ending;
    int sig;
  };
  const Case cases[] = {{Ending::CtrlC, SIGINT}, {Ending::Term, SIGTERM}, {Ending::Hangup, SIGHUP}};
  std::vector<std::thread> runs;
  for (const Case& c : cases) {
    runs.emplace_back([c] {
      // The run is stopped a few words in; on a machine busy enough to let
      // it reach the end of program memory first, it is tried again.
      Outcome outcome;
      for (int attempt = 0; attempt < 3 && !outcome.midway; ++attempt) cut(c.ending, c.sig, outcome);
      EXPECT_TRUE(outcome.midway) << "never stopped before the end of program memory";
    });
  }
  for (auto& t : runs) t.join();
}

// Every signal that ends a process and can be caught, sent to a command-line
// write midway: the hooks drive the lines idle before the program dies by
// that very signal, so the trace ends with the programming voltage off.
TEST(Signals, EveryOneEndsACommandLineWriteWithTheVoltageOff) {
  const std::vector<int>& all = platform::terminationsignals();
  const std::string image = chiptext(wholechip());
  std::vector<std::thread> runs;
  constexpr size_t THREADS = 4;
  for (size_t t = 0; t < THREADS; ++t) {
    runs.emplace_back([&, t] {
      for (size_t i = t; i < all.size(); i += THREADS) {
        int sig = all[i];
        SCOPED_TRACE(strsignal(sig));
        bool midway = false;
        for (int attempt = 0; attempt < 3 && !midway; ++attempt) {
          TempDir dir;
          std::string vcd = dir.path() + "/run.vcd";
          RunOptions o;
          o.env["VKSIM"] = dir.path() + "/chip.hex";
          o.env["VKTRACE"] = vcd;
          o.prefix = {"/usr/bin/prlimit", "--core=0"};  // the faults' and SIGQUIT's kin would dump one
          Child child({"write", "-d", "16F84", dir.write("new.hex", image)}, o);
          // Well into the write: its trace is about 5 MB.
          struct stat st = {};
          auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while ((stat(vcd.c_str(), &st) != 0 || st.st_size < 400'000) && std::chrono::steady_clock::now() < give)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
          child.signal(sig);
          Ran r = child.wait(5000);
          midway = r.out.find("completa") == std::string::npos;
          if (!midway) continue;  // a busy machine let it finish first
          EXPECT_TRUE(r.signalled) << r.status << r.err;
          EXPECT_EQ(r.status, 128 + sig);
          EXPECT_EQ(r.err, "");  // no violation, no voltage left on
          EXPECT_EQ(lastvalue(readfile(vcd), "socket", "pin4_vpp"), "0");
        }
        EXPECT_TRUE(midway) << "the write always finished before the signal";
      }
    });
  }
  for (auto& t : runs) t.join();
}

}  // namespace
