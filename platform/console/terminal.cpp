#include "platform/console/terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/input.h"
#include "platform/process/shutdown.h"
#include "platform/console/streams.h"

namespace platform {

namespace {

bool ISTTY = false;

struct FdSource : ByteSource {
  int read(uint8_t* dst, size_t n, int timeout_ms) override {
    for (;;) {
      checksignals();
      // A signal that arrives just before the poll still wakes it up.
      pollfd p[2] = {{0, POLLIN, 0}, {signalwakeup(), POLLIN, 0}};
      int r = ::poll(p, 2, timeout_ms);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) return 0;
      if (p[1].revents) continue;
      ssize_t got = ::read(0, dst, n);
      if (got < 0 && errno == EINTR) {
        checksignals();
        continue;
      }
      if (got < 0 && errno == EAGAIN) continue;
      if (got > 0) return int(got);
      // End of file, or a terminal that has hung up. The kernel wakes the
      // reader of a hung-up terminal (EIO, or 0 once the terminal is gone)
      // just before it sends SIGHUP: give the signal a moment to come, so
      // that a hang-up ends the program as SIGHUP does.
      if (ISTTY && hungup(got)) {
        pollfd wake = {signalwakeup(), POLLIN, 0};
        ::poll(&wake, 1, 500);
      }
      checksignals();
      return -1;
    }
  }

  static bool hungup(ssize_t got) {
    termios t;
    return (got < 0 && errno == EIO) || tcgetattr(0, &t) != 0;
  }
};

termios SAVED;   // the terminal's settings as we found them
termios KEYS;    // one key at a time, no echo
termios LINES;   // the terminal's own line editing, with echo
std::string CLEAR;  // the terminal's clear sequence, empty for none

void setterminal(const termios& t) {
  if (ISTTY) tcsetattr(0, TCSANOW, &t);
}

void restoreterminal() { setterminal(SAVED); }

int appendclear(int c) {
  CLEAR += char(c);
  return c;
}

void findclear() {
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return;
  int err = 0;
  if (setupterm(nullptr, 1, &err) == 0) {
    char* cap = tigetstr(const_cast<char*>("clear"));
    if (cap && cap != reinterpret_cast<char*>(-1)) tputs(cap, 1, appendclear);
    del_curterm(cur_term);
    return;
  }
  CLEAR = "\033[H\033[2J";  // no terminfo entry: the ANSI sequence
}

class TerminalConsole : public ConsoleBackend {
 public:
  TerminalConsole() : input_(source_, localechar) {}

  void write(const char* cp437, size_t n) override {
    std::string text = cp437tolocale(cp437, n);
    writeall(1, text.data(), text.size());
  }
  void clear() override { writeall(1, CLEAR.data(), CLEAR.size()); }
  int readkey() override { return input_.readkey(); }
  bool keyready() override { return input_.keyready(); }
  bool readline(char* s, int n) override {
    setterminal(LINES);
    bool got = input_.readline(s, n);
    setterminal(KEYS);
    return got;
  }
  bool typedas(const char* text, std::string& bytes) override { return input_.typedas(text, bytes); }

 private:
  FdSource source_;
  Input input_;
};

}  // namespace

void startterminal() {
  startcharset();
  findclear();
  ISTTY = isatty(0) && tcgetattr(0, &SAVED) == 0;
  if (ISTTY) {
    KEYS = SAVED;
    KEYS.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    KEYS.c_lflag |= ISIG;  // Ctrl-C stays SIGINT
    KEYS.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);  // Enter gives 13
    KEYS.c_cc[VMIN] = 1;
    KEYS.c_cc[VTIME] = 0;
    KEYS.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z is key 26
    LINES = SAVED;
    LINES.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG;
    LINES.c_iflag |= ICRNL;
    LINES.c_cc[VSUSP] = _POSIX_VDISABLE;
    atshutdown(Hook::Terminal, restoreterminal);
    setterminal(KEYS);
  }
  static TerminalConsole console;
  setconsole(&console);
}

}  // namespace platform
