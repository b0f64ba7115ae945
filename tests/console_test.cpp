#include <gtest/gtest.h>

#include <string>

#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "screen/prompts.h"
#include "support/state.h"

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override { resetprompts(); }
};

const std::string PROMPT = "\n\nSu Elección (S,N): "_cp;

TEST_F(Console, GetchoiceFoldsCaseAndIgnoresKeysOutsideTheList) {
  struct Case {
    std::string keys;  // typed one at a time
    byte accepted;
  } cases[] = {
      {"s", 'S'},
      {"S", 'S'},
      {"n", 'N'},
      {",X5", 'N'},        // then n: the comma, a letter and a digit are ignored
      {std::string("\0;", 2), 'S'},  // F1's two codes: 0 and 59 (';') are ignored
  };
  for (const auto& c : cases) {
    platform::ScriptedConsole con;
    for (char k : c.keys) con.type(std::string(1, k));
    con.type(c.accepted == 'S' ? "s" : "n");
    EXPECT_EQ(getchoice("S,N"), c.accepted) << c.keys;
    EXPECT_EQ(CHOICE, c.accepted);
    // Ignored keys write nothing: only the prompt and the echo.
    EXPECT_EQ(con.output(), PROMPT + char(c.accepted) + "\n") << c.keys;
  }
}

TEST_F(Console, GetchoiceTakesNoScanCodeForAnOption) {
  // Down arrow (0, 80 'P'), Delete (0, 83 'S'), F8 (0, 66 'B'): none of them
  // chooses an option, however the second code reads.
  platform::ScriptedConsole con{"\x1b[B", "\x1b[3~", "\x1b[19~", "v"};
  EXPECT_EQ(getchoice("C,E,B,P,V,A,S"), 'V');
  EXPECT_EQ(con.output(), std::string("\n\nSu Elección (C,E,B,P,V,A,S): V\n"_cp));
}

TEST_F(Console, GetchoiceOnDigits) {
  platform::ScriptedConsole con{"!", "0", "2"};
  EXPECT_EQ(getchoice("1,2,3"), '2');
  EXPECT_EQ(con.output(), std::string("\n\nSu Elección (1,2,3): 2\n"_cp));
}

TEST_F(Console, GetchoiceLeavesAccentedLettersAlone) {
  // 0xA4 is "ñ" in CP437; no code from 0x80 up is folded.
  platform::ScriptedConsole con{"\xA4", "\x80", "c"};
  EXPECT_EQ(getchoice("C,E"), 'C');
}

TEST_F(Console, WaitkeyThrowsAwayKeysTypedAhead) {
  platform::ScriptedConsole con;
  con.typeahead("xyz");
  con.type("q");
  con.type("r");
  waitkey();
  EXPECT_EQ(con.output(), "\nPresione una tecla para continuar...\n");
  // The typed-ahead keys did not end the wait: q did, and r comes next.
  EXPECT_EQ(platform::readkey(), 'r');
}

TEST_F(Console, WaitkeyUsesUpATwoCodeKeyWhole) {
  platform::ScriptedConsole con{"\x1b[A", "k"};
  waitkey();  // Up arrow: 0 then 72
  EXPECT_EQ(platform::readkey(), 'k');
}

TEST_F(Console, ErrmsgSpacing) {
  platform::ScriptedConsole con{" ", " "};
  errmsg("Hola");
  errmsg("Hola\n");
  EXPECT_EQ(con.output(),
            "Hola\n\nPresione una tecla para continuar...\n"
            "Hola\n\n\nPresione una tecla para continuar...\n");
}

TEST_F(Console, GetstringCutsAtTheFirstControlCharacter) {
  struct Case {
    std::string typed, expected;
  } cases[] = {
      {"\n", ""},
      {"name.hex  \n", "name.hex  "},
      {"ABC\tDEF\n", "ABC"},
      {"a\x7f\xA2z\n", "a\x7f\xA2z"},  // DEL and CP437 letters stay
  };
  for (const auto& c : cases) {
    platform::ScriptedConsole con{c.typed};
    EXPECT_EQ(std::string(getstring()), c.expected);
  }
}

TEST_F(Console, GetstringTakesALongLineIn254CharacterPieces) {
  std::string line(300, 'x');
  line[253] = 'A';
  line[254] = 'B';
  platform::ScriptedConsole con{line + "\n"};
  std::string first = getstring();
  EXPECT_EQ(first.size(), 254u);
  EXPECT_EQ(first.back(), 'A');
  std::string second = getstring();
  EXPECT_EQ(second.size(), 46u);
  EXPECT_EQ(second.front(), 'B');
}

TEST(Cleanctrl, CutsOnlyBelow0x20) {
  char plain[] = "PROGRAMA.HEX";
  char empty[] = "";
  char tab[] = "a\tb";
  char high[] = "\x7f\x80\xff";
  EXPECT_STREQ(platform::cleanctrl(plain), "PROGRAMA.HEX");
  EXPECT_STREQ(platform::cleanctrl(empty), "");
  EXPECT_STREQ(platform::cleanctrl(tab), "a");
  EXPECT_STREQ(platform::cleanctrl(high), "\x7f\x80\xff");
}

TEST(Console437, TextsAreStoredAsCodePage437) {
  EXPECT_STREQ("ó"_cp, "\xA2");
  EXPECT_STREQ("í"_cp, "\xA1");
  EXPECT_STREQ("é"_cp, "\x82");
  EXPECT_STREQ("á"_cp, "\xA0");
  EXPECT_STREQ("Elección"_cp, "Elecci\xA2n");
}

// No byte of a name a message shows can move the cursor or start a line.
TEST(ShownNames, ControlCharactersAreEscaped) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"a\nb", "a\\nb"}, {"a\tb", "a\\tb"}, {"a\rb", "a\\rb"}, {"\x1b[2J", "\\x1b[2J"}, {"plain.hex", "plain.hex"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::escapedname(c.name), c.shown) << c.shown;
}

}  // namespace
