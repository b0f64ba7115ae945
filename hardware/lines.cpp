#include "hardware/lines.h"

#include <algorithm>
#include <vector>

#include "hardware/delay.h"
#include "platform/pc/io.h"
#include "platform/process/shutdown.h"

namespace {

// Every port written to, so that whatever ends the program drives its lines
// idle first: the chip is never left with the programming voltage on.
std::vector<Port*> TOUCHED;

void idleatexit() {
  for (Port* port : TOUCHED) allpinslow(*port);
}

void touched(Port& port) {
  if (std::find(TOUCHED.begin(), TOUCHED.end(), &port) != TOUCHED.end()) return;
  TOUCHED.push_back(&port);
  platform::atshutdown(platform::Hook::LinesIdle, idleatexit);
}

// Base 0 is a port the PC does not have, unless an open port has that
// base (a USB adapter's): nothing is sent to a missing port.
bool missing(const Port& port) { return port.base == 0 && !platform::portopenat(0); }

bool SKIPUNCHANGED = true;

// A write that would not change its register is not sent: on a real port
// every access is an ioctl of a few us, and a quarter of the control
// writes of a pass would rewrite the value already there. The chip sees the
// same edges; no wait of the protocol rests on a port access. Unknown again
// whenever the base changes or a port is opened, so the first write after
// that always goes out.
int& sent(Port& port, word offset) {
  if (port.sentbase != port.base || port.sentepoch != platform::portepoch()) {
    port.sent[0] = port.sent[2] = -1;
    port.sentbase = port.base;
    port.sentepoch = platform::portepoch();
  }
  return port.sent[offset];
}

void writeport(Port& port, word offset, byte value) {
  if (missing(port)) return;
  touched(port);
  int& last = sent(port, offset);
  if (SKIPUNCHANGED && last == value) return;
  outportb(word(port.base + offset), value);
  // Not reached when a signal ends the program at this access: the write
  // was not made, and the shutdown starts from what the port holds.
  last = value;
}

void writecontrol(Port& port) { writeport(port, 2, port.control); }

void setbits(Port& port, byte mask) {
  port.control |= mask;
  writecontrol(port);
}

void clearbits(Port& port, byte mask) {
  port.control &= byte(~mask);
  writecontrol(port);
}

void changebits(Port& port, byte set, byte clear) {
  port.control = byte((port.control | set) & ~clear);
  writecontrol(port);
}

}  // namespace

Port::~Port() { TOUCHED.erase(std::remove(TOUCHED.begin(), TOUCHED.end(), this), TOUCHED.end()); }

namespace {

// A line change on the lines a port stands for: from the levels they have.
// False for a port that is its own lines.
template <class Change>
bool elsewhere(Port& port, Change change) {
  if (!port.elsewhere) return false;
  Levels l = port.elsewhere->levels();
  change(l);
  port.elsewhere->setlevels(l);
  return true;
}

}  // namespace

void datawritable(Port& port) {
  if (!elsewhere(port, [](Levels& l) { l.drives = 1, l.data = 0; })) setbits(port, DIRECTIONBIT | DATABIT);
}
void datareadable(Port& port) {
  if (!elsewhere(port, [](Levels& l) { l.drives = 0, l.data = 1; })) clearbits(port, DIRECTIONBIT | DATABIT);
}
void datadown(Port& port) {
  if (!elsewhere(port, [](Levels& l) { l.data = 0; })) setbits(port, DATABIT);
}
void dataup(Port& port) {
  if (!elsewhere(port, [](Levels& l) { l.data = 1; })) clearbits(port, DATABIT);
}
void clockdown(Port& port) {
  if (!elsewhere(port, [](Levels& l) { l.clock = 0; })) setbits(port, CLOCKBIT);
}
void clockup(Port& port) {
  if (!elsewhere(port, [](Levels& l) { l.clock = 1; })) clearbits(port, CLOCKBIT);
}
void clockupwith(Port& port, bit b) {
  changebits(port, byte(DIRECTIONBIT | (b ? 0 : DATABIT)), byte(CLOCKBIT | (b ? DATABIT : 0)));
}
void clockupreleasing(Port& port) { clearbits(port, CLOCKBIT | DIRECTIONBIT | DATABIT); }

void vppon(Port& port) {
  if (elsewhere(port, [](Levels& l) { l.vpp = 1; })) return;
  clearbits(port, VPPBIT);
  writeport(port, 0, DATAREG_VPPON);
}

void vppoff(Port& port) {
  if (elsewhere(port, [](Levels& l) { l.vpp = 0; })) return;
  setbits(port, VPPBIT);
  writeport(port, 0, DATAREG_VPPOFF);
}

Levels levelsof(const Port& port) {
  byte c = port.control;
  return {bit(!(c & CLOCKBIT)), bit(!(c & DATABIT)), bit((c & DIRECTIONBIT) != 0), bit(!(c & VPPBIT))};
}

void setlevels(Port& port, const Levels& l) {
  byte lines = byte((l.clock ? 0 : CLOCKBIT) | (l.data ? 0 : DATABIT) | (l.drives ? DIRECTIONBIT : 0));
  port.control = byte((port.control & ~(CLOCKBIT | DATABIT | DIRECTIONBIT)) | lines);
  writecontrol(port);
}

bit datain(Port& port) {
  if (port.elsewhere) return port.elsewhere->datain();
  byte status = missing(port) ? 0xFF : inportb(word(port.base + 1));
  return (status & BUSYBIT) ? 0 : 1;
}

void allpinslow(Port& port) {
  if (port.elsewhere) return port.elsewhere->idle();
  // On a paced port the voltage falls no sooner than the next clock edge
  // could: the last frame ends a frame gap before it.
  if (port.pace.halfbit) platform::pcwaituntil(port.due);
  // From the control value the port holds, or the idle value while nothing
  // was sent since the port was opened: a signal that ends the program
  // inside a line change leaves the shadow one change ahead of the port,
  // and that change must not go out with the voltage's fall.
  int held = sent(port, 2);
  port.control = byte(held >= 0 ? held : IDLE);
  vppoff(port);
  port.control = IDLE;
  writecontrol(port);
}

byte detecthardware(Port& port) {
  datawritable(port);
  dataup(port);
  delay(10);
  if (datain(port) == 1) return 0;
  datareadable(port);
  dataup(port);
  delay(10);
  if (datain(port) == 0) return 0;
  return 1;
}

void skipunchanged(bool on) { SKIPUNCHANGED = on; }
