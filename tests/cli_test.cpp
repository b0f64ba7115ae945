// The command line's --config: the words the configuration editor composes,
// named by their settings.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli.h"
#include "device/device.h"
#include "chips/chips.h"
#include "support/state.h"

namespace {

TEST(Config, SettingsComposeTheEditorsWordInTheDevicesLayout) {
  // Device 1 and device 2 place the same settings on different bits. On device 2, "Xt,CP=on" gives
  // 0x0001: XT sets bit 0, the watchdog left out stays off, the timer left out stays on with bit 3
  // clear, and protection clears bits 4 to 13.
  struct Case {
    int device;  // DEVICE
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
    resetglobals();
    ConfigWords words;
    EXPECT_TRUE(parseconfig(*chiprow(c.device), c.text, words)) << c.text;
    EXPECT_TRUE(words.given[0]) << c.text;
    EXPECT_FALSE(words.given[1]) << c.text;
    EXPECT_EQ(words.value[0], c.value) << c.text;
  }
}

TEST(Config, RefusesWhatNamesNoWord) {
  resetglobals();
  // Bare hexadecimal needs four digits, so "3ff" fails although "0xF" passes above. 4000 already
  // sets bit 14, past the word's last bit, and a number cannot be mixed with settings.
  for (const char* text : {"", "xt,", ",xt", "xt,hs", "wdt=on,wdt=off", "wdt", "wdt=", "cp=yes", "osc=rc4",
                           "4000", "FFFF", "3ff", "3ff1x", "0x", "0x12345", "xt;wdt=on", "xt, wdt=on", "config2:fcmen=on", "3FF1,wdt=on"}) {
    ConfigWords words;
    EXPECT_FALSE(parseconfig(*chiprow(2), text, words)) << text;
  }
}

}  // namespace
