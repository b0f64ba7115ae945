#include "image/hexfile.h"

#include <cstring>

#include "image/image.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "screen/prompts.h"

namespace {

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte written as two hexadecimal digits at s[pos], or -1 when they are
// not both digits. The first digit is tested before the second is read, so
// a field cut by the end of the line is never read past it.
int hexbyte(const char* s, int pos) {
  int high = hexdigit(s[pos]);
  if (high < 0) return -1;
  int low = hexdigit(s[pos + 1]);
  if (low < 0) return -1;
  return high * 16 + low;
}

// Record types that carry no data: extended segment address (02), start
// segment address (03), extended linear address (04), start linear
// address (05). Type 01 ends the file.
constexpr word ENDOFFILE = 1;
constexpr word SEGMENTADDRESS = 2;
constexpr word LINEARADDRESS = 4;

bool carriesaddress(word type) { return type >= 2 && type <= 5; }

// A line as the messages show it: cut after its first 40 characters.
const char* shown(char* s) {
  if (std::strlen(s) > 40) s[40] = 0;
  return s;
}

// The end of a load that failed: the image counts as empty again.
byte loadfailed() {
  cleararrays();
  FNAME[0] = 0;
  return 0;
}

}  // namespace

byte validhexline(const char* s) {
  if (s[0] != ':') return 0;
  int bytecount = hexbyte(s, 1);
  if (bytecount < 0 || bytecount > 32) return 0;
  byte cksum = byte(bytecount);
  // Address (2 bytes), type and data, then the checksum byte itself.
  for (int i = 0; i < bytecount + 4; ++i) {
    int b = hexbyte(s, 3 + 2 * i);
    if (b < 0) return 0;
    cksum = byte(cksum + b);
  }
  return cksum == 0;
}

byte readhexfile(platform::TextFile* f) {
  char s[256];
  word data[16];
  word linetype = 0;
  // Byte address that the last type 02 or 04 record adds to the address
  // field of the data records after it. The chip's whole address space lies
  // below byte 0x10000, so an upper address other than 0 places them
  // outside it.
  unsigned long extended = 0;

  cleararrays();
  zeroarrays();
  while (!platform::texteof(f)) {
    char* got = platform::textgets(s, 255, f);
    if (platform::texterror(f)) return loadfailed();
    if (!got) break;
    cleanctrl(s);

    if (!validhexline(s)) {
      if (s[0] != ':') {
        platform::print("Línea Invalida (omitida): '%s'...\n"_cp, shown(s));
        continue;
      }
      platform::print("No se puede decodificar la línea:  '%s'...\n"_cp, shown(s));
      return loadfailed();
    }

    int bytecount = hexbyte(s, 1);
    word wordcount = word(bytecount / 2);
    unsigned field = unsigned(hexbyte(s, 3) * 256 + hexbyte(s, 5));
    linetype = word(hexbyte(s, 7));
    if (linetype == ENDOFFILE) break;

    if (carriesaddress(linetype)) {
      if (linetype == SEGMENTADDRESS || linetype == LINEARADDRESS) {
        // The new base is the record's two data bytes, high byte first;
        // any other length leaves nowhere to put what follows.
        if (bytecount != 2) {
          platform::print("No se puede decodificar la línea:  '%s'...\n"_cp, shown(s));
          return loadfailed();
        }
        unsigned long value = unsigned(hexbyte(s, 9) * 256 + hexbyte(s, 11));
        extended = linetype == SEGMENTADDRESS ? value << 4 : value << 16;
      }
      continue;
    }

    for (int i = 0; i < wordcount; ++i) {
      word lo = word(hexbyte(s, 9 + 4 * i));
      word hi = word(hexbyte(s, 11 + 4 * i));
      data[i] = word(hi * 256 + lo);
    }
    if (wordcount == 0) continue;  // no whole word: nothing to place

    unsigned long first = (extended + field) / 2;
    unsigned long last = first + wordcount - 1;
    if (last > 0xFFFF) {  // beyond any device address: report it in full
      platform::print("Dirección inválida: %04lXH\n"_cp, last);
      return loadfailed();
    }
    word address = word(first);
    const Region& r = regionof(address);
    if (!stuffarray(address, r.array, r.base, *r.size, r.used, data, wordcount))
      return loadfailed();
    for (int i = 0; i < wordcount; ++i) r.held[address - r.base + i] = true;
  }
  return 1;
}

byte loadhexfile(platform::TextFile* f) {
  if (!readhexfile(f)) {
    errmsg("No se pudo encontrar el archivo.");
    return 0;
  }
  platform::print("Memoria de programa cargada:        %5d word(s)\n", PUSED);
  platform::print("Configuración cargada:              %5d word(s)\n"_cp, CUSED);
  platform::print("Memoria de Identificación cargada:  %5d word(s)\n"_cp, IUSED);
  platform::print("Memoria de datos cargada:           %5d byte(s)\n", DUSED);
  return 1;
}
