// The real PC's FTDI adapters, through libftdi1 and libusb.
#pragma once

namespace platform {

// Makes the real PC's adapters the ones USB (platform/usb/adapters.h) reaches.
void startrealusb();

}  // namespace platform
