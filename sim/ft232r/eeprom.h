// The FT232R's EEPROM as its host sees it, word by word through the read
// EEPROM request: the 64 words of the configuration area (libftdi1 1.5
// src/ftdi.c, ftdi_eeprom_build for TYPE_R: its size is 0x80 bytes, the
// checksum in the last word), then a factory area that libftdi reads for
// the chip's ID (ftdi_read_chipid, words 0x43 and 0x44).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ft232r {

// The functions of the CBUS pins, by the values the EEPROM holds
// (libftdi1 1.5 src/ftdi.h, enum cbus_func).
enum Cbus : uint8_t {
  TXDEN = 0, PWREN = 1, RXLED = 2, TXLED = 3, TXRXLED = 4, SLEEP = 5,
  CLK48 = 6, CLK24 = 7, CLK12 = 8, CLK6 = 9, IOMODE = 0xA, BITBANG_WR = 0xB, BITBANG_RD = 0xC,
};

// What the configuration area says. The defaults are a new FT232R's as
// libftdi's ftdi_eeprom_initdefaults writes them for TYPE_R.
struct EepromFields {
  uint16_t vendor = 0x0403;
  uint16_t product = 0x6001;
  uint16_t release = 0x0600;
  uint8_t attributes = 0xA0;  // bus powered, remote wakeup
  uint16_t maxpower = 90;     // mA
  uint16_t usbversion = 0x0200;
  std::string manufacturer = "FTDI";
  std::string description = "FT232R USB UART";
  std::string serial = "VK000001";
  // CBUS0 to CBUS4.
  std::array<uint8_t, 5> cbus = {TXLED, RXLED, TXDEN, PWREN, SLEEP};
};

constexpr unsigned EEPROM_WORDS = 0x40;  // the configuration area
constexpr unsigned ADDRESS_WORDS = 0x80; // what the read request reaches (libftdi reads 0x80 words)
constexpr unsigned CBUS_WORD = 0x0A;     // CBUS0-3, a nibble each (ftdi_sio reads it at byte 0x14)

using Eeprom = std::array<uint16_t, ADDRESS_WORDS>;

// The whole image, with a valid checksum, and the chip ID words.
Eeprom buildeeprom(const EepromFields& fields);

// libftdi's (and ftdi_sio's tools') checksum of the configuration area:
// from 0xAAAA, each word XORed in and the sum rotated left by one.
uint16_t eepromchecksum(const Eeprom& words);
// The checksum written into the last word of the configuration area.
void sealeeprom(Eeprom& words);

}  // namespace ft232r
