/*
 * Turns the text that names the circuit's lines into a GpioWiring and back. parsegpiowiring splits
 * the text at + into chips, and chippart splits each chip's part at the commas, adding to one
 * shared wiring so that repeats are caught across both chips. What is missing can be told only
 * after the last part. The caller's wiring is written once everything has passed; a refusal leaves
 * it as it was and puts the reason in problem.
 */
#include "platform/gpio/wiring.h"

#include <cstring>

#include "platform/console/cp437.h"

namespace platform {

namespace {

// The largest offset taken: the kernel's limit on a chip's lines is far
// below it.
constexpr unsigned LARGEST = 65535;

// A chip's name, path, number or label, as far as the grammar is
// concerned: printable, without the grammar's own marks.
bool chipnamed(const std::string& name) {
  if (name.empty()) return false;
  // A NUL must fall to the first test, since strchr would find it as the end of its own string.
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7F || std::strchr(":+,=", c)) return false;
  return true;
}

// A name the user typed, as a message repeats it: a byte that is no
// printable ASCII as a ?.
std::string echoed(const std::string& name) {
  std::string e;
  for (unsigned char c : name) e += c < ' ' || c >= 0x7F ? '?' : char(c);
  return e;
}

bool offsetnamed(const std::string& text, unsigned& offset) {
  // Five digits at most keep n far from overflow: 99999 still fits and is then refused by LARGEST.
  // Leading zeros count as digits, so 00017 is 17 but 000017 is refused.
  if (text.empty() || text.size() > 5) return false;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + unsigned(c - '0');
  }
  if (n > LARGEST) return false;
  offset = n;
  return true;
}

// Gives at least one part and keeps empty ones: "a,,b" gives "a", "" and "b". A stray comma thus
// reaches chippart as an item without a name and is refused there.
std::vector<std::string> split(const std::string& text, char mark) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t at = text.find(mark, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// One chip's part: CHIP or CHIP:LINE=N,...
bool chippart(const std::string& part, GpioWiring& wiring, bool defaults, std::string& problem) {
  size_t colon = part.find(':');
  std::string chip = part.substr(0, colon);
  if (!chipnamed(chip)) {
    problem = chip.empty() ? "falta el chip GPIO" : "'" + echoed(chip) + "' no es un nombre de chip GPIO"_cp;
    return false;
  }
  for (const std::string& other : wiring.chips)
    if (other == chip) {
      problem = "el chip " + chip + " está nombrado dos veces"_cp;
      return false;
    }
  // The index is taken before the chip is added, so it is the place the chip is about to have in
  // wiring.chips.
  int index = int(wiring.chips.size());
  wiring.chips.push_back(chip);
  if (colon == std::string::npos) {
    if (!defaults) {
      problem = "faltan las líneas del chip "_cp + chip;
      return false;
    }
    GpioWiring pi;
    // DEFAULTGPIO lists its lines, so this inner parse does not come back to this branch. Only its
    // offsets are used; the chip is the one named here.
    parsegpiowiring(DEFAULTGPIO, pi, problem);
    for (int l = 0; l < GPIOLINES; ++l) wiring.lines[l] = {index, pi.lines[l].offset};
    return true;
  }
  for (const std::string& item : split(part.substr(colon + 1), ',')) {
    size_t eq = item.find('=');
    std::string name = item.substr(0, eq);
    int line = -1;
    for (int l = 0; l < GPIOLINES; ++l)
      if (name == GPIOLINENAMES[l]) line = l;
    if (line < 0) {
      problem = "'" + echoed(name) + "' no es una línea del circuito (clk, data, busy, dir, vpp o d0)"_cp;
      return false;
    }
    unsigned offset = 0;
    if (eq == std::string::npos || !offsetnamed(item.substr(eq + 1), offset)) {
      problem = name + " necesita el número de su línea en el chip, de 0 a 65535 ("_cp + name + "=17)";
      return false;
    }
    // A chip of -1 marks a line not yet placed; anything else was set by an earlier item, perhaps
    // on the other chip.
    if (wiring.lines[line].chip >= 0) {
      problem = name + " está nombrada dos veces"_cp;
      return false;
    }
    // Only the same chip counts: offset 5 may be used once on each of two chips.
    for (int l = 0; l < GPIOLINES; ++l)
      if (wiring.lines[l].chip == index && wiring.lines[l].offset == offset) {
        problem = "la línea "_cp + std::to_string(offset) + " de " + chip + " es a la vez " + GPIOLINENAMES[l] + " y " + name;
        return false;
      }
    wiring.lines[line] = {index, offset};
  }
  return true;
}

}  // namespace

bool gpionamed(const std::string& text) { return text == "gpio" || text.rfind("gpio:", 0) == 0; }

bool parsegpiowiring(const std::string& text, GpioWiring& wiring, std::string& problem) {
  if (!gpionamed(text)) {
    problem = "'" + echoed(text) + "' no empieza por gpio";
    return false;
  }
  GpioWiring s;
  if (text == "gpio") return parsegpiowiring(DEFAULTGPIO, wiring, problem);
  // Five characters are "gpio:". With nothing after them there is one empty part, refused for lack
  // of a chip.
  std::vector<std::string> parts = split(text.substr(5), '+');
  if (parts.size() > 2) {
    problem = "a lo sumo dos chips GPIO, unidos por +";
    return false;
  }
  // The default offsets stand in only for a single chip; with two, each part must list its own
  // lines.
  for (const std::string& part : parts)
    if (!chippart(part, s, parts.size() == 1, problem)) return false;
  std::string missing;
  for (int l = 0; l < GPIOLINES; ++l)
    if (s.lines[l].chip < 0) missing += std::string(missing.empty() ? "" : ", ") + GPIOLINENAMES[l];
  if (!missing.empty()) {
    problem = "faltan las líneas "_cp + missing + " (cada una de clk, data, busy, dir, vpp y d0 una vez)"_cp;
    return false;
  }
  for (size_t c = 0; c < s.chips.size(); ++c) {
    bool used = false;
    for (int l = 0; l < GPIOLINES; ++l) used = used || s.lines[l].chip == int(c);
    if (!used) {
      problem = "el chip " + s.chips[c] + " no lleva ninguna línea"_cp;
      return false;
    }
  }
  wiring = s;
  return true;
}

// Lines come out in the order of GpioLine, however they were typed, and defaults are written out:
// plain gpio gives the very text of DEFAULTGPIO.
std::string GpioWiring::text() const {
  std::string t = "gpio";
  for (size_t c = 0; c < chips.size(); ++c) {
    t += (c ? "+" : ":") + chips[c] + ":";
    bool first = true;
    for (int l = 0; l < GPIOLINES; ++l)
      if (lines[l].chip == int(c)) {
        t += (first ? "" : ",") + std::string(GPIOLINENAMES[l]) + "=" + std::to_string(lines[l].offset);
        first = false;
      }
  }
  return t;
}

}  // namespace platform
