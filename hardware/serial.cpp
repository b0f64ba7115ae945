#include "hardware/serial.h"

#include <algorithm>

#include "hardware/delay.h"
#include "platform/pc/io.h"

namespace {

// About 25.1 ms: the chip needs the voltage settled before and after it
// rises, with clock and data held low.
constexpr int VPPSETTLE = 25000;

// ---- The command line's pace ----

// The edge's wait comes before it, and the next edge's deadline counts from
// when this one's access was made: on a real port the register is written
// at about the same point of every access, so edge to edge is access to
// access, and the 1 us half bit leaves ten times the chip's 100 ns of
// setup and hold for what that point varies. The minimums with no such
// margin (the frame gap, the cycles) count from when the access returned.
using Change = void (*)(Port&);

void pacededge(Port& port, Change change) {
  port.edgemade = platform::pcwaituntil(port.due);
  change(port);
  port.edgedone = platform::pctime();
  port.due = port.edgemade + port.pace.halfbit;
}

void clockupwith1(Port& port) { clockupwith(port, 1); }
void clockupwith0(Port& port) { clockupwith(port, 0); }

// The chip takes the bit on the fall, half a bit after the rise that set
// it; the data stays until the next bit's rise, half a bit after the fall.
void pacedbit(Port& port, bit b) {
  pacededge(port, b ? clockupwith1 : clockupwith0);
  pacededge(port, clockdown);
}

void endframe(Port& port) { port.due = std::max(port.due, port.edgedone + port.pace.framegap); }

void pacedcmd(Port& port, byte b) {
  for (int i = 0; i < 6; ++i, b >>= 1) pacedbit(port, b & 1);
  endframe(port);
}

void paceddata(Port& port, word w) {
  pacedbit(port, 0);
  for (int i = 0; i < 14; ++i, w >>= 1) pacedbit(port, w & 1);
  pacedbit(port, 0);
  endframe(port);
}

// The line is let go with the start bit's rise, a half bit before the chip
// drives it from the second; the chip puts each bit out on a rise and holds
// it to the next, so it is read after the fall. The start and stop bits
// carry nothing and are not read; the chip lets go at the stop bit's rise,
// and the next command's first rise takes the line back.
word pacedrecv(Port& port) {
  pacededge(port, clockupreleasing);
  pacededge(port, clockdown);
  word w = 0;
  for (int i = 0; i < 14; ++i) {
    pacededge(port, clockup);
    pacededge(port, clockdown);
    w |= word(datain(port) << i);
  }
  pacededge(port, clockup);
  pacededge(port, clockdown);
  endframe(port);
  return w;
}

}  // namespace

// ---- The interactive program's pace ----

// The chip takes a bit on the falling clock edge: the level is set while the
// clock is low and held through the high half-period and past the fall.
void sendbit(Port& port, bit b) {
  if (b) dataup(port);
  else datadown(port);
  clockup(port);
  delay(1);
  clockdown(port);
  delay(1);
  datadown(port);
}

// The chip puts a bit out on the rising edge; it is stable after the fall.
bit recvbit(Port& port) {
  clockup(port);
  delay(1);
  clockdown(port);
  bit b = datain(port);
  delay(1);
  return b;
}

void sendcmd(Port& port, byte b) {
  if (paced(port)) return pacedcmd(port, b);
  datawritable(port);
  delay(2);
  for (int i = 0; i < 6; ++i) {
    sendbit(port, b & 1);
    b >>= 1;
  }
  delay(2);
}

// A data frame: a start bit 0, bits 0-13, a stop bit 0.
void senddata(Port& port, word w) {
  if (paced(port)) return paceddata(port, w);
  datawritable(port);
  delay(2);
  sendbit(port, 0);
  for (int i = 0; i < 14; ++i) {
    sendbit(port, w & 1);
    w >>= 1;
  }
  sendbit(port, 0);
  delay(2);
}

word recvdata(Port& port) {
  if (paced(port)) return pacedrecv(port);
  word w = 0;
  datareadable(port);
  delay(2);
  recvbit(port);  // start bit
  for (int i = 0; i <= 13; ++i) w |= word(recvbit(port) << i);
  recvbit(port);  // stop bit
  delay(2);
  return w;
}

void sendbit(bit b) { onmenuport([b](Port& p) { sendbit(p, b); }); }
bit recvbit() { return onmenuport([](Port& p) { return recvbit(p); }); }
void sendcmd(byte b) { onmenuport([b](Port& p) { sendcmd(p, b); }); }
void senddata(word w) { onmenuport([w](Port& p) { senddata(p, w); }); }
word recvdata() { return onmenuport([](Port& p) { return recvdata(p); }); }

// Frames stay apart by two half bits from when the last one's access
// returned, more than twice a bit's low time: a logic analyser's decoder
// tells a command that takes no data frame from a data frame without its
// command only by that gap. About 1 us a frame more than the chip needs.
Pace paceof(const SerialTimes& t) {
  unsigned halfbit = std::max({CIRCUITHALFBIT, t.setup, t.hold});
  return {halfbit, std::max(t.framegap, 2 * halfbit)};
}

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

void edge(Port& port, void (*change)(Port&)) {
  if (paced(port)) pacededge(port, change);
  else change(port);
}

void waitafteredge(Port& port, uint64_t ns) { platform::pcwaituntil(port.edgedone + ns); }
