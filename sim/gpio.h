// The simulated PC's GPIO chips, behind the libgpiod calls the GPIO
// backend makes (platform/gpio/gpiod.h), with LPT1's circuit and chip on
// their lines in place of the port: what the lines do moves the socket's
// lines, the chip model judges every edge, the signal trace and the chip
// file follow as on the port.
//
//   gpiochip0  label "pinctrl-bcm2711", 58 lines: a Raspberry Pi's
//   gpiochip1  label "sim-expander", 8 lines: a second chip
//
// The circuit hangs on the lines that wirings names (platform/gpio/wiring.h:
// the grammar of -p gpio, DEFAULTGPIO unless VKSIMGPIO says otherwise). A
// line nobody drives is at its pull: the circuit's pull-ups on the voltage
// switch and D0; on gpiochip0 GPIO 0-8 pulled up and the rest pulled
// down, as a BCM2835 resets them; on gpiochip1 pulled down. Busy reads
// the junction of D1, D2 and R1.
//
// As the kernel does: a line one request holds another cannot take (EBUSY,
// its consumer named); a chip's handle sees the lines as they stand. As
// libgpiod 1.6 does: setting a bulk sets the lines of the request its first
// line belongs to, in their requested order, one value each from the
// first, whichever lines the bulk holds. Each set costs 2.1 us of virtual
// time and each read 1.4 us, a Raspberry Pi 4's as go-gpiocdev's
// benchmarks measured them (not this project), so the simulated run's
// time estimates a Pi's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpio/gpiod.h"
#include "platform/gpio/wiring.h"

namespace sim {

const platform::Gpiod& gpiod();
// Every line released and the calls counted from 0 again, for a PC
// started anew (startsim does it); the wiring stays.
void resetgpio();

// Where the circuit hangs. False, with a one-line problem, for a chip the
// simulated PC does not have or an offset past its lines.
bool wiregpio(const platform::GpioWiring& wiring, std::string& problem);
// A line another program holds, under that consumer name (for the tests).
void holdgpioline(const std::string& chip, unsigned offset, const std::string& consumer);

// The calls that reached the character device since the PC started.
struct GpioCalls {
  uint64_t sets = 0, gets = 0, requests = 0;
};
GpioCalls gpiocalls();
// Every line's level and whether it is an output, for the tests: -1 released.
int gpiolevel(int chip, unsigned offset);

}  // namespace sim
