#include "operations/cycle.h"

#include "hardware/delay.h"
#include "hardware/serial.h"
#include "platform/process/shutdown.h"

namespace {

// About 25.1 ms: the chip needs the voltage settled before and after it
// rises, with clock and data held low.
constexpr int VPPSETTLE = 25000;

}  // namespace

// The voltage falls no sooner than the next clock edge could, and its rise
// is the edge that the waits after a mode entry count from.
void vppreset(Port& port) {
  edge(port, vppoff);
  datawritable(port);
  datadown(port);
  clockdown(port);
  delay(VPPSETTLE);
  edge(port, vppon);
  delay(VPPSETTLE);
}

void vppreset() { onmenuport([](Port& p) { vppreset(p); }); }

void vppreset(Context& ctx) {
  ctx.port.pace = ctx.documented ? paceof(ctx.chip) : Pace{};
  vppreset(ctx.port);
}

void runcycle(Context& ctx, byte command, unsigned us) {
  platform::holdsignals();
  sendcmd(ctx.port, command);
  waitcycle(ctx, us);
  platform::releasesignals();
}

void waitcycle(Context& ctx, unsigned us) {
  if (paced(ctx.port)) waitafteredge(ctx.port, us * 1000ull);
  else delay(ctx.documented ? delayunits(us) : PROGRAMWAIT);
}

void waitminimum(Context& ctx, unsigned us) {
  if (paced(ctx.port)) waitafteredge(ctx.port, us * 1000ull);
  else delay(delayunits(us));
}
