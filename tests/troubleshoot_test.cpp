#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "hardware/lines.h"
#include "platform/console/cp437.h"
#include "platform/pc/io.h"
#include "platform/console/scripted.h"
#include "platform/process/shutdown.h"
#include "shell/troubleshoot.h"
#include "sim/sim.h"
#include "support/pty.h"
#include "support/state.h"

namespace {

class Troubleshoot : public ::testing::Test {
 protected:
  void SetUp() override { resetprompts(); }
};

const std::string DASHES = "---------------------------------\n";
const std::string KEY = "\nPresione una tecla para continuar...\n";

// The lines and the registers when the test begins.
sim::Lines STARTLINES;
int STARTCONTROL = -1, STARTDATA = -1;

// The lines of the circuit as a voltmeter at the socket would find them,
// and the control and data register values last written.
std::string linestate(size_t upto) {
  int control = STARTCONTROL, data = STARTDATA;
  for (size_t i = 0; i < upto; ++i) {
    const sim::Access& a = sim::trace()[i];
    if (a.write && a.reg == 2) control = a.value;
    if (a.write && a.reg == 0) data = a.value;
  }
  char regs[64];
  if (control < 0) std::snprintf(regs, sizeof regs, "control -- data --");
  else std::snprintf(regs, sizeof regs, "control %02X data %02X", control, data);
  sim::Lines l = upto ? sim::trace()[upto - 1].lines : sim::lines();
  return std::string(regs) + "; clock " + (l.clock ? "high" : "low") + ", data " + (l.data ? "high" : "low") +
         (l.pcdrives ? " driven" : " released") + ", vpp " + (l.vpp ? "on" : "off") + ", junction " +
         (l.junction ? "high" : "low");
}

// The changes of the lines in the accesses [from, upto), in their order; the
// changes of one access are joined by commas.
std::string changes(size_t from, size_t upto) {
  std::string out;
  sim::Lines before = from ? sim::trace()[from - 1].lines : STARTLINES;
  for (size_t i = from; i < upto; ++i) {
    const sim::Lines& l = sim::trace()[i].lines;
    std::string one;
    auto note = [&one](bool was, bool is, const char* up, const char* down) {
      if (was != is) one += std::string(one.empty() ? "" : ",") + (is ? up : down);
    };
    note(before.vpp, l.vpp, "vpp+", "vpp-");
    note(before.clock, l.clock, "clock+", "clock-");
    note(before.pcdrives, l.pcdrives, "drive", "release");
    note(before.data, l.data, "data+", "data-");
    if (!one.empty()) out += (out.empty() ? "" : " ") + one;
    before = l;
  }
  return out.empty() ? "none" : out;
}

// What stands below the header, which every screen begins with (its version
// line carries the build's date, so it is only looked for).
std::string body(const std::string& screen) {
  const std::string end = DASHES + "\n";
  size_t at = screen.find(end, screen.find("Usando LPT1 en 378H\n"));
  if (screen.compare(0, DASHES.size() + 7, DASHES + "VELKO -") != 0 || at == std::string::npos)
    return "(no header)\n" + screen;
  return screen.substr(at + end.size());
}

// A keyboard that notes, at every wait for a key, the lines and the screen.
class Recorder : public platform::ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  int readkey() override {
    if (!keyready()) {
      size_t upto = sim::trace().size();
      log += "== " + linestate(upto) + "; changes: " + changes(mark, upto) + "\n" + body(screen());
      mark = upto;
    }
    return ScriptedConsole::readkey();
  }
  std::string log;
  size_t mark = 0;
};

Recorder* RECORDER = nullptr;

// At exit, after the lines have been idled: the last state, then the log,
// handed to the parent on stderr (before the simulator's own report).
void dumplog() {
  size_t upto = sim::trace().size();
  std::string out = RECORDER->log + "== end: " + linestate(upto) + "; changes: " + changes(RECORDER->mark, upto) + "\n";
  ssize_t ignored = write(2, out.data(), out.size());
  (void)ignored;
}

