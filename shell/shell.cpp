#include "shell/shell.h"

#include <cstring>

#include "device/device.h"
#include "device/devices.h"
#include "globals.h"
#include "hardware/lines.h"
#include "image/load.h"
#include "operations/program.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/shutdown.h"
#include "shell/console.h"
#include "shell/port.h"

namespace {

// "Feb 06 2001 19:13:53": the build's date and time, the day always with
// two digits. SOURCE_DATE_EPOCH fixes it for reproducible builds.
const char* buildstamp() {
#ifdef VELKO_BUILD_STAMP
  return VELKO_BUILD_STAMP;
#else
  static char stamp[] = __DATE__ " " __TIME__;
  if (stamp[4] == ' ') stamp[4] = '0';
  return stamp;
#endif
}

const char DASHES[] = "---------------------------------";

struct MenuOption {
  char key;
  const char* text;
  void (*command)();
};

const MenuOption MENU[] = {
    {'C', "  C  Cargar un archivo HEX", load},
    {'E', "  E  Elegir el tipo de PIC", selectdevice},
    {'B', "  B  Borrar PIC", erase},
    {'P', "  P  Programar PIC", [] { program(1); }},
    {'V', "  V  Verificar PIC", [] { program(0); }},
    {'A', "  A  Palabra de Configuración\n"_cp, config_menu},
    {'S', "  S  Salir del programa", queryexit},
};

}  // namespace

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
  const DeviceRow* row = devicerow(DEVICE);
  platform::print("%s", row ? row->name : "        ");
  platform::print("   %s\n", FNAME);
  platform::println("%s\n", DASHES);
}

void menu() {
  allpinslow();
  banner();
  char list[2 * (sizeof MENU / sizeof MENU[0])] = {};
  int n = 0;
  for (const auto& option : MENU) {
    platform::println("%s", option.text);
    if (n) list[n++] = ',';
    list[n++] = option.key;
  }
  getchoice(list);
  for (const auto& option : MENU)
    if (option.key == CHOICE) option.command();
}

void queryexit() {
  banner();
  allpinslow();
  platform::println("%s", "Está seguro que desea Salir?"_cp);
  getchoice("S,N");
  if (CHOICE == 'S') {
    banner();
    errmsg("Saque el PIC del zócalo ahora."_cp);
    platform::exitprogram(0);
  }
}

void velkomain() {
  FNAME[0] = 0;
  selectport();
  allpinslow();
  selectdevice();
  banner();
  errmsg("Ahora puede colocar el PIC en el zócalo."_cp);
  for (;;) menu();
}
