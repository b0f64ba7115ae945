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

// The newer chips' settings, by the names their gputils headers give them
// (_FOSC_INTOSCIO is fosc=intoscio), each choice's bits as the header's
// symbols hold them. The oscillator takes bits 4, 1 and 0.
inline constexpr const char* OSCLABEL = "  Oscilador:            %s";
inline constexpr const char* WDTLABEL = "  Watch Dog Timer:      %s";
inline constexpr const char* PWRTLABEL = "  Power-up Timer:       %s";
inline constexpr const char* MCLRLABEL = "  MCLR en RA5:          %s";
inline constexpr const char* BORLABEL = "  Brown-out Reset:      %s";
inline constexpr const char* LVPLABEL = "  Programación LVP:     %s"_cp;
inline constexpr const char* CPDLABEL = "  Protección de datos:  %s"_cp;
constexpr ConfigField fosc3(const char* ec) {
  return {"fosc", 0x0013,
          {{"lp", 0x0000, "LP"},
           {"xt", 0x0001, "XT"},
           {"hs", 0x0002, "HS"},
           {ec, 0x0003, "EC, E/S en RA6"},
           {"intoscio", 0x0010, "interno, E/S en RA6 y RA7"},
           {"intoscclk", 0x0011, "interno, CLKOUT en RA6"},
           {"extrcio", 0x0012, "RC, E/S en RA6"},
           {"extrcclk", 0x0013, "RC, CLKOUT en RA6"}},
          8, OSCLABEL};
}
// The internal oscillator with MCLR off: the chip runs its own program with
// Vdd alone, before this circuit can raise Vpp.
inline constexpr Lockout INTOSCNOMCLR = {0x0033, {0x0010, 0x0011}, 2};

// A layout with the header's other names for its settings.
template <size_t N>
constexpr ConfigLayout named(ConfigLayout layout, const ConfigAlias (&aliases)[N]) {
  layout.aliases = aliases;
  layout.aliascount = int(N);
  return layout;
}

// PIC16F627A, PIC16F628A, PIC16F648A: bits 12-9 are not implemented. Their
// headers' older names (p16f628a.inc: _XT_OSC, _INTOSC_OSC_NOCLKOUT,
// _WDT_OFF, _BODEN_OFF; the 16F648A's _DATA_CP_ON too).
constexpr ConfigLayout layout62x() {
  return {{fosc3("ecio"), onoff("wdte", 0x0004, 0x0004, WDTLABEL), onoff("pwrte", 0x0008, 0x0000, PWRTLABEL),
           onoff("mclre", 0x0020, 0x0020, MCLRLABEL), onoff("boren", 0x0040, 0x0040, BORLABEL),
           onoff("lvp", 0x0080, 0x0080, LVPLABEL), onoff("cpd", 0x0100, 0x0000, CPDLABEL),
           onoff("cp", 0x2000, 0x0000, PROTECTIONLABEL)},
          8, 0x0000, 0x2000, 0x0100, INTOSCNOMCLR};
}
inline constexpr ConfigAlias ALIASES62X[] = {
    {"lp_osc", "fosc", "lp"},
    {"xt_osc", "fosc", "xt"},
    {"hs_osc", "fosc", "hs"},
    {"extclk_osc", "fosc", "ecio"},
    {"intosc_osc_noclkout", "fosc", "intoscio"},
    {"intrc_osc_noclkout", "fosc", "intoscio"},
    {"intosc_osc_clkout", "fosc", "intoscclk"},
    {"intrc_osc_clkout", "fosc", "intoscclk"},
    {"rc_osc_noclkout", "fosc", "extrcio"},
    {"er_osc_noclkout", "fosc", "extrcio"},
    {"rc_osc_clkout", "fosc", "extrcclk"},
    {"er_osc_clkout", "fosc", "extrcclk"},
    {"wdt", "wdte", nullptr},
    {"boden", "boren", nullptr},
};
inline constexpr ConfigAlias ALIASES648A[] = {
    ALIASES62X[0], ALIASES62X[1], ALIASES62X[2],  ALIASES62X[3],  ALIASES62X[4],  ALIASES62X[5],  ALIASES62X[6],
    ALIASES62X[7], ALIASES62X[8], ALIASES62X[9], ALIASES62X[10], ALIASES62X[11], ALIASES62X[12], ALIASES62X[13],
    {"data_cp", "cpd", nullptr},
};
inline constexpr ConfigLayout LAYOUT16F62XA = named(layout62x(), ALIASES62X);
inline constexpr ConfigLayout LAYOUT16F648A = named(layout62x(), ALIASES648A);

