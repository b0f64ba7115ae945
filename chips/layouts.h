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
constexpr ConfigLayout layout62xa() {
  return {{fosc3("ecio"), onoff("wdte", 0x0004, 0x0004, WDTLABEL), onoff("pwrte", 0x0008, 0x0000, PWRTLABEL),
           onoff("mclre", 0x0020, 0x0020, MCLRLABEL), onoff("boren", 0x0040, 0x0040, BORLABEL),
           onoff("lvp", 0x0080, 0x0080, LVPLABEL), onoff("cpd", 0x0100, 0x0000, CPDLABEL),
           onoff("cp", 0x2000, 0x0000, PROTECTIONLABEL)},
          8, 0x0000, 0x2000, 0x0100, INTOSCNOMCLR};
}
inline constexpr ConfigAlias ALIASES62XA[] = {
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
    ALIASES62XA[0], ALIASES62XA[1], ALIASES62XA[2],  ALIASES62XA[3],  ALIASES62XA[4],  ALIASES62XA[5],
    ALIASES62XA[6], ALIASES62XA[7], ALIASES62XA[8],  ALIASES62XA[9],  ALIASES62XA[10], ALIASES62XA[11],
    ALIASES62XA[12], ALIASES62XA[13],
    {"data_cp", "cpd", nullptr},
};
inline constexpr ConfigLayout LAYOUT16F62XA = named(layout62xa(), ALIASES62XA);
inline constexpr ConfigLayout LAYOUT16F648A = named(layout62xa(), ALIASES648A);

// A layout whose protection settings protect part of program memory.
template <size_t N>
constexpr ConfigLayout ranged(ConfigLayout layout, const CodeRange (&ranges)[N]) {
  layout.ranges = ranges;
  layout.rangecount = int(N);
  return layout;
}

// PIC16F627, PIC16F628: bit 9 is not implemented; the oscillator's RC is
// ER (external resistor). CP1:CP0 is written twice, in bits 13-12 and
// 11-10, by the four values gputils' headers give (p16f627.inc,
// p16f628.inc): all of program memory, from 0x200 (75), from 0x400 (50),
// none. On the 627 CP_50 protects nothing, as its header says; one reader
// of the chip's document takes the two pairs as separate fields instead
// (unconfirmed), so pairs that differ are no setting: refused unless
// forced, and taken as protecting everything.
constexpr ConfigLayout layout62x(const char* all, const char* from200, const char* from400) {
  return {{{"fosc", 0x0013,
            {{"lp", 0x0000, "LP"},
             {"xt", 0x0001, "XT"},
             {"hs", 0x0002, "HS"},
             {"ecio", 0x0003, "EC, E/S en RA6"},
             {"intoscio", 0x0010, "interno, E/S en RA6 y RA7"},
             {"intoscclk", 0x0011, "interno, CLKOUT en RA6"},
             {"erio", 0x0012, "RC, E/S en RA6"},
             {"erclk", 0x0013, "RC, CLKOUT en RA6"}},
            8, OSCLABEL},
           onoff("wdte", 0x0004, 0x0004, WDTLABEL), onoff("pwrte", 0x0008, 0x0000, PWRTLABEL),
           onoff("mclre", 0x0020, 0x0020, MCLRLABEL), onoff("boren", 0x0040, 0x0040, BORLABEL),
           onoff("lvp", 0x0080, 0x0080, LVPLABEL), onoff("cpd", 0x0100, 0x0000, CPDLABEL),
           {"cp", 0x3C00,
            {{"off", 0x3C00, "Desactivado"}, {"50", 0x2800, from400}, {"75", 0x1400, from200}, {"all", 0x0000, all}},
            4, PROTECTIONLABEL}},
          8, 0x0000, 0x3C00, 0x0100, INTOSCNOMCLR};
}
// Their headers' older names (_XT_OSC, _INTRC_OSC_NOCLKOUT, _ER_OSC_CLKOUT,
// _WDT_OFF, _BODEN_OFF).
inline constexpr ConfigAlias ALIASES62X[] = {
    {"lp_osc", "fosc", "lp"},
    {"xt_osc", "fosc", "xt"},
    {"hs_osc", "fosc", "hs"},
    {"extclk_osc", "fosc", "ecio"},
    {"intrc_osc_noclkout", "fosc", "intoscio"},
    {"intrc_osc_clkout", "fosc", "intoscclk"},
    {"er_osc_noclkout", "fosc", "erio"},
    {"er_osc_clkout", "fosc", "erclk"},
    {"wdt", "wdte", nullptr},
    {"boden", "boren", nullptr},
};
inline constexpr CodeRange RANGES16F627[] = {{0x0000, 0x0000, 0x03FF}, {0x1400, 0x0200, 0x03FF}, {0x2800, 1, 0}};
inline constexpr CodeRange RANGES16F628[] = {{0x0000, 0x0000, 0x07FF}, {0x1400, 0x0200, 0x07FF}, {0x2800, 0x0400, 0x07FF}};
inline constexpr ConfigLayout LAYOUT16F627 =
    ranged(named(layout62x("0000-03FF", "0200-03FF", "ninguna (50)"), ALIASES62X), RANGES16F627);
inline constexpr ConfigLayout LAYOUT16F628 =
    ranged(named(layout62x("0000-07FF", "0200-07FF", "0400-07FF"), ALIASES62X), RANGES16F628);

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

