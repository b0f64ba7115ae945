#include <cstddef>

#include "device/device.h"
#include "devices.h"
#include "globals.h"
#include "hardware/troubleshoot.h"
#include "platform/console.h"
#include "screen/banner.h"
#include "screen/prompts.h"

void selectdevice() {
  banner();
  platform::println("Dispositivos soportados:\n");
  char list[2 * (sizeof DEVICES / sizeof DEVICES[0]) + 2] = {};
  size_t n = 0;
  for (const DeviceRow& row : DEVICES) {
    platform::println("  %c   %s", row.key, row.name);
    list[n++] = row.key;
    list[n++] = ',';
  }
  list[n] = 'P';
  platform::print("\n\n");
  platform::println("  P   Probar el circuito del VELKO\n");

  getchoice(list);
  if (CHOICE == 'P') troubleshoot();  // ends the program
  for (const DeviceRow& row : DEVICES) {
    if (row.key == CHOICE) choosedevice(row);
  }
}

void choosedevice(const DeviceRow& row) {
  DEVICE = row.code;
  PSIZE = row.psize;
  CMASK = row.cmask;
  DEFAULTCONFIG = row.defaultconfig;
}
