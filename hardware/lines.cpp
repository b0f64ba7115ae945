#include "hardware/lines.h"

#include "hardware/delay.h"
#include "platform/io.h"
#include "platform/shutdown.h"

namespace {

// Whatever ends the program drives the lines idle first, once the port has
// been touched: the chip is never left with the programming voltage on.
void idleatexit() { allpinslow(); }

// PORT 0 is a port the PC does not have, unless an open port has that
// base (a USB adapter's): nothing is sent to a missing port.
bool missing() { return PORT == 0 && !platform::portopenat(0); }

bool HOOKED = false;

void writeport(word offset, byte value) {
  if (missing()) return;
  if (!HOOKED) {
    HOOKED = true;
    platform::atshutdown(platform::Hook::LinesIdle, idleatexit);
  }
  outportb(word(PORT + offset), value);
}

void writecontrol() { writeport(2, BITS); }

void setbits(byte mask) {
  BITS |= mask;
  writecontrol();
}

void clearbits(byte mask) {
  BITS &= byte(~mask);
  writecontrol();
}

}  // namespace

void datawritable() { setbits(DIRECTIONBIT | DATABIT); }
void datareadable() { clearbits(DIRECTIONBIT | DATABIT); }
void datadown() { setbits(DATABIT); }
void dataup() { clearbits(DATABIT); }
void clockdown() { setbits(CLOCKBIT); }
void clockup() { clearbits(CLOCKBIT); }

void vppon() {
  clearbits(VPPBIT);
  writeport(0, DATAREG_VPPON);
}

void vppoff() {
  setbits(VPPBIT);
  writeport(0, DATAREG_VPPOFF);
}

bit datain() {
  byte status = missing() ? 0xFF : inportb(word(PORT + 1));
  return (status & BUSYBIT) ? 0 : 1;
}

void allpinslow() {
  vppoff();
  BITS = IDLE;
  writecontrol();
}

byte detecthardware() {
  datawritable();
  dataup();
  delay(10);
  if (datain() == 1) return 0;
  datareadable();
  dataup();
  delay(10);
  if (datain() == 0) return 0;
  return 1;
}