// PIC16F870/871/872/873/874/876/877: bit 10 is not implemented; no
// internal oscillator, no MCLRE. WRT lets the chip's program write the
// program memory no CP protects (EECON), or not. CP1:CP0 is written twice,
// in bits 13-12 and 5-4: the 870/871/872 protect all or nothing; the
// 873/874/876/877 all, the upper half or the top 256 words (their gputils
// headers, p16f873.inc and p16f877.inc). Pairs that differ are no setting:
// taken as protecting all. Their headers' older names (_RC_OSC, _WDT_OFF,
// _BODEN_OFF, _CP_All, _WRT_ENABLE_ON).
inline constexpr ConfigField FOSC87X = {
    "fosc", 0x0003, {{"lp", 0x0000, "LP"}, {"xt", 0x0001, "XT"}, {"hs", 0x0002, "HS"}, {"extrc", 0x0003, "RC"}}, 4,
    OSCLABEL};
inline constexpr const char* EECONLABEL = "  Escritura por EECON:  %s";
constexpr ConfigLayout layout87x(ConfigField wrt, ConfigField cp) {
  return {{FOSC87X, onoff("wdte", 0x0004, 0x0004, WDTLABEL), onoff("pwrte", 0x0008, 0x0000, PWRTLABEL),
           onoff("boren", 0x0040, 0x0040, BORLABEL), onoff("lvp", 0x0080, 0x0080, LVPLABEL),
           onoff("cpd", 0x0100, 0x0000, CPDLABEL), wrt, DEBUG88, cp},
          9, 0x0000, 0x3030, 0x0100};
}
inline constexpr ConfigAlias ALIASES870[] = {
    {"lp_osc", "fosc", "lp"},   {"xt_osc", "fosc", "xt"},         {"hs_osc", "fosc", "hs"},
    {"rc_osc", "fosc", "extrc"}, {"wdt", "wdte", nullptr},        {"boden", "boren", nullptr},
    {"cp_all", "cp", "on"},     {"wrt_enable_on", "wrt", "all"}, {"wrt_enable_off", "wrt", "off"},
};
inline constexpr ConfigAlias ALIASES873[] = {
    ALIASES870[0], ALIASES870[1], ALIASES870[2], ALIASES870[3], ALIASES870[4], ALIASES870[5],
    {"wrt_enable", "wrt", nullptr},
};
inline constexpr ConfigLayout LAYOUT16F870 = named(
    layout87x({"wrt", 0x0200, {{"all", 0x0200, "permitida"}, {"off", 0x0000, "no permitida"}}, 2, EECONLABEL},
              {"cp", 0x3030, {{"on", 0x0000, "Activado"}, {"off", 0x3030, "Desactivado"}}, 2, PROTECTIONLABEL}),
    ALIASES870);
inline constexpr ConfigField WRT873 = {"wrt", 0x0200, {{"on", 0x0200, "permitida"}, {"off", 0x0000, "no permitida"}},
                                       2, EECONLABEL};
constexpr ConfigField cp873(const char* all, const char* half, const char* top) {
  return {"cp", 0x3030,
          {{"off", 0x3030, "Desactivado"}, {"upper_256", 0x2020, top}, {"half", 0x1010, half}, {"all", 0x0000, all}},
          4, PROTECTIONLABEL};
}
inline constexpr CodeRange RANGES16F873[] = {{0x0000, 0x0000, 0x0FFF}, {0x1010, 0x0800, 0x0FFF}, {0x2020, 0x0F00, 0x0FFF}};
inline constexpr CodeRange RANGES16F876[] = {{0x0000, 0x0000, 0x1FFF}, {0x1010, 0x1000, 0x1FFF}, {0x2020, 0x1F00, 0x1FFF}};
inline constexpr ConfigLayout LAYOUT16F873 =
    ranged(named(layout87x(WRT873, cp873("0000-0FFF", "0800-0FFF", "0F00-0FFF")), ALIASES873), RANGES16F873);
inline constexpr ConfigLayout LAYOUT16F876 =
    ranged(named(layout87x(WRT873, cp873("0000-1FFF", "1000-1FFF", "1F00-1FFF")), ALIASES873), RANGES16F876);

// PIC16F873A/874A/876A/877A: bits 12, 5 and 4 are not implemented; CP
// (bit 13) protects all program memory; WRT1:WRT0 keep a range from the
// chip's own writes (EECON) only: half, a quarter or the first 256 words
// (p16f873a.inc, p16f877a.inc). Their headers' older names (_RC_OSC,
// _WDT_OFF, _BODEN_OFF, _CP_ALL).
constexpr ConfigLayout layout87xa(const char* half, const char* quarter) {
  return {{FOSC87X, onoff("wdte", 0x0004, 0x0004, WDTLABEL), onoff("pwrte", 0x0008, 0x0000, PWRTLABEL),
           onoff("boren", 0x0040, 0x0040, BORLABEL), onoff("lvp", 0x0080, 0x0080, LVPLABEL),
           onoff("cpd", 0x0100, 0x0000, CPDLABEL),
           {"wrt", 0x0600,
            {{"off", 0x0600, "Desactivada"}, {"256", 0x0400, "0000-00FF"}, {"1fourth", 0x0200, quarter},
             {"half", 0x0000, half}},
            4, WRTLABEL},
           DEBUG88, onoff("cp", 0x2000, 0x0000, PROTECTIONLABEL)},
          9, 0x0000, 0x2000, 0x0100, {0, {0, 0}, 0}, 0x0600};
}
inline constexpr ConfigAlias ALIASES87XA[] = {
    ALIASES870[0], ALIASES870[1], ALIASES870[2], ALIASES870[3], ALIASES870[4], ALIASES870[5], {"cp_all", "cp", "on"},
};
inline constexpr ConfigLayout LAYOUT16F873A = named(layout87xa("0000-07FF", "0000-03FF"), ALIASES87XA);
inline constexpr ConfigLayout LAYOUT16F876A = named(layout87xa("0000-0FFF", "0000-07FF"), ALIASES87XA);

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
