#include "shell/program.h"

#include <string>
#include <vector>

#include "operations/cycle.h"
#include "operations/families.h"
#include "operations/passes.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "programmer/parallel.h"
#include "screen/prompts.h"
#include "shell/banner.h"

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
  void pass(MenuMode mode) override {
    if (mode == MenuMode::Program) platform::println("programando...");
    else if (mode == MenuMode::Verify) platform::println("verificando...");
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
// one is chosen, the first of the table), the image over its arrays, the
// parallel port's programmer on its port (or the GPIO lines', or the USB
// adapter's), the screen, and 20 ms for every cycle.
template <class Command>
void onmenu(MenuState& state, Command command) {
  static ScreenReport screen;
  const ChipRow* row = chiprow(state.DEVICE);
  Image image = menuimage(state);
  ParallelProgrammer parallel(state.port);
  Programmer& programmer = state.gpio      ? static_cast<Programmer&>(*state.gpio)
                           : state.adapter ? static_cast<Programmer&>(*state.adapter)
                                           : parallel;
  Context ctx{row ? *row : CHIPS[0], image, programmer, screen};
  ctx.configload = state.DEFAULTCONFIG;
  command(ctx);
}

// Every line idle, the voltage off first.
void idle(MenuState& state) { ParallelProgrammer(state.port).leave(); }

// The memories in the order the chip's address counter meets them, every
// word up to each used count.
byte programall(Context& ctx, const MenuState& state, MenuMode mode) {
  Spans spans = imagespans(ctx.image);
  for (int i = 0; i < spans.count; ++i) spans.list[i].held = nullptr;
  // A file without a configuration word was announced to get the device's
  // default one, so that is what is written and checked.
  word config[1] = {state.CUSED ? state.CMEM[0] : state.DEFAULTCONFIG};
  Span* c = spans.find(Kind::Config);
  c->words = config;
  c->count = 1;
  Pass pass = {mode == MenuMode::Program ? WRITEWORDS : CHECKWORDS, true, mode, {}};
  pass.inorder = true;
  return walkspans(ctx, spans, pass);
}

// Whether the chip in the socket is one the menu programs, as its device
// ID says, read in a mode entry of its own (reaching 0x2006 moves the
// chip's counter): the device menu offers the 16F84 family alone, whose
// sequences would program a successor wrongly, or lock it out of this
// circuit for good with a configuration word made for the 16F84. An ID
// that names no known chip, or reads otherwise each time, goes on as the
// menu always has. A refused chip is said on the screen.
bool menuchip(Context& ctx) {
  const word at = deviceidaddress();
  word id = 0;
  bool steady = false;
  readconfigwords(ctx, &at, &id, 1, &steady);
  std::vector<const ChipRow*> rows = chipswithid(id);
  if (!steady || rows.empty()) return true;
  for (const ChipRow* row : rows)
    if (row->family == Family::PIC16F84) return true;
  platform::println("%s", ("El PIC del zócalo es un "_cp + rownames(rows) + ", no un " + ctx.chip.name + ".").c_str());
  return false;
}

}  // namespace

void program(MenuState& state, int mode) {
  // The menu's 1 programs, its 0 verifies.
  const MenuMode menumode = mode == 1 ? MenuMode::Program : MenuMode::Verify;
  banner(state);
  if (word(state.PUSED + state.IUSED + state.CUSED + state.DUSED) == 0) {
    platform::print("Cargue un archivo primero.\n");
  } else if (state.PUSED > state.PSIZE) {
    // An image loaded for a larger device: its upper words would land on
    // the chip's lower ones (program memory aliases above its size), each
    // would still read back right, and the chip would end up holding
    // neither half. Nothing is sent; the user sees the word that does not fit.
    platform::print("Dirección inválida: %04XH\n"_cp, unsigned(state.PUSED - 1));
  } else {
    bool done = false;
    onmenu(state, [&](Context& ctx) {
      done = (menumode != MenuMode::Program || menuchip(ctx)) && programall(ctx, state, menumode);
    });
    if (done) {
      platform::println("%s", "Programación completa.\n\n"_cp);
      platform::println("Para un trabajo de calidad, ahora debe verificar");
      platform::println("el PIC y los valores maximos y minimos de Vcc.");
    }
  }
  idle(state);
  waitkey();
}

void erase(MenuState& state) {
  bool erased = false;
  onmenu(state, [&](Context& ctx) {
    if (!menuchip(ctx)) return;
    familyops(ctx.chip).eraseall(ctx);
    erased = true;
  });
  idle(state);
  if (erased) platform::println("Terminado.");
  waitkey();
}
