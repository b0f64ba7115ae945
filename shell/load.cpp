/*
 * Reads a HEX file into the state's image and reports on it. load asks for the name and opens the
 * file, loadhexfile clears the old image and fills the new one through menuimage, and
 * configproblem then judges the configuration word that arrived. The used counts carry the result
 * between these steps, so a count of 0 means that the memory got nothing.
 */
#include "shell/load.h"

#include <cstring>

#include "image/configcheck.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/files/textfile.h"
#include "screen/prompts.h"
#include "shell/banner.h"

namespace {

class ScreenDiagnostics : public HexDiagnostics {
 public:
  void skipped(const char* line) override { platform::print("Línea Invalida (omitida): '%s'...\n"_cp, line); }
  void undecodable(const char* line) override {
    platform::print("No se puede decodificar la línea:  '%s'...\n"_cp, line);
  }
  void outside(unsigned long address) override { platform::print("Dirección inválida: %04lXH\n"_cp, address); }
};

}  // namespace

HexDiagnostics& screendiagnostics() {
  // One object for the whole run, so the returned reference stays valid after the call.
  static ScreenDiagnostics screen;
  return screen;
}

void load(MenuState& state) {
  banner(state);
  platform::print("Archivo a cargar: ");
  // getstring keeps at most 254 characters, so the name always fits.
  const char* name = getstring();
  size_t n = strnlen(name, sizeof state.FNAME - 1);
  std::memcpy(state.FNAME, name, n);
  state.FNAME[n] = 0;

  platform::TextFile* f = platform::textopen(state.FNAME);
  if (!f) {
    errmsg("No se puede abrir el archivo.");
    state.FNAME[0] = 0;
    return;
  }
  // A failed load has said why and waited for a key; the rest follows all
  // the same: its image, counted empty, holds no configuration word, and
  // the warning says which one a write would use.
  loadhexfile(state, f);
  platform::textclose(f);
  errmsg("Carga completa.");

  int problem = configproblem(state);
  if (!problem) return;
  banner(state);
  printconfigwarning(problem);
  errmsg(problem == NOCONFIG ? "Puede especificar otra configuración en el assembler o en el menú."_cp : "");
}

byte loadhexfile(MenuState& state, platform::TextFile* f) {
  Image image = menuimage(state);
  // Both calls are needed: this one wipes the words and their held marks, the next the counts.
  // Without it, a gap between the new file's records would still show words of the previous file.
  zeroarrays(state);
  cleararrays(state);
  if (!readhexfile(f, screendiagnostics(), image)) {
    cleararrays(state);
    state.FNAME[0] = 0;
    errmsg("No se pudo encontrar el archivo.");
    return 0;
  }
  platform::print("Memoria de programa cargada:        %5d word(s)\n", state.PUSED);
  platform::print("Configuración cargada:              %5d word(s)\n"_cp, state.CUSED);
  platform::print("Memoria de Identificación cargada:  %5d word(s)\n"_cp, state.IUSED);
  platform::print("Memoria de datos cargada:           %5d byte(s)\n", state.DUSED);
  return 1;
}

int configproblem(const MenuState& state) {
  // Tested first, because CMEM[0] holds no word from a file while the count is 0.
  if (state.CUSED == 0) return NOCONFIG;
  const ChipRow* row = chiprow(state.DEVICE);
  // A bit outside the mask is lost by the AND: with mask 0x3FFF, 0x7FF1 becomes 0x3FF1, differs,
  // and gives INVALIDBITS. The row's own check applies only once a device is chosen.
  word config = state.CMEM[0];
  if ((config & state.CMASK) != config || (row && !validconfig(*row, config))) return INVALIDBITS;
  return 0;
}

void printconfigwarning(int problem) {
  for (const char* const* line = configwarning(problem); *line; ++line) platform::println("%s", *line);
}
