#include "platform/console/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>

#include "platform/console/cp437.h"

namespace platform {

namespace {

// iconv_open returns this same value when it fails, so an unknown character set leaves things as
// they were before the start.
iconv_t TOLOCALE = iconv_t(-1);
// One conversion at a time: the trace's writing thread says its problems
// in the locale's set too, and an iconv descriptor holds a state.
std::mutex CONVERTING;

// Converts one CP437 byte; false when the locale's set has no such character.
bool convertone(uint8_t c, std::string& out) {
  // The caller must hold CONVERTING. ASCII needs no descriptor.
  if (c < 0x80) {
    out += char(c);
    return true;
  }
  if (TOLOCALE == iconv_t(-1)) return false;
  char in = char(c);
  char result[8];
  char* ip = &in;
  char* op = result;
  size_t il = 1, ol = sizeof result;
  // Puts the descriptor back in its initial state, so that nothing from an earlier character,
  // converted or refused, affects this one.
  iconv(TOLOCALE, nullptr, nullptr, nullptr, nullptr);
  if (iconv(TOLOCALE, &ip, &il, &op, &ol) == size_t(-1)) return false;
  out.append(result, size_t(op - result));
  return true;
}

}  // namespace

// ASCII stand-ins for CP437 0x80-0xFF, as a reader of plain ASCII writes
// them: "ó" as "o", "Ω" as "ohm" (10 kohm), "µ" as "u" (us), and the
// opening "¿" and "¡" as nothing, the closing mark standing alone.
const char* cp437fallback(uint8_t c) {
  // Indexed by the byte less 0x80: 0xA2 ("ó") takes entry 34, "o".
  static const char* const TABLE[128] = {
      "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",
      "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "c", "L", "Y", "Pt", "f",
      "a", "i", "o", "u", "n", "N", "a", "o", "", "-", "-", "1/2", "1/4", "", "<<", ">>",
      "#", "#", "#", "|", "+", "+", "+", "+", "+", "+", "|", "+", "+", "+", "+", "+",
      "+", "+", "+", "+", "-", "+", "+", "+", "+", "+", "+", "+", "+", "=", "+", "+",
      "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "#", "#", "#", "#", "#",
      "a", "ss", "G", "p", "S", "s", "u", "t", "F", "T", "ohm", "d", "oo", "f", "e", "n",
      "=", "+-", ">=", "<=", "(", ")", "/", "~", "o", ".", ".", "v", "n", "2", "#", " ",
  };
  return c < 0x80 ? "?" : TABLE[c - 0x80];
}

void startcharset() {
  std::lock_guard<std::mutex> lock(CONVERTING);
  if (TOLOCALE != iconv_t(-1)) iconv_close(TOLOCALE);
  TOLOCALE = iconv_open(nl_langinfo(CODESET), "CP437");
}

std::string cp437tolocale(const char* text, size_t n) {
  std::lock_guard<std::mutex> lock(CONVERTING);
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<uint8_t>(text[i]);
    // Neither marker is copied: the inner loop stops on the end marker and the outer one steps
    // past it. Without an end marker the rest of the text is copied as it is.
    if (c == VERBATIM) {
      for (++i; i < n && text[i] != VERBATIMEND; ++i) out += text[i];
    } else if (!convertone(c, out)) {
      out += cp437fallback(c);
    }
  }
  return out;
}

std::string escapedname(const std::string& local) {
  std::string out;
  std::mbstate_t state{};
  const char* p = local.data();
  size_t n = local.size();
  while (n > 0) {
    wchar_t wc = 0;
    size_t used = std::mbrtowc(&wc, p, n, &state);
    // As a size_t, -1 and -2 are larger than any n; 0 means a NUL, which is escaped as "\x00".
    bool character = used != 0 && used <= n;  // not -1 (no character) nor -2 (cut short)
    if (!character) {
      used = 1;
      // After an error the state is unspecified, so decoding starts afresh at the next byte.
      state = {};
    }
    if (character && std::iswprint(wint_t(wc))) {
      out.append(p, used);
    } else {
      // An unprintable character of several bytes is escaped byte by byte.
      for (size_t i = 0; i < used; ++i) {
        auto c = static_cast<uint8_t>(p[i]);
        char text[8];
        if (c == '\n') std::snprintf(text, sizeof text, "\\n");
        else if (c == '\t') std::snprintf(text, sizeof text, "\\t");
        else if (c == '\r') std::snprintf(text, sizeof text, "\\r");
        else std::snprintf(text, sizeof text, "\\x%02x", c);
        out += text;
      }
    }
    p += used;
    n -= used;
  }
  return out;
}

std::string shownname(const std::string& local) {
  std::string text = escapedname(local);
  // Pure ASCII reads the same in both sets and needs no markers. The name cannot hold a marker of
  // its own, since escapedname has turned control bytes into text.
  for (char c : text)
    if (static_cast<uint8_t>(c) >= 0x80) return VERBATIM + text + VERBATIMEND;
  return text;
}

bool cp437name(const char* text, std::string& out) {
  std::lock_guard<std::mutex> lock(CONVERTING);
  out.clear();
  for (; *text; ++text)
    if (!convertone(static_cast<uint8_t>(*text), out)) return false;
  return true;
}

int localechar(const uint8_t* p, size_t n, size_t* used) {
  if (n == 0) return -1;
  if (p[0] < 0x80) {
    *used = 1;
    return p[0];
  }
  std::mbstate_t state{};
  wchar_t wc;
  size_t r = std::mbrtowc(&wc, reinterpret_cast<const char*>(p), n, &state);
  // An incomplete character: used stays unset, and the caller may try again with more bytes.
  if (r == size_t(-2)) return -1;
  if (r == size_t(-1) || r == 0) {
    *used = 1;
    return '?';
  }
  *used = r;
  int c = unicodetocp437(char32_t(wc));
  return c < 0 ? '?' : c;
}

std::string localetocp437(const char* text) {
  std::string out;
  auto p = reinterpret_cast<const uint8_t*>(text);
  size_t n = std::strlen(text);
  while (n > 0) {
    size_t used = 1;
    int c = localechar(p, n, &used);
    if (c < 0) {
      // No more bytes will come, so one "?" stands for the whole cut character.
      out += '?';
      break;
    }
    out += char(c);
    p += used;
    n -= used;
  }
  return out;
}

}  // namespace platform
