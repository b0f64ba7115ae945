// The simulated PC's USB bus: an emulated FT232R (ft232r.h) for each
// adapter the simulated PC was given (sim::Options::adapters), its D pins
// on that adapter's circuit and chip (bench.h's wiring, the circuit the
// simulated PC keeps: its chip file, faults, signals and trace), reached
// through platform::USB as the real PC's adapters are through libftdi.
//
// The bus is modelled as far as what a program sees of it depends on it,
// on the simulated PC's clock, which the bus alone moves while a program
// waits for it:
//   - packets on the wire one at a time, each as long as its bits take at
//     12 Mbit/s with their token, handshake and gaps (about 52 us for 64
//     bytes: the 19 a millisecond full speed carries, shared by both
//     directions); a NAKed token about 5 us, and tried again 20 us later;
//   - a transfer begins at the bus some time after it was submitted, 60
//     us to 1 ms (what users measure between a host's transfers), from a
//     generator seeded so that runs repeat, and its end is seen by the
//     host 50 us after its last packet;
//   - the chip's side as ft232r.h has it: its 128-byte receive buffer (an
//     OUT packet waits, NAKed, until a whole one fits), its 256-byte
//     transmit buffer (the engine stalls while it is full), an IN packet
//     given when 62 samples wait or its latency timer has run out, each
//     with its two status bytes; every byte clocked at its own time at the
//     rate the divisor sets, the pins holding while nothing comes;
//   - a control request takes a millisecond, the bulk transfers going on
//     meanwhile;
//   - a transfer that has not ended 5 s after it began ends failed, as
//     libusb's timeout ends it.
// So a program that counted a wait from a transfer's submission, or from
// when it was handed back, rather than on the adapter's clock, shows as a
// violation in the chip model; and one that wrote much and read nothing
// stalls and times out as on the real chip.
#pragma once

#include <cstdint>
#include <string>

namespace ft232r {

struct UsbFaults {
  uint64_t unplugafter = 0;  // the adapter unplugged once that many bytes have gone out to it (0: never)
  uint64_t dropsample = 0;   // that sample (counted from 1) lost on its way in (0: none)
};
// The faults as VKSIMUSB names them: unplug@BYTES, drop@SAMPLE, separated
// by commas. False with the problem.
bool parseusbfaults(const std::string& text, UsbFaults& faults, std::string& problem);

// Starts the bus, platform::USB reaching it, once the simulated PC is
// started (sim::startsim).
void startusb(const UsbFaults& faults = {});

}  // namespace ft232r
