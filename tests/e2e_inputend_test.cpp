// Keyboard input that ends, on every kind of screen: a pipe that runs out, a
// Ctrl-D at a line prompt, a terminal that hangs up. The program ends
// promptly through its shutdown, the lines idle, the terminal restored.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/pty.h"

namespace {

const std::string ENDED = "velko: se acabó la entrada del teclado\n";
// A program that waits on an ended input instead of ending would use a
// whole CPU until the test gives up on it.
constexpr double MAXCPU = 0.5;

struct Step {
  std::string waitfor;  // on the screen
  std::string keys;     // then typed
};

// Through start-up to the main menu.
std::vector<Step> startup() {
  return {{"Presione una tecla para continuar...\n", " "},
          {"Su Elección (C,F,3,P): ", "f"},
          {"Presione una tecla para continuar...\n", " "}};
}

struct Case {
  std::string screen;
  std::map<std::string, std::string> env;
  std::vector<Step> steps;
  std::string last;   // the screen's text at which the input ends
  std::string after = "";  // what the program shows after that
  // A timing violation known to the circuit test on the simulator, reported
  // on a line of its own after the input's.
  std::string known = "";
};

std::vector<Step> plus(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void endpipe(const Case& c) {
  SCOPED_TRACE(c.screen);
  PtyOptions options;
  options.env = c.env;
  options.keyboardpipe = true;
  options.stderrfile = true;
  PtySession s(options);
  for (const Step& step : c.steps) {
    ASSERT_TRUE(s.waitfor(step.waitfor)) << s.output();
    s.type(step.keys);
  }
  ASSERT_TRUE(s.waitfor(c.last)) << s.output();
  s.closekeyboard();
  EXPECT_TRUE(s.waitfor(c.after)) << s.output();
  EXPECT_EQ(s.waitexit(2000), 1);
  std::string err = s.errors();
  if (c.known.empty()) {
    EXPECT_EQ(err, ENDED);
  } else {
    EXPECT_EQ(err.rfind(ENDED, 0), 0u) << err;
    std::string rest = err.substr(std::min(err.size(), ENDED.size()));
    EXPECT_NE(rest.find(c.known), std::string::npos) << err;
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << err;  // that one line alone
  }
  EXPECT_LT(s.cputime(), MAXCPU);
}

TEST(InputEnd, APipeThatRunsOutOnEveryKindOfScreen) {
  const std::string blink = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";
  const std::string menu = "Su Elección (C,E,B,P,V,A,S): ";
  const std::vector<Step> start = startup();
  const std::vector<Case> cases = {
      {"the port question", {{"VKLPT", ""}}, {}, "Su Elección (S,N): "},
      {"the power-on key wait", {}, {}, "Presione una tecla para continuar...\n"},
      {"the not-found warning's key read", {{"VKLPT", "2"}}, {{"Presione una tecla para continuar...\n", " "}},
       "Presione otra tecla para continuar...\n"},
      {"the device menu", {}, {{"Presione una tecla para continuar...\n", " "}}, "Su Elección (C,F,3,P): "},
      {"the main menu", {}, start, menu},
      {"the exit question", {}, plus(start, {{menu, "s"}}), "Su Elección (S,N): "},
      {"the editor's menu", {}, plus(start, {{menu, "a"}}), "Su Elección (X,L,R,H,V): "},
      {"the file name prompt", {}, plus(start, {{menu, "c"}}), "Archivo a cargar: "},
      {"a name without its line end", {}, plus(start, {{menu, "c"}, {"Archivo a cargar: ", "missing.hex"}}), "",
       "No se puede abrir el archivo.\n\nPresione una tecla para continuar...\n"},
      {"the key wait after programming", {},
       plus(start, {{menu, "c"}, {"Archivo a cargar: ", blink + "\n"}, {"Carga completa.\n\nPresione una tecla para continuar...\n", " "}, {menu, "p"}}),
       "el PIC y los valores maximos y minimos de Vcc.\n\nPresione una tecla para continuar...\n"},
      {"the key wait after erasing", {}, plus(start, {{menu, "b"}}), "Terminado.\n\nPresione una tecla"},
      {"the circuit test's stage with the voltage on", {},
       {{"Presione una tecla para continuar...\n", " "},
        {"Su Elección (C,F,3,P): ", "p"},
        {"Presione una tecla para continuar...\n", " "},
        {"PRUEBA 1\n", ""},
        {"Presione una tecla para continuar...\n", " "}},
       "PRUEBA 2\n",
       "",
       " después de subir la tensión de programación (al menos 5 µs)"},
  };
  std::vector<std::thread> sessions;
  for (const Case& c : cases) sessions.emplace_back(endpipe, std::cref(c));
  for (auto& t : sessions) t.join();
}

TEST(InputEnd, CtrlDAtTheFilePromptOnTheTerminal) {
  PtyOptions options;
  options.stderrfile = true;
  PtySession s(options);
  ASSERT_TRUE(tomenu(s));
  ASSERT_TRUE(tofileprompt(s));  // in key mode, Ctrl-D would be key 4
  s.type("\x04");
  EXPECT_EQ(s.waitexit(2000), 1);
  EXPECT_EQ(s.errors(), ENDED);
  EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
  EXPECT_LT(s.cputime(), MAXCPU);
}

TEST(InputEnd, ATerminalThatHangsUpIsAHangUpSignal) {
  // At a key read and at a line read; the hang-up in the middle of a
  // programming run is in the signals' test.
  auto hangup = [](const std::string& command, const std::string& prompt) {
    SCOPED_TRACE(prompt);
    PtyOptions options;
    options.stderrfile = true;
    PtySession s(options);
    ASSERT_TRUE(tomenu(s));
    if (!command.empty()) {
      s.type(command);
      ASSERT_TRUE(s.waitfor(prompt));
    }
    s.hangup();
    EXPECT_EQ(s.waitexit(2000), 129);
    EXPECT_EQ(s.signalled(), SIGHUP);
    EXPECT_EQ(s.errors(), "");
    EXPECT_LT(s.cputime(), MAXCPU);
  };
  std::thread menu(hangup, "", "");
  std::thread line(hangup, "c", "Archivo a cargar: ");
  menu.join();
  line.join();
}

TEST(InputEnd, AClosedKeyboardIsOneWhoseInputEnded) {
  // Started as "velko <&-": the program must not take a descriptor of its
  // own for its keyboard and wait on itself.
  for (const std::vector<int>& closed : {std::vector<int>{0}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    PtyOptions options;
    options.stderrfile = true;
    options.closed = closed;
    PtySession s(options);
    EXPECT_EQ(s.waitexit(5000), 1);
    if (closed.size() == 1) {
      EXPECT_NE(s.output().find("no coloque el PIC in el zócalo."), std::string::npos) << s.output();
      EXPECT_EQ(s.errors(), ENDED);
    }
    EXPECT_LT(s.cputime(), MAXCPU);
  }
}

}  // namespace
