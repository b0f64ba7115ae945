#include "platform/console/input.h"

#include <cstring>

namespace platform {

bool Input::fill(int timeout_ms) {
  if (ended_) return false;
  if (pos_ == pending_.size()) {
    pending_.clear();
    pos_ = 0;
  }
  uint8_t chunk[512];
  int got = source_.read(chunk, sizeof chunk, timeout_ms);
  if (got < 0) {
    ended_ = true;
    return false;
  }
  pending_.append(reinterpret_cast<const char*>(chunk), size_t(got));
  return got > 0;
}

int Input::nextbyte(int timeout_ms) {
  if (pos_ == pending_.size() && !fill(timeout_ms)) return ended_ ? END : TIMEOUT;
  return static_cast<uint8_t>(pending_[pos_++]);
}

int Input::readkey() {
  while (!decoder_.haskey()) {
    int b = nextbyte(decoder_.midsequence() ? ESCAPE_TIMEOUT_MS : -1);
    if (b == TIMEOUT) {
      decoder_.timeout();
    } else if (b == END) {
      decoder_.timeout();
      if (!decoder_.haskey()) return -1;
    } else {
      decoder_.feed(uint8_t(b));
    }
  }
  return decoder_.popkey();
}

bool Input::keyready() {
  while (!decoder_.haskey()) {
    bool mid = decoder_.midsequence();
    int b = nextbyte(mid ? ESCAPE_TIMEOUT_MS : 0);
    if (b == TIMEOUT) {
      if (!mid) return false;
      decoder_.timeout();
    } else if (b == END) {
      decoder_.timeout();
      return decoder_.haskey();
    } else {
      decoder_.feed(uint8_t(b));
    }
  }
  return true;
}

bool Input::readline(char* s, int n) {
  // Keys already decoded belong to the key reads, not to the line.
  decoder_.reset();
  line_.clear();
  typed_.clear();
  ends_.clear();
  auto keep = [this](char c, size_t from, size_t used) {
    line_ += c;
    typed_.append(pending_, from, used);
    ends_.push_back(typed_.size());
  };
  int count = 0;
  while (count < n - 1) {
    if (pos_ == pending_.size() && !fill(-1)) break;
    char end = pending_[pos_];
    if (end == '\n' || end == '\r') {
      // Enter typed ahead while keys were still read one at a time comes
      // as a carriage return (no CR to LF then); CR LF is one line end.
      ++pos_;
      if (end == '\r' && pos_ < pending_.size() && pending_[pos_] == '\n') ++pos_;
      s[count++] = '\n';
      break;
    }
    size_t used = 0;
    int c = convert_(reinterpret_cast<const uint8_t*>(pending_.data()) + pos_, pending_.size() - pos_, &used);
    if (c < 0) {
      // An incomplete character: wait for the rest of it, or give up on it
      // when the input ends.
      if (!fill(-1)) {
        keep('?', pos_, pending_.size() - pos_);
        pos_ = pending_.size();
        s[count++] = '?';
      }
      continue;
    }
    keep(char(c), pos_, used);
    pos_ += used;
    s[count++] = char(c);
  }
  s[count] = 0;
  return count > 0;
}

bool Input::typedas(const char* text, std::string& bytes) const {
  size_t n = std::strlen(text);
  if (n > line_.size() || line_.compare(0, n, text) != 0) return false;
  bytes = typed_.substr(0, n ? ends_[n - 1] : 0);
  return true;
}

}  // namespace platform
