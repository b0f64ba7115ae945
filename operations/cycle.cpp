#include "operations/cycle.h"

#include "hardware/delay.h"
#include "hardware/lines.h"
#include "hardware/serial.h"
#include "platform/process/shutdown.h"

namespace {

// About 25.1 ms: the chip needs the voltage settled before and after it
// rises, with clock and data held low.
constexpr int VPPSETTLE = 25000;

}  // namespace

void vppreset() {
  vppoff();
  datawritable();
  datadown();
  clockdown();
  delay(VPPSETTLE);
  vppon();
  delay(VPPSETTLE);
}

CycleWaits documentedwaits(const ChipRow& row) {
  const CycleTimes& t = row.times;
  CycleWaits w = {delayunits(t.program), delayunits(t.eeprom), delayunits(t.erase), delayunits(t.eeerase),
                  BEGINPROGRAMMING, delayunits(t.program)};
  if (row.programonly) {
    w.erasedbegin = row.programonly;
    w.erasedwait = delayunits(t.programonly);
  }
  return w;
}

void runcycle(byte command, int wait) {
  platform::holdsignals();
  sendcmd(command);
  delay(wait);
  platform::releasesignals();
}

void progcycle(byte cmd, word arg) {
  sendcmd(cmd);
  senddata(arg);
  runcycle();
}