void runtest() {
  sim::startsim();  // the socket holds an erased PIC16F84
  MenuState state;  // lives on: the test ends the program
  state.port.lpt = 1;
  state.port.base = 0x378;
  allpinslow(state.port);  // as the start-up and the main menu leave them
  STARTLINES = sim::lines();
  STARTCONTROL = inportb(0x37A);
  STARTDATA = inportb(0x378);
  sim::settrace(true);
  Recorder con{" ", " ", " ", " ", " ", " "};  // the opening message and five stages
  RECORDER = &con;
  platform::atshutdown(platform::Hook::Terminal, dumplog);
  troubleshoot(state);
}

TEST_F(Troubleshoot, FiveStagesOfLineStatesAndTextsThenExitZero) {
  const std::string idle = "control 0F data 01; clock low, data low driven, vpp off, junction low";
  const std::string expected =
      // Nothing is touched before the opening message is acknowledged.
      "== " + idle + "; changes: none\n"
      "Asegúrese que el VELKO esté encendido,\n"
      "sin el PIC en el zócalo.\n"_cp + KEY +
      "== " + idle + "; changes: none\n"
      "PRUEBA 1\n\n"
      "Conecte el negativo del voltímetro en el pin 5\n"
      "del zócalo del PIC y verifique los siguientes voltajes:\n\n"
      "  Zócalo pin 4           < 0.8 V\n"
      "  Zócalo pin 12          < 0.8 V\n"
      "  Zócalo pin 13          < 0.8 V\n"
      "  Zócalo pin 14          4.75 a 5.25 V\n"
      "  Unión de D1, D2, y R1  < 0.8 V\n"
      " \n"_cp + KEY +
      // The voltage rises before clock and data.
      "== control 08 data 00; clock high, data high driven, vpp on, junction low; changes: vpp+ clock+ data+\n"
      "PRUEBA 2\n\n"
      "Con el negativo del voltímetro todavía\n"
      "conectado en el pin 5 del zócalo para el PIC,\n"
      "Verifique los siguientes voltajes:\n\n"
      "  Zócalo pin 4           12.0 - 14.0 V\n"
      "  Zócalo pin 12          > 4.0 V\n"
      "  Zócalo pin 13          > 4.0 V\n"
      "  Unión de D1, D2, y R1  < 0.8 V\n"
      " \n"_cp + KEY +
      // The voltage goes first; the data line is released last.
      "== control 05 data 01; clock low, data high released, vpp off, junction high; changes: vpp- clock- release\n"
      "TEST 3\n\n"
      "Con el negativo del voltímetro todavía\n"
      "conectado en el pin 5 del zócalo para el PIC,\n"
      "verique que el pin 13 esté por encima de los 4.0 V.\n\n"
      "Luego, coloque una resistencia de 470-ohm en el zócalo\n"
      "conectando el pin 13 a el pin 5 y verifique que el pin 13\n"
      "este por debajo de 0.7 V con la resistencia colocada.\n"
      " \n"_cp + KEY +
      // The circuit probe's two states: data driven high, then released.
      "== control 0D data 01; clock low, data high driven, vpp off, junction low; changes: drive,data- data+\n"
      "PRUEBA 4\n\n"
      "Con el negativo del voltímetro todavía\n"
      "conectado en el pin 5 del zócalo para el PIC,\n"
      "verifique que la unión de D1, D2, y R1\n"
      "esté por debajo de los 0.8 V.\n"
      " \n"_cp + KEY +
      "== control 05 data 01; clock low, data high released, vpp off, junction high; changes: data- release,data+\n"
      "PRUEBA 5\n\n"
      "Con el negativo del voltímetro todavía\n"
      "conectado en el pin 5 del zócalo para el PIC,\n"
      "verifique que la unión de D1, D2, y R1\n"
      "esté ahora por encima de los 4 V.\n\n"
      "Todas las pruebas ya fueron realizadas\n"
      " \n"_cp + KEY +
      "== end: " + idle + "; changes: drive,data-\n"
      // The socket holds a chip here, which takes the voltage rising 2 us
      // (two port writes) before the clock for a broken entry into its
      // programming mode. (The locale is C here: "é" comes as "e", "µ" as "u".)
      "velko: PIC simulado, a los 0.000006 s: flanco de reloj 2.000 us despues de subir la tension de "
      "programacion (al menos 5 us)\n";
  EXPECT_EXIT(runtest(), ::testing::ExitedWithCode(0), ::testing::Eq(expected));
}

