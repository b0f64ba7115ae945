#include "image/load.h"

#include <cstring>

#include "globals.h"
#include "image/hexfile.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/files/textfile.h"
#include "screen/banner.h"
#include "screen/prompts.h"

void load() {
  banner();
  platform::print("Archivo a cargar: ");
  // getstring keeps at most 254 characters, so the name always fits.
  const char* name = getstring();
  size_t n = strnlen(name, sizeof FNAME - 1);
  std::memcpy(FNAME, name, n);
  FNAME[n] = 0;

  platform::TextFile* f = platform::textopen(FNAME);
  if (!f) {
    errmsg("No se puede abrir el archivo.");
    FNAME[0] = 0;
    return;
  }
  // A failed load has said why and waited for a key; the rest follows all
  // the same: its image, counted empty, holds no configuration word, and
  // the warning says which one a write would use.
  loadhexfile(f);
  platform::textclose(f);
  errmsg("Carga completa.");

  int problem = configproblem();
  if (!problem) return;
  banner();
  printconfigwarning(problem);
  errmsg(problem == NOCONFIG ? "Puede especificar otra configuración en el assembler o en el menú."_cp : "");
}

int configproblem(const ChipRow& row, const Image& image) {
  const Store* config = image.find(Kind::Config);
  if (!config || *config->used == 0) return NOCONFIG;
  // Bits the chip lacks, or protection bits set unevenly: a word made for
  // another chip (a PIC16F628's 3F65 would protect a PIC16F84).
  for (int m = 0; m < image.count; ++m) {
    const Store& s = image.stores[m];
    if (s.memory->kind == Kind::Config && *s.used && !validword(layoutof(row, *s.memory), s.words[0]))
      return INVALIDBITS;
  }
  return 0;
}

int configproblem() {
  if (CUSED == 0) return NOCONFIG;
  const ChipRow* row = chiprow(DEVICE);
  if ((CMEM[0] & CMASK) != CMEM[0] || (row && !validconfig(*row, CMEM[0]))) return INVALIDBITS;
  return 0;
}

namespace {

const char* const NOCONFIGWARNING[] = {
    "Cuidado: el archivo HEX no contenía la palabra de configuración.\n"_cp,
    "La siguienta configuración será usada:\n"_cp,
    "  Oscilador RC",
    "  Watchdog timer desactivado",
    "  Power-up timer activado",
    "  Sin protección de código\n"_cp,
    nullptr,
};
const char* const INVALIDBITSWARNING[] = {
    "Cuidado: La palabra de configuración tiene bits inválidos.\n"_cp,
    "Su programa pudo haber sido ensamblado para un tipo",
    "diferente de PIC. Seleccione el dispositivo cuidadosamente.",
    nullptr,
};
const char* const NOWARNING[] = {nullptr};

}  // namespace

const char* const* configwarning(int problem) {
  return problem == NOCONFIG ? NOCONFIGWARNING : problem == INVALIDBITS ? INVALIDBITSWARNING : NOWARNING;
}

void printconfigwarning(int problem) {
  for (const char* const* line = configwarning(problem); *line; ++line) platform::println("%s", *line);
}
