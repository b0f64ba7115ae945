#include "cli/messages.h"

#include <string>

#include "platform/console/cp437.h"
#include "platform/console/streams.h"

namespace {

constexpr unsigned SHOWN = 10;  // messages of one kind before the rest are only counted

}  // namespace

// A line that is no record (a comment) is skipped, harmlessly: a note.
void CliDiagnostics::skipped(const char* line) {
  if (++skipped_ <= SHOWN) platform::note("Línea Invalida (omitida): '%s'..."_cp, line);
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

void CliDiagnostics::halfword(unsigned long address, Kind kind) {
  platform::error("Palabra incompleta: %04lXH (el archivo da sólo uno de sus dos bytes)"_cp, address);
  // gpasm counts an EEPROM org in the file's bytes, two to each EEPROM
  // byte (org 0x2101 goes to byte 0x4201 of the file): an odd org leaves
  // half of one.
  if (kind == Kind::Eeprom)
    platform::error("%s", "en el archivo HEX cada byte de la EEPROM ocupa dos bytes, desde una dirección par, y gpasm "
                          "cuenta en esos bytes las direcciones de la EEPROM: un org impar allí deja la palabra a "
                          "medias; use un org par (el byte n de la EEPROM va en org 0x2100 + 2n)."_cp);
}

void CliDiagnostics::wordcounted() {
  platform::error("%s", "la línea es un registro INHX16 (gpasm -a inhx16), que cuenta palabras donde Intel HEX cuenta "
                        "bytes: velko lee INHX8M e INHX32; ensamble el programa con gpasm -a inhx8m."_cp);
}

namespace {

// "No se muestran otros 39361 mensajes «Línea Invalida (omitida)».", as
// those messages are shown: as notes, or not.
void unshown(unsigned& count, const char* name, void (*say)(const char*, ...)) {
  unsigned more = count > SHOWN ? count - SHOWN : 0;
  if (more == 1) say("No se muestra otro mensaje «%s»."_cp, name);
  else if (more) say("No se muestran otros %u mensajes «%s»."_cp, more, name);
  count = 0;
}

}  // namespace

void CliDiagnostics::reportunshown() {
  unshown(skipped_, "Línea Invalida (omitida)"_cp, platform::note);
  unshown(conflicting_, "dos registros dan a la dirección"_cp, platform::error);
}

std::string counted(unsigned n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
