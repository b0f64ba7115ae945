// A programming run cut short by an interrupt, a termination request or a
// terminal that hangs up: the program ends at once (after the running write
// cycle), the programming voltage goes off, and the chip file holds a whole
// chip, the words written so far new and the rest as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/pty.h"
#include "support/samples.h"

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

}  // namespace
