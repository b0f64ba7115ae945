// Turns the bytes a terminal sends into PC key codes: ordinary bytes pass
// through, the escape sequences of cursor, editing and function keys, and
// Alt with a character key (ESC followed at once by the character), become
// the two-code form of the PC keyboard (0, then the scan code).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace platform {

class KeyDecoder {
 public:
  // Feed one byte from the terminal.
  void feed(uint8_t b);
  // No further byte came within the escape timeout: a lone ESC becomes key
  // 27, ESC [ and ESC O become Alt+[ and Alt+O, a partial sequence is
  // dropped.
  void timeout();
  // True while an escape sequence has begun and is not yet complete.
  bool midsequence() const { return state_ != State::Idle; }
  bool haskey() const { return !keys_.empty(); }
  int popkey();
  // Drop decoded keys and any partial sequence.
  void reset();

 private:
  enum class State { Idle, Esc, Csi, CsiBracket, Ss3 };
  void finishcsi(uint8_t final);
  void emit(int code) { keys_.push_back(code); }
  void emitscan(int scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }

  State state_ = State::Idle;
  std::string params_;
  std::deque<int> keys_;
};

// Milliseconds to wait for the rest of an escape sequence.
inline constexpr int ESCAPE_TIMEOUT_MS = 50;

}  // namespace platform
