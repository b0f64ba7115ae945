/*
 * Builds, serialises and compares images of a chip's memory, and rebuilds the text a terminal
 * session should show, so the end-to-end tests can state exact expectations. Chip files travel as
 * Intel HEX: chiptext turns an image into records, while readchip passes a file through hexwords
 * and sorts the words into an image. Expected images start from erasedchip and are changed by
 * junkchip or programmed; chipdiff then sets them against what was read. The functions share no
 * mutable state, and failures come back as text or an empty string rather than as exceptions.
 */
#include "support/e2e.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/pty.h"

namespace {

// These are word addresses; the byte addresses in a HEX file are twice as large, so CONFIGADDR
// appears there as 400E.
constexpr unsigned IDBASE = 0x2000, CONFIGADDR = 0x2007, EEBASE = 0x2100;

int hexvalue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The checksum brings the sum of all bytes to 0 modulo 256. Bytes 05 28 at address 0 sum to 2 + 5
// + 28h = 2Fh, so the record ends in D1. The outer modulo turns 100h into 00 when the sum is
// already a multiple of 256.
std::string record(unsigned address, int type, const std::vector<unsigned>& bytes) {
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X%02X", unsigned(bytes.size()), address, unsigned(type));
  std::string line = text;
  unsigned sum = unsigned(bytes.size()) + (address >> 8) + (address & 0xFF) + unsigned(type);
  for (unsigned b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
    sum += b;
  }
  std::snprintf(text, sizeof text, "%02X\n", (0x100 - sum % 0x100) % 0x100);
  return line + text;
}

// Words at word address base upwards, eight to a record.
std::string records(unsigned base, const std::vector<unsigned>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); i += 8) {
    std::vector<unsigned> bytes;
    for (size_t j = i; j < words.size() && j < i + 8; ++j) {
      // Low byte first: 2805 is written as 05 28, the order in which hexwords joins the bytes
      // again.
      bytes.push_back(words[j] & 0xFF);
      bytes.push_back(words[j] >> 8);
    }
    // No upper-address record is written, so the doubled address must fit in 16 bits.
    out += record(unsigned(2 * (base + i)), 0, bytes);
  }
  return out;
}

}  // namespace

// An erased 16F87/88 reads its second word's unimplemented bits as 0.
constexpr unsigned ERASEDCONFIG2 = 0x0003;

// Program, ID and configuration cells are 14 bits wide and erase to 3FFF, EEPROM cells to FF.
// Without a second configuration word, config2 is held at 0.
ChipImage erasedchip(const ChipShape& shape) {
  ChipImage chip;
  chip.program.assign(size_t(shape.program), 0x3FFF);
  for (unsigned& w : chip.id) w = 0x3FFF;
  chip.config = 0x3FFF;
  chip.hasconfig2 = shape.config2;
  chip.config2 = shape.config2 ? ERASEDCONFIG2 : 0;
  chip.eeprom.assign(size_t(shape.eeprom), 0xFF);
  return chip;
}

// Fills each memory with a pattern that changes from cell to cell, so leftovers or shifted
// addresses show up in chipdiff. Program words run 1555, 1558, 155B and so on, masked to 14 bits;
// EEPROM bytes run from 80 and wrap to 00 at index 128. The caller's config is stored unchanged.
ChipImage junkchip(const ChipShape& shape, unsigned config) {
  ChipImage chip = erasedchip(shape);
  for (int i = 0; i < shape.program; ++i) chip.program[size_t(i)] = unsigned(0x1555 + 3 * i) & 0x3FFF;
  for (unsigned i = 0; i < 4; ++i) chip.id[i] = 0x0AAA + i;
  chip.config = config;
  if (shape.config2) chip.config2 = 0x0002;
  for (size_t i = 0; i < chip.eeprom.size(); ++i) chip.eeprom[i] = (0x80 + i) & 0xFF;
  return chip;
}

std::string chipdiff(const ChipImage& got, const ChipImage& want) {
  std::string out;
  int count = 0;
  auto cell = [&](unsigned address, unsigned g, unsigned w) {
    // Only differing cells reach the increment, and counting goes on past the eight that are
    // printed, so the closing total includes them all.
    if (g == w || ++count > 8) return;
    char text[48];
    std::snprintf(text, sizeof text, "%04X: %04X, not %04X; ", address, g, w);
    out += text;
  };
  // Sizes must agree before the loops, which index want by the sizes of got.
  if (got.program.size() != want.program.size() || got.eeprom.size() != want.eeprom.size() ||
      got.hasconfig2 != want.hasconfig2)
    return "not the same size";
  for (size_t i = 0; i < got.program.size(); ++i) cell(unsigned(i), got.program[i], want.program[i]);
  for (unsigned i = 0; i < 4; ++i) cell(IDBASE + i, got.id[i], want.id[i]);
  cell(CONFIGADDR, got.config, want.config);
  if (got.hasconfig2) cell(CONFIGADDR + 1, got.config2, want.config2);
  for (size_t i = 0; i < got.eeprom.size(); ++i) cell(unsigned(EEBASE + i), got.eeprom[i], want.eeprom[i]);
  if (count > 8) out += std::to_string(count) + " cells differ";
  return out;
}


