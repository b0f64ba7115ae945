#include <cstddef>

#include "device/device.h"
#include "chips/chips.h"
#include "globals.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "screen/banner.h"
#include "screen/prompts.h"

namespace {

// One answer of a menu, as the menu lists it and the summary names it; its
// bits come from the chip table's layout of the configuration word.
struct Answer {
  char key;
  const char* label;  // the option line
  const char* shown;  // in the summary
};

struct Screen {
  const char* title;
  Answer answers[4];
  size_t count;
  const char* back;     // the V line
  const char* summary;  // the summary line, with the chosen answer's text
};

// In the order of the layout's fields: oscillator, watchdog timer,
// power-up timer, code protection.
const Screen SCREENS[CONFIGFIELDS] = {
    {"Configuración del Oscilador:\n"_cp,
     {{'X', "Oscilador XT", "XT"}, {'L', "Oscilador LP", "LP"}, {'R', "Oscilador RC", "RC"},
      {'H', "Oscilador HS", "HS"}},
     4, "  V   Volver", "  Oscilador:            %s"},
    {"Configuración del Watch Dog Timer:\n"_cp,
     {{'A', "Activado", "Activado"}, {'D', "Desactivado", "Desactivado"}},
     2, "  V   Volver", "\n  Watch Dog Timer:      %s"},
    {"Configuración del Power On Reset Timer:\n"_cp,
     {{'A', "Activado", "Activado"}, {'D', "Desactivado", "Desactivado"}},
     2, "  V   Volver\n", "\n  Power on Reset:       %s"},
    {"Protección de Código:\n"_cp,
     {{'A', "Activado", "Activado"}, {'D', "Desactivado", "Desactivado"}},
     2, "  V   Volver", "\n  Protección de código: %s"_cp},
};

const Answer* answerof(const Screen& screen, char key) {
  for (size_t i = 0; i < screen.count; ++i)
    if (screen.answers[i].key == key) return &screen.answers[i];
  return nullptr;
}

// Layout 1 is the PIC16C84's; 2 and 3 are the PIC16F84's and PIC16F83's.
const ConfigLayout& layoutoftipo(int tipo) { return CONFIGLAYOUTS[tipo == 1 ? 0 : 1]; }

}  // namespace

word composeconfig(int tipo, const char answers[4]) { return composeword(layoutoftipo(tipo), answers); }

std::string configsettings(const ChipRow& row, word config) {
  std::string text;
  const ConfigLayout& layout = configlayout(row);
  for (int f = 0; f < CONFIGFIELDS; ++f) {
    const ConfigChoice* choice = choiceof(layout.fields[f], config);
    const Answer* answer = choice ? answerof(SCREENS[f], choice->key) : nullptr;
    const char* format = SCREENS[f].summary + (SCREENS[f].summary[0] == '\n');
    text += platform::format(format, answer ? answer->shown : "inválido"_cp);
    text += '\n';
  }
  return text;
}

void config_menu() {
  if (DEVICE == 0) {
    // Printed below the main menu, which stays on the screen.
    platform::println("Debe Seleccionar un tipo de PIC antes de");
    platform::println("%s", "Antes de modificar su configuración"_cp);
    errmsg("");
    return;
  }
  const ChipRow* row = chiprow(DEVICE);
  if (row) config(row->layout);
}

void config(int tipo) {
  char answers[CONFIGFIELDS] = {};

  for (size_t s = 0; s < CONFIGFIELDS; ++s) {
    const Screen& screen = SCREENS[s];
    banner();
    platform::println("%s", screen.title);
    char list[2 * 4 + 2] = {};
    size_t n = 0;
    for (size_t i = 0; i < screen.count; ++i) {
      const Answer& a = screen.answers[i];
      // The last answer's line is followed by an empty line.
      platform::println(i + 1 < screen.count ? "  %c   %s" : "  %c   %s\n", a.key, a.label);
      list[n++] = a.key;
      list[n++] = ',';
    }
    list[n] = 'V';
    platform::println("%s", screen.back);

    getchoice(list);
    if (CHOICE == 'V') return;
    answers[s] = char(CHOICE);
  }

  CMEM[0] = composeconfig(tipo, answers);
  CUSED = 1;

  banner();
  platform::println("%s", "La configuración es: \n"_cp);
  for (size_t s = 0; s < CONFIGFIELDS; ++s)
    platform::print(SCREENS[s].summary, answerof(SCREENS[s], answers[s])->shown);
  errmsg(" ");
}
