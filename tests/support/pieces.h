// Keyboard bytes handed out in given pieces, one per read, then the end of
// input; an empty piece is a pause in which nothing comes.
#pragma once

#include <algorithm>
#include <deque>
#include <string>

#include "platform/console/input.h"

struct Pieces : platform::ByteSource {
  std::deque<std::string> pieces;
  int read(uint8_t* dst, size_t n, int) override {
    if (pieces.empty()) return -1;
    std::string p = pieces.front();
    pieces.pop_front();
    if (p.empty()) return 0;
    size_t k = std::min(n, p.size());
    std::copy(p.begin(), p.begin() + long(k), dst);
    if (k < p.size()) pieces.push_front(p.substr(k));
    return int(k);
  }
};
