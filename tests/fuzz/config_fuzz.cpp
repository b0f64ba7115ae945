// Fuzzes --config's parser on every chip type: what it takes is a word the
// chip's configuration word can hold, and settings (anything but four
// hexadecimal digits) always compose a word the chip takes.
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
  ConfigWords words;
  if (!parseconfig(row, text, words)) return 0;
  int which = 0;
  for (const ChipMemory& m : row.memories) {
    if (m.kind != Kind::Config) continue;
    if (words.given[which] && (words.value[which] & ~cellbits(m))) std::abort();
    // Settings always compose a word the chip takes.
    if (words.given[which] && !words.whole[which] && !validword(layoutof(row, m), words.value[which])) std::abort();
    ++which;
  }
  return 0;
}
