// Code page 437: the program's own character set. Texts are written in UTF-8
// in the source and turned into CP437 bytes at compile time with the _cp
// literal, so the binary holds CP437 and grep still finds "Elección".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// Unicode code point of each CP437 byte from 0x80 up; 0x00-0x7F are ASCII.
inline constexpr std::array<char32_t, 128> CP437_HIGH = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// CP437 byte of a code point, or -1 when CP437 has no such character.
constexpr int unicodetocp437(char32_t u) {
  if (u < 0x80) return int(u);
  for (size_t i = 0; i < CP437_HIGH.size(); ++i)
    if (CP437_HIGH[i] == u) return int(0x80 + i);
  return -1;
}

// A plain-ASCII stand-in for each CP437 byte from 0x80 up, for terminals
// whose character set lacks it.
const char* cp437fallback(uint8_t c);

template <size_t N>
struct Utf8Literal {
  char text[N];
  consteval Utf8Literal(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

// Compile-time UTF-8 to CP437; a character CP437 lacks stops the build.
template <size_t N>
consteval std::array<char, N> tocp437(const Utf8Literal<N>& in) {
  std::array<char, N> out{};
  size_t o = 0;
  for (size_t i = 0; i < N && in.text[i] != 0;) {
    auto b = static_cast<unsigned char>(in.text[i]);
    char32_t u;
    size_t len;
    if (b < 0x80) { u = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { u = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { u = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { u = b & 0x07; len = 4; }
    else throw "invalid UTF-8 in a text";
    for (size_t k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(in.text[i + k]);
      if ((c & 0xC0) != 0x80) throw "invalid UTF-8 in a text";
      u = (u << 6) | (c & 0x3F);
    }
    int c437 = unicodetocp437(u);
    if (c437 < 0) throw "character not in code page 437";
    out[o++] = static_cast<char>(c437);
    i += len;
  }
  return out;
}

template <Utf8Literal L>
struct Cp437Text {
  static constexpr auto value = tocp437(L);
};

}  // namespace platform

// "Elección"_cp is the NUL-terminated CP437 text, in static storage.
template <platform::Utf8Literal L>
consteval const char* operator""_cp() {
  return platform::Cp437Text<L>::value.data();
}
