#include "operations/families.h"

#include "operations/cycle.h"
#include "platform/process/shutdown.h"

namespace {

// ---- PIC16C84, PIC16F83, PIC16F84, PIC16F84A ----

// A bulk erase as the chip's documents give it: load data with 0x3FFF, the
// erase command (which takes no data frame), begin programming and the wait.
// The row may begin the EEPROM's otherwise (begin).
void bulkerase84(Context& ctx, byte load, byte erasecommand, unsigned us, byte begin = 0) {
  ctx.programmer.command(load, 0x3FFF);
  ctx.programmer.command(erasecommand);
  progcycle(ctx, begin ? begin : f84::BEGINPROGRAMMING, us);
}

void eraseall84(Context& ctx) {
  Programmer& p = ctx.programmer;
  unsigned erase = ctx.chip.times.erase;
  vppreset(ctx);
  ctx.report.erasing(ERASINGCONFIG);
  p.command(icsp::LOADCONFIG, 0x3FFF);
  for (word at = 0x2000; at < memoryof(ctx.chip, Kind::Config)->address; ++at) p.command(icsp::INCREMENTADDRESS);
  // The protection-disable sequence: after load configuration it erases
  // program memory, the ID words and the configuration word, protection
  // and all.
  p.command(f84::DISABLE1);
  p.command(f84::DISABLE7);
  progcycle(ctx, f84::BEGINPROGRAMMING, erase);
  p.command(f84::DISABLE1);
  p.command(f84::DISABLE7);
  ctx.report.erasing(ERASINGPROGRAM);
  bulkerase84(ctx, icsp::LOADPROGRAM, f84::ERASEPROGRAM, erase);
  ctx.report.erasing(ERASINGDATA);
  bulkerase84(ctx, icsp::LOADDATA, f84::ERASEDATA, ctx.chip.times.eeerase, ctx.chip.eeerasebegin);
  p.flush();
}

// From a new mode entry the counter is in program memory: the bulk erase
// of program memory keeps the ID words and the configuration word.
void erasememory84(Context& ctx, const ChipMemory& m) {
  vppreset(ctx);
  if (m.kind == Kind::Eeprom) bulkerase84(ctx, m.load, f84::ERASEDATA, ctx.chip.times.eeerase, ctx.chip.eeerasebegin);
  else bulkerase84(ctx, m.load, f84::ERASEPROGRAM, ctx.chip.times.erase);
  ctx.programmer.flush();
}

// A cell a bulk erase has just left erased takes the chip's begin
// programming only where it has one (the EEPROM's never does), at its
// shorter documented time.
void program84(Context& ctx, const ChipMemory& m, bool erased) {
  const ChipRow& chip = ctx.chip;
  bool only = erased && ctx.documented && chip.programonly && m.kind != Kind::Eeprom;
  progcycle(ctx, only ? chip.programonly : f84::BEGINPROGRAMMING, only ? chip.times.programonly : m.cycle);
}

constexpr FamilyOps PIC16F84 = {eraseall84, 3, erasememory84, program84, true};

// ---- PIC16F870-877 ----

// No bulk erase: the disable sequence after load configuration erases
// program memory, the ID words and the configuration word, protection and
// all; after load data, the EEPROM. Each cell is rewritten in place.
void disable87x(Context& ctx, unsigned us) {
  Programmer& p = ctx.programmer;
  p.command(f84::DISABLE1);
  p.command(f84::DISABLE7);
  progcycle(ctx, f84::BEGINPROGRAMMING, us);
  p.command(f84::DISABLE1);
  p.command(f84::DISABLE7);
}

void eraseall87x(Context& ctx) {
  Programmer& p = ctx.programmer;
  vppreset(ctx);
  ctx.report.erasing(ERASINGCONFIG);
  p.command(icsp::LOADCONFIG, 0x3FFF);
  for (word at = 0x2000; at < memoryof(ctx.chip, Kind::Config)->address; ++at) p.command(icsp::INCREMENTADDRESS);
  disable87x(ctx, ctx.chip.times.erase);
  ctx.report.erasing(ERASINGDATA);
  p.command(icsp::LOADDATA, 0x3FFF);
  disable87x(ctx, ctx.chip.times.eeerase);
  p.flush();
}

constexpr FamilyOps PIC16F87X = {eraseall87x, 2, nullptr, program84, true};

// ---- PIC16F627A, PIC16F628A, PIC16F648A ----

// A fully written chip takes an erase only some time after the mode entry.
void entertoerase(Context& ctx) {
  vppreset(ctx);
  waitminimum(ctx, ctx.chip.times.beforeerase);
}

// The bulk erases are self-timed: each starts with its own command, after
// load data of 0x3FFF. With the counter in the configuration space, program
// memory's takes the ID words and the configuration word with it.
void eraseall628(Context& ctx) {
  Programmer& p = ctx.programmer;
  entertoerase(ctx);
  ctx.report.erasing(ERASINGPROGRAM);
  p.command(icsp::LOADCONFIG, 0x3FFF);
  p.command(icsp::LOADPROGRAM, 0x3FFF);
  progcycle(ctx, f628a::ERASEPROGRAM, ctx.chip.times.erase);
  ctx.report.erasing(ERASINGDATA);
  p.command(icsp::LOADDATA, 0x3FFF);
  progcycle(ctx, f628a::ERASEDATA, ctx.chip.times.eeerase);
  p.flush();
}

// The EEPROM alone (the only memory whose erase keeps the others).
void erasememory628(Context& ctx, const ChipMemory& m) {
  entertoerase(ctx);
  ctx.programmer.command(m.load, 0x3FFF);
  progcycle(ctx, f628a::ERASEDATA, ctx.chip.times.eeerase);
  ctx.programmer.flush();
}

void program628(Context& ctx, const ChipMemory& m, bool) {
  progcycle(ctx, f628a::BEGINPROGRAMMING, m.cycle);
}

// ---- Cycles the programmer times itself ----

// Begin programming only, the programming pulse, end programming and the
// wait after it, with signals held throughout: a pulse cut short leaves the
// cells undefined.
void pulse(Context& ctx, byte begin, unsigned us, byte end, bool release = true) {
  Programmer& p = ctx.programmer;
  platform::holdsignals();
  p.command(begin);
  waitcycle(ctx, us);
  p.command(end);
  waitminimum(ctx, ctx.chip.times.ending);
  if (release) platform::releasesignals();
}

// ---- PIC16F87, PIC16F88, PIC16F818, PIC16F819 ----

// From the configuration space (load configuration) one self-timed erase
// of the whole chip, protection included.
void erasefromconfig(Context& ctx, int phase, byte command) {
  Programmer& p = ctx.programmer;
  vppreset(ctx);
  ctx.report.erasing(phase);
  p.command(icsp::LOADCONFIG, 0x3FFF);
  progcycle(ctx, command, ctx.chip.times.erase);
  p.flush();
}

// The chip erase takes every memory.
void eraseall88(Context& ctx) { erasefromconfig(ctx, ERASINGCONFIG, f88::CHIPERASE); }

void program88(Context& ctx, const ChipMemory& m, bool) {
  pulse(ctx, f88::BEGINPROGRAMMINGONLY, m.cycle, f88::ENDPROGRAMMING);
}

// ---- PIC16F716 ----

// The bulk erase takes the ID words and the configuration word with
// program memory.
void eraseall716(Context& ctx) { erasefromconfig(ctx, ERASINGPROGRAM, f716::ERASEPROGRAM); }

// A configuration word's cycle leaves signals held: the pass releases them
// once the counter has left the word.
void program716(Context& ctx, const ChipMemory& m, bool) {
  pulse(ctx, f716::BEGINPROGRAMMING, m.cycle, f716::ENDPROGRAMMING, m.kind != Kind::Config);
}

constexpr FamilyOps PIC16F628A = {eraseall628, 2, erasememory628, program628, false};
constexpr FamilyOps PIC16F88 = {eraseall88, 1, nullptr, program88, false};
constexpr FamilyOps PIC16F716 = {eraseall716, 1, nullptr, program716, false, true};

}  // namespace

const FamilyOps& familyops(Family family) {
  switch (family) {
    case Family::PIC16F84: break;
    case Family::PIC16F628A: return PIC16F628A;
    case Family::PIC16F88: return PIC16F88;
    case Family::PIC16F716: return PIC16F716;
    case Family::PIC16F87X: return PIC16F87X;
  }
  return PIC16F84;
}
