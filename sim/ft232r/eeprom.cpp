#include "sim/ft232r/eeprom.h"

namespace ft232r {

namespace {

// Where libftdi puts the strings of a TYPE_R image: from byte 0x98, which
// the 128-byte area wraps to 0x18; the pointers keep bit 7 set.
constexpr unsigned STRINGS = 0x98;
constexpr unsigned SIZE = EEPROM_WORDS * 2;

void put(uint8_t* bytes, unsigned at, uint8_t value) { bytes[at & (SIZE - 1)] = value; }

// A USB string descriptor (length, type 3, UTF-16LE) at i; its pointer and
// length at the two bytes of field.
void putstring(uint8_t* bytes, unsigned& i, unsigned field, const std::string& text, bool flag) {
  bytes[field] = uint8_t(flag ? (i | 0x80) : i);
  bytes[field + 1] = uint8_t(text.size() * 2 + 2);
  put(bytes, i++, uint8_t(text.size() * 2 + 2));
  put(bytes, i++, 0x03);
  for (char c : text) {
    put(bytes, i++, uint8_t(c));
    put(bytes, i++, 0x00);
  }
}

}  // namespace

Eeprom buildeeprom(const EepromFields& f) {
  uint8_t b[SIZE] = {};
  b[0x00] = 0x00;  // UART, the VCP driver (bit 3 clear on TYPE_R)
  b[0x01] = 0x40;  // endpoint size, as libftdi writes it
  b[0x02] = uint8_t(f.vendor), b[0x03] = uint8_t(f.vendor >> 8);
  b[0x04] = uint8_t(f.product), b[0x05] = uint8_t(f.product >> 8);
  b[0x06] = uint8_t(f.release), b[0x07] = uint8_t(f.release >> 8);
  b[0x08] = f.attributes;
  b[0x09] = uint8_t(f.maxpower / 2);
  b[0x0A] = 0x08;  // use the serial number string
  b[0x0C] = uint8_t(f.usbversion), b[0x0D] = uint8_t(f.usbversion >> 8);
  unsigned i = STRINGS;
  putstring(b, i, 0x0E, f.manufacturer, false);
  putstring(b, i, 0x10, f.description, true);
  putstring(b, i, 0x12, f.serial, true);
  b[0x14] = uint8_t((f.cbus[0] & 0xF) | (f.cbus[1] << 4));
  b[0x15] = uint8_t((f.cbus[2] & 0xF) | (f.cbus[3] << 4));
  b[0x16] = f.cbus[4];
  Eeprom words{};
  for (unsigned w = 0; w < EEPROM_WORDS; ++w) words[w] = uint16_t(b[2 * w] | (b[2 * w + 1] << 8));
  sealeeprom(words);
  // The factory area: erased, but for the two words the chip ID comes from.
  for (unsigned w = EEPROM_WORDS; w < ADDRESS_WORDS; ++w) words[w] = 0xFFFF;
  words[0x43] = 0x5A3C;
  words[0x44] = 0x96E1;
  return words;
}

uint16_t eepromchecksum(const Eeprom& words) {
  uint16_t sum = 0xAAAA;
  for (unsigned w = 0; w + 1 < EEPROM_WORDS; ++w) {
    sum ^= words[w];
    sum = uint16_t((sum << 1) | (sum >> 15));
  }
  return sum;
}

void sealeeprom(Eeprom& words) { words[EEPROM_WORDS - 1] = eepromchecksum(words); }

}  // namespace ft232r