// PIC16F87, PIC16F88: every bit of CONFIG1 implemented; CONFIG2 has two.
inline constexpr ConfigField DEBUG88 = onoff("debug", 0x0800, 0x0000, "  Depurador:            %s");
inline constexpr const char* WRTLABEL = "  Escritura protegida:  %s";
inline constexpr const char* CCPLABEL = "  CCP1 en:              %s";
constexpr ConfigLayout layout88(ConfigField wrt, ConfigField ccpmx) {
  return {{fosc3("ec"), onoff("wdte", 0x0004, 0x0004, WDTLABEL), onoff("pwrte", 0x0008, 0x0000, PWRTLABEL),
           onoff("mclre", 0x0020, 0x0020, MCLRLABEL), onoff("boren", 0x0040, 0x0040, BORLABEL),
           onoff("lvp", 0x0080, 0x0080, LVPLABEL), onoff("cpd", 0x0100, 0x0000, CPDLABEL), wrt, DEBUG88, ccpmx,
           onoff("cp", 0x2000, 0x0000, PROTECTIONLABEL)},
          11, 0x0000, 0x2000, 0x0100, INTOSCNOMCLR, 0x0600};
}
// The headers' older names (p16f88.inc: _INTRC_IO, _WDT_OFF, _MCLR_OFF,
// _BODEN_OFF, _CCP1_RB3, _CP_ALL; WRT as _WRT_PROTECT_256 on the 16F87/88,
// _WRT_ENABLE_512 on the 16F818/819).
inline constexpr ConfigAlias ALIASES87[] = {
    {"lp_osc", "fosc", "lp"},        {"xt_osc", "fosc", "xt"},           {"hs_osc", "fosc", "hs"},
    {"extclk", "fosc", "ec"},        {"intrc_io", "fosc", "intoscio"},   {"intrc_clkout", "fosc", "intoscclk"},
    {"extrc_io", "fosc", "extrcio"}, {"extrc_clkout", "fosc", "extrcclk"}, {"wdt", "wdte", nullptr},
    {"mclr", "mclre", nullptr},      {"boden", "boren", nullptr},        {"ccp1", "ccpmx", nullptr},
    {"cp_all", "cp", "on"},          {"wrt_protect", "wrt", nullptr},
};
inline constexpr ConfigAlias ALIASES81X[] = {
    ALIASES87[0], ALIASES87[1], ALIASES87[2],  ALIASES87[3],  ALIASES87[4],  ALIASES87[5],  ALIASES87[6],
    ALIASES87[7], ALIASES87[8], ALIASES87[9], ALIASES87[10], ALIASES87[11], ALIASES87[12], {"wrt_enable", "wrt", nullptr},
};
inline constexpr ConfigLayout LAYOUT16F87 = named(
    layout88({"wrt", 0x0600,
              {{"off", 0x0600, "Desactivada"}, {"256", 0x0400, "0000-00FF"}, {"2048", 0x0200, "0000-07FF"},
               {"all", 0x0000, "0000-0FFF"}},
              4, WRTLABEL},
             {"ccpmx", 0x1000, {{"rb0", 0x1000, "RB0"}, {"rb3", 0x0000, "RB3"}}, 2, CCPLABEL}),
    ALIASES87);
inline constexpr ConfigLayout LAYOUT16F87CONFIG2 = {
    {onoff("fcmen", 0x0001, 0x0001, "  Monitor de reloj:     %s"),
     onoff("ieso", 0x0002, 0x0002, "  Cambio de oscilador:  %s")},
    2, 0x0000, 0x0000, 0x0000};
// PIC16F818, PIC16F819: CCP1 on RB2 or RB3; the 16F818 has no code 00 of
// WRT.
inline constexpr ConfigField CCP81X = {"ccpmx", 0x1000, {{"rb2", 0x1000, "RB2"}, {"rb3", 0x0000, "RB3"}}, 2, CCPLABEL};
inline constexpr ConfigLayout LAYOUT16F818 = named(
    layout88({"wrt", 0x0600, {{"off", 0x0600, "Desactivada"}, {"512", 0x0400, "0000-01FF"}, {"1024", 0x0200, "0000-03FF"}},
              3, WRTLABEL},
             CCP81X),
    ALIASES81X);
inline constexpr ConfigLayout LAYOUT16F819 = named(
    layout88({"wrt", 0x0600,
              {{"off", 0x0600, "Desactivada"}, {"512", 0x0400, "0000-01FF"}, {"1024", 0x0200, "0000-03FF"},
               {"1536", 0x0000, "0000-05FF"}},
              4, WRTLABEL},
             CCP81X),
    ALIASES81X);

// PIC16F716: bits 12-8 and 5-4 are not implemented; no MCLRE, no internal
// oscillator, no LVP. Its header's older names (p16f716.inc: _XT_OSC,
// _WDT_OFF, _BODEN_OFF, _VBOR_25, _CP_ALL).
inline constexpr ConfigAlias ALIASES716[] = {
    {"lp_osc", "fosc", "lp"}, {"xt_osc", "fosc", "xt"},     {"hs_osc", "fosc", "hs"}, {"rc_osc", "fosc", "rc"},
    {"wdt", "wdte", nullptr}, {"boden", "boren", nullptr}, {"vbor", "bodenv", nullptr}, {"cp_all", "cp", "on"},
};
inline constexpr ConfigLayout LAYOUT16F716 = named(
    {{{"fosc", 0x0003, {{"lp", 0x0000, "LP"}, {"xt", 0x0001, "XT"}, {"hs", 0x0002, "HS"}, {"rc", 0x0003, "RC"}}, 4,
       OSCLABEL},
      onoff("wdte", 0x0004, 0x0004, WDTLABEL), onoff("pwrte", 0x0008, 0x0000, PWRTLABEL),
      onoff("boren", 0x0040, 0x0040, BORLABEL),
      {"bodenv", 0x0080, {{"25", 0x0000, "2.5 V"}, {"40", 0x0080, "4.0 V"}}, 2, "  Tensión de Brown-out: %s"_cp},
      onoff("cp", 0x2000, 0x0000, PROTECTIONLABEL)},
     6, 0x0000, 0x2000, 0x0000},
    ALIASES716);
