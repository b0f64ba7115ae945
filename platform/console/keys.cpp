#include "platform/console/keys.h"

namespace platform {

namespace {

// PC scan codes of the keys that have no character of their own.
enum Scan {
  F1 = 59, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  HOME = 71, UP = 72, PGUP = 73, LEFT = 75, RIGHT = 77, END = 79, DOWN = 80,
  PGDN = 81, INS = 82, DEL = 83, F11 = 133, F12 = 134,
};

// Final letters of CSI and SS3 sequences (xterm, VT100 application mode).
struct LetterKey {
  char letter;
  int scan;
};
constexpr LetterKey LETTER_KEYS[] = {
    {'A', UP}, {'B', DOWN}, {'C', RIGHT}, {'D', LEFT}, {'H', HOME}, {'F', END},
    {'P', F1}, {'Q', F2},   {'R', F3},    {'S', F4},
};

// ESC [ n ~ (VT220, xterm, rxvt and the Linux console).
struct TildeKey {
  int number;
  int scan;
};
constexpr TildeKey TILDE_KEYS[] = {
    {1, HOME}, {2, INS},  {3, DEL},  {4, END},  {5, PGUP}, {6, PGDN},
    {7, HOME}, {8, END},  {11, F1},  {12, F2},  {13, F3},  {14, F4},
    {15, F5},  {17, F6},  {18, F7},  {19, F8},  {20, F9},  {21, F10},
    {23, F11}, {24, F12},
};

// ESC [ [ A..E: F1-F5 on the Linux console.
constexpr int LINUX_CONSOLE_F[] = {F1, F2, F3, F4, F5};

// Alt with a character key: the PC keyboard gives 0 and the key's scan
// code. Each row is a run of keys with consecutive scan codes, by the
// characters they type unshifted and shifted (US layout).
struct AltRow {
  const char* plain;
  const char* shifted;
  int first;
};
constexpr AltRow ALT_ROWS[] = {
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\", "|", 43},
    {"zxcvbnm,./", "ZXCVBNM<>?", 44},
    {"1234567890-=", "!@#$%^&*()_+", 120},
};

// The Alt scan code of a printable character other than the space; 0 for
// any other byte.
int altscan(uint8_t c) {
  for (const auto& row : ALT_ROWS)
    for (int i = 0; row.plain[i]; ++i)
      if (row.plain[i] == c || row.shifted[i] == c) return row.first + i;
  return 0;
}

int letterscan(uint8_t c) {
  for (const auto& k : LETTER_KEYS)
    if (k.letter == c) return k.scan;
  return 0;
}

}  // namespace

void KeyDecoder::feed(uint8_t b) {
  switch (state_) {
    case State::Idle:
      if (b == 0x1B) state_ = State::Esc;
      else if (b == 0x7F) emit(8);  // the Backspace key sends DEL
      else emit(b);
      return;
    case State::Esc:
      if (b == '[') {
        state_ = State::Csi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::Ss3;
      } else if (b == 0x1B) {
        emit(27);  // ESC ESC: the first is a key of its own
      } else if (int scan = altscan(b)) {
        // A terminal sends Alt+key as ESC and the key at once.
        state_ = State::Idle;
        emitscan(scan);
      } else if (b == ' ') {
        state_ = State::Idle;
        emit(' ');  // Alt+Space is the PC's space
      } else {
        emit(27);
        state_ = State::Idle;
        feed(b);
      }
      return;
    case State::Csi:
      if (b == '[' && params_.empty()) {
        state_ = State::CsiBracket;
      } else if (b >= 0x20 && b <= 0x3F) {
        if (params_.size() < 16) params_ += char(b);  // parameters, intermediates
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Idle;
        finishcsi(b);
      } else {
        // A control byte cuts the sequence: drop what came so far.
        state_ = State::Idle;
        feed(b);
      }
      return;
    case State::CsiBracket:
      state_ = State::Idle;
      if (b >= 'A' && b <= 'E') emitscan(LINUX_CONSOLE_F[b - 'A']);
      return;
    case State::Ss3:
      state_ = State::Idle;
      if (int scan = letterscan(b)) emitscan(scan);
      return;
  }
}

void KeyDecoder::finishcsi(uint8_t final) {
  if (final == '~') {
    // The key number is the first parameter; modifiers after ';' are ignored.
    int number = 0;
    for (char c : params_) {
      if (c < '0' || c > '9') break;
      number = number * 10 + (c - '0');
      if (number > 1000) return;
    }
    for (const auto& k : TILDE_KEYS)
      if (k.number == number) return emitscan(k.scan);
    return;
  }
  if (int scan = letterscan(final)) emitscan(scan);
}

void KeyDecoder::timeout() {
  // ESC [ and ESC O that nothing follows are Alt+[ and Alt+O.
  if (state_ == State::Esc) emit(27);
  else if (state_ == State::Csi && params_.empty()) emitscan(altscan('['));
  else if (state_ == State::Ss3) emitscan(altscan('O'));
  state_ = State::Idle;
}

int KeyDecoder::popkey() {
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::reset() {
  keys_.clear();
  state_ = State::Idle;
}

}  // namespace platform
