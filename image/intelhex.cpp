#include "image/intelhex.h"

#include <cstdio>

namespace {

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte at line[pos] and line[pos + 1]: -1 when the first is no digit,
// -2 when the second is not; the second is read only after the first, so a
// field cut by the line's end is never read past it. The end (NUL) counts
// as a cut, any other character as no digit.
int hexbyte(const char* line, size_t pos) {
  int high = hexdigit(line[pos]);
  if (high < 0) return line[pos] ? -1 : -3;
  int low = hexdigit(line[pos + 1]);
  if (low < 0) return line[pos + 1] ? -1 : -3;
  return high * 16 + low;
}

}  // namespace

int parsehexrecord(const char* line, HexRecord& r) {
  if (line[0] != ':') return NORECORDMARK;
  byte head[4];
  for (size_t i = 0; i < 4; ++i) {
    int b = hexbyte(line, 1 + 2 * i);
    if (b < 0) return b == -3 ? LINECUTSHORT : NOTHEXDIGITS;
    head[i] = byte(b);
  }
  r.count = head[0];
  r.address = unsigned(head[1]) << 8 | head[2];
  r.type = head[3];
  unsigned sum = head[0] + head[1] + head[2] + head[3];
  for (unsigned i = 0; i <= r.count; ++i) {  // the data, then the checksum
    int b = hexbyte(line, 9 + 2 * i);
    if (b < 0) return b == -3 ? LINECUTSHORT : NOTHEXDIGITS;
    if (i < r.count) r.data[i] = byte(b);
    sum += unsigned(b);
  }
  r.checksumok = (sum & 0xFF) == 0;
  r.length = 11 + 2 * size_t(r.count);
  return HEXRECORD;
}

bool inhx16record(const char* line) {
  if (line[0] != ':') return false;
  int count = hexbyte(line, 1);
  if (count <= 0) return false;
  unsigned sum = 0;
  for (int i = 0; i < 4 + 2 * count + 1; ++i) {  // the head, the words' bytes, the checksum
    int b = hexbyte(line, 1 + 2 * size_t(i));
    if (b < 0) return false;
    sum += unsigned(b);
  }
  return (sum & 0xFF) == 0;
}

std::string hexline(unsigned address, unsigned type, const byte* data, unsigned n) {
  char text[16];
  std::string line;
  std::snprintf(text, sizeof text, ":%02X%04X%02X", n, address & 0xFFFF, type);
  line += text;
  unsigned sum = n + (address >> 8 & 0xFF) + (address & 0xFF) + type;
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, "%02X", data[i]);
    line += text;
    sum += data[i];
  }
  std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text;
}

std::string hexrecords(word base, const word* words, word count) {
  std::string out;
  unsigned first = 2u * base, end = first + 2u * count;
  for (unsigned a = first; a < end;) {
    unsigned stop = (a / 16 + 1) * 16;  // the next 16-byte boundary
    if (stop > end) stop = end;
    byte bytes[16];
    unsigned n = 0;
    for (unsigned b = a; b < stop; ++b) {
      word w = words[(b - first) / 2];
      bytes[n++] = (b & 1) ? byte(w >> 8) : byte(w & 0xFF);
    }
    out += hexline(a, 0, bytes, n);
    a = stop;
  }
  return out;
}

std::string hexfiletext(int format, const HexRegion* regions, int n) {
  std::string out;
  static const byte ZERO[2] = {0, 0};
  if (format == INHX32) out += hexline(0, 4, ZERO, 2);
  for (int i = 0; i < n; ++i) out += hexrecords(regions[i].base, regions[i].words, regions[i].count);
  out += hexline(0, 1, nullptr, 0);
  return out;
}
