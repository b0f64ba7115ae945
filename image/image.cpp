/*
 * Finds an image's store by memory kind or word address, allocates an image's storage from a chip
 * row, and copies record words into a region. Stores only point at their arrays, so the lookups
 * work whoever owns them. Whether an image is empty rests on the used counts alone.
 */
#include "image/image.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/console/cp437.h"

Store* Image::find(Kind kind) {
  for (int i = 0; i < count; ++i)
    if (stores[i].memory->kind == kind) return &stores[i];
  return nullptr;
}

const Store* Image::find(Kind kind) const { return const_cast<Image*>(this)->find(kind); }

Store* Image::at(unsigned address) {
  for (int i = 0; i < count; ++i)
    if (address >= stores[i].first() && address < stores[i].end()) return &stores[i];
  return nullptr;
}

bool Image::empty() const {
  for (int i = 0; i < count; ++i)
    if (*stores[i].used) return false;
  return true;
}

ImageBuffer::ImageBuffer(const ChipRow& row) {
  image_.chip = &row;
  for (const ChipMemory& m : row.memories) {
    if (m.kind == Kind::None || m.kind == Kind::DeviceId) continue;
    int i = image_.count++;
    words_[i] = std::make_unique<word[]>(m.cells);
    held_[i] = std::make_unique<bool[]>(m.cells);
    // The store points at this object's own used_ entry, so a member-by-member copy of the buffer
    // would still count in the original.
    image_.stores[i] = {&m, words_[i].get(), held_[i].get(), &used_[i], m.cells};
  }
}

void ImageBuffer::erasewhole() {
  for (int i = 0; i < image_.count; ++i) {
    Store& s = image_.stores[i];
    std::fill(s.words, s.words + s.size, erasedvalue(*s.memory));
    std::fill(s.held, s.held + s.size, true);
    *s.used = s.size;
  }
}

// With base 0x2000 and size 8, two words at 0x2006 give 6 + 2 - 1 = 7 and fit; three give 8 and do
// not.
bool fitsregion(word address, word base, word size, int count) {
  // A record with no whole word stores nothing, so there is nothing to
  // place and nothing to reject.
  return count <= 0 || address - base + count - 1 < size;
}

byte stuffarray(word address, word* array, word base, word size, word* used, const word* data,
                int count) {
  if (count <= 0) return 1;
  int offset = address - base;
  if (!fitsregion(address, base, size, count)) {
    platform::print("Dirección inválida: %04XH\n"_cp, unsigned(address + count - 1));
    return 0;
  }
  for (int i = 0; i < count; ++i) array[offset + i] = data[i];
  // The count only rises: two words at offset 4 make it 6, any gap below included, and a later
  // record lower down leaves it at 6.
  if (*used < offset + count) *used = word(offset + count);
  return 1;
}
