/*
 * Writes results to descriptor 1 and messages to descriptor 2, past stdio's buffers. Formatted
 * text goes through writelocal, which converts it from CP437 to the locale's set before writeall
 * sends it; outbytes skips the conversion. startstreams starts the charset, then installs a
 * console that prints to descriptor 2 and never has a key to give.
 */
#include "platform/streams.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/shutdown.h"

namespace platform {

namespace {

void writelocal(int fd, const std::string& cp437) {
  std::string text = cp437tolocale(cp437.data(), cp437.size());
  writeall(fd, text.data(), text.size());
}

// The shared code's messages, one "velko: " before each line; the empty
// lines that space out a screen are left out.
class StreamConsole : public ConsoleBackend {
 public:
  void write(const char* cp437, size_t n) override {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      // "a\n\nb" becomes "velko: a\nvelko: b": the second newline finds linestart_ still set and
      // is dropped.
      if (linestart_ && cp437[i] == '\n') continue;
      if (linestart_) text += "velko: ";
      text += cp437[i];
      linestart_ = cp437[i] == '\n';
    }
    writelocal(2, text);
  }
  void clear() override {}
  int readkey() override { return -1; }
  bool keyready() override { return false; }
  bool readline(char*, int) override { return false; }

 private:
  // Kept between calls, so a line written in pieces gets one prefix.
  bool linestart_ = true;
};

}  // namespace

void writeall(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) {
      // May end the program; if it returns, the write is tried again with what is left.
      checksignals();
      continue;
    }
    if (w <= 0) return;  // output gone: nothing to be done about it
    p += w;
    n -= size_t(w);
  }
}

void startstreams() {
  startcharset();
  // Static, as setconsole is given its address and this function returns.
  static StreamConsole console;
  setconsole(&console);
}

void out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writelocal(1, formatv(format, args));
  va_end(args);
}

void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writelocal(2, "velko: " + formatv(format, args) + "\n");
  va_end(args);
}

void outbytes(const std::string& bytes) { writeall(1, bytes.data(), bytes.size()); }

bool outisterminal() { return isatty(1); }

int outcolumns() {
  winsize ws;
  // A width below 20, such as the 0 of a terminal that reports none, falls back to 80.
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
  return 80;
}

double seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace platform
