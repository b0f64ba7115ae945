#include "sim/chipfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/charset.h"
#include "platform/outfile.h"
#include "platform/shutdown.h"
#include "sim/chipstore.h"

namespace sim {

namespace {

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string atline(int line, const char* what) { return "line " + std::to_string(line) + ": " + what; }

bool written(const std::string& path, const platform::Why& why, std::string& problem) {
  if (why) problem = "chip file " + platform::escapedname(path) + ": cannot be written: " + platform::englishreason(why);
  return !why;
}

}  // namespace

std::string chiphex(ChipType type, const Memory& mem) {
  std::string out;
  char text[64];
  for (const Area& area : addressmap(type)) {
    unsigned first = 2u * area.first, end = 2u * (area.first + area.cells);
    for (unsigned a = first; a < end; a += 16) {
      unsigned n = end - a < 16 ? end - a : 16;
      unsigned sum = n + (a >> 8) + (a & 0xFF);
      std::snprintf(text, sizeof text, ":%02X%04X00", n, a);
      out += text;
      for (unsigned b = a; b < a + n; ++b) {
        unsigned v = cellvalue(mem, {area.region, b / 2 - area.first});
        v = b & 1 ? v >> 8 : v & 0xFF;
        sum += v;
        std::snprintf(text, sizeof text, "%02X", v);
        out += text;
      }
      std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
      out += text;
    }
  }
  out += ":00000001FF\n";
  return out;
}

namespace {

// One record of a line: its bytes (count, address, type, data, checksum).
struct Record {
  uint8_t bytes[300];
  unsigned count, address, kind;
  const uint8_t* data() const { return bytes + 4; }
};

// The record on a line (blanks at its end allowed), checked for its form,
// length and checksum; false with the problem.
bool parserecord(std::string rec, int line, Record& r, std::string& problem) {
  while (!rec.empty() && (rec.back() == '\r' || rec.back() == ' ' || rec.back() == '\t')) rec.pop_back();
  size_t n = (rec.size() - 1) / 2;
  if (rec[0] != ':' || rec.size() < 11 || rec.size() % 2 == 0 || n > sizeof r.bytes) {
    problem = atline(line, "not an Intel HEX record");
    return false;
  }
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int hi = hexdigit(rec[1 + 2 * i]), lo = hexdigit(rec[2 + 2 * i]);
    if (hi < 0 || lo < 0) {
      problem = atline(line, "not an Intel HEX record");
      return false;
    }
    r.bytes[i] = uint8_t(hi << 4 | lo);
    sum += r.bytes[i];
  }
  r.count = r.bytes[0];
  r.address = unsigned(r.bytes[1]) << 8 | r.bytes[2];
  r.kind = r.bytes[3];
  if (r.count + 5 != n) {
    problem = atline(line, "record length does not match its byte count");
    return false;
  }
  if (sum & 0xFF) {
    problem = atline(line, "bad checksum");
    return false;
  }
  return true;
}

// A data record's bytes into the chip's cells, each word low byte first at
// twice its address; false with the problem for a byte outside the chip or
// a value wider than its cell.
bool storerecord(const Record& r, int line, ChipType type, Memory& mem, std::string& problem) {
  char what[80];
  for (unsigned i = 0; i < r.count; ++i) {
    unsigned b = r.address + i;
    Cell cell;
    if (b > 0xFFFF || !findcell(type, b / 2, cell)) {
      std::snprintf(what, sizeof what, "word 0x%04X is outside the %s", (b / 2) & 0xFFFF, chipname(type));
      problem = atline(line, what);
      return false;
    }
    unsigned v = r.data()[i], old = cellvalue(mem, cell);
    bool high = b & 1;
    if (high && (v << 8) > area(type, cell.region).widest) {
      std::snprintf(what, sizeof what, "value at 0x%04X is wider than its cell", b / 2);
      problem = atline(line, what);
      return false;
    }
    setcell(mem, cell, uint16_t(high ? (old & 0x00FF) | v << 8 : (old & 0xFF00) | v));
  }
  return true;
}

}  // namespace

bool parsechiphex(const std::string& text, ChipType type, Memory& mem, std::string& problem) {
  mem = Chip(type).mem;
  size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string rec = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++line;
    if (rec.find_first_not_of("\r \t") == std::string::npos) continue;
    Record r;
    if (!parserecord(rec, line, r, problem)) return false;
    if (r.kind == 1) return true;
    if (r.kind == 2 || r.kind == 4) {  // segment or upper address: only 0 stays on the chip
      if (r.count != 2 || r.data()[0] || r.data()[1]) {
        problem = atline(line, "address outside the chip");
        return false;
      }
      continue;
    }
    if (r.kind != 0) {
      problem = atline(line, "record type not used in a chip file");
      return false;
    }
    if (!storerecord(r, line, type, mem, problem)) return false;
  }
  problem = "no end-of-file record";
  return false;
}

bool readchipfile(const std::string& path, ChipType type, Memory& mem, std::string& problem) {
  std::string where = "chip file " + platform::escapedname(path) + ": ";
  FILE* f = nullptr;
  const char* why = openforreading(path, f);
  if (!f && !why) {
    mem = Chip(type).mem;
    return true;
  }
  if (why) {
    problem = where + why;
    return false;
  }
  std::string text;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0 && text.size() < (1u << 24)) {
    text.append(block, got);
    platform::checksignals();  // a slow file system must not hold up a signal
  }
  bool failed = std::ferror(f);
  int error = errno;
  std::fclose(f);
  if (failed) {
    problem = where + std::strerror(error);
    return false;
  }
  if (!parsechiphex(text, type, mem, problem)) {
    problem = where + problem;
    return false;
  }
  return true;
}

bool canwritechipfile(const std::string& path, std::string& problem) {
  return written(path, platform::canwriteoutput(path, false), problem);
}

bool writechipfile(const std::string& path, ChipType type, const Memory& mem, std::string& problem,
                   ChipLock* lock) {
  int fd = -1;
  platform::Why why = platform::writeoutput(path, chiphex(type, mem), false, lock ? &fd : nullptr);
  if (lock && !why) lock->moved(fd);
  return written(path, why, problem);
}

}  // namespace sim
