#include "operations/cycle.h"

#include "platform/process/shutdown.h"

void vppreset(Context& ctx) {
  ctx.programmer.enter({Supply::VppAfterVdd, ctx.documented ? &ctx.chip.serial : nullptr});
}

// The signals are held from the command that starts the cycle to the end
// of its wait, on every programmer: one that queues sends the cycle whole
// before its lines go idle.
void progcycle(Context& ctx, byte command, unsigned us) {
  platform::holdsignals();
  ctx.programmer.command(command);
  waitcycle(ctx, us);
  platform::releasesignals();
}

void waitcycle(Context& ctx, unsigned us) { ctx.programmer.wait(ctx.documented ? us : PROGRAMWAIT); }

void waitminimum(Context& ctx, unsigned us) { ctx.programmer.wait(us); }
