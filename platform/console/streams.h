// Standard output and standard error for the command-line mode, which reads
// no keyboard, clears no screen and leaves the terminal's settings alone.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Installs the console of the command-line mode: whatever the shared code
// prints goes to stderr, each line after "velko: "; there is no keyboard.
void startstreams();

// CP437 text, printf-style, in the locale's character set: results and
// progress on stdout; errors on stderr as one line after "velko: ".
void out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line on stderr as error writes one, that tells of no failure (a
// warning, what the run does about something): left out once notes are
// off, as -qq asks.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void shownotes(bool shown);
// Bytes as they are, on stdout.
void outbytes(const std::string& bytes);
// Closes stdout once the run's output is over: 0, or the errno of the first
// write to it that failed (nothing more was written after it) or of the
// close.
int closeout();
// The errno of the first write to stdout that failed; 0 while none has.
int outerror();

// One line of standard input (a terminal's, a pipe's), without its line
// end; a last line without one is a line too. A termination signal that
// comes meanwhile is acted on. 1 for a line; 0 when the input has ended
// before any character; -1 for a line longer than most bytes, of which
// nothing more is read.
int inputline(std::string& line, size_t most);

// The whole of standard input, up to its end, a termination signal that
// comes meanwhile acted on: 0; the errno of a read that failed; -1 once it
// holds more than most bytes, of which nothing more is read.
int inputwhole(std::string& bytes, size_t most);

// Whether stdout is a terminal, and its width in columns: the terminal's,
// else COLUMNS, else 80.
bool outisterminal();
int outcolumns();

// Seconds on the monotonic clock, for progress rates.
double seconds();

// Writes all n bytes to a descriptor, going on after interruptions and
// acting on a termination signal that interrupts it; 0, or the errno of
// the write that failed.
int writeall(int fd, const char* p, size_t n);

}  // namespace platform
