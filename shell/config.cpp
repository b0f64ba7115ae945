#include <cstddef>
#include <cstring>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "screen/prompts.h"
#include "shell/banner.h"
#include "shell/device.h"

namespace {

// One answer of a menu, as the menu lists it and the summary names it; its
// bits come from the chip table's layout of the configuration word.
struct Answer {
  char key;
  const char* label;   // the option line
  const char* shown;   // in the summary
  const char* choice;  // the layout's name of it
};

struct Screen {
  const char* field;  // the layout's field the menu sets
  const char* title;
  Answer answers[4];
  size_t count;
  const char* back;     // the V line
  const char* summary;  // the summary line, with the chosen answer's text
};

// The four menus: oscillator, watchdog timer, power-up timer, code
// protection. Each answer names the choice of the layout it takes.
const Screen SCREENS[] = {
    {"osc", "Configuración del Oscilador:\n"_cp,
     {{'X', "Oscilador XT", "XT", "xt"}, {'L', "Oscilador LP", "LP", "lp"}, {'R', "Oscilador RC", "RC", "rc"},
      {'H', "Oscilador HS", "HS", "hs"}},
     4, "  V   Volver", "  Oscilador:            %s"},
    {"wdt", "Configuración del Watch Dog Timer:\n"_cp,
     {{'A', "Activado", "Activado", "on"}, {'D', "Desactivado", "Desactivado", "off"}},
     2, "  V   Volver", "\n  Watch Dog Timer:      %s"},
    {"pwrt", "Configuración del Power On Reset Timer:\n"_cp,
     {{'A', "Activado", "Activado", "on"}, {'D', "Desactivado", "Desactivado", "off"}},
     2, "  V   Volver\n", "\n  Power on Reset:       %s"},
    {"cp", "Protección de Código:\n"_cp,
     {{'A', "Activado", "Activado", "on"}, {'D', "Desactivado", "Desactivado", "off"}},
     2, "  V   Volver", "\n  Protección de código: %s"_cp},
};
constexpr size_t MENUS = sizeof SCREENS / sizeof SCREENS[0];

const Answer* answerof(const Screen& screen, char key) {
  for (size_t i = 0; i < screen.count; ++i)
    if (screen.answers[i].key == key) return &screen.answers[i];
  return nullptr;
}

// Layout 1 is the PIC16C84's; 2 and 3 are the PIC16F84's and PIC16F83's.
const ConfigLayout& layoutoftipo(int tipo) { return tipo == 1 ? LAYOUT16C84 : LAYOUT16F84; }

}  // namespace

word composeconfig(int tipo, const char answers[4]) {
  const ConfigLayout& layout = layoutoftipo(tipo);
  word config = 0x3FFF;
  for (size_t s = 0; s < MENUS; ++s) {
    const Answer* answer = answerof(SCREENS[s], answers[s]);
    const ConfigField* field = fieldnamed(layout, SCREENS[s].field);
    const ConfigChoice* choice = nullptr;
    for (int c = 0; answer && c < field->count; ++c)
      if (std::strcmp(field->choices[c].name, answer->choice) == 0) choice = &field->choices[c];
    if (!choice) return 0xFFFF;
    config = word((config & ~field->mask) | choice->bits);
  }
  return config;
}

void config_menu(MenuState& state) {
  if (state.DEVICE == 0) {
    // Printed below the main menu, which stays on the screen.
    platform::println("Debe Seleccionar un tipo de PIC antes de");
    platform::println("%s", "Antes de modificar su configuración"_cp);
    errmsg("");
    return;
  }
  const ChipRow* row = chiprow(state.DEVICE);
  if (row) config(state, row->layout == &LAYOUT16C84 ? 1 : 2);
}

void config(MenuState& state, int tipo) {
  char answers[MENUS] = {};

  for (size_t s = 0; s < MENUS; ++s) {
    const Screen& screen = SCREENS[s];
    banner(state);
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

  state.CMEM[0] = composeconfig(tipo, answers);
  state.CUSED = 1;

  banner(state);
  platform::println("%s", "La configuración es: \n"_cp);
  for (size_t s = 0; s < MENUS; ++s)
    platform::print(SCREENS[s].summary, answerof(SCREENS[s], answers[s])->shown);
  errmsg(" ");
}
