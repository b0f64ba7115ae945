/*
 * Tests selectdevice, which asks for the chip and fills the device fields of MenuState. A
 * ScriptedConsole supplies the keystrokes and keeps what was printed, so a test compares both the
 * screen text and the state left behind. The paths that end the process run as death tests: a
 * child process carries out the run, and the parent sees only its exit status and its stderr. The
 * whole-program test therefore sends its transcript to stderr through a shutdown hook.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "chips/chips.h"
#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "platform/process/shutdown.h"
#include "shell/banner.h"
#include "shell/device.h"
#include "shell/shell.h"
#include "sim/sim.h"
#include "support/state.h"
#include "support/tempdir.h"

namespace {

class Device : public ::testing::Test {
 protected:
  void SetUp() override { resetprompts(); }
  FreshState s;
};

// The _cp suffix applies to the whole run of adjacent literals, not just the last one.
const std::string MENU = "Dispositivos soportados:\n\n"
                         "  C   PIC16C84\n"
                         "  F   PIC16F84\n"
                         "  3   PIC16F83\n\n\n"
                         "  P   Probar el circuito del VELKO\n\n"
                         "\n\nSu Elección (C,F,3,P): "_cp;

// What stands below the header.
std::string body(const std::string& screen) {
  // The search needs the two line ends after the dashes, so it lands at the end of a dashed line
  // even if that line is longer than this one.
  const std::string end = "---------------------------------\n\n";
  size_t at = screen.find(end);
  // With no header found, the whole screen comes back, so a failed comparison shows what was
  // printed.
  return at == std::string::npos ? screen : screen.substr(at + end.size());
}

TEST_F(Device, EachRowOfTheTable) {
  struct Case {
    std::string key;
    char echo;
    int16_t device;
    word psize, cmask, defaultconfig;
  } cases[] = {
      {"C", 'C', 1, 1024, 0x3FFF, 0x3FFB}, {"c", 'C', 1, 1024, 0x3FFF, 0x3FFB},
      {"F", 'F', 2, 1024, 0x3FFF, 0x3FF3}, {"f", 'F', 2, 1024, 0x3FFF, 0x3FF3},
      {"3", '3', 3, 512, 0x3FFF, 0x3FF3},
  };
  for (const auto& c : cases) {
    s.renew();
    // Each row expects 0x3FFF, so zeroing first proves that selectdevice sets the mask itself.
    s->CMASK = 0;
    platform::ScriptedConsole con{c.key};
    selectdevice(*s);
    EXPECT_EQ(con.output().front(), '\f');
    EXPECT_EQ(body(con.screen()), MENU + c.echo + "\n") << c.key;
    EXPECT_EQ(s->DEVICE, c.device) << c.key;
    EXPECT_EQ(s->PSIZE, c.psize) << c.key;
    EXPECT_EQ(s->CMASK, c.cmask) << c.key;
    EXPECT_EQ(s->DEFAULTCONFIG, c.defaultconfig) << c.key;
  }
}

TEST_F(Device, KeysOutsideTheMenuAreIgnored) {
  // The fourth entry is the escape sequence of the up arrow. Only the final f may be echoed, as F.
  platform::ScriptedConsole con{"x", "4", ",", "\x1b[A", "f"};
  selectdevice(*s);
  EXPECT_EQ(body(con.screen()), MENU + "F\n");
  EXPECT_EQ(s->DEVICE, 2);
}

TEST_F(Device, TheCircuitTestKeyRunsTheHardwareTestWhichEndsTheProgram) {
  for (const char* key : {"P", "p"}) {
    auto run = [this, key] {
      sim::startsim();
      s->port.lpt = 1;
      s->port.base = 0x378;
      // The opening message and five stages, each acknowledged.
      platform::ScriptedConsole con{key, " ", " ", " ", " ", " ", " "};
      selectdevice(*s);
    };
    // The empty pattern accepts any stderr text, so only the exit matters: a selectdevice that
    // returned would fail the test.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << key;
  }
}

TEST_F(Device, AChangeOfDeviceLeavesTheImageAlone) {
  // One script feeds all three selectdevice calls, one key each, so their order matters.
  platform::ScriptedConsole con{"F", "C", "3"};
  selectdevice(*s);
  // 0x3FF is word 1023, the last of the 1024 and beyond the 512 of the PIC16F83, so trimming the
  // image to the smaller chip would show here.
  s->PMEM[0x3FF] = 0x2805;
  s->IMEM[0] = 1;
  s->CMEM[0] = 0x3FF1;
  s->DMEM[63] = 0x55;
  s->PUSED = 1024;
  s->CUSED = s->IUSED = 1;
  s->DUSED = 64;
  std::snprintf(s->FNAME, sizeof s->FNAME, "prog.hex");

  selectdevice(*s);  // C: only the default configuration changes
  EXPECT_EQ(s->DEVICE, 1);
  EXPECT_EQ(s->PSIZE, 1024);
  EXPECT_EQ(s->DEFAULTCONFIG, 0x3FFB);
  selectdevice(*s);  // 3: a smaller chip, the image keeps all its words
  EXPECT_EQ(s->DEVICE, 3);
  EXPECT_EQ(s->PSIZE, 512);
  EXPECT_EQ(s->DEFAULTCONFIG, 0x3FF3);

  EXPECT_EQ(s->PMEM[0x3FF], 0x2805);
  EXPECT_EQ(s->IMEM[0], 1);
  EXPECT_EQ(s->CMEM[0], 0x3FF1);
  EXPECT_EQ(s->DMEM[63], 0x55);
  EXPECT_EQ(s->PUSED, 1024);
  EXPECT_EQ(s->CUSED + s->IUSED, 2);
  EXPECT_EQ(s->DUSED, 64);
  EXPECT_STREQ(s->FNAME, "prog.hex");
  EXPECT_EQ(MenuState::ISIZE + MenuState::CSIZE + MenuState::DSIZE, 4 + 1 + 64);

  // The header shows the new name when it is next drawn.
  banner(*s);
  EXPECT_NE(con.screen().find("PIC16F83   prog.hex\n"), std::string::npos);
}

// Death tests: what the program wrote, handed to the parent on stderr when
// the scripted keyboard runs out.
platform::ScriptedConsole* TRANSCRIPT = nullptr;
// The hook takes no arguments, hence the global. It points at a local of runprogram, so it is
// valid only while that call is active.
void dumptranscript() {
  const std::string& out = TRANSCRIPT->output();
  ssize_t ignored = write(2, out.data(), out.size());
  (void)ignored;
}

// Starts the program on this script and runs it until the script runs out.
void runprogram(const std::string& hexfile) {
  sim::startsim();
  // With the port given here, start-up asks no port question, and the script holds no answer for
  // one.
  setenv("VKLPT", "1", 1);
  // The editor's answers r, d, a, d mean RC, watchdog off, power-up timer on, no protection. After
  // the last key, the next read finds the script empty and the program ends with status 1.
  platform::ScriptedConsole con{" ",                           // power-on instruction
                                "f", " ",                      // start-up
                                "e", "3",                      // E: device
                                "a", "r", "d", "a", "d", " ",  // A: editor
                                "c", hexfile + "\n", " "};     // C: load
  TRANSCRIPT = &con;
  platform::atshutdown(platform::Hook::Report, dumptranscript);
  velkomain();
}

TEST_F(Device, StartUpAsksForTheDeviceThenForTheChip) {
  TempDir dir;
  // The first record puts bytes 05 28 at address 0, low byte first: word 0x2805. The second is at
  // byte address 0x400E, which halved is word 0x2007, the configuration, with value 0x3FF1.
  std::string name = dir.write("p.hex", ":020000000528D1\n:02400E00F13F80\n");
  // A dot in the pattern stands for the single CP437 byte of an accented letter, and .* also runs
  // across line ends, so one pattern checks the order of the screens.
  EXPECT_EXIT(runprogram(name), ::testing::ExitedWithCode(1),
              "Dispositivos soportados:.*\\(C,F,3,P\\): F\n"
              "\f.*PIC16F84   \n-+\n\nAhora puede colocar el PIC en el z.calo\\.\n"
              "\nPresione una tecla.*Cargar un archivo HEX.*\\(C,E,B,P,V,A,S\\): E\n"
              "\f.*Dispositivos soportados:.*\\(C,F,3,P\\): 3\n"
              "\f.*PIC16F83   \n.*\\(C,E,B,P,V,A,S\\): A\n"
              "\f.*Configuraci.n del Oscilador:.*La configuraci.n es: .*Oscilador: +RC"
              ".*\\(C,E,B,P,V,A,S\\): C\n"
              "\f.*Archivo a cargar: Memoria de programa cargada: +1 word.*Carga completa\\.");
}

}  // namespace
