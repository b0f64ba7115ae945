#include "cli/messages.h"

#include <string>

#include "platform/console/cp437.h"
#include "platform/console/streams.h"

namespace {

constexpr unsigned SHOWN = 10;  // messages of one kind before the rest are only counted

}  // namespace

void CliDiagnostics::skipped(const char* line) {
  if (++skipped_ <= SHOWN) platform::error("Línea Invalida (omitida): '%s'..."_cp, line);
}

void CliDiagnostics::undecodable(const char* line) {
  platform::error("No se puede decodificar la línea:  '%s'..."_cp, line);
}

void CliDiagnostics::outside(unsigned long address) { platform::error("Dirección inválida: %04lXH"_cp, address); }

void CliDiagnostics::reportunshown() {
  // "No se muestran otros 39361 mensajes «Línea Invalida (omitida)»."
  const char* name = "Línea Invalida (omitida)"_cp;
  unsigned more = skipped_ > SHOWN ? skipped_ - SHOWN : 0;
  if (more == 1) platform::error("No se muestra otro mensaje «%s»."_cp, name);
  else if (more) platform::error("No se muestran otros %u mensajes «%s»."_cp, more, name);
  skipped_ = 0;
}

std::string counted(unsigned n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
