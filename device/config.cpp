#include <cstddef>

#include "device/device.h"
#include "devices.h"
#include "globals.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "screen/banner.h"
#include "screen/prompts.h"

namespace {

// One answer of a menu: the bits it clears, per layout, from a word that
// starts with all 14 bits set.
struct Answer {
  char key;
  const char* label;  // the option line
  word keep[2];       // AND mask in layout 1, in layout 2
  const char* shown;  // in the summary
};

struct Screen {
  const char* title;
  Answer answers[4];
  size_t count;
  const char* back;     // the V line
  const char* summary;  // the summary line, with the chosen answer's text
};

// Layout 1 (PIC16C84): power-up timer bit 3 set means on, code protection is
// bit 4 alone (0 protects) and bits 13-5 are always 1. Layout 2 (PIC16F84,
// PIC16F83): bit 3 is active low, and protection clears bits 13-4 together.
const Screen SCREENS[] = {
    {"Configuración del Oscilador:\n"_cp,
     {{'X', "Oscilador XT", {0x3FFD, 0x3FFD}, "XT"},
      {'L', "Oscilador LP", {0x3FFC, 0x3FFC}, "LP"},
      {'R', "Oscilador RC", {0x3FFF, 0x3FFF}, "RC"},
      {'H', "Oscilador HS", {0x3FFE, 0x3FFE}, "HS"}},
     4, "  V   Volver", "  Oscilador:            %s"},
    {"Configuración del Watch Dog Timer:\n"_cp,
     {{'A', "Activado", {0x3FFF, 0x3FFF}, "Activado"},
      {'D', "Desactivado", {0x3FFB, 0x3FFB}, "Desactivado"}},
     2, "  V   Volver", "\n  Watch Dog Timer:      %s"},
    {"Configuración del Power On Reset Timer:\n"_cp,
     {{'A', "Activado", {0x3FFF, 0x3FF7}, "Activado"},
      {'D', "Desactivado", {0x3FF7, 0x3FFF}, "Desactivado"}},
     2, "  V   Volver\n", "\n  Power on Reset:       %s"},
    {"Protección de Código:\n"_cp,
     {{'A', "Activado", {0x3FEF, 0x000F}, "Activado"},
      {'D', "Desactivado", {0x3FFF, 0x3FFF}, "Desactivado"}},
     2, "  V   Volver", "\n  Protección de código: %s"_cp},
};

constexpr size_t SCREENCOUNT = sizeof SCREENS / sizeof SCREENS[0];

const Answer* answerof(const Screen& screen, char key) {
  for (size_t i = 0; i < screen.count; ++i)
    if (screen.answers[i].key == key) return &screen.answers[i];
  return nullptr;
}

}  // namespace

word composeconfig(int tipo, const char answers[4]) {
  int layout = tipo == 1 ? 0 : 1;
  word confid = 0x3FFF;
  for (size_t s = 0; s < SCREENCOUNT; ++s) {
    const Answer* a = answerof(SCREENS[s], answers[s]);
    if (!a) return 0xFFFF;
    confid &= a->keep[layout];
  }
  return confid;
}

void config_menu() {
  if (DEVICE == 0) {
    // Printed below the main menu, which stays on the screen.
    platform::println("Debe Seleccionar un tipo de PIC antes de");
    platform::println("%s", "Antes de modificar su configuración"_cp);
    errmsg("");
    return;
  }
  const DeviceRow* row = devicerow(DEVICE);
  if (row) config(row->layout);
}

void config(int tipo) {
  char answers[SCREENCOUNT] = {};

  for (size_t s = 0; s < SCREENCOUNT; ++s) {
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
  for (size_t s = 0; s < SCREENCOUNT; ++s)
    platform::print(SCREENS[s].summary, answerof(SCREENS[s], answers[s])->shown);
  errmsg(" ");
}
