#include "platform/usb/adapters.h"

namespace platform {

namespace {

// libftdi1 1.5's ftdi_to_clkbits: the divisor of the base clock (clk over
// clkdiv) nearest to the baud rate, in eighths, with the codes 0, 1 and 2
// for the divisors 1, 1.5 and 2, and the eighths' own code in bits 14-16.
uint32_t toclkbits(int baud, unsigned clk, unsigned clkdiv, uint32_t& eighths) {
  static constexpr uint8_t FRAC_CODE[8] = {0, 3, 2, 4, 1, 5, 6, 7};
  if (unsigned(baud) >= clk / clkdiv) {
    eighths = 8;
    return 0;
  }
  if (unsigned(baud) >= clk / (clkdiv + clkdiv / 2)) {
    eighths = 12;
    return 1;
  }
  if (unsigned(baud) >= clk / (2 * clkdiv)) {
    eighths = 16;
    return 2;
  }
  // Sixteenths, the last bit rounding.
  uint32_t sixteenths = uint32_t(uint64_t(clk) * 16 / clkdiv / unsigned(baud));
  uint32_t best = (sixteenths & 1) ? sixteenths / 2 + 1 : sixteenths / 2;
  if (best > 0x20000) best = 0x1FFFF;
  eighths = best;
  return (best >> 3) | (uint32_t(FRAC_CODE[best & 7]) << 14);
}

}  // namespace

BitbangRate bitbangrate(int baud, bool highspeed) { return baudrate(baud * 4, highspeed); }

BitbangRate baudrate(int asked, bool highspeed) {
  BitbangRate r;
  uint32_t encoded = 0;
  double base = 3e6;
  if (highspeed && asked * 10 > 120000000 / 0x3FFF) {
    encoded = toclkbits(asked, 120000000, 10, r.eighths) | 0x20000;  // the 12 MHz base
    base = 12e6;
    r.value = uint16_t(encoded);
    r.index = uint16_t((encoded >> 8) & 0xFF00);
  } else {
    encoded = toclkbits(asked, 48000000, 16, r.eighths);
    r.value = uint16_t(encoded);
    r.index = uint16_t(encoded >> 16);
  }
  // The baud rate the divisor gives, base * 8 / eighths; a byte is a
  // sixteenth of its bit time.
  r.bytens = double(r.eighths) * 1e9 / (128.0 * base);
  return r;
}

}  // namespace platform
