#include "hardware/serial.h"

#include "hardware/delay.h"
#include "hardware/lines.h"

// The chip takes a bit on the falling clock edge: the level is set while the
// clock is low and held through the high half-period and past the fall.
void sendbit(bit b) {
  if (b) dataup();
  else datadown();
  clockup();
  delay(1);
  clockdown();
  delay(1);
  datadown();
}

// The chip puts a bit out on the rising edge; it is stable after the fall.
bit recvbit() {
  clockup();
  delay(1);
  clockdown();
  bit b = datain();
  delay(1);
  return b;
}

void sendcmd(byte b) {
  datawritable();
  delay(2);
  for (int i = 0; i < 6; ++i) {
    sendbit(b & 1);
    b >>= 1;
  }
  delay(2);
}

// A data frame: a start bit 0, bits 0-13, a stop bit 0.
void senddata(word w) {
  datawritable();
  delay(2);
  sendbit(0);
  for (int i = 0; i < 14; ++i) {
    sendbit(w & 1);
    w >>= 1;
  }
  sendbit(0);
  delay(2);
}

word recvdata() {
  word w = 0;
  datareadable();
  delay(2);
  recvbit();  // start bit
  for (int i = 0; i <= 13; ++i) w |= word(recvbit() << i);
  recvbit();  // stop bit
  delay(2);
  return w;
}
