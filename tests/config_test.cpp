/*
 * Drives the configuration-word editor with scripted keys and checks the word it leaves in
 * CMEM[0], the CUSED flag and the exact text on the screens. Most tests call config() with a
 * layout number, often through the fixture's compose(), while the last three enter by
 * config_menu(), which goes by DEVICE. Tests that run the editor in a loop renew the state before
 * each run, so that a result cannot come from the run before. One test takes its expected words
 * from the gputils headers installed on the machine instead of from a table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "shell/device.h"
#include "support/state.h"

namespace {

class Config : public ::testing::Test {
 protected:
  void SetUp() override { resetprompts(); }
  // Runs the editor in a layout on four answers, one key each, and a key
  // for the summary; returns what it wrote.
  std::string compose(int tipo, const std::string& answers) {
    // All keys are queued before config() starts, since it reads them while it runs. The answers
    // must not contain V, which leaves before the summary; the test of Volver scripts its own
    // console.
    platform::ScriptedConsole con;
    for (char k : answers) con.type(std::string(1, k));
    con.type(" ");
    config(*s, tipo);
    return con.output();
  }
  FreshState s;
};

// Plain ASCII, so it needs no _cp, unlike the accented texts it is appended to.
const std::string KEY = "\nPresione una tecla para continuar...\n";

// What stands below the header.
std::string body(const std::string& screen) {
  // A screen without the rule is returned whole. Without that check, npos + end.size() would wrap
  // round to a small offset and substr would silently drop the start of the screen.
  const std::string end = "---------------------------------\n\n";
  size_t at = screen.find(end);
  return at == std::string::npos ? screen : screen.substr(at + end.size());
}

// The low two bits hold the oscillator (L 0, X 1, H 2, R 3) and bit 2 is set for watchdog on. Bit
// 3 means timer on in layout 1 and timer off in layout 2. Protection clears bit 4 alone in layout
// 1, but bits 4 to 13 in layout 2. So HADA is 2 + 4 + 0 + 0x3FE0 = 0x3FE6 in layout 1, and 2 + 4 +
// 8 + 0 = 0x000E in layout 2.
TEST_F(Config, AnswersAndTheWordTheyMake) {
  struct Case {
    int tipo;
    const char* answers;  // oscillator, watchdog, power-up timer, protection
    word confid;
  } cases[] = {
      {1, "RDAD", 0x3FFB},  // the PIC16C84's default configuration
      {2, "RDAD", 0x3FF3},  // the PIC16F84's and PIC16F83's
      {1, "HADA", 0x3FE6},
      {2, "XAAA", 0x0005},
      {3, "XAAA", 0x0005},  // 3 is layout 2
      {1, "XAAD", 0x3FFD},
      {1, "LDDA", 0x3FE0},
      {2, "LDDD", 0x3FF8},
      {2, "HADA", 0x000E},
      {1, "rdad", 0x3FFB},  // lower-case keys
  };
  for (const auto& c : cases) {
    s.renew();
    compose(c.tipo, c.answers);
    EXPECT_EQ(s->CMEM[0], c.confid) << c.tipo << " " << c.answers;
    EXPECT_EQ(s->CUSED, 1);
  }
}

// The __CONFIG constants of gputils' processor header: lines like
// "_CP_OFF   EQU  H'3FFF'".
std::map<std::string, unsigned> configconstants(const std::string& header) {
  std::map<std::string, unsigned> found;
  // A header that cannot be opened yields an empty map, which the caller takes as not installed.
  std::ifstream in("/usr/share/gputils/header/" + header);
  std::string s;
  while (std::getline(in, s)) {
    std::istringstream fields(s);
    std::string name, equ, value;
    fields >> name >> equ >> value;
    // The size test ensures at least one character between the quotes, as stoul throws on an empty
    // string. H'3FFF' has 7 characters, so substr(2, 4) gives 3FFF.
    if (name.size() > 1 && name[0] == '_' && equ == "EQU" && value.size() > 3 &&
        value.compare(0, 2, "H'") == 0 && value.back() == '\'')
      found[name] = unsigned(std::stoul(value.substr(2, value.size() - 3), nullptr, 16));
  }
  return found;
}

TEST_F(Config, EveryWordAgreesWithTheAssemblersConstants) {
  struct Chip {
    const char* header;
    int tipo;
  } chips[] = {{"p16c84.inc", 1}, {"p16f84.inc", 2}, {"p16f83.inc", 2}};
  const char* osc[][2] = {{"X", "_XT_OSC"}, {"L", "_LP_OSC"}, {"R", "_RC_OSC"}, {"H", "_HS_OSC"}};
  const char* wdt[][2] = {{"A", "_WDT_ON"}, {"D", "_WDT_OFF"}};
  const char* pwrt[][2] = {{"A", "_PWRTE_ON"}, {"D", "_PWRTE_OFF"}};
  const char* cp[][2] = {{"A", "_CP_ON"}, {"D", "_CP_OFF"}};
  bool any = false;
  for (const auto& chip : chips) {
    auto k = configconstants(chip.header);
    if (k.empty()) continue;
    any = true;
    // A usual PIC16F84 setting: _CP_OFF & _WDT_OFF & _PWRTE_ON & _XT_OSC.
    if (chip.tipo == 2) {
      // Watchdog off clears bit 2, timer on clears bit 3 and XT leaves 01 in the low bits, hence
      // 0x3FF1.
      EXPECT_EQ(k["_CP_OFF"] & k["_WDT_OFF"] & k["_PWRTE_ON"] & k["_XT_OSC"], 0x3FF1u);
    }
    for (auto& o : osc)
      for (auto& w : wdt)
        for (auto& p : pwrt)
          for (auto& c : cp) {
            std::string answers = std::string(o[0]) + w[0] + p[0] + c[0];
            // Checked before the lookups below, because operator[] would add a missing name as 0
            // and the failure would look like a wrong word.
            for (const char* name : {o[1], w[1], p[1], c[1]}) ASSERT_TRUE(k.count(name)) << name;
            s.renew();
            compose(chip.tipo, answers);
            EXPECT_EQ(s->CMEM[0], k[o[1]] & k[w[1]] & k[p[1]] & k[c[1]]) << chip.header << " " << answers;
          }
  }
  EXPECT_TRUE(any) << "gputils' processor headers are missing (Debian package gputils; scripts/setup installs it)";
}

TEST_F(Config, TheFourScreensAndTheSummary) {
  std::string out = compose(1, "HADA");
  std::string prompt = "\n\nSu Elección ("_cp;
  std::string expected[] = {
      "Configuración del Oscilador:\n\n"
      "  X   Oscilador XT\n"
      "  L   Oscilador LP\n"
      "  R   Oscilador RC\n"
      "  H   Oscilador HS\n\n"
      "  V   Volver\n"_cp + prompt + "X,L,R,H,V): H\n",
      "Configuración del Watch Dog Timer:\n\n"
      "  A   Activado\n"
      "  D   Desactivado\n\n"
      "  V   Volver\n"_cp + prompt + "A,D,V): A\n",
      "Configuración del Power On Reset Timer:\n\n"
      "  A   Activado\n"
      "  D   Desactivado\n\n"
      "  V   Volver\n\n"_cp + prompt + "A,D,V): D\n",
      "Protección de Código:\n\n"
      "  A   Activado\n"
      "  D   Desactivado\n\n"
      "  V   Volver\n"_cp + prompt + "A,D,V): A\n",
      "La configuración es: \n\n"
      "  Oscilador:            HS\n"
      "  Watch Dog Timer:      Activado\n"
      "  Power on Reset:       Desactivado\n"
      "  Protección de código: Activado \n"_cp + KEY,
  };
  // Each screen begins with a form feed, so the output is cut from one to the next, and the last
  // piece runs to the end.
  size_t at = 0;
  for (const auto& screen : expected) {
    ASSERT_EQ(out[at], '\f');
    size_t next = out.find('\f', at + 1);
    EXPECT_EQ(body(out.substr(at + 1, next == std::string::npos ? next : next - at - 1)), screen);
    at = next;
  }
  // After the summary no further form feed may follow, so no sixth screen was drawn.
  EXPECT_EQ(at, std::string::npos);
}

TEST_F(Config, TheSummaryShowsTheChoicesNotTheBits) {
  // A power-up timer that is on: bit 3 set in layout 1, clear in layout 2.
  for (int tipo : {1, 2}) {
    s.renew();
    std::string out = compose(tipo, "XDAD");
    EXPECT_NE(out.find("  Oscilador:            XT\n"
                       "  Watch Dog Timer:      Desactivado\n"
                       "  Power on Reset:       Activado\n"
                       "  Protección de código: Desactivado \n"_cp),
              std::string::npos);
    // XDAD makes 0x3FF9 in layout 1 and 0x3FF1 in layout 2, under the same summary.
    EXPECT_EQ(s->CMEM[0] & 0x0008, tipo == 1 ? 0x0008 : 0);
  }
}

TEST_F(Config, VolverOnAnyScreenChangesNothing) {
  for (const char* answers : {"V", "XV", "XAV", "XAAV", "xaav"}) {
    s.renew();
    // A value none of these answers could make, so any store by the editor would show.
    s->CMEM[0] = 0x1234;
    s->CUSED = 0;
    platform::ScriptedConsole con;
    for (const char* k = answers; *k; ++k) con.type(std::string(1, *k));
    config(*s, 2);
    EXPECT_EQ(s->CMEM[0], 0x1234) << answers;
    EXPECT_EQ(s->CUSED, 0) << answers;
    EXPECT_EQ(con.output().find("La configuraci"), std::string::npos) << answers;
    // The echo of V comes last: the editor returns without another screen or a wait for a key.
    EXPECT_EQ(con.output().substr(con.output().size() - 2), "V\n") << answers;
  }
}

TEST_F(Config, TheWordReplacesTheLoadedOneAndNeedsNoFile) {
  // Bits 14 and 15 are set here to show that the old word is not merged into the new one.
  s->CMEM[0] = 0xFFF1;
  s->CUSED = 1;
  compose(2, "RDAD");
  EXPECT_EQ(s->CMEM[0], 0x3FF3);  // built afresh, no bit above 13 kept
  s.renew();
  compose(1, "LADA");
  EXPECT_EQ(s->CUSED, 1);
  EXPECT_EQ(s->PUSED + s->IUSED + s->DUSED, 0);
  EXPECT_STREQ(s->FNAME, "");
}

TEST_F(Config, MenuUsesTheChosenDevicesLayout) {
  struct Case {
    int16_t device;
    // Layout 1 gives 0x3FE0 + 8 + 4 + 3 = 0x3FEF; layout 2 gives 4 + 3 = 0x0007.
    word confid;  // of the answers R A A A
  } cases[] = {{1, 0x3FEF}, {2, 0x0007}, {3, 0x0007}};
  for (const auto& c : cases) {
    s.renew();
    s->DEVICE = c.device;
    platform::ScriptedConsole con{"r", "a", "a", "a", " "};
    config_menu(*s);
    EXPECT_EQ(s->CMEM[0], c.confid) << c.device;
  }
}

TEST_F(Config, MenuRefusesWithoutADevice) {
  platform::ScriptedConsole con{" "};
  s->CMEM[0] = 0x1234;
  config_menu(*s);
  // Below the main menu: the screen is not cleared.
  EXPECT_EQ(con.output(), "Debe Seleccionar un tipo de PIC antes de\n"
                          "Antes de modificar su configuración\n"
                          "\n"_cp + KEY);
  EXPECT_EQ(s->CMEM[0], 0x1234);
  EXPECT_EQ(s->CUSED, 0);
}

TEST_F(Config, MenuIgnoresAnUnknownDevice) {
  platform::ScriptedConsole con;
  // Both values are cast because the braced list needs a single type. No key is scripted, as the
  // menu must return without writing or asking.
  for (int16_t device : {int16_t(CHIPCOUNT + 1), int16_t(-1)}) {
    s->DEVICE = device;
    config_menu(*s);
  }
  EXPECT_EQ(con.output(), "");
}

}  // namespace
