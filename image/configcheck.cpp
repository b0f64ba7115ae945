/*
 * Checks a loaded image's configuration words against the chip's row and hands out, for the
 * resulting code, the null-terminated list of Spanish warning lines to show.
 */
#include "image/configcheck.h"

#include "platform/console/cp437.h"

int configproblem(const ChipRow& row, const Image& image) {
  const Store* config = image.find(Kind::Config);
  if (!config || *config->used == 0) return NOCONFIG;
  // Bits the chip lacks, or protection bits set unevenly: a word made for
  // another chip (a PIC16F628's 3F65 would protect a PIC16F84).
  for (int m = 0; m < image.count; ++m) {
    // A row can have two configuration memories, so each is checked; one the file gave nothing for
    // has a used count of 0 and is passed over.
    const Store& s = image.stores[m];
    if (s.memory->kind == Kind::Config && *s.used && !validword(layoutof(row, *s.memory), s.words[0]))
      return INVALIDBITS;
  }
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
  // Any other code, 0 included, gets a list holding just the null, so a caller can loop over it
  // without testing the pointer.
  return problem == NOCONFIG ? NOCONFIGWARNING : problem == INVALIDBITS ? INVALIDBITSWARNING : NOWARNING;
}
