#include "hardware/serial.h"

#include "hardware/delay.h"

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
