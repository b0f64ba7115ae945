#include "operations/families.h"

#include "hardware/serial.h"
#include "operations/cycle.h"

namespace {

// ---- PIC16C84, PIC16F83, PIC16F84, PIC16F84A ----

// A bulk erase as the chip's documents give it: load data with 0x3FFF, the
// erase command (which takes no data frame), begin programming and the wait.
void bulkerase84(Port& port, byte load, byte erasecommand, int wait) {
  sendcmd(port, load);
  senddata(port, 0x3FFF);
  sendcmd(port, erasecommand);
  runcycle(port, f84::BEGINPROGRAMMING, wait);
}

void eraseall84(Context& ctx) {
  Port& port = ctx.port;
  int erase = cyclewait(ctx, ctx.chip.times.erase);
  vppreset(port);
  ctx.report.erasing(ERASINGCONFIG);
  sendcmd(port, icsp::LOADCONFIG);
  senddata(port, 0x3FFF);
  for (word at = 0x2000; at < memoryof(ctx.chip, Kind::Config)->address; ++at) sendcmd(port, icsp::INCREMENT);
  // The protection-disable sequence: after load configuration it erases
  // program memory, the ID words and the configuration word, protection
  // and all.
  sendcmd(port, f84::DISABLE1);
  sendcmd(port, f84::DISABLE7);
  runcycle(port, f84::BEGINPROGRAMMING, erase);
  sendcmd(port, f84::DISABLE1);
  sendcmd(port, f84::DISABLE7);
  ctx.report.erasing(ERASINGPROGRAM);
  bulkerase84(port, icsp::LOADPROGRAM, f84::ERASEPROGRAM, erase);
  ctx.report.erasing(ERASINGDATA);
  bulkerase84(port, icsp::LOADDATA, f84::ERASEDATA, cyclewait(ctx, ctx.chip.times.eeerase));
}

// From a new mode entry the counter is in program memory: the bulk erase
// of program memory keeps the ID words and the configuration word.
void erasememory84(Context& ctx, const ChipMemory& m) {
  vppreset(ctx.port);
  if (m.kind == Kind::Eeprom) bulkerase84(ctx.port, m.load, f84::ERASEDATA, cyclewait(ctx, ctx.chip.times.eeerase));
  else bulkerase84(ctx.port, m.load, f84::ERASEPROGRAM, cyclewait(ctx, ctx.chip.times.erase));
}

// A cell a bulk erase has just left erased takes the chip's begin
// programming only where it has one (the EEPROM's never does), at its
// shorter documented time.
void program84(Context& ctx, const ChipMemory& m, bool erased) {
  const ChipRow& chip = ctx.chip;
  bool only = erased && ctx.documented && chip.programonly && m.kind != Kind::Eeprom;
  runcycle(ctx.port, only ? chip.programonly : f84::BEGINPROGRAMMING,
           cyclewait(ctx, only ? chip.times.programonly : m.cycle));
}

constexpr FamilyOps PIC16F84 = {eraseall84, 3, erasememory84, program84, true};

}  // namespace

const FamilyOps& familyops(Family family) {
  switch (family) {
    case Family::PIC16F84: break;
  }
  return PIC16F84;
}
