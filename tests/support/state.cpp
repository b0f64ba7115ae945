/*
 * Zeroes two globals of the prompts that would otherwise outlive a test.
 */
#include "support/state.h"

#include <cstring>

#include "screen/prompts.h"

void resetprompts() {
  CHOICE = 0;
  std::memset(buf, 0, sizeof buf);
}
