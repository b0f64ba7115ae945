// Standard output and standard error for the command-line mode, which reads
// no keyboard, clears no screen and leaves the terminal's settings alone.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Installs the console of the command-line mode: text that the shared code
// prints (the HEX reader's messages) goes to stderr, each line after
// "velko: "; there is no keyboard.
void startstreams();

// CP437 text, printf-style, in the locale's character set: results and
// progress on stdout; errors on stderr as one line after "velko: ".
void out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Bytes as they are, on stdout.
void outbytes(const std::string& bytes);

// Whether stdout is a terminal, and its width in columns (80 when unknown).
bool outisterminal();
int outcolumns();

// Seconds on the monotonic clock, for progress rates.
double seconds();

// Writes all n bytes to a descriptor, going on after interruptions; gives
// up quietly when the other end has gone.
void writeall(int fd, const char* p, size_t n);

}  // namespace platform
