// What every operation works on: the chip's row, the image, the programmer,
// and whom it reports to. The interactive program's commands fill one from
// its state (shell/state.h); the command line makes its own.
#pragma once

#include <optional>

#include "chips/chips.h"
#include "image/image.h"
#include "operations/report.h"
#include "programmer/programmer.h"

struct Context {
  const ChipRow& chip;
  Image& image;
  Programmer& programmer;
  Report& report;
  // The chip makers' documented cycle times, and the chip's serial
  // minimums as the bits' deadlines; otherwise 20 ms for every cycle and
  // the interactive program's fixed delays, as it has always waited.
  bool documented = false;
  // The data word of the load configuration that brings the counter to the
  // configuration space, where it is given (the interactive program's).
  // Unset, the command line's: 3FFF, or on a chip that latches that frame
  // as its first ID word, the ID0 the pass writes there (operations/passes.h).
  std::optional<word> configload = std::nullopt;
};
