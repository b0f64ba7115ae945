// Fuzzes --config's parser on every chip type: what it takes is a word the
// chip's configuration word can hold, and settings (anything but four
// hexadecimal digits) always compose a word the chip takes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chips/chips.h"
#include "cli/cli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const ChipRow& row = CHIPS[data[0] % CHIPCOUNT];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  word value = 0xFFFF;
  if (!parseconfig(row, text, value)) return 0;
  if (value & ~memoryof(row, Kind::Config)->mask) std::abort();
  bool hex = !text.empty() && std::isxdigit(static_cast<unsigned char>(text.back())) &&
             text.find_first_not_of("0123456789abcdefABCDEFxX") == std::string::npos;
  if (!hex && !validconfig(row, value)) std::abort();
  return 0;
}
