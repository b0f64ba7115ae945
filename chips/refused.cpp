/*
 * Strips an optional p or PIC prefix from a typed chip name, looks the rest up in REFUSED, and
 * builds the Spanish refusal for a match.
 */
#include "chips/refused.h"

#include <strings.h>

#include "platform/console/cp437.h"

const char* refusedchip(const char* text) {
  // The digit test keeps "PIC16F1826" out of this case: its second character is I, so three
  // letters are skipped, not one.
  bool gputils = (text[0] == 'p' || text[0] == 'P') && text[1] >= '0' && text[1] <= '9';
  bool pic = strncasecmp(text, "PIC", 3) == 0;
  const char* part = gputils ? text + 1 : pic ? text + 3 : text;
  for (const char* name : REFUSED)
    if (strcasecmp(part, name) == 0) return name;
  return nullptr;
}

std::string refusal(const char* name) {
  return std::string("el PIC") + name +
         " no se programa con este circuito: la gama media mejorada (12F1xxx y 16F1xxx) admite como mucho 9.0 V en "
         "MCLR/Vpp (el 16F1826 y el 16F1827; sin confirmar en los demás) y el circuito pone de 12 a 14 V, que la "
         "dañarían"_cp;
}
