/*
 * Turns each diagnostic of the HEX reader into one Spanish message on the error stream. The two
 * kinds that can repeat without end pass through a counter, and beyond SHOWN they only add to it.
 * reportunshown must therefore be called once a file has been read, or the rest goes unmentioned
 * and the counts run on into the next file.
 */
#include "cli/messages.h"

#include <string>

#include "platform/console/cp437.h"
#include "platform/console/streams.h"

namespace {

constexpr unsigned SHOWN = 10;  // messages of one kind before the rest are only counted

}  // namespace

void CliDiagnostics::skipped(const char* line) {
  // Counting comes before the test, so the tenth line is shown and the eleventh only counted.
  if (++skipped_ <= SHOWN) platform::error("Línea Invalida (omitida): '%s'..."_cp, line);
}

void CliDiagnostics::undecodable(const char* line) {
  platform::error("No se puede decodificar la línea:  '%s'..."_cp, line);
}

void CliDiagnostics::outside(unsigned long address) { platform::error("Dirección inválida: %04lXH"_cp, address); }

void CliDiagnostics::conflicting(unsigned long address, word earlier, word later, bool refused) {
  if (++conflicting_ <= SHOWN)
    platform::error("dos registros dan a la dirección %04lX valores distintos, %04X y %04X; %s"_cp, address,
                    unsigned(earlier), unsigned(later), refused ? "--force toma el último."_cp : "--force: se toma el último."_cp);
}

void CliDiagnostics::halfword(unsigned long address) {
  platform::error("Palabra incompleta: %04lXH (el archivo da sólo uno de sus dos bytes)"_cp, address);
}

namespace {

// "No se muestran otros 39361 mensajes «Línea Invalida (omitida)»."
void unshown(unsigned& count, const char* name) {
  // The count is unsigned, so the difference is taken only above SHOWN: 4 gives 0, not a huge
  // number, and 11 gives 1.
  unsigned more = count > SHOWN ? count - SHOWN : 0;
  if (more == 1) platform::error("No se muestra otro mensaje «%s»."_cp, name);
  else if (more) platform::error("No se muestran otros %u mensajes «%s»."_cp, more, name);
  count = 0;
}

}  // namespace

void CliDiagnostics::reportunshown() {
  unshown(skipped_, "Línea Invalida (omitida)"_cp);
  unshown(conflicting_, "dos registros dan a la dirección"_cp);
}

std::string counted(unsigned n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
