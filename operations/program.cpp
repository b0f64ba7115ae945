#include "operations/program.h"

#include "globals.h"
#include "hardware/delay.h"
#include "hardware/lines.h"
#include "hardware/serial.h"
#include "operations/cycle.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "shell/console.h"
#include "shell/shell.h"

namespace {

// The regions in the order the chip's address counter meets them.
byte programregions(int mode) {
  vppreset();
  platform::print("Memoria de Programa: ");
  if (!programall(mode, 0x3FFF, LOADPROGRAM, READPROGRAM, PMEM, 0x0000, PUSED)) return 0;
  // Moves the counter to 0x2000; no programming cycle follows, nothing is written.
  sendcmd(LOADCONFIG);
  senddata(DEFAULTCONFIG);
  platform::print("Memoria ID: ");
  if (!programall(mode, 0x3FFF, LOADPROGRAM, READPROGRAM, IMEM, 0x2000, IUSED)) return 0;
  for (word i = 0; i < word(7 - IUSED); ++i) sendcmd(INCREMENTADDRESS);
  platform::print("%s", "Memoria de Configuración: "_cp);
  // A file without a configuration word was announced to get the device's
  // default one, so that is what is written and checked.
  word config[1] = {CUSED ? CMEM[0] : DEFAULTCONFIG};
  if (!programall(mode, CMASK, LOADPROGRAM, READPROGRAM, config, 0x2007, 1)) return 0;
  vppreset();  // the data EEPROM counts from 0 again
  platform::print("Memoria de datos: ");
  if (!programall(mode, 0x00FF, LOADDATA, READDATA, DMEM, 0x2100, DUSED)) return 0;
  return 1;
}

}  // namespace

void program(int mode) {
  banner();
  if (word(PUSED + IUSED + CUSED + DUSED) == 0) {
    platform::print("Cargue un archivo primero.\n");
  } else if (PUSED > PSIZE) {
    // An image loaded for a larger device: its upper words would land on
    // the chip's lower ones (program memory aliases above its size), each
    // would still read back right, and the chip would end up holding
    // neither half. Nothing is sent; the user sees the word that does not fit.
    platform::print("Dirección inválida: %04XH\n"_cp, unsigned(PUSED - 1));
  } else if (programregions(mode)) {
    platform::println("%s", "Programación completa.\n\n"_cp);
    platform::println("Para un trabajo de calidad, ahora debe verificar");
    platform::println("el PIC y los valores maximos y minimos de Vcc.");
  }
  allpinslow();
  waitkey();
}

namespace {

// A bulk erase as the chip's documents give it: load data with 0x3FFF, the
// erase command (which takes no data frame), begin programming and the wait.
void bulkerase(byte load, byte erasecommand) {
  sendcmd(load);
  senddata(0x3FFF);
  sendcmd(erasecommand);
  runcycle();
}

void announce(ErasePhase phase) {
  static const char* const TEXTS[] = {"Borrando ID y configuración, "_cp, "programa, ", "datos..."};
  platform::print("%s", TEXTS[int(phase)]);
}

}  // namespace

void erasechip(void (*starting)(ErasePhase)) {
  vppreset();
  if (starting) starting(ErasePhase::IdConfig);
  sendcmd(LOADCONFIG);
  senddata(0x3FFF);
  for (int i = 0; i < 7; ++i) sendcmd(INCREMENTADDRESS);  // to 0x2007
  // The protection-disable sequence: after load configuration it erases
  // program memory, the ID words and the configuration word, protection
  // and all.
  sendcmd(1);
  sendcmd(7);
  runcycle();
  sendcmd(1);
  sendcmd(7);
  if (starting) starting(ErasePhase::Program);
  bulkerase(LOADPROGRAM, ERASEPROGRAM);
  if (starting) starting(ErasePhase::Data);
  bulkerase(LOADDATA, ERASEDATA);
  allpinslow();
}

void erase() {
  erasechip(announce);
  platform::println("Terminado.");
  waitkey();
}
