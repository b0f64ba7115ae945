/*
 * Overwrites the shared globals in place, three of them with nonzero values; a global left out
 * here would carry over from one test to the next.
 */
#include "support/state.h"

#include <cstring>

#include "globals.h"
#include "image/image.h"

void resetglobals() {
  CHOICE = 0;
  std::memset(buf, 0, sizeof buf);
  LPT = 0;
  PORT = 0;
  DEVICE = 0;
  std::memset(FNAME, 0, sizeof FNAME);
  BITS = 0x0F;
  PSIZE = 1024;
  std::memset(PMEM, 0, sizeof PMEM);
  std::memset(IMEM, 0, sizeof IMEM);
  std::memset(CMEM, 0, sizeof CMEM);
  std::memset(DMEM, 0, sizeof DMEM);
  PUSED = CUSED = IUSED = DUSED = 0;
  CMASK = 0x3FFF;
  DEFAULTCONFIG = 0;
  zeroarrays();
}
