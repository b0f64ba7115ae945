// A console whose keyboard is a script and whose screen is a capture of the
// CP437 bytes written; for tests. The script is a list of chunks, each what
// the user types at once: a chunk becomes available when the program waits
// for input, so keys of later chunks are never "typed ahead" unless a test
// says so with typeahead(). Escape sequences are decoded as on a terminal.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>

#include "platform/console/console.h"
#include "platform/console/input.h"

namespace platform {

class ScriptedConsole : public ConsoleBackend {
 public:
  ScriptedConsole(std::initializer_list<std::string> chunks = {});
  ~ScriptedConsole() override;

  // Adds a chunk, typed when the program next waits for input.
  void type(const std::string& chunk) { source_.later.push_back(chunk); }
  // Bytes typed already, before the program looks.
  void typeahead(const std::string& bytes) { source_.available += bytes; }
  // Everything written, with a form feed (0x0C) where the screen was cleared.
  const std::string& output() const { return output_; }
  // What was written since the last clear.
  std::string screen() const;

  void write(const char* cp437, size_t n) override { output_.append(cp437, n); }
  void clear() override { output_ += '\f'; }
  int readkey() override { return input_.readkey(); }
  bool keyready() override { return input_.keyready(); }
  bool readline(char* s, int n) override { return input_.readline(s, n); }

 private:
  struct Source : ByteSource {
    std::string available;
    std::deque<std::string> later;
    int read(uint8_t* dst, size_t n, int timeout_ms) override;
  };
  Source source_;
  Input input_;
  std::string output_;
};

}  // namespace platform
