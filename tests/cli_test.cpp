// The command line's --config: the words the configuration editor composes,
// named by their settings, and the settings velko lists for a chip.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "chips/chips.h"
#include "support/run.h"

namespace {

TEST(Config, SettingsComposeTheEditorsWordInTheDevicesLayout) {
  struct Case {
    int device;  // the chip table's code
    const char* text;
    word value;
  } cases[] = {
      {1, "hs,wdt=on,pwrt=off,cp=on", 0x3FE6}, {2, "xt,wdt=on,pwrt=on,cp=on", 0x0005},
      {3, "osc=xt,wdt=on,pwrt=on,cp=on", 0x0005},
      // Left out: RC, watchdog off, power-up timer on, no protection.
      {1, "rc", 0x3FFB}, {2, "RC", 0x3FF3}, {2, "cp=off", 0x3FF3},
      {2, "wdt=on", 0x3FF7}, {1, "pwrt=off", 0x3FF3}, {2, "pwrt=off", 0x3FFB},
      {2, "Xt,CP=on", 0x0001},
      {2, "3ff1", 0x3FF1}, {2, "0x3FF1", 0x3FF1}, {2, "0xF", 0x000F}, {2, "0000", 0x0000},
  };
  for (const auto& c : cases) {
    ConfigWords words;
    EXPECT_TRUE(parseconfig(*chiprow(c.device), c.text, words)) << c.text;
    EXPECT_TRUE(words.given[0]) << c.text;
    EXPECT_FALSE(words.given[1]) << c.text;
    EXPECT_EQ(words.value[0], c.value) << c.text;
  }
}

TEST(Config, RefusesWhatNamesNoWord) {
  for (const char* text : {"", "xt,", ",xt", "xt,hs", "wdt=on,wdt=off", "wdt", "wdt=", "cp=yes", "osc=rc4",
                           "4000", "FFFF", "3ff", "3ff1x", "0x", "0x12345", "xt;wdt=on", "xt, wdt=on", "config2:fcmen=on", "3FF1,wdt=on"}) {
    ConfigWords words;
    EXPECT_FALSE(parseconfig(*chiprow(2), text, words)) << text;
  }
}

// What --list-settings lists for a chip (the completion offers it after
// -c) is every choice of each of its words' settings, each once, and each
// a setting --config takes for that chip; without -d, every chip's.
TEST(Config, TheSettingsListedAreThoseTheChipTakes) {
  std::set<std::string> everychip;
  for (const ChipRow& row : CHIPS) {
    SCOPED_TRACE(row.name);
    Ran r = runvelko({"--list-settings", "-d", row.name + 3});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> seen;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      ConfigWords words;
      EXPECT_TRUE(parseconfig(row, line, words)) << line;
      EXPECT_TRUE(seen.insert(line).second) << line << " twice";
      everychip.insert(line);
    }
    size_t choices = 0;
    bool second = false;
    for (const ChipMemory& m : row.memories) {
      if (m.kind != Kind::Config) continue;
      const ConfigLayout& layout = layoutof(row, m);
      for (int f = 0; f < layout.count; ++f) choices += size_t(layout.fields[f].count) * (f == 0 && !second ? 2 : 1);
      second = true;
    }
    EXPECT_EQ(seen.size(), choices);
  }
  Ran all = runvelko({"--list-settings"});
  std::set<std::string> listed;
  std::istringstream lines(all.out);
  for (std::string line; std::getline(lines, line);) listed.insert(line);
  EXPECT_EQ(listed, everychip);
}

}  // namespace
