// Conversion between the program's CP437 and the character set of the
// user's locale (the terminal's and the file system's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Reads the locale's character set; call after setlocale(LC_ALL, "").
void startcharset();

// CP437 text in the locale's character set. Characters the set lacks become
// a readable ASCII stand-in ("ó" becomes "o"). A span between VERBATIM and
// VERBATIMEND is in the locale's set already (a name as shownname gives
// it) and passes unchanged; no other text holds these two control bytes.
// From any thread.
std::string cp437tolocale(const char* text, size_t n);
constexpr char VERBATIM = '\x01', VERBATIMEND = '\x02';

// A file name or an argument (bytes in the locale's set) as a message shows
// it: as typed, except that a control character is escaped ("\n", "\t",
// "\r", "\x1b"), and so is a byte that is no character of the set ("\xff"):
// nothing in it can move the cursor, clear the screen or start a line of
// its own. In the locale's set, for a line written as it is.
std::string escapedname(const std::string& local);
// The same inside CP437 text (the console, platform::out and error): the
// characters CP437 lacks ("€") still show as typed.
std::string shownname(const std::string& local);

// The same for a file name: false when a character cannot be represented,
// since a stand-in would name another file.
bool cp437name(const char* text, std::string& out);

// One typed character in the locale's set to CP437 ("?" where CP437 has no
// such character); a CharConverter for Input.
int localechar(const uint8_t* p, size_t n, size_t* used);

// A whole text from the locale's set (a system error message) in CP437.
std::string localetocp437(const char* text);

}  // namespace platform
