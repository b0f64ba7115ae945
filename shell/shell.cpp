/*
 * Runs the interactive session. velkomain() has the port chosen, then the device, and from there
 * repeats the menu without end; queryexit() leaves through platform::exitprogram. One table, MENU,
 * supplies the lines shown, the keys accepted and the commands run, and the key travels from
 * getchoice() in the global CHOICE.
 */
#include "shell/shell.h"

#include <cstring>

#include "device/device.h"
#include "globals.h"
#include "hardware/lines.h"
#include "image/load.h"
#include "operations/program.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/process/shutdown.h"
#include "screen/banner.h"
#include "screen/prompts.h"
#include "shell/port.h"

namespace {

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

void menu() {
  allpinslow();
  banner();
  // Room for a letter and a comma per option, the closing zero taking the place of the last comma:
  // 7 options need 7 + 6 + 1 = 14 chars.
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
