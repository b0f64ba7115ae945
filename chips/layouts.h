// The configuration words' layouts: each setting's bits, its choices, and
// how the listing names them.
#pragma once

#include "chips/row.h"
#include "platform/console/cp437.h"

// PIC16C84: the power-up timer bit is on when set, code protection is bit
// 4 alone, bits 13-5 are not implemented. PIC16F83, PIC16F84, PIC16F84A:
// the power-up timer bit is active low, and code protection takes bits
// 13-4, all clear (on) or all set (off).
inline constexpr ConfigChoice OSCILLATORS[] = {
    {"xt", 0x0001, "XT"}, {"lp", 0x0000, "LP"}, {"rc", 0x0003, "RC"}, {"hs", 0x0002, "HS"}};
inline constexpr ConfigLayout LAYOUT16C84 = {
    {{"osc", 0x0003, {OSCILLATORS[0], OSCILLATORS[1], OSCILLATORS[2], OSCILLATORS[3]}, 4,
      "  Oscilador:            %s"},
     {"wdt", 0x0004, {{"on", 0x0004, "Activado"}, {"off", 0x0000, "Desactivado"}}, 2, "  Watch Dog Timer:      %s"},
     {"pwrt", 0x0008, {{"on", 0x0008, "Activado"}, {"off", 0x0000, "Desactivado"}}, 2, "  Power on Reset:       %s"},
     {"cp", 0x0010, {{"on", 0x0000, "Activado"}, {"off", 0x0010, "Desactivado"}}, 2,
      "  Protección de código: %s"_cp}},
    4, 0x3FE0, 0x0010, 0};
inline constexpr ConfigLayout LAYOUT16F84 = {
    {{"osc", 0x0003, {OSCILLATORS[0], OSCILLATORS[1], OSCILLATORS[2], OSCILLATORS[3]}, 4,
      "  Oscilador:            %s"},
     {"wdt", 0x0004, {{"on", 0x0004, "Activado"}, {"off", 0x0000, "Desactivado"}}, 2, "  Watch Dog Timer:      %s"},
     {"pwrt", 0x0008, {{"on", 0x0000, "Activado"}, {"off", 0x0008, "Desactivado"}}, 2, "  Power on Reset:       %s"},
     {"cp", 0x3FF0, {{"on", 0x0000, "Activado"}, {"off", 0x3FF0, "Desactivado"}}, 2,
      "  Protección de código: %s"_cp}},
    4, 0x0000, 0x3FF0, 0};

