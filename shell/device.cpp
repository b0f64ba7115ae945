/*
 * Offers the chip table's rows that have a menu key and copies the chosen row's size, mask and
 * default word into the state, where later commands find them.
 */
#include "shell/device.h"

#include <cstddef>

#include "platform/console/console.h"
#include "screen/prompts.h"
#include "shell/banner.h"
#include "shell/troubleshoot.h"

void selectdevice(MenuState& state) {
  banner(state);
  platform::println("Dispositivos soportados:\n");
  // Two characters per row, key and comma, then P and the closing zero: enough even if every row
  // has a key.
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
  if (CHOICE == 'P') troubleshoot(state);  // ends the program
  for (const ChipRow& row : CHIPS) {
    if (row.menukey && row.menukey == CHOICE) choosedevice(state, row);
  }
}

void choosedevice(MenuState& state, const ChipRow& row) {
  state.DEVICE = row.code;
  state.PSIZE = cellsof(row, Kind::Program);
  state.CMASK = memoryof(row, Kind::Config)->mask;
  state.DEFAULTCONFIG = row.defaultconfig;
}
