// What every operation works on: the chip's row, the image, the port, and
// whom it reports to. The interactive program's commands fill one from its
// module-level state; the command line makes its own.
#pragma once

#include <optional>

#include "chips/chips.h"
#include "hardware/lines.h"
#include "image/image.h"
#include "operations/report.h"

struct Context {
  const ChipRow& chip;
  Image& image;
  Port& port;
  Report& report;
  // The chip makers' documented cycle times; otherwise 20 ms for every
  // cycle, as the interactive program has always waited.
  bool documented = false;
  // The data word of the load configuration that brings the counter to the
  // configuration space, where it is given (the interactive program's).
  // Unset, the command line's: 3FFF, or on a chip that latches that frame
  // as its first ID word, the ID0 the pass writes there (operations/passes.h).
  std::optional<word> configload = std::nullopt;
};
