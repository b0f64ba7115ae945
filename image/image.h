// The memory image: everything that can be written into the chip, as the
// HEX reader fills it and the passes hand it on. An image is a store per
// memory of the chip's row that a file can give: the interactive program's
// lies over its state's arrays (PMEM, IMEM, CMEM, DMEM: shell/state.h), the
// command line's is allocated from the row.
#pragma once

#include <memory>

#include "chips/chips.h"

// One memory's words in the image.
struct Store {
  const ChipMemory* memory = nullptr;
  word* words = nullptr;
  bool* held = nullptr;  // which words a file gave (a gap between its records holds none)
  word* used = nullptr;  // cells from the first through the highest a file gave
  word size = 0;         // cells the image takes for it
  // The word address in a HEX file of its first cell, and one past its last.
  word first() const { return memory->hexaddress; }
  unsigned end() const { return unsigned(memory->hexaddress) + size; }
};

// The row's writable memories in its order (the device ID is no part of
// an image).
struct Image {
  const ChipRow* chip = nullptr;
  Store stores[MAXMEMORIES];
  int count = 0;

  // The store of this kind (the first, where the row has two).
  Store* find(Kind kind);
  const Store* find(Kind kind) const;
  // The store that holds the word at this HEX word address; null for none.
  Store* at(unsigned address);
  // Whether every used count is 0.
  bool empty() const;
};

// An image of its own for a row: every word 0, none held, as at program
// start.
class ImageBuffer {
 public:
  explicit ImageBuffer(const ChipRow& row);
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;
  Image& image() { return image_; }
  const Image& image() const { return image_; }
  // The whole chip erased: every cell as an erased chip reads it
  // (erasedvalue), every cell held, every used count its size.
  void erasewhole();

 private:
  Image image_;
  std::unique_ptr<word[]> words_[MAXMEMORIES];
  std::unique_ptr<bool[]> held_[MAXMEMORIES];
  word used_[MAXMEMORIES] = {};
};

// Whether a record of count words at word address lies inside the region
// that starts at base and holds size words (a record of no word does).
bool fitsregion(word address, word base, word size, int count);
// Stores count words at word address into one region. A record whose last
// word lies beyond the region's size is reported and nothing of it is
// stored. Returns 1 when stored, 0 when rejected.
byte stuffarray(word address, word* array, word base, word size, word* used, const word* data,
                int count);
