#include "cli/messages.h"

#include <cstring>
#include <string>

#include "image/load.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"

namespace {

constexpr unsigned SHOWN = 10;  // messages of one kind before the rest are only counted

struct Kind {
  const char* name;  // as the count of the unshown names it
  unsigned count;
};
Kind SKIPPED = {"Línea Invalida (omitida)"_cp, 0};

bool shows(Kind& kind) { return ++kind.count <= SHOWN; }

}  // namespace

const HexDiagnostics CLIDIAGNOSTICS = {
    [](const char* line) {
      if (shows(SKIPPED)) platform::error("Línea Invalida (omitida): '%s'..."_cp, line);
    },
    [](const char* line) { platform::error("No se puede decodificar la línea:  '%s'..."_cp, line); },
    [](unsigned long address) { platform::error("Dirección inválida: %04lXH"_cp, address); },
};

void reportunshown() {
  for (Kind* kind : {&SKIPPED}) {
    // "No se muestran otros 39361 mensajes «Línea Invalida (omitida)»."
    unsigned more = kind->count > SHOWN ? kind->count - SHOWN : 0;
    if (more == 1) platform::error("No se muestra otro mensaje «%s»."_cp, kind->name);
    else if (more) platform::error("No se muestran otros %u mensajes «%s»."_cp, more, kind->name);
    kind->count = 0;
  }
}

std::string counted(unsigned n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void warnconfig(int problem) {
  for (const char* const* line = configwarning(problem); *line; ++line) {
    std::string text = *line;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    platform::error("%s", text.c_str());
  }
}
