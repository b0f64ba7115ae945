#include "programmer/parallel.h"

#include "hardware/delay.h"
#include "hardware/serial.h"

void ParallelProgrammer::enter(const Entry& entry) {
  port_.pace = entry.deadlines ? paceof(*entry.deadlines) : Pace{};
  vppreset(port_);
}

void ParallelProgrammer::leave() { allpinslow(port_); }

void ParallelProgrammer::command(byte command) { sendcmd(port_, command); }

void ParallelProgrammer::command(byte command, word data) {
  sendcmd(port_, command);
  senddata(port_, data);
}

void ParallelProgrammer::read(byte command, Reading& reading) {
  asked(reading);
  sendcmd(port_, command);
  answered(reading, recvdata(port_));
}

// On a paced port from when the last edge's access returned; at the
// interactive program's pace, a delay after the last access, in the
// fewest delay units that make it.
void ParallelProgrammer::wait(unsigned us) {
  if (paced(port_)) waitafteredge(port_, us * 1000ull);
  else delay(delayunits(us));
}

bool ParallelProgrammer::answers() { return detecthardware(port_) != 0; }

// While the PC drives the line D1 holds the junction low, whatever the
// line's level; released, R1 and the line's pull-up take it high. The
// probe's wait of 10 delay units before each read.
LineReads ParallelProgrammer::readline() {
  LineReads r;
  datawritable(port_);
  dataup(port_);
  delay(10);
  r.drivenhigh = datain(port_);
  datadown(port_);
  delay(10);
  r.drivenlow = datain(port_);
  datareadable(port_);
  delay(10);
  r.released = datain(port_);
  allpinslow(port_);
  return r;
}
