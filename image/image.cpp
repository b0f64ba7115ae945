#include "image/image.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/console/cp437.h"

const Region& regionof(word address) {
  for (const Region& r : REGIONS)
    if (address >= r.base) return r;
  return REGIONS[sizeof REGIONS / sizeof REGIONS[0] - 1];  // unreachable: the last base is 0
}

void cleararrays() { PUSED = CUSED = IUSED = DUSED = 0; }

void zeroarrays() {
  std::memset(PMEM, 0, sizeof PMEM);
  std::memset(IMEM, 0, sizeof IMEM);
  std::memset(CMEM, 0, sizeof CMEM);
  std::memset(DMEM, 0, sizeof DMEM);
  std::memset(PHELD, 0, sizeof PHELD);
  std::memset(IHELD, 0, sizeof IHELD);
  std::memset(CHELD, 0, sizeof CHELD);
  std::memset(DHELD, 0, sizeof DHELD);
}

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
  if (*used < offset + count) *used = word(offset + count);
  return 1;
}
