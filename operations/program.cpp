#include "operations/program.h"

#include "globals.h"
#include "hardware/delay.h"
#include "hardware/lines.h"
#include "hardware/serial.h"
#include "operations/cycle.h"
#include "operations/passes.h"
#include "operations/report.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "screen/banner.h"
#include "screen/prompts.h"

namespace {

int MODE = 1;

bool programarea(const Area& a) {
  REPORT->region(a.which);
  return programall(MODE, a.mask, a.load, a.read, a.words, a.base, a.count);
}

// The regions in the order the chip's address counter meets them.
byte programregions(int mode) {
  MODE = mode;
  Area areas[4];
  imageareas(areas);
  // A file without a configuration word was announced to get the device's
  // default one, so that is what is written and checked.
  word config[1] = {CUSED ? CMEM[0] : DEFAULTCONFIG};
  areas[CONFIGREGION].words = config;
  areas[CONFIGREGION].count = 1;
  return walkareas(areas, programarea);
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
void bulkerase(byte load, byte erasecommand, int wait) {
  sendcmd(load);
  senddata(0x3FFF);
  sendcmd(erasecommand);
  runcycle(BEGINPROGRAMMING, wait);
}

}  // namespace

void eraseall(const CycleWaits& waits) {
  vppreset();
  REPORT->erasing(ERASINGCONFIG);
  sendcmd(LOADCONFIG);
  senddata(0x3FFF);
  for (int i = 0; i < 7; ++i) sendcmd(INCREMENTADDRESS);  // to 0x2007
  // The protection-disable sequence: after load configuration it erases
  // program memory, the ID words and the configuration word, protection
  // and all.
  sendcmd(1);
  sendcmd(7);
  runcycle(BEGINPROGRAMMING, waits.erase);
  sendcmd(1);
  sendcmd(7);
  REPORT->erasing(ERASINGPROGRAM);
  bulkerase(LOADPROGRAM, ERASEPROGRAM, waits.erase);
  REPORT->erasing(ERASINGDATA);
  bulkerase(LOADDATA, ERASEDATA, waits.eeerase);
}

void erase() {
  eraseall(INTERACTIVEWAITS);
  allpinslow();
  platform::println("Terminado.");
  waitkey();
}
