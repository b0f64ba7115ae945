// The circuit's six lines on GPIO chips, as -p and VKLPT name them:
//
//   gpio                        the Raspberry Pi default (DEFAULTGPIO)
//   gpio:CHIP                   the default offsets on another chip
//   gpio:CHIP:clk=N,data=N,busy=N,dir=N,vpp=N,d0=N
//   gpio:CHIP1:clk=N,...+CHIP2:vpp=N,...
//
// CHIP is what libgpiod's lookup finds: a chip's name (gpiochip0), its
// device file (/dev/gpiochip0), its number or its label; N a line's offset
// on it, in decimal. Every line named once, on one chip or split between
// two; no offset twice on a chip.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum GpioLine { GPIOCLOCK, GPIODATA, GPIOBUSY, GPIODIRECTION, GPIOVPP, GPIOD0, GPIOLINES };
// As the grammar names them.
inline constexpr const char* GPIOLINENAMES[GPIOLINES] = {"clk", "data", "busy", "dir", "vpp", "d0"};

struct GpioWiring {
  std::vector<std::string> chips;  // as named, one or two
  struct Place {
    int chip = -1;  // an index into chips
    unsigned offset = 0;
  } lines[GPIOLINES];
  // The wiring in full (gpio:CHIP:clk=N,...), the same for every way of
  // writing the same wiring: what is kept about the port between runs.
  std::string text() const;
};

// On a Raspberry Pi's header, gpiochip0: clock GPIO 17 (header pin 11),
// data GPIO 27 (13), direction GPIO 22 (15), Busy GPIO 23 (16), the
// voltage switch (Initialize) GPIO 5 (29) and D0 GPIO 6 (31). The two lines
// whose low level means the voltage on are among GPIO 0-8, which the
// BCM2835 resets with a pull-up; the others among those it resets with a
// pull-down, low as their idle level.
inline constexpr const char* DEFAULTGPIO = "gpio:gpiochip0:clk=17,data=27,busy=23,dir=22,vpp=5,d0=6";

// Whether text names GPIO lines at all: gpio, or gpio: and more.
bool gpionamed(const std::string& text);
// False with a one-line problem (CP437) for a wiring the grammar refuses.
bool parsegpiowiring(const std::string& text, GpioWiring& wiring, std::string& problem);

}  // namespace platform
