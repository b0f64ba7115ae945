#include "platform/console/scripted.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// A script is CP437 already: each byte is its character.
int scriptchar(const uint8_t* p, size_t n, size_t* used) {
  if (n == 0) return -1;
  *used = 1;
  return p[0];
}

}  // namespace

ScriptedConsole::ScriptedConsole(std::initializer_list<std::string> chunks)
    : input_(source_, scriptchar) {
  for (const auto& c : chunks) type(c);
  setconsole(this);
}

ScriptedConsole::~ScriptedConsole() { setconsole(nullptr); }

std::string ScriptedConsole::screen() const {
  size_t at = output_.rfind('\f');
  return at == std::string::npos ? output_ : output_.substr(at + 1);
}

int ScriptedConsole::Source::read(uint8_t* dst, size_t n, int timeout_ms) {
  if (available.empty()) {
    if (later.empty()) return -1;
    if (timeout_ms >= 0) return 0;  // the user has not typed the next chunk yet
    available = later.front();
    later.pop_front();
    // An empty chunk is used up and reads as a timeout, even in a wait without limit.
    if (available.empty()) return 0;
  }
  // With n = 2, a 5-byte chunk gives 2 bytes and keeps 3 for later reads.
  size_t k = std::min(n, available.size());
  std::memcpy(dst, available.data(), k);
  available.erase(0, k);
  return int(k);
}

}  // namespace platform
