#include "operations/cycle.h"

#include "hardware/delay.h"
#include "hardware/serial.h"
#include "platform/process/shutdown.h"

namespace {

// About 25.1 ms: the chip needs the voltage settled before and after it
// rises, with clock and data held low.
constexpr int VPPSETTLE = 25000;

}  // namespace

void vppreset(Port& port) {
  vppoff(port);
  datawritable(port);
  datadown(port);
  clockdown(port);
  delay(VPPSETTLE);
  vppon(port);
  delay(VPPSETTLE);
}

void vppreset() { onmenuport([](Port& p) { vppreset(p); }); }

void runcycle(Port& port, byte command, int wait) {
  platform::holdsignals();
  sendcmd(port, command);
  delay(wait);
  platform::releasesignals();
}

int cyclewait(const Context& ctx, unsigned us) { return ctx.documented ? delayunits(us) : PROGRAMWAIT; }
