/*
 * Clears the screen and prints the header from the menu state, which it only reads; callers then
 * print their own text below it.
 */
#include "shell/banner.h"

#include "platform/console/console.h"
#include "screen/build.h"
#include "screen/prompts.h"

namespace {

const char DASHES[] = "---------------------------------";

}  // namespace

void banner(const MenuState& state) {
  clearscreen();
  platform::println("%s", DASHES);
  platform::println("VELKO - \"Barekit\" PIC Programmer");
  platform::println("Escrito por el equipo de velko");
  platform::println("Version of %s", buildstamp());
  platform::println("Traducido por el equipo de velko");
  platform::println("%s", DASHES);
  // Left out when lpt is 0 or less; LPT1 at base 0x378 gives "Usando LPT1 en 378H".
  if (state.port.lpt > 0) platform::print("Usando LPT%d en %03XH\n", state.port.lpt, state.port.base);
  platform::println("%s", DASHES);
  const ChipRow* row = chiprow(state.DEVICE);
  // With no row for DEVICE, eight blanks and the next line's three spaces still start the file
  // name in column 12.
  platform::print("%s", row ? row->name : "        ");
  platform::print("   %s\n", state.FNAME);
  platform::println("%s\n", DASHES);
}
