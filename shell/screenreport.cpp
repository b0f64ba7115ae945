#include "shell/screenreport.h"

#include "platform/console/console.h"
#include "platform/console/cp437.h"

namespace {

const char* const LABELS[] = {
    "Memoria de Programa: ",
    "Memoria ID: ",
    "Memoria de Configuración: "_cp,
    "Memoria de datos: ",
};

// Built up on one line below the menu as the phases run.
const char* const ERASETEXTS[] = {
    "Borrando ID y configuración, "_cp,
    "programa, ",
    "datos...",
};

void region(int which) { platform::print("%s", LABELS[which]); }

// Only the two modes in use have a progress text.
void pass(int mode) {
  if (mode == 1) platform::println("programando...");
  else if (mode == 0) platform::println("verificando...");
}

// The running address overwrites itself: four digits, four backspaces.
void at(word address) { platform::print("%04X\b\b\b\b", address); }

void mismatch(word address, word expected, word found) {
  platform::print("Error en %04X: Esperando %04X, encontrado %04X.\n", address, expected, found);
}

void erasing(int phase) { platform::print("%s", ERASETEXTS[phase]); }

}  // namespace

const Report SCREENREPORT = {region, pass, at, mismatch, erasing};
