#include "platform/console/streams.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/files/outfile.h"
#include "platform/process/env.h"
#include "platform/process/shutdown.h"

namespace platform {

namespace {

int OUTERROR = 0;  // the first write to stdout that failed
bool NOTES = true;  // note() writes

// CP437 text on stdout or stderr. After a failed write stdout takes
// nothing more: what came after the gap would make a cut output look whole.
void writelocal(int fd, const std::string& cp437) {
  std::string text = cp437tolocale(cp437.data(), cp437.size());
  if (fd != 1) writeall(fd, text.data(), text.size());
  else if (!OUTERROR) OUTERROR = writeall(1, text.data(), text.size());
}

// The shared code's messages, one "velko: " before each line; the empty
// lines that space out a screen are left out.
class StreamConsole : public ConsoleBackend {
 public:
  void write(const char* cp437, size_t n) override {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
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
  bool linestart_ = true;
};

StreamConsole CONSOLE;

}  // namespace

int writeall(int fd, const char* p, size_t n) { return writefully(fd, p, n, true); }

void startstreams() {
  startcharset();
  setconsole(&CONSOLE);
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

void note(const char* format, ...) {
  if (!NOTES) return;
  va_list args;
  va_start(args, format);
  writelocal(2, "velko: " + formatv(format, args) + "\n");
  va_end(args);
}

void shownotes(bool shown) { NOTES = shown; }

void outbytes(const std::string& bytes) {
  if (!OUTERROR) OUTERROR = writeall(1, bytes.data(), bytes.size());
}

int outerror() { return OUTERROR; }

int closeout() {
  if (::close(1) != 0 && !OUTERROR && errno != EINTR) OUTERROR = errno;
  // Taken again, so that no file opened later becomes stdout.
  ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return OUTERROR;
}

int inputline(std::string& line, size_t most) {
  line.clear();
  bool any = false;
  for (;;) {
    checksignals();
    // A signal that arrives just before the poll still wakes it up.
    pollfd p[2] = {{0, POLLIN, 0}, {signalwakeup(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return any;
    if (p[1].revents) continue;
    if (!p[0].revents) continue;
    char c;
    ssize_t n = ::read(0, &c, 1);  // a byte at a time: what follows the line stays for the next
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() == most) return -1;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any ? 1 : 0;
}

int inputwhole(std::string& bytes, size_t most) {
  bytes.clear();
  for (;;) {
    checksignals();
    // A signal that arrives just before the poll still wakes it up.
    pollfd p[2] = {{0, POLLIN, 0}, {signalwakeup(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return errno;
    if (p[1].revents || !p[0].revents) continue;
    char block[4096];
    ssize_t n = ::read(0, block, sizeof block);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (bytes.size() + size_t(n) > most) return -1;
    bytes.append(block, size_t(n));
  }
}

bool outisterminal() { return isatty(1); }

int outcolumns() {
  winsize ws;
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  const char* columns = getenvvar("COLUMNS");
  if (columns && *columns) {
    char* end = nullptr;
    long n = std::strtol(columns, &end, 10);
    if (!*end && n > 0 && n < 10000) return int(n);
  }
  return 80;
}

double seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace platform
