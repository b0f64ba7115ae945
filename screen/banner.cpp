/*
 * Draws the screen header from the current globals: the title and build stamp, the port when LPT
 * is above zero, then the chip's name and FNAME. Nothing is cached but the stamp, so a changed
 * global shows at the next call.
 */
#include "screen/banner.h"

#include "chips/chips.h"
#include "globals.h"
#include "platform/console/console.h"
#include "screen/prompts.h"

namespace {

const char DASHES[] = "---------------------------------";

}  // namespace

// The day always has two digits. SOURCE_DATE_EPOCH fixes the stamp for
// reproducible builds.
const char* buildstamp() {
#ifdef VELKO_BUILD_STAMP
  return VELKO_BUILD_STAMP;
#else
  static char stamp[] = __DATE__ " " __TIME__;
  // __DATE__ pads a one-digit day with a blank at index 4: "Feb  6 2001" becomes "Feb 06 2001".
  if (stamp[4] == ' ') stamp[4] = '0';
  return stamp;
#endif
}

void banner() {
  clearscreen();
  platform::println("%s", DASHES);
  platform::println("VELKO - \"Barekit\" PIC Programmer");
  platform::println("Escrito por el equipo de velko");
  platform::println("Version of %s", buildstamp());
  platform::println("Traducido por el equipo de velko");
  platform::println("%s", DASHES);
  if (LPT > 0) platform::print("Usando LPT%d en %03XH\n", LPT, PORT);
  platform::println("%s", DASHES);
  const ChipRow* row = chiprow(DEVICE);
  platform::print("%s", row ? row->name : "        ");
  platform::print("   %s\n", FNAME);
  platform::println("%s\n", DASHES);
}
