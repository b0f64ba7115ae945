// The interactive program with a chip of the 16F84's successors in the
// socket: the device menu offers the 16F84 family alone, and its sequences
// would program a successor wrongly or, with a configuration word made for
// the 16F84 (the internal oscillator with MCLR off on a 16F628A: 3F10),
// lock it out of this circuit. B and P read the device ID first and refuse
// it, whichever of the three is chosen; the chip is untouched.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/pty.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

void refused(const TestChip& chosen) {
  SCOPED_TRACE(chosen.name);
  const TestChip& socket = testchip("16F628A");  // PIC16F628A
  TempDir dir;
  // INTOSC with I/O, MCLR off: what would lock a 16F628A out.
  std::string hex = dir.write("lock.hex", hexfile({{0, 0x2805}, {1, 0x0000}, {CONFIGADDR, 0x3F10}}));
  PtyOptions options;
  options.env["VKCHIP"] = socket.name;
  const ChipImage before = junkchip(socket, 0x3FF1);
  options.chip = chiptext(before);
  options.stderrfile = true;
  PtySession s(options);
  ASSERT_TRUE(s.waitfor("continuar...\n"));
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,F,3,P): "));
  s.type(std::string(1, char(std::tolower(chosen.key))));
  ASSERT_TRUE(s.waitfor("continuar...\n"));
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  ASSERT_TRUE(tofileprompt(s));
  s.type(hex + "\r");
  ASSERT_TRUE(s.waitfor("Carga completa."));
  ASSERT_TRUE(s.waitfor("continuar...\n"));
  s.type(" ");
  // 3F10 has bits each of the three lacks, or protection bits set
  // unevenly: the load warns of it.
  ASSERT_TRUE(s.waitfor("bits inválidos"));
  ASSERT_TRUE(s.waitfor("continuar...\n"));
  s.type(" ");
  std::string shown = shownafter(s, "Su Elección (C,E,B,P,V,A,S): ");
  const std::string version = versionline(shown);
  ASSERT_NE(version, "") << shown;
  const std::string top = header(version, 1, chosen.header, hex);
  const std::string line = "El PIC del zócalo es un PIC16F628A, no un " + std::string(chosen.header) + ".\n";

  s.type("p");
  EXPECT_EQ(shownafter(s, "continuar...\n"), top + line + KEYPROMPT);
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  s.type("b");
  EXPECT_EQ(shownafter(s, "continuar...\n"), top + menutext() + "B\n" + line + KEYPROMPT);
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  s.type("s");
  ASSERT_TRUE(s.waitfor("Su Elección (S,N): "));
  s.type("s");
  ASSERT_TRUE(s.waitfor("continuar...\n"));
  s.type(" ");
  EXPECT_EQ(s.waitexit(), 0);
  // No write reached the chip: no violation either.
  EXPECT_EQ(s.errors(), "");
  ChipImage chip;
  std::string problem;
  ASSERT_TRUE(readchip(s.chipfile(), socket, chip, problem)) << problem;
  EXPECT_EQ(chipdiff(chip, before), "");
}

TEST(WrongChip, ASuccessorInTheSocketIsRefusedWhicheverChipIsChosen) {
  std::vector<std::thread> sessions;
  for (int i = 0; i < 3; ++i) sessions.emplace_back(refused, std::cref(chiptypes()[i]));  // C, F and 3
  for (auto& t : sessions) t.join();
}

}  // namespace
