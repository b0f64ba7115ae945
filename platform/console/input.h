// One buffered reader of the keyboard's bytes, shared by key reads and line
// reads, the way the PC's keyboard buffer served both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/keys.h"

namespace platform {

// Where the bytes come from: a terminal, a pipe, or a test's script.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Waits up to timeout_ms (-1: without limit) for input; returns the number
  // of bytes read (> 0), 0 when the time ran out, -1 when the input ended.
  virtual int read(uint8_t* dst, size_t n, int timeout_ms) = 0;
};

// Converts one character of typed text to CP437. Returns the CP437 byte and
// sets *used to the bytes taken, or returns -1 when the character is not yet
// complete in the n bytes given.
using CharConverter = int (*)(const uint8_t* p, size_t n, size_t* used);

class Input {
 public:
  Input(ByteSource& source, CharConverter convert) : source_(source), convert_(convert) {}

  // The next key code (0-255); -1 when the input has ended.
  int readkey();
  // Whether a key is waiting; never waits longer than the escape timeout.
  bool keyready();
  // Reads like fgets: at most n - 1 CP437 characters, stopping after the line
  // end (LF, CR or CR LF, stored as LF), NUL-terminated. The rest of a longer
  // line stays for the next read.
  // Returns false when the input ended before any character.
  bool readline(char* s, int n);
  // The bytes that were typed for text, when text is the start of the line
  // read last: a character CP437 lacks is '?' in the line but its own bytes
  // here. False when text is not such a start.
  bool typedas(const char* text, std::string& bytes) const;

 private:
  static constexpr int TIMEOUT = -1;
  static constexpr int END = -2;
  int nextbyte(int timeout_ms);
  bool fill(int timeout_ms);  // false: time ran out or input ended

  ByteSource& source_;
  CharConverter convert_;
  KeyDecoder decoder_;
  std::string pending_;
  size_t pos_ = 0;
  bool ended_ = false;
  std::string line_;           // the line read last, CP437, without its end
  std::string typed_;          // the bytes it was typed as
  std::vector<size_t> ends_;   // where each character of line_ ends in typed_
};

}  // namespace platform