// Collects single bytes first and pairs them into words at the end, so a word may be split between
// records. A parsing error leaves words untouched; it is cleared only once every record read has
// passed.
bool hexwords(const std::string& text, std::map<unsigned, unsigned>& words, std::string& problem) {
  auto fail = [&](const std::string& why) {
    problem += why;
    return false;
  };
  std::map<unsigned, unsigned> bytes;
  std::istringstream in(text);
  std::string line;
  unsigned upper = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    problem = "line " + std::to_string(number) + ": ";
    // The shortest record is a colon and five bytes, 11 characters; the colon makes every valid
    // length odd.
    if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return fail("not a record");
    std::vector<unsigned> b;
    for (size_t i = 1; i < line.size(); i += 2) {
      int hi = hexvalue(line[i]), lo = hexvalue(line[i + 1]);
      if (hi < 0 || lo < 0) return fail("not hexadecimal");
      b.push_back(unsigned(hi * 16 + lo));
    }
    // The five bytes beyond the data are the count, two of address, the type and the checksum.
    if (b.size() != b[0] + 5u) return fail("length does not match the byte count");
    unsigned sum = 0;
    for (unsigned x : b) sum += x;
    if (sum % 0x100 != 0) return fail("bad checksum");
    unsigned address = b[1] * 256 + b[2], type = b[3];
    if (type == 1) break;
    if (type == 4) {
      if (b[0] != 2) return fail("upper address of the wrong length");
      // Holds for the data records that follow until another type 4 record replaces it: 0001 puts
      // them at byte 10000h and up.
      upper = (b[4] * 256 + b[5]) << 16;
      continue;
    }
    if (type != 0) return fail("record type " + std::to_string(type));
    for (unsigned i = 0; i < b[0]; ++i) {
      // emplace refuses a key already present, which exposes overlapping records even when both
      // give the same value.
      if (!bytes.emplace(upper + address + i, b[4 + i]).second)
        return fail("a byte given twice");
    }
  }
  words.clear();
  for (const auto& [address, value] : bytes) {
    unsigned w = address / 2;
    // Checking both halves first also keeps the [] below from inserting into the map being
    // iterated. Bytes F1 at 400E and 3F at 400F give word 2007 = 3FF1; each word is simply
    // computed twice.
    if (!bytes.count(w * 2) || !bytes.count(w * 2 + 1)) {
      problem = "half a word at byte " + std::to_string(address);
      return false;
    }
    words[w] = bytes[w * 2] | bytes[w * 2 + 1] << 8;
  }
  // Still holds the "line N: " prefix of the last record examined.
  problem.clear();
  return true;
}

// Accepts only a complete image: each word must fit its cell and lie in the chip, and no cell may
// be absent. On failure chip may be partly filled.
bool readchip(const std::string& path, const ChipShape& shape, ChipImage& chip, std::string& problem) {
  const unsigned programsize = unsigned(shape.program), bytes = unsigned(shape.eeprom);
  std::map<unsigned, unsigned> words;
  if (!hexwords(readfile(path), words, problem)) return false;
  auto fail = [&](const std::string& why) {
    problem = why;
    return false;
  };
  chip = erasedchip(shape);
  size_t cells = 0;
  for (const auto& [address, value] : words) {
    char where[32];
    std::snprintf(where, sizeof where, "word %04X: ", address);
    // An EEPROM byte takes a whole word in the file, with its high byte 0.
    unsigned limit = address >= EEBASE ? 0xFF : 0x3FFF;
    if (value > limit) return fail(where + std::string("wider than its cell"));
    if (address < programsize) chip.program[address] = value;
    else if (address >= IDBASE && address < IDBASE + 4) chip.id[address - IDBASE] = value;
    else if (address == CONFIGADDR) chip.config = value;
    else if (address == CONFIGADDR + 1 && shape.config2) chip.config2 = value;
    else if (address >= EEBASE && address < EEBASE + bytes) chip.eeprom[address - EEBASE] = value;
    else return fail(where + std::string("outside the chip"));
    ++cells;
  }
  // Addresses are unique by now, so the count alone proves that nothing is absent: 1024 program
  // words and 64 EEPROM bytes without a second configuration word make 1024 + 4 + 1 + 64 = 1093.
  if (cells != programsize + 4 + 1 + (shape.config2 ? 1 : 0) + bytes) {
    problem = std::to_string(cells) + " cells in the file";
    return false;
  }
  return true;
}

std::string chiptext(const ChipImage& chip) {
  std::string out = records(0, chip.program);
  out += records(IDBASE, {chip.id, chip.id + 4});
  out += records(CONFIGADDR, {chip.config});
  if (chip.hasconfig2) out += records(CONFIGADDR + 1, {chip.config2});
  out += records(EEBASE, chip.eeprom);
  return out + ":00000001FF\n";
}

