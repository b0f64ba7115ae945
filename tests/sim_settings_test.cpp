// The simulator's settings: VKFAULT's list, and VKPGM, VKFAULT and
// VKCHIPREV as the program takes them at start (a bad one ends it there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console/cp437.h"
#include "platform/pc/io.h"
#include "sim/sim.h"
#include "start/pc.h"
#include "support/tempdir.h"

namespace {

// Each row parses one list for one chip type. An empty problem means the list must be taken;
// otherwise it holds the start of the message expected with the refusal.
TEST(SimSettings, FaultListsAreReadOrRefusedNamingTheBadItem) {
  struct Case {
    const char* text;
    sim::ChipType type;
    std::string problem;  // "": taken
  } cases[] = {
      {"novdd", sim::ChipType::PIC16F84, ""},
      {"NoVpp, clockopen,dataopen", sim::ChipType::PIC16F84, ""},
      {"datalow,weakcell=0x3FF", sim::ChipType::PIC16F84, ""},
      {"weakcell=3FFH", sim::ChipType::PIC16F84, ""},
      {"weakcell=4095,noisy", sim::ChipType::PIC16F648A, ""},
      {"noisy:12345,datahigh", sim::ChipType::PIC16F84, ""},
      {"novdd,vddlow", sim::ChipType::PIC16F84, "vddlow: no es una falla del circuito (novdd, novpp"},
      {"weakcell=0x400", sim::ChipType::PIC16F84,
       "weakcell=0x400: no es una dirección de la memoria de programa del PIC16F84 (0 a 0x3FF)"_cp},
      {"weakcell", sim::ChipType::PIC16F84, "weakcell: no es una falla"},
      {"weakcell=", sim::ChipType::PIC16F84, "weakcell=: no es una dirección"_cp},
      {"weakcell=12x", sim::ChipType::PIC16F716, "weakcell=12x: no es una dirección de la memoria de programa del PIC16F716 (0 a 0x7FF)"_cp},
      {"weakcell=1,weakcell=2", sim::ChipType::PIC16F84, "weakcell=2: una sola celda débil"_cp},
      {"noisy:x", sim::ChipType::PIC16F84, "noisy:x: la semilla no es un número"_cp},
      {"noisy=3", sim::ChipType::PIC16F84, "noisy=3: no es una falla"},
      {"novdd,,novpp", sim::ChipType::PIC16F84, "falla vacía en la lista"_cp},
      {"novdd,", sim::ChipType::PIC16F84, "falla vacía en la lista"_cp},
      {"datalow,datahigh", sim::ChipType::PIC16F84, "datalow y datahigh"},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so no fault carries over from the row before. The type sets the
    // range of weakcell: 0x400 is refused on the PIC16F84, whose last cell is 0x3FF, while 4095 is
    // taken on the PIC16F648A.
    sim::Options options(c.type);
    std::string problem;
    bool taken = sim::parsefaults(c.text, options, problem);
    EXPECT_EQ(taken, c.problem.empty()) << c.text << " -> " << problem;
    // Only as much of the message as the row gives is compared. For a row that must be taken this
    // compares two empty strings, so the check above is the one that decides.
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << c.text << " -> " << problem;
  }
  // The table checks only the verdict and message; here the parsed values must also land in the
  // options, the weak cell under fault and the rest under circuit.
  sim::Options options;
  std::string problem;
  ASSERT_TRUE(sim::parsefaults("clockopen,weakcell=0x10,noisy:9", options, problem));
  EXPECT_TRUE(options.circuit.clockopen);
  EXPECT_FALSE(options.circuit.novdd);
  EXPECT_EQ(options.fault.weakcell, 0x10);
  EXPECT_TRUE(options.circuit.noisy);
  EXPECT_EQ(options.circuit.seed, 9u);
}

// startpc() takes its settings from the environment, so each test sets variables and calls it, as
// often as it needs within one process.
class SimStart : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VKSIM", (dir.path() + "/chip.hex").c_str(), 1); }
  void TearDown() override {
    // The environment outlives a test, so a variable left set would change the next one's start.
    for (const char* name : {"VKSIM", "VKCHIP", "VKCHIPREV", "VKPGM", "VKFAULT"}) unsetenv(name);
    sim::stopsim();
  }
  // Destroyed only after TearDown(), so the simulator is stopped while the directory of its chip
  // file still exists.
  TempDir dir;
};

