/*
 * Builds an Image whose stores point into the state's arrays and used counts, so whatever fills
 * the image changes the state itself. The state must therefore outlive the image.
 */
#include "shell/state.h"

#include <cstring>

Image menuimage(MenuState& s) {
  const ChipRow* row = chiprow(s.DEVICE);
  if (!row) row = &CHIPS[0];
  Image image;
  image.chip = row;
  for (const ChipMemory& m : row->memories) {
    Store store = {&m};
    switch (m.kind) {
      case Kind::Program: store = {&m, s.PMEM, s.PHELD, &s.PUSED, s.PSIZE}; break;
      case Kind::Id: store = {&m, s.IMEM, s.IHELD, &s.IUSED, MenuState::ISIZE}; break;
      case Kind::Config: store = {&m, s.CMEM, s.CHELD, &s.CUSED, MenuState::CSIZE}; break;
      case Kind::Eeprom: store = {&m, s.DMEM, s.DHELD, &s.DUSED, MenuState::DSIZE}; break;
      // A memory of another kind has no array in the state, so it gets no store.
      default: continue;
    }
    // count is also the next free slot, which keeps the stores in the order of the row's memories.
    image.stores[image.count++] = store;
  }
  return image;
}

void cleararrays(MenuState& s) { s.PUSED = s.CUSED = s.IUSED = s.DUSED = 0; }

void zeroarrays(MenuState& s) {
  std::memset(s.PMEM, 0, sizeof s.PMEM);
  std::memset(s.IMEM, 0, sizeof s.IMEM);
  std::memset(s.CMEM, 0, sizeof s.CMEM);
  std::memset(s.DMEM, 0, sizeof s.DMEM);
  std::memset(s.PHELD, 0, sizeof s.PHELD);
  std::memset(s.IHELD, 0, sizeof s.IHELD);
  std::memset(s.CHELD, 0, sizeof s.CHELD);
  std::memset(s.DHELD, 0, sizeof s.DHELD);
}