// Acknowledges the opening message and the five stages in the terminal;
// false when one did not come.
bool walkthrough(PtySession& s) {
  for (const char* title : {"sin el PIC en el zócalo.", "PRUEBA 1\n", "PRUEBA 2\n", "TEST 3\n", "PRUEBA 4\n",
                            "Todas las pruebas ya fueron realizadas\n"}) {
    if (!s.waitfor(title) || !s.waitfor("Presione una tecla para continuar...")) return false;
    s.type(" ");
  }
  return true;
}

TEST(TroubleshootProgram, ReachedFromTheDeviceMenuAtStartUpAndFromTheMainMenu) {
  for (bool frommenu : {false, true}) {
    PtySession s;
    if (frommenu) {
      ASSERT_TRUE(tomenu(s)) << s.output();
      s.type("e");
    } else {
      ASSERT_TRUE(s.waitfor("Presione una tecla para continuar...")) << s.output();
      s.type(" ");  // the power-on instruction of the port selection
    }
    ASSERT_TRUE(s.waitfor("Su Elección (C,F,3,P): ")) << s.output();
    s.type("p");
    ASSERT_TRUE(walkthrough(s)) << frommenu << "\n" << s.output();
    EXPECT_EQ(s.waitexit(), 0) << frommenu;
    std::string out = s.output();
    // The main menu is not shown again.
    EXPECT_EQ(out.find("(C,E,B,P,V,A,S)", out.find("TEST 3")), std::string::npos) << frommenu;
    // The chip in the simulated socket sees the voltage rise 2 us before the
    // clock of stage 2, and the simulator says so at exit; nothing else.
    std::string said = out.substr(out.find("Todas las pruebas"));
    size_t at = said.find("velko: ");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find("velko: ", at + 1), std::string::npos) << said;
    EXPECT_NE(said.find("flanco de reloj 2.000 µs después de subir la tensión de programación (al menos 5 µs)\n", at),
              std::string::npos)
        << said;
    // Nothing reached the chip's cells, so its file was never written.
    EXPECT_NE(access(s.chipfile().c_str(), F_OK), 0) << frommenu;
  }
}

// Stage 2 waits for a key with the programming voltage on: a closed terminal
// or a kill there still switches it off on the way out.
TEST(TroubleshootProgram, EndedDuringTheVoltageStageLeavesTheVoltageOff) {
  for (int sig : {SIGHUP, SIGTERM}) {
    PtySession s;
    ASSERT_TRUE(tomenu(s)) << s.output();
    s.type("e");
    ASSERT_TRUE(s.waitfor("Su Elección (C,F,3,P): "));
    s.type("p");
    ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
    s.type(" ");
    ASSERT_TRUE(s.waitfor("PRUEBA 1\n") && s.waitfor("Presione una tecla para continuar..."));
    s.type(" ");
    ASSERT_TRUE(s.waitfor("PRUEBA 2\n") && s.waitfor("Presione una tecla para continuar..."));
    s.signal(sig);
    EXPECT_EQ(s.waitexit(), 128 + sig);
    EXPECT_EQ(s.signalled(), sig);
    std::string out = s.output();
    EXPECT_NE(out.find("flanco de reloj 2.000 µs después de subir la tensión de programación"), std::string::npos) << out;
    EXPECT_EQ(out.find("tensión de programación todavía encendida"), std::string::npos) << out;
  }
}

}  // namespace
