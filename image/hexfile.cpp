#include "image/hexfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/image.h"
#include "image/intelhex.h"
#include "platform/console/console.h"

namespace {

// Record types that carry no data: extended segment address (02), start
// segment address (03), extended linear address (04), start linear
// address (05). Type 01 ends the file.
constexpr word ENDOFFILE = 1;
constexpr word SEGMENTADDRESS = 2;
constexpr word LINEARADDRESS = 4;

bool carriesaddress(word type) { return type >= 2 && type <= 5; }

// A line as the messages show it: cut after its first 40 characters.
const char* cutforshow(char* s) {
  if (std::strlen(s) > 40) s[40] = 0;
  return s;
}

// The end of a load that failed: the image counts as empty again, and no
// word as given; the words themselves stay.
byte loadfailed(Image& image) {
  for (int i = 0; i < image.count; ++i) {
    Store& s = image.stores[i];
    *s.used = 0;
    std::fill(s.held, s.held + s.size, false);
  }
  return 0;
}

// Whether count words at word address first lie in memories of the image,
// one after another without a gap.
bool fits(Image& image, unsigned long first, unsigned long count) {
  unsigned long last = first + count - 1;
  if (last > 0xFFFF) return false;  // beyond any device address
  for (unsigned long a = first; a <= last;) {
    Store* s = image.at(unsigned(a));
    if (!s) return false;
    a = s->end();
  }
  return true;
}

// The load's placing of a record's words at word address first, where
// fits() found room: each run of them into the memory that holds it.
void place(Image& image, unsigned long first, const word* data, int count) {
  unsigned long last = first + unsigned(count) - 1;
  for (unsigned long a = first; a <= last;) {
    Store* s = image.at(unsigned(a));
    int n = int(std::min<unsigned long>(last + 1, s->end()) - a);
    stuffarray(word(a), s->words, s->first(), s->size, s->used, data + (a - first), n);
    for (int i = 0; i < n; ++i) s->held[a - s->first() + unsigned(i)] = true;
    a += unsigned(n);
  }
}

// Which bytes of each cell the file gave so far, bytewise: bit 0 the low
// byte, bit 1 the high; a store's cells in its order.
struct Halves {
  std::vector<byte> given[MAXMEMORIES];
};

// The bytes of a record (its data from byte address at) that fall in the
// word at word address w, laid into value: which halves they are.
byte halvesof(const HexRecord& r, unsigned long at, unsigned long w, word& value) {
  byte halves = 0;
  for (unsigned h = 0; h < 2; ++h) {
    unsigned long b = 2 * w + h;
    if (b < at || b >= at + r.count) continue;
    unsigned keep = h ? 0x00FF : 0xFF00;
    value = word((value & keep) | unsigned(r.data[b - at]) << (8 * h));
    halves |= byte(1u << h);
  }
  return halves;
}

// The command line's placing of a record whose data start at byte address
// at. Judged whole first, so that nothing of a record that does not fit,
// or that gives a byte a second value where that is refused, is stored.
// False when the load fails.
bool placebytes(Image& image, Halves& halves, const HexRecord& r, unsigned long at, int placing, HexDiagnostics& d) {
  unsigned long first = at / 2, last = (at + r.count - 1) / 2;
  if (!fits(image, first, last - first + 1)) {
    d.outside(last);
    return false;
  }
  for (unsigned long w = first; w <= last; ++w) {
    Store& s = *image.at(unsigned(w));
    unsigned cell = unsigned(w) - s.first();
    word earlier = s.words[cell], later = earlier;
    byte both = halvesof(r, at, w, later) & halves.given[&s - image.stores][cell];
    unsigned overlap = (both & 1 ? 0x00FF : 0) | (both & 2 ? 0xFF00 : 0);
    if ((earlier ^ later) & overlap) {
      d.conflicting(w, earlier, later, placing == BYTES);
      if (placing == BYTES) return false;
      break;  // one line a record
    }
  }
  for (unsigned long w = first; w <= last; ++w) {
    Store& s = *image.at(unsigned(w));
    unsigned cell = unsigned(w) - s.first();
    halves.given[&s - image.stores][cell] |= halvesof(r, at, w, s.words[cell]);
  }
  return true;
}

// The end of a bytewise reading: each word whose two bytes came held, the
// used counts through the highest. False, said, at a word of which only
// one came.
bool wholewords(Image& image, const Halves& halves, HexDiagnostics& d) {
  for (int m = 0; m < image.count; ++m) {
    Store& s = image.stores[m];
    for (word cell = 0; cell < s.size; ++cell) {
      byte given = halves.given[m][cell];
      if (given == 3) {
        s.held[cell] = true;
        *s.used = word(cell + 1);
      } else if (given) {
        d.halfword(s.first() + cell, s.memory->kind);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

byte validhexline(const char* s, unsigned longest, HexRecord* record) {
  HexRecord r;
  if (!record) record = &r;
  return parsehexrecord(s, *record) == HEXRECORD && record->count <= longest && record->checksumok;
}

byte readhexfile(platform::TextFile* f, HexDiagnostics& d, Image& image, const HexRules& rules, bool* ended) {
  static const char BOM[] = "\xEF\xBB\xBF";
  char s[CLIRULES.line + 1];
  word data[16];
  int line = std::min(rules.line, CLIRULES.line);
  word linetype = 0;
  // Byte address that the last type 02 or 04 record adds to the address
  // field of the data records after it. The chip's whole address space lies
  // below byte 0x10000, so an upper address other than 0 places them
  // outside it.
  unsigned long extended = 0;
  bool bytewise = rules.placing != PAIRS;
  Halves halves;

  for (int i = 0; i < image.count; ++i) {
    Store& st = image.stores[i];
    *st.used = 0;
    std::fill(st.words, st.words + st.size, word(0));
    std::fill(st.held, st.held + st.size, false);
    if (bytewise) halves.given[i].assign(st.size, 0);
  }
  if (ended) *ended = false;
  bool first = true;
  while (!platform::texteof(f)) {
    char* got = platform::textgets(s, line + 1, f);
    if (platform::texterror(f)) return loadfailed(image);
    if (!got) break;
    if (first && std::strncmp(s, BOM, 3) == 0) std::memmove(s, s + 3, std::strlen(s + 3) + 1);
    first = false;
    platform::cleanctrl(s);

    HexRecord r;
    if (!validhexline(s, rules.longest, &r)) {
      if (s[0] != ':') {
        d.skipped(cutforshow(s));
        continue;
      }
      bool words = inhx16record(s);
      d.undecodable(cutforshow(s));
      if (words) d.wordcounted();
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

    if (bytewise) {
      if (r.count && !placebytes(image, halves, r, extended + field, rules.placing, d)) return loadfailed(image);
      continue;
    }
    for (int i = 0; i < wordcount; ++i) data[i] = hexword(r, unsigned(i));
    if (wordcount == 0) continue;  // no whole word: nothing to place

    unsigned long first = (extended + field) / 2;
    if (!fits(image, first, wordcount)) {
      d.outside(first + wordcount - 1);  // the record's last word, in full
      return loadfailed(image);
    }
    place(image, first, data, wordcount);
  }
  if (bytewise && !wholewords(image, halves, d)) return loadfailed(image);
  return 1;
}
