/*
 * Runs the interactive session: velkomain prepares the port and the device in a fixed order, then
 * repeats menu, which matches one key against a table of commands. The commands share a single
 * MenuState, and the loop ends only when something exits the program, as queryexit does after a
 * yes.
 */
#include "shell/shell.h"

#include "hardware/lines.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/process/shutdown.h"
#include "screen/prompts.h"
#include "shell/banner.h"
#include "shell/device.h"
#include "shell/load.h"
#include "shell/port.h"
#include "shell/program.h"

namespace {

struct MenuOption {
  char key;
  const char* text;
  void (*command)(MenuState&);
};

// Lambdas without captures convert to plain function pointers, which is how P and V pass their
// mode to program.
const MenuOption MENU[] = {
    {'C', "  C  Cargar un archivo HEX", load},
    {'E', "  E  Elegir el tipo de PIC", selectdevice},
    {'B', "  B  Borrar PIC", erase},
    {'P', "  P  Programar PIC", [](MenuState& s) { program(s, 1); }},
    {'V', "  V  Verificar PIC", [](MenuState& s) { program(s, 0); }},
    {'A', "  A  Palabra de Configuración\n"_cp, config_menu},
    {'S', "  S  Salir del programa", queryexit},
};

}  // namespace

void menu(MenuState& state) {
  allpinslow(state.port);
  banner(state);
  // Seven options take seven keys and six commas, 13 characters, so the 14 bytes leave one for the
  // closing zero.
  char list[2 * (sizeof MENU / sizeof MENU[0])] = {};
  int n = 0;
  for (const auto& option : MENU) {
    platform::println("%s", option.text);
    if (n) list[n++] = ',';
    list[n++] = option.key;
  }
  getchoice(list);
  for (const auto& option : MENU)
    if (option.key == CHOICE) option.command(state);
}

void queryexit(MenuState& state) {
  banner(state);
  allpinslow(state.port);
  platform::println("%s", "Está seguro que desea Salir?"_cp);
  getchoice("S,N");
  if (CHOICE == 'S') {
    banner(state);
    errmsg("Saque el PIC del zócalo ahora."_cp);
    platform::exitprogram(0);
  }
}

// The state lives in this frame, which every way out of the program leaves
// only through the shutdown (platform::exitprogram): its port is still
// there when the shutdown drives the lines idle.
void velkomain() {
  MenuState state;
  state.FNAME[0] = 0;
  // The port comes first because allpinslow acts on it, and the lines are low before the user is
  // told to insert the PIC.
  selectport(state);
  allpinslow(state.port);
  selectdevice(state);
  banner(state);
  errmsg("Ahora puede colocar el PIC en el zócalo."_cp);
  for (;;) menu(state);
}
