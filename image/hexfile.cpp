#include "image/hexfile.h"

#include <algorithm>
#include <cstring>

#include "image/image.h"
#include "image/intelhex.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "screen/prompts.h"

namespace {

// Record types that carry no data: extended segment address (02), start
// segment address (03), extended linear address (04), start linear
// address (05). Type 01 ends the file.
constexpr word ENDOFFILE = 1;
constexpr word SEGMENTADDRESS = 2;
constexpr word LINEARADDRESS = 4;

bool carriesaddress(word type) { return type >= 2 && type <= 5; }

// A record the reader takes: ':', a byte count of at most 32, the address,
// the type, the data and a checksum that brings the sum of all its bytes to
// 0, each field two digits inside the line; anything after the checksum is
// not looked at.
bool takesrecord(const char* s, HexRecord& r) {
  return parsehexrecord(s, r) == HEXRECORD && r.count <= 32 && r.checksumok;
}

// A line as the messages show it: cut after its first 40 characters.
const char* cutforshow(char* s) {
  if (std::strlen(s) > 40) s[40] = 0;
  return s;
}

// The end of a load that failed: the image counts as empty again.
byte loadfailed(Image& image) {
  for (int i = 0; i < image.count; ++i) *image.stores[i].used = 0;
  return 0;
}

// Places a record's words at word address first: each run of them into
// the memory that holds it. A record is judged whole first, so that nothing
// of one that does not fit is stored.
bool place(Image& image, unsigned long first, const word* data, int count) {
  unsigned long last = first + unsigned(count) - 1;
  if (last > 0xFFFF) return false;  // beyond any device address
  for (unsigned long a = first; a <= last;) {
    Store* s = image.at(unsigned(a));
    if (!s) return false;
    a = s->end();
  }
  for (unsigned long a = first; a <= last;) {
    Store* s = image.at(unsigned(a));
    int n = int(std::min<unsigned long>(last + 1, s->end()) - a);
    stuffarray(word(a), s->words, s->first(), s->size, s->used, data + (a - first), n);
    for (int i = 0; i < n; ++i) s->held[a - s->first() + unsigned(i)] = true;
    a += unsigned(n);
  }
  return true;
}

class ScreenDiagnostics : public HexDiagnostics {
 public:
  void skipped(const char* line) override { platform::print("Línea Invalida (omitida): '%s'...\n"_cp, line); }
  void undecodable(const char* line) override {
    platform::print("No se puede decodificar la línea:  '%s'...\n"_cp, line);
  }
  void outside(unsigned long address) override { platform::print("Dirección inválida: %04lXH\n"_cp, address); }
};

}  // namespace

byte validhexline(const char* s) {
  HexRecord r;
  return takesrecord(s, r);
}

HexDiagnostics& screendiagnostics() {
  static ScreenDiagnostics screen;
  return screen;
}

byte readhexfile(platform::TextFile* f, HexDiagnostics& d, Image& image, bool* ended) {
  static const char BOM[] = "\xEF\xBB\xBF";
  char s[256];
  word data[16];
  word linetype = 0;
  // Byte address that the last type 02 or 04 record adds to the address
  // field of the data records after it. The chip's whole address space lies
  // below byte 0x10000, so an upper address other than 0 places them
  // outside it.
  unsigned long extended = 0;

  for (int i = 0; i < image.count; ++i) {
    Store& st = image.stores[i];
    *st.used = 0;
    std::fill(st.words, st.words + st.size, word(0));
    std::fill(st.held, st.held + st.size, false);
  }
  if (ended) *ended = false;
  bool first = true;
  while (!platform::texteof(f)) {
    char* got = platform::textgets(s, 255, f);
    if (platform::texterror(f)) return loadfailed(image);
    if (!got) break;
    if (first && std::strncmp(s, BOM, 3) == 0) std::memmove(s, s + 3, std::strlen(s + 3) + 1);
    first = false;
    cleanctrl(s);

    HexRecord r;
    if (!takesrecord(s, r)) {
      if (s[0] != ':') {
        d.skipped(cutforshow(s));
        continue;
      }
      d.undecodable(cutforshow(s));
      return loadfailed(image);
    }

    word wordcount = word(r.count / 2);
    unsigned field = r.address;
    linetype = word(r.type);
    if (linetype == ENDOFFILE) {
      if (ended) *ended = true;
      break;
    }

    if (carriesaddress(linetype)) {
      if (linetype == SEGMENTADDRESS || linetype == LINEARADDRESS) {
        // The new base is the record's two data bytes, high byte first;
        // any other length leaves nowhere to put what follows.
        if (r.count != 2) {
          d.undecodable(cutforshow(s));
          return loadfailed(image);
        }
        unsigned long value = unsigned(r.data[0] * 256 + r.data[1]);
        extended = linetype == SEGMENTADDRESS ? value << 4 : value << 16;
      }
      continue;
    }

    for (int i = 0; i < wordcount; ++i) data[i] = hexword(r, unsigned(i));
    if (wordcount == 0) continue;  // no whole word: nothing to place

    unsigned long first = (extended + field) / 2;
    if (!place(image, first, data, wordcount)) {
      d.outside(first + wordcount - 1);  // the record's last word, in full
      return loadfailed(image);
    }
  }
  return 1;
}

byte loadhexfile(platform::TextFile* f) {
  Image image = menuimage();
  zeroarrays();
  if (!readhexfile(f, screendiagnostics(), image)) {
    FNAME[0] = 0;
    errmsg("No se pudo encontrar el archivo.");
    return 0;
  }
  platform::print("Memoria de programa cargada:        %5d word(s)\n", PUSED);
  platform::print("Configuración cargada:              %5d word(s)\n"_cp, CUSED);
  platform::print("Memoria de Identificación cargada:  %5d word(s)\n"_cp, IUSED);
  platform::print("Memoria de datos cargada:           %5d byte(s)\n", DUSED);
  return 1;
}
