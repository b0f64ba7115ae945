// The circuit's lines on the parallel port. The circuit has no logic of its
// own: four bits of the control register drive the chip's clock and data
// lines, the data line's direction and the programming-voltage switch; the
// data register follows the voltage switch; status bit 7 reads the data line.
#pragma once

#include "globals.h"

// The control-register bits as the circuit uses them. The port inverts
// Strobe, Auto Feed and Select In between register and connector pin, and
// not Initialize; the sense below is that of the register bit.
struct Line {
  byte bit;
  const char* signal;
  int connectorpin;
  int socketpin;  // 0: the line reaches no socket pin
  const char* whenset;
  const char* whenclear;
};

inline constexpr byte CLOCKBIT = 0x01;
inline constexpr byte DATABIT = 0x02;
inline constexpr byte VPPBIT = 0x04;
inline constexpr byte DIRECTIONBIT = 0x08;

inline constexpr Line LINES[] = {
    {CLOCKBIT, "Strobe", 1, 12, "clock low", "clock high"},
    {DATABIT, "Auto Feed", 14, 13, "data low", "data high (released while readable)"},
    {VPPBIT, "Initialize", 16, 4, "programming voltage off", "programming voltage on"},
    {DIRECTIONBIT, "Select In", 17, 0, "data line writable (driven by the PC)",
     "data line readable (released to the chip)"},
};

// The data register's bit 0 (connector pin 2) has the sense of VPPBIT.
inline constexpr byte DATAREG_VPPOFF = 0x01;
inline constexpr byte DATAREG_VPPON = 0x00;
// Status bit 7 is Busy (connector pin 11), inverted by the port.
inline constexpr byte BUSYBIT = 0x80;
// Control 0x0F, data 0x01: clock low, data low, voltage off, data writable.
inline constexpr byte IDLE = CLOCKBIT | DATABIT | VPPBIT | DIRECTIONBIT;

void datawritable();
void datareadable();
void datadown();
void dataup();
void clockdown();
void clockup();
void vppon();
void vppoff();
// The level of the data line as read back: 1 = high.
bit datain();
// Every line to the idle state, the programming voltage off first. It starts
// from what the control register holds, never from a change not yet sent.
void allpinslow();
// Whether a write that would not change its register is skipped (the
// default). Off, every operation writes, as the benchmark's "before".
void skipunchanged(bool on);
// Probes the circuit with the socket empty: 1 when it answers.
byte detecthardware();
