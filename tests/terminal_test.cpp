// The real program in a pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/pty.h"
#include "support/tempdir.h"

namespace {

TEST(Terminal, AUtf8TerminalShowsTheMenuAndTheExitRestoresIt) {
  PtySession s;
  ASSERT_TRUE(tomenu(s));
  EXPECT_NE(s.screen().find("  A  Palabra de Configuración\n"), std::string::npos);
  s.type("s");
  ASSERT_TRUE(s.waitfor("Está seguro que desea Salir?"));
  s.type("S");
  ASSERT_TRUE(s.waitfor("Saque el PIC del zócalo ahora."));
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
  s.type(" ");
  EXPECT_EQ(s.waitexit(), 0);
  EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
}

TEST(Terminal, KeysAreReadWithoutEchoAndWithoutEnter) {
  PtySession s;
  ASSERT_TRUE(tomenu(s));
  termios t = s.settings();
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_FALSE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_EQ(t.c_cc[VSUSP], _POSIX_VDISABLE);
  // Ctrl-Z is an ordinary key, ignored by the menu: the program keeps running.
  s.type("\x1a");
  s.type("s");
  EXPECT_TRUE(s.waitfor("Está seguro que desea Salir?"));
}

TEST(Terminal, TerminationSignalsRestoreTheTerminalThenEndTheProgram) {
  // The program dies by the signal itself (a shell shows 128 + n), so that
  // a loop running it stops; a quit request leaves no core file.
  struct Case {
    int sig, status;
  } cases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}, {SIGQUIT, 131}};
  for (const auto& c : cases) {
    PtyOptions options;
    options.cores = true;
    PtySession s(options);
    ASSERT_TRUE(tomenu(s));
    s.signal(c.sig);
    EXPECT_EQ(s.waitexit(), c.status) << c.sig;
    EXPECT_EQ(s.signalled(), c.sig);
    EXPECT_FALSE(s.coredumped()) << c.sig;
    EXPECT_NE(access((s.dir() + "/core").c_str(), F_OK), 0) << c.sig;
    EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart())) << c.sig;
  }
}

TEST(Terminal, AStopRequestFromOutsideIsIgnored) {
  PtySession s;
  ASSERT_TRUE(tomenu(s));
  s.signal(SIGTSTP);
  s.type("s");
  EXPECT_TRUE(s.waitfor("Está seguro que desea Salir?"));
}

TEST(Terminal, CtrlCAtTheKeyboardIsAnInterrupt) {
  PtySession s;
  ASSERT_TRUE(tomenu(s));
  s.type("\x03");
  EXPECT_EQ(s.waitexit(), 130);
  EXPECT_EQ(s.signalled(), SIGINT);
  EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
}

TEST(Terminal, AltWithALetterIsNoMenuKey) {
  // Terminals send Alt+B as ESC B at once: not B, which would erase the chip.
  PtyOptions options;
  options.stderrfile = true;
  PtySession s(options);
  ASSERT_TRUE(tomenu(s));
  s.type("\x1b" "b\x1b" "B\x1bp");
  s.type("s");
  ASSERT_TRUE(s.waitfor("Está seguro que desea Salir?"));
  EXPECT_EQ(s.output().find("Borrando"), std::string::npos);
  EXPECT_EQ(s.output().find("Cargue un archivo primero."), std::string::npos);
  s.type("n");
  EXPECT_EQ(leave(s), 0);
  EXPECT_NE(access(s.chipfile().c_str(), F_OK), 0);  // nothing erased, nothing saved
}

TEST(Terminal, EndOfInputAtALinePromptRestoresTheTerminal) {
  PtySession s;
  ASSERT_TRUE(tomenu(s));
  s.type("c");
  ASSERT_TRUE(s.waitfor("Archivo a cargar: "));
  ASSERT_TRUE(s.waitlinemode());  // the prompt is written just before the mode changes
  termios t = s.settings();
  EXPECT_TRUE(t.c_lflag & ICANON);  // the terminal's own line editing
  EXPECT_TRUE(t.c_lflag & ECHO);
  s.type("\x04");  // Ctrl-D on an empty line: end of file
  EXPECT_EQ(s.waitexit(), 1);
  EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
}

TEST(Terminal, AnAsciiTerminalGetsReadableStandIns) {
  PtySession s(std::map<std::string, std::string>{{"LANG", "C"}});
  ASSERT_TRUE(s.waitfor("no coloque el PIC in el zocalo."));
}

TEST(Terminal, ADumbTerminalIsNotCleared) {
  PtySession s(std::map<std::string, std::string>{{"TERM", "dumb"}});
  ASSERT_TRUE(tomenu(s));
  EXPECT_EQ(s.output().find('\033'), std::string::npos);
}

}  // namespace

namespace {

// Runs the program with its keyboard on a file; returns the exit status and
// what it wrote on stderr.
int runwithinput(const std::string& input, std::string& err) {
  TempDir dir;
  std::string in = dir.path() + "/in", errfile = dir.path() + "/err";
  FILE* f = std::fopen(in.c_str(), "wb");
  std::fwrite(input.data(), 1, input.size(), f);
  std::fclose(f);
  std::string cmd = "env -u VKSIM -u VKLPT " + std::string(VELKO_BINARY) + " <" + in + " >/dev/null 2>" + errfile;
  int st = std::system(cmd.c_str());
  f = std::fopen(errfile.c_str(), "rb");
  char text[4096] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  err.assign(text, n);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Terminal, InputThatEndsEndsTheProgramWithStatusOne) {
  for (std::string input : {"", "x", "s"}) {  // at the menu, and at the exit question
    std::string err;
    EXPECT_EQ(runwithinput(input, err), 1) << input;
    EXPECT_EQ(err, "velko: se acabó la entrada del teclado\n") << input;
  }
}

}  // namespace
