// Fuzzes the key decoder: any bytes, in any split across reads, give key
// codes 0-255, never more keys than bytes, and a key reported ready comes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/console/charset.h"
#include "platform/console/input.h"
#include "support/pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the reads split (and where pauses fall).
  unsigned split = data[0] % 8 + 1;
  Pieces source;
  std::string piece;
  for (size_t i = 1; i < size; ++i) {
    piece += char(data[i]);
    if (piece.size() == split || data[i] == 0x1B) {
      source.pieces.push_back(piece);
      piece.clear();
      if (data[0] & 0x80) source.pieces.push_back("");
    }
  }
  if (!piece.empty()) source.pieces.push_back(piece);
  platform::Input input(source, platform::localechar);
  size_t keys = 0;
  for (;;) {
    bool ready = input.keyready();
    int k = input.readkey();
    if (k < 0) {
      if (ready) std::abort();  // a key was reported ready but none came
      break;
    }
    if (k > 255) std::abort();
    if (++keys > size) std::abort();  // more keys than bytes could make
  }
  return 0;
}
