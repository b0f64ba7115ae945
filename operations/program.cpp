#include "operations/program.h"

#include "globals.h"
#include "hardware/lines.h"
#include "operations/cycle.h"
#include "operations/passes.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "screen/banner.h"
#include "screen/prompts.h"

namespace {

// The regions in the order the chip's address counter meets them, every
// word up to each used count.
byte programregions(int mode) {
  Area areas[4];
  imageareas(areas);
  for (Area& a : areas) a.held = nullptr;
  // A file without a configuration word was announced to get the device's
  // default one, so that is what is written and checked.
  word config[1] = {CUSED ? CMEM[0] : DEFAULTCONFIG};
  areas[CONFIGREGION].words = config;
  areas[CONFIGREGION].count = 1;
  Pass pass = programpass(mode);
  return walkareas(areas, pass);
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

void erase() {
  eraseall(INTERACTIVEWAITS, *REPORT);
  allpinslow();
  platform::println("Terminado.");
  waitkey();
}
