#include "operations/program.h"

#include "globals.h"
#include "hardware/lines.h"
#include "operations/cycle.h"
#include "operations/families.h"
#include "operations/passes.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "screen/banner.h"
#include "screen/prompts.h"

namespace {

// The operations' progress on the screen: each memory's label and progress
// text, the running address, the first mismatch, the erase's phases.
class ScreenReport : public Report {
 public:
  void region(Kind kind) override {
    switch (kind) {
      case Kind::Program: platform::print("%s", "Memoria de Programa: "); break;
      case Kind::Id: platform::print("%s", "Memoria ID: "); break;
      case Kind::Config: platform::print("%s", "Memoria de Configuración: "_cp); break;
      default: platform::print("%s", "Memoria de datos: "); break;
    }
  }
  // Only the two modes in use have a progress text.
  void pass(int mode) override {
    if (mode == 1) platform::println("programando...");
    else if (mode == 0) platform::println("verificando...");
  }
  // The running address overwrites itself: four digits, four backspaces.
  void at(word address) override { platform::print("%04X\b\b\b\b", address); }
  void mismatch(word address, word expected, word found) override {
    platform::print("Error en %04X: Esperando %04X, encontrado %04X.\n", address, expected, found);
  }
  // Built up on one line below the menu as the phases run.
  void erasing(int phase) override {
    static const char* const TEXTS[] = {"Borrando ID y configuración, "_cp, "programa, ", "datos..."};
    platform::print("%s", TEXTS[phase]);
  }
};

// The interactive program's state as a context: the chosen device (before
// one is chosen, the first of the table), the image's arrays, its port with
// BITS as its shadow, the screen, and 20 ms for every cycle.
template <class Command>
void onmenu(Command command) {
  static ScreenReport screen;
  const ChipRow* row = chiprow(DEVICE);
  Image image = menuimage();
  onmenuport([&](Port& port) {
    Context ctx{row ? *row : CHIPS[0], image, port, screen};
    ctx.configload = DEFAULTCONFIG;
    command(ctx);
  });
}

// The memories in the order the chip's address counter meets them, every
// word up to each used count.
byte programregions(Context& ctx, int mode) {
  Spans spans = imagespans(ctx.image);
  for (int i = 0; i < spans.count; ++i) spans.list[i].held = nullptr;
  // A file without a configuration word was announced to get the device's
  // default one, so that is what is written and checked.
  word config[1] = {CUSED ? CMEM[0] : DEFAULTCONFIG};
  Span* c = spans.find(Kind::Config);
  c->words = config;
  c->count = 1;
  Pass pass = {mode == 1 ? WRITEWORDS : CHECKWORDS, true, mode, {}};
  return walkspans(ctx, spans, pass);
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
  } else {
    bool done = false;
    onmenu([&](Context& ctx) { done = programregions(ctx, mode); });
    if (done) {
      platform::println("%s", "Programación completa.\n\n"_cp);
      platform::println("Para un trabajo de calidad, ahora debe verificar");
      platform::println("el PIC y los valores maximos y minimos de Vcc.");
    }
  }
  allpinslow();
  waitkey();
}

void erase() {
  onmenu([](Context& ctx) { familyops(ctx.chip).eraseall(ctx); });
  allpinslow();
  platform::println("Terminado.");
  waitkey();
}
