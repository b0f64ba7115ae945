// Choosing the parallel port at start-up, on the simulated PC (LPT1 with the
// circuit, LPT2 with nothing attached, no LPT3) and on a real PC whose port
// refuses to open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardware/lines.h"
#include "platform/console/cp437.h"
#include "platform/pc/iospace.h"
#include "platform/pc/realpc.h"
#include "platform/console/scripted.h"
#include "platform/process/shutdown.h"
#include "shell/port.h"
#include "sim/sim.h"
#include "support/state.h"
#include "support/tempdir.h"

namespace {

const std::string DASHES = "---------------------------------\n";

const std::string QUESTION = "Desea usar el primer puerto paralelo disponible?\n\n\nSu Elección (S,N): "_cp;
const std::string WHICH = "Qué puerto paralelo? \n\nSu Elección (1,2,3): "_cp;
const std::string KEY = "\nPresione una tecla para continuar...\n";
const std::string POWERON = std::string("Encienda el VELKO ahora, pero\nno coloque el PIC in el zócalo.\n"_cp) + KEY;
const std::string WARNING = std::string(
    "Cuidado: el hardware del VELKO no se encontró!\n\n\n"
    "Con algunas versiones del circuito y algunos\n"
    "puertos paralelos, esto puede ser normal.\n\n"
    "Si usted está seguro de haber elegido\n"
    "el puerto correcto, presione la barra para continuar\n"
    "Para Cancelar el programa, presione la tecla S.\n"
    "\n\nPresione otra tecla para continuar...\n"_cp);
std::string missing(int n) {
  return std::string("No se encontró el puerto paralelo LPT"_cp) + std::to_string(n) + ".\n" + KEY;
}

// Each screen's text below the banner, and the banner's port line ("" when
// it has none).
struct Screen {
  std::string portline, body;
};
std::vector<Screen> screens(const std::string& output) {
  std::vector<Screen> out;
  size_t at = output.find('\f');
  while (at != std::string::npos) {
    size_t next = output.find('\f', at + 1);
    std::string s = output.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    Screen screen;
    size_t head = s.find("Usando LPT");
    if (head != std::string::npos) screen.portline = s.substr(head, s.find('\n', head) - head);
    size_t end = s.rfind(DASHES + "\n");
    screen.body = end == std::string::npos ? s : s.substr(end + DASHES.size() + 1);
    out.push_back(screen);
    at = next;
  }
  return out;
}
std::vector<std::string> bodies(const std::string& output) {
  std::vector<std::string> out;
  for (const auto& s : screens(output)) out.push_back(s.body);
  return out;
}

void setvklpt(const char* value) {
  if (value) setenv("VKLPT", value, 1);
  else unsetenv("VKLPT");
}

class Port : public ::testing::Test {
 protected:
  void SetUp() override {
    resetprompts();
    sim::startsim();
    setvklpt(nullptr);
  }
  void TearDown() override {
    setvklpt(nullptr);
    platform::stoprealpc();
    sim::stopsim();
  }
  FreshState s;
};

TEST_F(Port, VklptChoosesByItsFirstCharacterOrTheQuestionComes) {
  using Bodies = std::vector<std::string>;
  struct Case {
    const char* value;  // null: not set
    std::vector<std::string> keys;
    int16_t lpt;
    word port;
    Bodies shown;
  } cases[] = {
      {"1", {" "}, 1, 0x378, {POWERON}},
      {"2", {" ", " "}, 2, 0x278, {POWERON, WARNING}},         // nothing on LPT2
      {"3xyz", {" ", " "}, 3, 0, {missing(3), WARNING}},        // no LPT3 on this PC
      {"0", {"S", " "}, 1, 0x378, {QUESTION + "S\n", POWERON}},
      {"4", {"S", " "}, 1, 0x378, {QUESTION + "S\n", POWERON}},
      {"a", {"S", " "}, 1, 0x378, {QUESTION + "S\n", POWERON}},
      {" 2", {"S", " "}, 1, 0x378, {QUESTION + "S\n", POWERON}},
      {"", {"S", " "}, 1, 0x378, {QUESTION + "S\n", POWERON}},
      {nullptr, {"S", " "}, 1, 0x378, {QUESTION + "S\n", POWERON}},
  };
  for (const auto& c : cases) {
    s.renew();
    setvklpt(c.value);
    platform::ScriptedConsole con;
    for (const auto& k : c.keys) con.type(k);
    selectport(*s);
    const char* name = c.value ? c.value : "(unset)";
    EXPECT_EQ(s->port.lpt, c.lpt) << name;
    EXPECT_EQ(s->port.base, c.port) << name;
    EXPECT_EQ(bodies(con.output()), c.shown) << name;
  }
}

TEST_F(Port, BothQuestions) {
  struct Case {
    std::vector<std::string> keys;
    int16_t lpt;
    word port;
    std::vector<std::string> shown;
  } cases[] = {
      {{"x", "s", " "}, 1, 0x378, {QUESTION + "S\n", POWERON}},  // "x" is not an option
      {{"n", "2", " ", " "}, 2, 0x278, {QUESTION + "N\n", WHICH + "2\n", POWERON, WARNING}},
      {{"N", "0", "1", " "}, 1, 0x378, {QUESTION + "N\n", WHICH + "1\n", POWERON}},
  };
  for (const auto& c : cases) {
    s.renew();
    platform::IO.base[2] = 0x3BC;  // what LPT3 holds does not matter to "S"
    platform::ScriptedConsole con;
    for (const auto& k : c.keys) con.type(k);
    selectport(*s);
    EXPECT_EQ(s->port.lpt, c.lpt) << c.keys[1];
    EXPECT_EQ(s->port.base, c.port) << c.keys[1];
    EXPECT_EQ(bodies(con.output()), c.shown) << c.keys[1];
    // The port line appears from the power-on instruction on.
    for (const auto& s : screens(con.output())) {
      char line[32];
      std::snprintf(line, sizeof line, "Usando LPT%d en %03XH", c.lpt, c.port);
      EXPECT_EQ(s.portline, s.body == POWERON || s.body == WARNING ? line : "") << s.body;
    }
  }
}

TEST_F(Port, AMissingPortIsNeverDrivenNorProbed) {
  platform::ScriptedConsole con{"n", "3", " ", " "};
  selectport(*s);
  EXPECT_EQ(s->port.lpt, 3);
  EXPECT_EQ(s->port.base, 0);
  EXPECT_EQ(bodies(con.output()), (std::vector<std::string>{QUESTION + "N\n", WHICH + "3\n", missing(3), WARNING}));
  EXPECT_EQ(sim::now(), 0u);  // not one port access, the timer's included
  EXPECT_EQ(s->port.control, 0x0F);
}

void showbustime() { std::fprintf(stderr, "bus=%llu\n", (unsigned long long)sim::now()); }

TEST_F(Port, SAtTheWarningEndsTheProgramWithStatusZero) {
  for (const char* key : {"S", "s"}) {
    auto run = [this, key] {
      setvklpt("2");
      platform::ScriptedConsole con{" ", key};
      selectport(*s);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << key;
  }
  // With no port to go idle, the exit touches no port either.
  auto missing = [this] {
    setvklpt("3");
    platform::atshutdown(platform::Hook::Report, showbustime);
    platform::ScriptedConsole con{" ", "S"};
    selectport(*s);
  };
  EXPECT_EXIT(missing(), ::testing::ExitedWithCode(0), "^bus=0\n$");
}

TEST_F(Port, AnyOtherKeyAtTheWarningGoesOn) {
  for (const char* key : {" ", "\r", "x", "1", "\x1b[B"}) {
    s.renew();
    setvklpt("2");
    platform::ScriptedConsole con{" ", key, "F"};
    selectport(*s);
    EXPECT_EQ(s->port.lpt, 2);
    EXPECT_EQ(s->port.base, 0x278);
    EXPECT_EQ(screens(con.output()).back().body, WARNING);  // nothing written after the key
    // The key is used up whole: the Down arrow's scan code (80, "P") is not
    // left for the device menu, where it would start the hardware test.
    EXPECT_FALSE(platform::keyready()) << key;
  }
}

TEST_F(Port, ThePowerOnInstructionThrowsAwayKeysTypedAhead) {
  // An "S" typed ahead, if it were kept, would acknowledge the instruction
  // and the warning would take " ".
  auto run = [this] {
    setvklpt("2");
    platform::ScriptedConsole con{" ", "S"};
    con.typeahead("S");
    selectport(*s);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// LPT2 with nothing attached, where the user presses S during the probe.
class TypingPort : public platform::PortDevice {
 public:
  explicit TypingPort(platform::ScriptedConsole& con) : con_(con) {}
  void write(int, uint8_t) override {}
  uint8_t read(int reg) override {
    if (reg == 1) con_.typeahead("S");
    return 0x7F;
  }

 private:
  platform::ScriptedConsole& con_;
};

TEST_F(Port, TheWarningTakesAKeyTypedAhead) {
  auto run = [this] {
    setvklpt("2");
    platform::ScriptedConsole con{" ", "x"};
    TypingPort port(con);
    platform::IO.device[1] = &port;
    selectport(*s);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// A ppdev that refuses to open, as for a user outside group lp.
std::vector<std::string> PPCALLS;
int refuseopen(const char* path, int) {
  PPCALLS.push_back(std::string("open ") + path);
  errno = EACCES;
  return -1;
}
int recordioctl(int, unsigned long, void*) {
  PPCALLS.push_back("ioctl");
  return 0;
}
int recordclose(int) {
  PPCALLS.push_back("close");
  return 0;
}
constexpr platform::PpdevOps REFUSING = {refuseopen, recordioctl, recordclose};

// The real PC, on a kernel that lists one port, parport<index>, with the
// base-addr text given, reached through ops.
void startkernel(const TempDir& proc, int index, const std::string& baseaddr, const platform::PpdevOps& ops) {
  std::string dir = proc.path() + "/sys/dev/parport/parport" + std::to_string(index);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/base-addr") << baseaddr;
  platform::startrealpc(proc.path(), ops, REST);
  PPCALLS.clear();
}

TEST_F(Port, APortThatCannotBeOpenedShowsWhyThenTheWarning) {
  TempDir proc;
  startkernel(proc, 0, "888\t1912\n", REFUSING);
  setvklpt("1");
  platform::ScriptedConsole con{" ", " "};
  selectport(*s);
  EXPECT_EQ(s->port.lpt, 1);
  EXPECT_EQ(s->port.base, 0x378);
  std::string reason =
      std::string("No se puede abrir /dev/parport0: permiso denegado\nAgregue su usuario al grupo lp.");
  EXPECT_EQ(bodies(con.output()), (std::vector<std::string>{reason + "\n" + KEY, WARNING}));
  allpinslow(s->port);  // the program goes on: nothing reaches the port
  EXPECT_EQ(PPCALLS, std::vector<std::string>{"open /dev/parport0"});
}

// A ppdev that opens and claims every port.
int acceptopen(const char* path, int) {
  PPCALLS.push_back(std::string("open ") + path);
  return 5;
}
constexpr platform::PpdevOps ACCEPTING = {acceptopen, recordioctl, recordclose};

TEST_F(Port, APortOfBaseZeroIsUsedAndShownWithThatBase) {
  // USB parallel adapters register their port with base 0.
  TempDir proc;
  startkernel(proc, 1, "0\t0\n", ACCEPTING);
  setvklpt("2");
  platform::ScriptedConsole con{" ", " "};
  selectport(*s);
  EXPECT_EQ(s->port.lpt, 2);
  EXPECT_EQ(s->port.base, 0);
  auto shown = screens(con.output());
  EXPECT_EQ(bodies(con.output()), (std::vector<std::string>{POWERON, WARNING}));  // nothing answers
  for (const auto& screen : shown) EXPECT_EQ(screen.portline, "Usando LPT2 en 000H");
  ASSERT_FALSE(PPCALLS.empty());
  EXPECT_EQ(PPCALLS[0], "open /dev/parport1");
  EXPECT_GT(PPCALLS.size(), 3u);  // past PPEXCL and PPCLAIM: the probe drove the port
}

}  // namespace