TEST_F(SimStart, ThePgmPinIsHeldLowUnlessToldToFloat) {
  setenv("VKCHIP", "16F628A", 1);
  startpc();
  EXPECT_FALSE(sim::chip().pgmfloats);
  // An empty value counts as low, the same as the variable not being set.
  for (const char* low : {"low", "LOW", ""}) {
    setenv("VKPGM", low, 1);
    startpc();
    EXPECT_FALSE(sim::chip().pgmfloats) << low;
  }
  setenv("VKPGM", "Float", 1);
  startpc();
  EXPECT_TRUE(sim::chip().pgmfloats);
  setenv("VKPGM", "high", 1);
  // The exit happens in a child process, so the test carries on after it. The pattern is matched
  // against the child's stderr.
  EXPECT_EXIT(startpc(), ::testing::ExitedWithCode(2), "^velko: VKPGM=high: no es un estado de la pata PGM \\(low o float\\)\n$");
}

TEST_F(SimStart, FaultsReachTheCircuitAndABadListStopsTheStart) {
  setenv("VKFAULT", "datalow,weakcell=0x3FF", 1);
  startpc();
  EXPECT_EQ(sim::chip().fault.weakcell, 0x3FF);
  outportb(0x37A, 0x05);  // the data line released: shorted low all the same
  // The parallel port inverts this status bit, so a line held low reads as 1.
  EXPECT_TRUE(inportb(0x379) & 0x80);
  // One bad item refuses the whole list, even after a good one. The message gives the full value,
  // then the item, and reaches stderr without the accents the parser's own text has.
  setenv("VKFAULT", "novdd,weakcell=0x400", 1);
  EXPECT_EXIT(startpc(), ::testing::ExitedWithCode(2),
              "^velko: VKFAULT=novdd,weakcell=0x400: weakcell=0x400: no es una direccion de la memoria de programa "
              "del PIC16F84 \\(0 a 0x3FF\\)\n$");
  setenv("VKFAULT", "nochip", 1);
  EXPECT_EXIT(startpc(), ::testing::ExitedWithCode(2),
              "^velko: VKFAULT=nochip: nochip: no es una falla del circuito \\(novdd, novpp, clockopen, dataopen, "
              "datalow, datahigh, weakcell=direccion o noisy\\[:semilla\\]\\)\n$");
}

// The top revision depends on the chip: the 16F88 takes 15 and refuses 16, as four bits end at 15,
// while the 16F716 refuses 32, as five end at 31.
TEST_F(SimStart, TheRevisionFitsTheBitsTheTypesIdHas) {
  struct Case {
    const char* chip;
    const char* revision;
    int top;  // -1: taken
  } cases[] = {
      {"16F88", "15", -1}, {"16F88", "16", 15}, {"16F818", "0", -1}, {"16F628A", "31", -1},
      {"16F716", "32", 31}, {"16F84A", "31", -1}, {"16F84", "31", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " " + c.revision);
    setenv("VKCHIP", c.chip, 1);
    setenv("VKCHIPREV", c.revision, 1);
    if (c.top < 0) {
      startpc();
      EXPECT_EQ(sim::chip().revision, std::atoi(c.revision));
    } else {
      EXPECT_EXIT(startpc(), ::testing::ExitedWithCode(2),
                  "^velko: VKCHIPREV=" + std::string(c.revision) + ": no es una revision \\(de 0 a " +
                      std::to_string(c.top) + "\\)\n$");
    }
  }
}

}  // namespace
