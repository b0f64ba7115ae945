/*
 * Checks the example files from both ends: assembling the source must give the committed HEX files
 * byte for byte, and loading them must give the expected memory. The second test runs the real
 * load command on a scripted console and compares the two HEX forms with each other, then one of
 * them with known values. A change to the assembly source therefore needs both HEX files and these
 * values updated.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/scripted.h"
#include "shell/load.h"
#include "support/hextext.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

const std::string EXAMPLES = std::string(VELKO_SOURCE_DIR) + "/examples/";

// Binary mode keeps line endings as they are, so they count in the comparison. A file that cannot
// be opened reads as an empty string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Examples, TheAssemblerStillMakesTheCommittedHexFiles) {
  ASSERT_NE(toolpath("gpasm"), "") << "gpasm is missing (Debian package gputils; scripts/setup installs it)";
  TempDir dir;
  struct Form {
    const char* options;
    const char* hex;
  } forms[] = {{"", "blink.hex"}, {"-a inhx8m", "blink-inhx8m.hex"}};
  for (const auto& form : forms) {
    std::string out = dir.path() + "/" + form.hex;
    std::string command = std::string("gpasm -q ") + form.options + " -o '" + out + "' '" +
                          EXAMPLES + "blink.asm' >/dev/null 2>&1";
    // Stops here on failure, since there would be no output worth comparing. The assembler's own
    // messages are discarded, so the command is shown instead.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(contents(out), contents(EXAMPLES + form.hex)) << form.hex;
  }
}

struct Image {
  std::vector<word> pmem, imem, dmem;
  word cmem, pused, cused, iused, dused;
  bool operator==(const Image&) const = default;
};

// Loads a file through the load command, as a user does from the menu.
Image loadexample(const std::string& name, std::string* shown) {
  MenuState s;
  s.DEVICE = 2;
  s.DEFAULTCONFIG = 0x3FF3;
  // The path with its Enter, then two key presses for the prompts that follow.
  platform::ScriptedConsole con{EXAMPLES + name + "\n", " ", " "};
  load(s);
  *shown = con.screen();
  return {std::vector<word>(s.PMEM, s.PMEM + 1024), std::vector<word>(s.IMEM, s.IMEM + 4),
          std::vector<word>(s.DMEM, s.DMEM + 64), s.CMEM[0], s.PUSED, s.CUSED, s.IUSED, s.DUSED};
}

TEST(Examples, BothFormsLoadToTheSameImage) {
  std::string shown32, shown8m;
  Image inhx32 = loadexample("blink.hex", &shown32);
  Image inhx8m = loadexample("blink-inhx8m.hex", &shown8m);
  EXPECT_EQ(inhx32, inhx8m);
  // No warning follows: the files carry a valid configuration word.
  EXPECT_NE(shown32.find(loadsummary(23, 1, 4, 6) + "Carga completa.\n"), std::string::npos);
  EXPECT_NE(shown8m.find(loadsummary(23, 1, 4, 6) + "Carga completa.\n"), std::string::npos);

  EXPECT_EQ(inhx32.pmem[0], 0x2805);  // goto start
  EXPECT_EQ(inhx32.pmem[1], 0);       // nothing between the reset and interrupt vectors
  EXPECT_EQ(inhx32.pmem[4], 0x0009);  // retfie
  // The last program word: addresses 0 to 0x16 make the 23 in the summary.
  EXPECT_EQ(inhx32.pmem[0x16], 0x0008);  // return
  EXPECT_EQ(inhx32.cmem, 0x3FF1);  // _CP_OFF & _WDT_OFF & _PWRTE_ON & _XT_OSC
  EXPECT_EQ(inhx32.imem, (std::vector<word>{1, 2, 3, 4}));
  // Five letters, the zero that brings the data count to 6, and one cell beyond it.
  EXPECT_EQ(std::vector<word>(inhx32.dmem.begin(), inhx32.dmem.begin() + 7),
            (std::vector<word>{'V', 'E', 'L', 'K', 'O', 0, 0}));
}

}  // namespace
