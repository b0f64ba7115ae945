/*
 * Offers the chip table's rows that have a menu key, then copies the chosen row's settings into
 * the program's shared globals.
 */
#include <cstddef>

#include "device/device.h"
#include "chips/chips.h"
#include "globals.h"
#include "hardware/troubleshoot.h"
#include "platform/console/console.h"
#include "screen/banner.h"
#include "screen/prompts.h"

void selectdevice() {
  banner();
  platform::println("Dispositivos soportados:\n");
  // Each row takes at most two characters, its key and a comma; the two spare ones hold P and the
  // closing zero.
  char list[2 * CHIPCOUNT + 2] = {};
  size_t n = 0;
  for (const ChipRow& row : CHIPS) {
    if (!row.menukey) continue;
    platform::println("  %c   %s", row.menukey, row.name);
    list[n++] = row.menukey;
    list[n++] = ',';
  }
  list[n] = 'P';
  platform::print("\n\n");
  platform::println("  P   Probar el circuito del VELKO\n");

  getchoice(list);
  if (CHOICE == 'P') troubleshoot();  // ends the program
  for (const ChipRow& row : CHIPS) {
    if (row.menukey && row.menukey == CHOICE) choosedevice(row);
  }
}

void choosedevice(const ChipRow& row) {
  DEVICE = row.code;
  PSIZE = cellsof(row, Kind::Program);
  // The pointer is used untested, so a row must have a Config memory.
  CMASK = memoryof(row, Kind::Config)->mask;
  DEFAULTCONFIG = row.defaultconfig;
}
