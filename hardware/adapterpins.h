// The circuit's lines on a USB adapter's bit-bang pins: an FTDI FT232R's
// (or FT245R's) D0-D7, beside the parallel port's pin map (hardware/lines.h).
// Each connector signal goes to one pin, at the level the PC port's pin
// would have (the adapter inverts nothing, so the pins carry the connector's
// levels, not the port register's bits). Stated here once: the byte stream
// (hardware/bytestream.h) takes its bits from it, the messages its names.
// The emulated FT232R (sim/ft232r/bench.h) keeps its own statement of the
// wiring, held to this one by a test.
//
//   pin (bit)    connector pin, signal   level
//   TXD  (D0)    1  Strobe      clock    high = clock high
//   RXD  (D1)    14 Auto Feed   data     high = data high
//   CTS# (D3)    11 Busy        input    the D1/D2/R1 junction
//   DSR# (D5)    17 Select In   direction low = the adapter drives the data line
//   DCD# (D6)    16 Initialize  voltage  high = programming voltage off
//   RI#  (D7)    2  D0          voltage  follows DCD#
//   RTS# (D2), DTR# (D4): not connected. Linux drives both on every open of
//   the adapter's tty, and a modem manager probing a new serial port opens
//   it: nothing of the circuit may hang on them.
//
// DCD# and RI# are inputs while the chip is in UART mode (before velko
// opens it, after it resets the mode, while it is unplugged and unpowered):
// each has a 10 kOhm pull-up to the circuit's 5 V, so that the voltage is
// off whenever velko does not drive them. VCCIO must be 5 V: in programming
// mode the chip's clock and data inputs are Schmitt triggers with VIH of
// 0.8 Vdd, 4.0 V, which 3.3 V outputs do not reach.
#pragma once

#include "hardware/bitbang.h"
#include "types.h"

enum AdapterLine { ACLOCK, ADATA, ABUSY, ADIRECTION, AVPP, AD0, ADAPTERLINES };

struct AdapterPin {
  int bit;             // of the bit-bang byte: D0-D7
  const char* pin;     // the FT232R's name for it
  int connector;       // the parallel port's connector pin it stands for
  const char* signal;  // that pin's name
  bool output;
  bool lowwhenon;      // the pin is low while its line is on (the adapter drives the data line, the voltage is on)
};
inline constexpr AdapterPin ADAPTERPINS[ADAPTERLINES] = {
    {0, "TXD", 1, "Strobe", true, false},
    {1, "RXD", 14, "Auto Feed", true, false},
    {3, "CTS#", 11, "Busy", false, false},
    {5, "DSR#", 17, "Select In", true, true},
    {6, "DCD#", 16, "Initialize", true, true},
    {7, "RI#", 2, "D0", true, true},
};

inline constexpr byte adapterbit(int line) { return byte(1u << ADAPTERPINS[line].bit); }

// The pins the adapter drives; those alone but the two that switch the
// voltage, which the pull-ups hold off while they are inputs.
inline constexpr byte ADAPTERMASK = [] {
  byte m = 0;
  for (const AdapterPin& p : ADAPTERPINS)
    if (p.output) m = byte(m | (1u << p.bit));
  return m;
}();
inline constexpr byte ADAPTERSAFEMASK = byte(ADAPTERMASK & ~(adapterbit(AVPP) | adapterbit(AD0)));

// The byte that puts the lines at these levels (the voltage's two pins
// together).
inline constexpr byte adapterbyte(const Levels& l) {
  bool on[ADAPTERLINES] = {bool(l.clock), bool(l.data), false, bool(l.drives), bool(l.vpp), bool(l.vpp)};
  byte b = 0;
  for (int i = 0; i < ADAPTERLINES; ++i)
    if (ADAPTERPINS[i].output && on[i] != ADAPTERPINS[i].lowwhenon) b = byte(b | adapterbit(i));
  return b;
}
// Idle: clock low, data low and driven, the voltage off.
inline constexpr byte ADAPTERIDLE = adapterbyte(Levels{});

// The data line as a sample reads it back through Busy: 1 = high.
inline constexpr bit adapterdatain(byte sample) { return bit((sample & adapterbit(ABUSY)) != 0); }
