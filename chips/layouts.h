// The configuration words' layouts: each setting's bits, its choices, and
// how the listing names them.
#pragma once

#include "chips/row.h"
#include "platform/console/cp437.h"

// A setting that is on or off: its bits while it is on, the rest of its
// mask while it is off.
constexpr ConfigField onoff(const char* name, word mask, word on, const char* label) {
  return {name, mask, {{"on", on, "Activado"}, {"off", word(mask & ~on), "Desactivado"}}, 2, label};
}

// PIC16C84: the power-up timer bit is on when set, code protection is bit
// 4 alone, bits 13-5 are not implemented. PIC16F83, PIC16F84, PIC16F84A:
// the power-up timer bit is active low, and code protection takes bits
// 13-4, all clear (on) or all set (off).
inline constexpr ConfigField OSC84 = {
    "osc", 0x0003, {{"xt", 0x0001, "XT"}, {"lp", 0x0000, "LP"}, {"rc", 0x0003, "RC"}, {"hs", 0x0002, "HS"}}, 4,
    "  Oscilador:            %s"};
inline constexpr ConfigField WDT84 = onoff("wdt", 0x0004, 0x0004, "  Watch Dog Timer:      %s");
inline constexpr const char* PROTECTIONLABEL = "  Protección de código: %s"_cp;
inline constexpr ConfigLayout LAYOUT16C84 = {
    {OSC84, WDT84, onoff("pwrt", 0x0008, 0x0008, "  Power on Reset:       %s"), onoff("cp", 0x0010, 0x0000, PROTECTIONLABEL)},
    4, 0x3FE0, 0x0010, 0};
inline constexpr ConfigLayout LAYOUT16F84 = {
    {OSC84, WDT84, onoff("pwrt", 0x0008, 0x0000, "  Power on Reset:       %s"), onoff("cp", 0x3FF0, 0x0000, PROTECTIONLABEL)},
    4, 0x0000, 0x3FF0, 0};
