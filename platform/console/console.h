// platform/console: the keyboard, the screen, line input, the command line's streams, CP437 and the locale's characters.
//
// The console: keyboard, screen and line input. The program's texts are
// CP437; the backend behind these calls is the terminal in a real run and a
// script in tests.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform {

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  virtual void write(const char* cp437, size_t n) = 0;
  virtual void clear() = 0;
  virtual int readkey() = 0;  // -1: the input has ended
  virtual bool keyready() = 0;
  virtual bool readline(char* s, int n) = 0;  // false: the input has ended
  // The bytes typed for text, the start of the line read last, where they
  // are not the CP437 text itself (see Input::typedas).
  virtual bool typedas(const char*, std::string&) { return false; }
};

// printf-style text into a string (the arguments are used up).
std::string formatv(const char* format, va_list args);
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs the backend that the calls below use.
void setconsole(ConsoleBackend* backend);

// Writes text without a line end; printf-style. Nothing is held back.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text followed by one line end; printf-style.
void println(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Blanks the screen and puts the cursor at its top left corner.
void clear();

// One key, without echo and without Enter: 0-255, where a key without a
// character of its own gives 0 and then its scan code. Ends the program when
// the keyboard input has ended.
int readkey();
// Whether a key is waiting, without taking it.
bool keyready();
// One line with the terminal's own editing, like fgets: at most n - 1
// characters, stopping after the line end. Ends the program when the input
// has ended.
void readline(char* s, int n);
// The bytes the user typed for text when text is the start of the line read
// last, in the terminal's character set and with the characters CP437 lacks;
// false when text was not typed so.
bool typedas(const char* text, std::string& bytes);

// Cuts s at its first control character (any byte below 0x20: the line end
// a line read keeps, a tab) and returns it.
char* cleanctrl(char* s);

}  // namespace platform
