/*
 * Passes the program's console calls to the one installed backend, formatting printf-style text on
 * the way. setconsole must come before the other calls that reach the backend; only typedas checks
 * for its absence. When the backend says the input has ended, readkey and readline end the program
 * instead of returning.
 */
#include "platform/console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/process/shutdown.h"

namespace platform {

namespace {

ConsoleBackend* BACKEND = nullptr;

void writev(const char* format, va_list args, bool lineend) {
  std::string text = formatv(format, args);
  if (lineend) text += '\n';
  BACKEND->write(text.data(), text.size());
}

[[noreturn]] void inputended() {
  // Written straight to standard error, past the backend, so it has to be converted to the
  // locale's set here.
  const std::string text = "velko: se acabó la entrada del teclado\n"_cp;
  std::string line = cp437tolocale(text.data(), text.size());
  ssize_t ignored = ::write(2, line.data(), line.size());
  (void)ignored;
  exitprogram(1);
}

}  // namespace

std::string formatv(const char* format, va_list args) {
  char small[512];
  va_list copy;
  // vsnprintf uses up its va_list; the copy keeps args fresh for a second run.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the NUL: 511 characters still fit, 512 take the second run.
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::string text(size_t(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(size_t(n));
  return text;
}

std::string format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatv(format, args);
  va_end(args);
  return text;
}

void setconsole(ConsoleBackend* backend) { BACKEND = backend; }

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writev(format, args, false);
  va_end(args);
}

void println(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writev(format, args, true);
  va_end(args);
}

void clear() { BACKEND->clear(); }

int readkey() {
  int key = BACKEND->readkey();
  if (key < 0) inputended();
  return key;
}

bool keyready() { return BACKEND->keyready(); }

void readline(char* s, int n) {
  if (!BACKEND->readline(s, n)) inputended();
}

bool typedas(const char* text, std::string& bytes) { return BACKEND && BACKEND->typedas(text, bytes); }

char* cleanctrl(char* s) {
  // The cast keeps CP437 letters from 0x80 up from counting as negative and cutting the text; the
  // final NUL also stops the loop.
  char* p = s;
  while (static_cast<unsigned char>(*p) >= 0x20) ++p;
  *p = 0;
  return s;
}

}  // namespace platform
