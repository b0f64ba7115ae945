// The chip's serial programming protocol: 6-bit commands and 14-bit data
// words on the clock (socket pin 12) and data (pin 13) lines, least
// significant bit first, one clock period per bit. Nothing is acknowledged.
#pragma once

#include "hardware/lines.h"

void sendbit(Port& port, bit b);
bit recvbit(Port& port);
void sendcmd(Port& port, byte b);
void senddata(Port& port, word w);
word recvdata(Port& port);

// The same on the interactive program's port.
void sendbit(bit b);
bit recvbit();
void sendcmd(byte b);
void senddata(word w);
word recvdata();
