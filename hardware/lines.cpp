#include "hardware/lines.h"

#include "hardware/delay.h"
#include "platform/pc/io.h"
#include "platform/process/shutdown.h"

namespace {

// Whatever ends the program drives the lines idle first, once the port has
// been touched: the chip is never left with the programming voltage on.
void idleatexit() { allpinslow(); }

// PORT 0 is a port the PC does not have, unless an open port has that
// base (a USB adapter's): nothing is sent to a missing port.
bool missing() { return PORT == 0 && !platform::portopenat(0); }

bool HOOKED = false;

// The value each register (0 data, 2 control) was last sent, -1 unknown. A
// write that would not change its register is not sent: on a real port
// every access is an ioctl of a few us, and a quarter of the control
// writes of a pass would rewrite the value already there. The chip sees the
// same edges; no wait of the protocol rests on a port access. Unknown again
// whenever PORT changes or a port is opened, so the first write after that
// always goes out.
int SENT[3] = {-1, -1, -1};
word SENTPORT = 0;
unsigned SENTEPOCH = 0;
bool SKIPUNCHANGED = true;

int& sent(word offset) {
  if (SENTPORT != PORT || SENTEPOCH != platform::portepoch()) {
    SENT[0] = SENT[2] = -1;
    SENTPORT = PORT;
    SENTEPOCH = platform::portepoch();
  }
  return SENT[offset];
}

void writeport(word offset, byte value) {
  if (missing()) return;
  if (!HOOKED) {
    HOOKED = true;
    platform::atshutdown(platform::Hook::LinesIdle, idleatexit);
  }
  int& last = sent(offset);
  if (SKIPUNCHANGED && last == value) return;
  outportb(word(PORT + offset), value);
  // Not reached when a signal ends the program at this access: the write
  // was not made, and the shutdown starts from what the port holds.
  last = value;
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
  // From the control value the port holds, or the idle value while nothing
  // was sent since the port was opened: a signal that ends the program
  // inside a line change leaves BITS one change ahead of the port, and that
  // change must not go out with the voltage's fall.
  BITS = byte(sent(2) >= 0 ? sent(2) : IDLE);
  vppoff();
  BITS = IDLE;
  writecontrol();
}

void skipunchanged(bool on) { SKIPUNCHANGED = on; }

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
