#include "sim/chipfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/intelhex.h"
#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/files/outfile.h"
#include "platform/process/shutdown.h"
#include "sim/chipstore.h"

namespace sim {

namespace {

// Texts in CP437, as every line velko prints.
std::string atline(int line, const char* what) { return "línea "_cp + std::to_string(line) + ": " + what; }

bool written(const std::string& path, const platform::Why& why, std::string& problem) {
  if (why)
    problem = chipfileof(path) + ": no se puede escribir: " + platform::spanishreason(why);
  return !why;
}

}  // namespace

std::string chiphex(ChipType type, const Memory& mem) {
  // Each area's cells as words, through the program's own writer: the file
  // must read back as gpasm's would.
  constexpr size_t WORDS = sizeof Memory::program / 2 + sizeof Memory::id / 2 + 2 + sizeof Memory::eeprom;
  uint16_t cells[WORDS];
  HexRegion regions[5];
  int n = 0;
  uint16_t* at = cells;
  for (const Area& area : addressmap(type)) {
    if (area.cells == 0) continue;  // a memory this type lacks
    for (unsigned i = 0; i < area.cells; ++i) at[i] = cellvalue(mem, {area.region, i});
    regions[n++] = {area.first, at, area.cells};
    at += area.cells;
  }
  return hexfiletext(INHX8M, regions, n);
}

namespace {

// The record on a line (blanks at its end allowed), checked for its form,
// length and checksum: a chip file holds nothing but whole records, each
// alone on its line. False with the problem.
bool parserecord(std::string rec, int line, HexRecord& r, std::string& problem) {
  while (!rec.empty() && (rec.back() == '\r' || rec.back() == ' ' || rec.back() == '\t')) rec.pop_back();
  bool digits = rec.size() >= 11 && rec.size() % 2 == 1;
  for (size_t i = 1; digits && i < rec.size(); ++i) digits = std::isxdigit(static_cast<unsigned char>(rec[i]));
  int found = digits ? parsehexrecord(rec.c_str(), r) : NORECORDMARK;
  if (found != HEXRECORD && found != LINECUTSHORT) {
    problem = atline(line, "no es un registro Intel HEX");
    return false;
  }
  if (found == LINECUTSHORT || r.length != rec.size()) {
    problem = atline(line, "su longitud no es la que dice su cuenta de bytes");
    return false;
  }
  if (!r.checksumok) {
    problem = atline(line, "suma de control incorrecta");
    return false;
  }
  return true;
}

// A data record's bytes into the chip's cells, each word low byte first at
// twice its address; false with the problem for a byte outside the chip or
// a value wider than its cell.
bool storerecord(const HexRecord& r, int line, ChipType type, Memory& mem, std::string& problem) {
  char what[80];
  for (unsigned i = 0; i < r.count; ++i) {
    unsigned b = r.address + i;
    Cell cell;
    if (b > 0xFFFF || !findcell(type, b / 2, cell)) {
      std::snprintf(what, sizeof what, "la palabra 0x%04X está fuera del %s"_cp, (b / 2) & 0xFFFF, chipname(type));
      problem = atline(line, what);
      return false;
    }
    unsigned v = r.data[i], old = cellvalue(mem, cell);
    bool high = b & 1;
    if (high && (v << 8) > area(type, cell.region).widest) {
      std::snprintf(what, sizeof what, "el valor en 0x%04X no cabe en su celda", b / 2);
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
    HexRecord r;
    if (!parserecord(rec, line, r, problem)) return false;
    if (r.type == 1) return true;
    if (r.type == 2 || r.type == 4) {  // segment or upper address: only 0 stays on the chip
      if (r.count != 2 || r.data[0] || r.data[1]) {
        problem = atline(line, "dirección fuera del PIC"_cp);
        return false;
      }
      continue;
    }
    if (r.type != 0) {
      problem = atline(line, "tipo de registro que un archivo del chip no usa");
      return false;
    }
    if (!storerecord(r, line, type, mem, problem)) return false;
  }
  problem = "falta el registro de fin de archivo";
  return false;
}

bool readchipfile(const std::string& path, ChipType type, Memory& mem, std::string& problem) {
  std::string where = chipfileof(path) + ": ";
  FILE* f = nullptr;
  int why = openforreading(path, f);
  if (!f && !why) {
    mem = Chip(type).mem;
    return true;
  }
  if (why) {
    problem = where + platform::systemreason(why);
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
    problem = where + platform::systemreason(error);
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
  if (lock && fd >= 0) lock->moved(fd);  // renamed over the file, even where its folder's sync failed
  return written(path, why, problem);
}

}  // namespace sim