// Within a region, gaps below the highest word given become 0 and cells above it stay erased: with
// words 0 and 5, cells 1 to 4 are 0 and cell 6 is 3FFF. A file without a configuration word gets
// deflt. The words must fit shape, since their addresses index its memories directly.
ChipImage programmed(const std::map<unsigned, unsigned>& words, const ChipShape& shape, unsigned deflt) {
  ChipImage chip = erasedchip(shape);
  unsigned top[4] = {};  // used count per region: program, ID, configuration, EEPROM
  // The map runs in ascending order, so the last assignment to each top is the highest.
  for (const auto& [address, value] : words) {
    if (address < IDBASE) top[0] = address + 1;
    else if (address < IDBASE + 4) top[1] = address - IDBASE + 1;
    else if (address == CONFIGADDR) top[2] = 1;
    else if (address >= EEBASE) top[3] = address - EEBASE + 1;
  }
  auto word = [&](unsigned address) {
    auto it = words.find(address);
    return it == words.end() ? 0u : it->second;
  };
  for (unsigned i = 0; i < top[0]; ++i) chip.program[i] = word(i) & 0x3FFF;
  for (unsigned i = 0; i < top[1]; ++i) chip.id[i] = word(IDBASE + i) & 0x3FFF;
  chip.config = top[2] ? word(CONFIGADDR) & 0x3FFF : deflt;
  for (unsigned i = 0; i < top[3]; ++i) chip.eeprom[i] = word(EEBASE + i) & 0xFF;
  return chip;
}

// A file that cannot be opened reads as "", which tests use to show that no chip file was written.
// Binary mode keeps line endings as they are.
std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Finds the wire's identifier code in the declarations, then keeps the latest one-bit change, a
// value character directly followed by that code: "1!" gives "1" for code "!". Returns "" if no
// change is found.
std::string lastvalue(const std::string& vcd, const std::string& scope, const std::string& wire) {
  std::istringstream in(vcd);
  std::string line, at, id, value;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, type, width, code, name;
    words >> first;
    if (first == "$scope") words >> type >> at;
    else if (first == "$var" && (words >> type >> width >> code >> name) && at == scope && name == wire) id = code;
    else if (!id.empty() && line.size() == id.size() + 1 && line.compare(1, std::string::npos, id) == 0)
      value = line.substr(0, 1);
  }
  return value;
}

const std::string KEYPROMPT = "\nPresione una tecla para continuar...\n";

namespace {
const std::string DASHES = "---------------------------------\n";
}

std::string versionline(const std::string& shown) {
  size_t at = shown.find("\nVersion of ");
  if (at == std::string::npos) return "";
  size_t end = shown.find('\n', at + 1);
  std::string line = shown.substr(at + 1, end - at - 1);
  // "Version of Feb 06 2001 19:13:53"
  static const std::string MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Settles the length before the loop, so form and line can share an index.
  if (line.size() != 31) return "";
  std::string month = line.substr(11, 3);
  // The multiple of three rejects matches that straddle two months, such as "anF" at position 1.
  if (MONTHS.find(month) == std::string::npos || MONTHS.find(month) % 3 != 0) return "";
  const char* form = "Version of ___ 99 9999 99:99:99";  // _: the month, 9: a digit
  for (size_t i = 0; i < line.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (form[i] == '9' ? !digit : form[i] != '_' && form[i] != line[i]) return "";
  }
  return line;
}

std::string header(const std::string& version, int lpt, const std::string& device,
                   const std::string& fname) {
  std::string out = DASHES + "VELKO - \"Barekit\" PIC Programmer\n" + "Escrito por el equipo de velko\n" +
                    version + "\n" + "Traducido por el equipo de velko\n" + DASHES;
  if (lpt > 0) out += "Usando LPT" + std::to_string(lpt) + " en " + (lpt == 1 ? "378H\n" : "278H\n");
  out += DASHES;
  // Eight spaces stand in for an empty device, keeping the file name in the column it has after an
  // eight-character name.
  out += (device.empty() ? std::string(8, ' ') : device) + "   " + fname + "\n";
  return out + DASHES + "\n";
}

std::string menutext() {
  return "  C  Cargar un archivo HEX\n"
         "  E  Elegir el tipo de PIC\n"
         "  B  Borrar PIC\n"
         "  P  Programar PIC\n"
         "  V  Verificar PIC\n"
         "  A  Palabra de Configuración\n"
         "\n"
         "  S  Salir del programa\n"
         "\n"
         "\n"
         "Su Elección (C,E,B,P,V,A,S): ";
}

// A timeout gives "", so a comparison with the expected screen fails instead of judging a
// half-drawn one.
std::string shownafter(PtySession& s, const std::string& text, int timeout_ms) {
  return s.waitfor(text, timeout_ms) ? s.shown() : "";
}
