/*
 * Drives the shell's banner, menu and exit question through a console that plays back scripted
 * keys and records what is drawn, then compares the recorded text with the expected screens. The
 * fixture gives each test its own state, and the build stamp is replaced by a fixed word so that a
 * whole banner can be compared exactly. Tests of the confirmed exit run as gtest death tests, in a
 * child process, and build their console inside the statement that ends it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cctype>
#include <string>

#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "platform/process/shutdown.h"
#include "shell/banner.h"
#include "shell/shell.h"
#include "support/state.h"

namespace {

class Shell : public ::testing::Test {
 protected:
  void SetUp() override { resetprompts(); }
  // The version line carries the build's date and time; check its form and
  // replace it, so the rest can be compared exactly.
  std::string drawbanner() {
    platform::ScriptedConsole con;
    banner(*s);
    std::string out = con.output();
    size_t at = out.find("Version of ");
    if (at == std::string::npos) return out;
    // "Version of " is 11 characters long, so this moves from the start of the match to the stamp.
    at += 11;
    // "Feb 06 2001 19:13:53": month, day with two digits, year, time.
    std::string stamp = out.substr(at, 20);
    std::string form = stamp;
    for (char& c : form) c = std::isdigit(static_cast<unsigned char>(c)) ? '9' : c;
    // Every digit has become 9, so "Feb 06 2001 19:13:53" reads "Feb 99 9999 99:99:99"; from index
    // 3 on only the form is left. A day padded with a space instead of a zero fails here.
    EXPECT_EQ(form.substr(3), " 99 9999 99:99:99") << stamp;
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(stamp.substr(0, 3)), std::string::npos);
    return out.replace(at, 20, "BUILD");
  }
  FreshState s;
};

const std::string DASHES = "---------------------------------\n";

// Both arguments bring their own newline; an empty portline leaves two rows of dashes touching.
std::string header(const std::string& portline, const std::string& deviceline) {
  return "\f" + DASHES +
         "VELKO - \"Barekit\" PIC Programmer\n"
         "Escrito por el equipo de velko\n"
         "Version of BUILD\n"
         "Traducido por el equipo de velko\n" +
         DASHES + portline + DASHES + deviceline + DASHES + "\n";
}

TEST_F(Shell, BannerBeforeAPortIsChosen) {
  // Eleven blanks are the eight columns of a name such as PIC16F84 and the three spaces after it.
  EXPECT_EQ(drawbanner(), header("", std::string(11, ' ') + "\n"));
}

TEST_F(Shell, BannerShowsPortDeviceAndFile) {
  struct Case {
    int16_t lpt;
    word port;
    int16_t device;
    const char* fname;
    std::string portline, deviceline;
  } cases[] = {
      {1, 0x378, 2, "", "Usando LPT1 en 378H\n", "PIC16F84   \n"},
      {2, 0x278, 1, "BLINK.HEX", "Usando LPT2 en 278H\n", "PIC16C84   BLINK.HEX\n"},
      {3, 0x3BC, 3, "a b.hex", "Usando LPT3 en 3BCH\n", "PIC16F83   a b.hex\n"},
      {1, 0x78, 0, "x", "Usando LPT1 en 078H\n", "           x\n"},
      {-1, 0x378, 99, "", "", "           \n"},  // no port line unless LPT > 0; no such device
  };
  for (const auto& c : cases) {
    s->port.lpt = c.lpt;
    s->port.base = c.port;
    s->DEVICE = c.device;
    std::strcpy(s->FNAME, c.fname);
    EXPECT_EQ(drawbanner(), header(c.portline, c.deviceline)) << c.fname;
  }
}

TEST_F(Shell, MenuShowsItsOptionsAndAcceptsOnlyItsKeys) {
  s->DEVICE = 2;
  platform::ScriptedConsole con{"x", "1", ",", "s", "n"};
  menu(*s);  // S: the exit question, declined
  // The search starts at 1 to skip the form feed that opens the menu; the next one opens the exit
  // question.
  std::string menuscreen = con.output().substr(0, con.output().find('\f', 1));
  std::string options =
      "  C  Cargar un archivo HEX\n"
      "  E  Elegir el tipo de PIC\n"
      "  B  Borrar PIC\n"
      "  P  Programar PIC\n"
      "  V  Verificar PIC\n"
      "  A  Palabra de Configuración\n\n"
      "  S  Salir del programa\n"
      "\n\nSu Elección (C,E,B,P,V,A,S): S\n"_cp;
  // Stops the test here if the screen is too short, since the unsigned subtraction below would
  // wrap.
  ASSERT_GE(menuscreen.size(), options.size());
  EXPECT_EQ(menuscreen.substr(menuscreen.size() - options.size()), options);
  EXPECT_NE(con.screen().find("Está seguro que desea Salir?\n"_cp), std::string::npos);
  EXPECT_NE(con.screen().find("(S,N): N\n"), std::string::npos);
}

TEST_F(Shell, ConfirmedExitEndsWithStatusZero) {
  auto run = [this] {
    platform::ScriptedConsole con{"S", "s", " "};
    menu(*s);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// The hook takes no argument, so it reaches the console through this pointer.
platform::ScriptedConsole* EXITCONSOLE = nullptr;
void showscreenonstderr() { std::fputs(EXITCONSOLE->screen().c_str(), stderr); }

TEST_F(Shell, ExitTellsTheUserToTakeTheChipOut) {
  auto run = [this] {
    platform::ScriptedConsole con{"S", " "};
    EXITCONSOLE = &con;
    platform::atshutdown(platform::Hook::Report, showscreenonstderr);
    queryexit(*s);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "-\n\nSaque el PIC del z.calo ahora.\n\nPresione una tecla para continuar...\n$");
}

}  // namespace
