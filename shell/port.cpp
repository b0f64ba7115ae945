#include "shell/port.h"

#include <cstdio>
#include <memory>
#include <string>

#include "hardware/lines.h"
#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/process/env.h"
#include "platform/pc/io.h"
#include "platform/gpio/wiring.h"
#include "platform/process/shutdown.h"
#include "programmer/ftdi.h"
#include "programmer/gpio.h"
#include "screen/prompts.h"
#include "shell/banner.h"

namespace {

// The circuit did not answer (or the port is not there): the user may go on
// all the same, or cancel with S.
void notfound(const MenuState& state) {
  banner(state);
  platform::println("%s", "Cuidado: el hardware del VELKO no se encontró!\n\n"_cp);
  platform::println("Con algunas versiones del circuito y algunos");
  platform::println("puertos paralelos, esto puede ser normal.\n");
  platform::println("%s", "Si usted está seguro de haber elegido"_cp);
  platform::println("el puerto correcto, presione la barra para continuar");
  platform::println("Para Cancelar el programa, presione la tecla S.");
  platform::println("\n\nPresione otra tecla para continuar...");
  // Keys typed ahead count. A key without a character is used up whole, or
  // the device menu would take its scan code.
  int key = getkey();
  if (key == 'S' || key == 's') platform::exitprogram(0);
}

}  // namespace

word portaddr(int n) { return platform::lptbase(n); }

word autoport() {
  word puerto = platform::lptbase(1);
  return puerto;
}

namespace {

// The lines the port stands for, opened: the circuit is probed on them.
void probeelsewhere(MenuState& state, MenuLines& lines) {
  state.port.elsewhere = &lines;
  banner(state);
  platform::println("Encienda el VELKO ahora, pero");
  errmsg("no coloque el PIC in el zócalo."_cp);
  if (detecthardware(state.port)) return;
  notfound(state);
}

// A port that cannot be opened, with the reason (CP437, one line or more).
void unopened(MenuState& state, const std::string& reason) {
  banner(state);
  errmsg(reason.c_str());
  notfound(state);
}

// The GPIO lines VKLPT names, for the whole run: the port stands for them
// with LPT number 0, so that the header names no port.
void selectgpio(MenuState& state, const std::string& named) {
  platform::GpioWiring wiring;
  std::string problem;
  if (!platform::parsegpiowiring(named, wiring, problem)) {
    unopened(state, "VKLPT=" + platform::shownname(named) + ": " + problem);
    return;
  }
  state.gpio = GpioProgrammer::open(wiring, problem);
  if (!state.gpio) {
    unopened(state, problem);
    return;
  }
  probeelsewhere(state, *state.gpio);
}

// The USB adapter VKLPT names (ftdi, ftdi:SERIAL, ftdi:usb:PLACE), in the
// same way. Its name goes into the messages as shown, so that nothing in
// VKLPT reaches the terminal raw; a serial number is plain ASCII, shown as
// it is.
void selectadapter(MenuState& state, const std::string& named) {
  std::string problem;
  int status = 0;
  state.adapter = openadapter(platform::shownname(named), problem, status);
  if (!state.adapter) {
    unopened(state, problem);
    return;
  }
  probeelsewhere(state, *state.adapter);
}

}  // namespace

int menupcport() {
  const char* chosen = platform::getenvvar("VKLPT");
  return chosen && isadapter(chosen) ? -1 : 0;
}

void selectport(MenuState& state) {
  Port& port = state.port;
  const char* chosen = platform::getenvvar("VKLPT");
  if (chosen && (platform::gpionamed(chosen) || isadapter(chosen))) {
    port.lpt = 0;
    port.base = 0;
    if (isadapter(chosen)) selectadapter(state, chosen);
    else selectgpio(state, chosen);
    return;
  }
  if (chosen && chosen[0] >= '1' && chosen[0] <= '3') {
    port.lpt = chosen[0] - '0';
    port.base = portaddr(port.lpt);
  } else {
    banner(state);
    platform::println("Desea usar el primer puerto paralelo disponible?");
    getchoice("S,N");
    if (CHOICE == 'S') {
      port.base = autoport();
      port.lpt = 1;
    } else {
      banner(state);
      platform::print("%s", "Qué puerto paralelo? "_cp);
      getchoice("1,2,3");
      port.lpt = CHOICE - '0';
      port.base = portaddr(port.lpt);
    }
  }
  // A port this PC does not have, or one the system will not let us use,
  // is never driven: straight to the warning. A port the system has may
  // have base 0 (a USB adapter's).
  if (!platform::lptpresent(port.lpt)) {
    char text[80];
    std::snprintf(text, sizeof text, "No se encontró el puerto paralelo LPT%d."_cp, port.lpt);
    banner(state);
    errmsg(text);
    notfound(state);
    return;
  }
  std::string reason;
  if (!platform::openport(port.lpt, reason)) {
    banner(state);
    errmsg(reason.c_str());
    notfound(state);
    return;
  }
  banner(state);
  platform::println("Encienda el VELKO ahora, pero");
  errmsg("no coloque el PIC in el zócalo."_cp);
  if (detecthardware(port)) return;
  notfound(state);
}
