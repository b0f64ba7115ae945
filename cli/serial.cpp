/*
 * Turns a serial specification, or the text of an SQTP file, into the words one chip receives, and
 * draws each number from a counter kept on disk. parseserial or parsesqtp supplies what a Serials
 * holds, and checkserialcells then tests every target cell before a number is spent. handout takes
 * the next value under a file lock, serialwords turns that value into addressed words, and
 * placeserial writes them into the image. The functions share no globals: Serials is passed
 * read-only, and the count survives between runs only in the state file.
 */
#include "cli/serial.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/messages.h"
#include "image/intelhex.h"
#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/records.h"

namespace {

// A number in decimal, or in hexadecimal after 0x.
bool number(const std::string& text, uint64_t& value) {
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails on the x.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  // 16 hexadecimal digits fill 64 bits exactly. 20 decimal digits can still overflow, which errno
  // catches below. Leading zeros count towards the limit.
  if (digits.empty() || digits.size() > (hex ? 16u : 20u)) return false;
  // strtoull would skip leading spaces and accept a sign, turning "-1" into the largest 64-bit
  // number, so only digits may reach it.
  for (char c : digits)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
  // strtoull sets errno on overflow but does not clear it on success, so an older error would
  // otherwise be taken for this one.
  errno = 0;
  value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  return errno == 0;
}

// "a:b" into its two parts; b "" where there is no colon.
void split(const std::string& text, char at, std::string& first, std::string& rest) {
  // Only the first separator cuts: "eeprom:0x10:4" gives "eeprom" and "0x10:4", which a second
  // call divides again.
  size_t i = text.find(at);
  first = text.substr(0, i);
  rest = i == std::string::npos ? "" : text.substr(i + 1);
}

const unsigned MOSTCELLS = 8;  // a 64-bit number

// The state file's text: what it hands out, and the next one.
std::string statetext(bool sqtp, uint64_t next) {
  // The library sorts object keys, so the line reads {"kind":"serial","next":7}.
  nlohmann::json state = {{"kind", sqtp ? "sqtp" : "serial"}, {"next", next}};
  return state.dump() + "\n";
}

int stateproblem(const Serials& s, const std::string& what, int status = 2) {
  platform::error("%s: %s", platform::shownname(s.statefile).c_str(), what.c_str());
  return status;
}

// The state file's text, read strictly: one JSON object of exactly the
// keys kind (a string) and next (a number from 0), each once, nothing after
// it. A file edited by hand or cut short hands out nothing rather than a
// number that may have gone already.
bool readstate(const std::string& text, std::string& kind, uint64_t& next) {
  bool twice = false;
  std::vector<std::string> keys;
  // The parser keeps just one value of a repeated key, so {"kind":"serial","next":9,"next":3}
  // would still end up with two members. The callback sees each key as it is read; depth 1 is the
  // outermost object.
  auto judge = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1) {
      std::string key = parsed.get<std::string>();
      twice = twice || std::find(keys.begin(), keys.end(), key) != keys.end();
      keys.push_back(key);
    }
    return true;
  };
  // The last argument turns exceptions off: bad syntax or trailing text gives a discarded value
  // instead.
  nlohmann::json held = nlohmann::json::parse(text, judge, false);
  // The order matters: operator[] on a missing key would insert a null, so contains goes first. A
  // negative number, a fraction or one beyond 64 bits is not held as unsigned and is refused.
  if (held.is_discarded() || twice || !held.is_object() || held.size() != 2 || !held.contains("kind") ||
      !held["kind"].is_string() || !held.contains("next") || !held["next"].is_number_unsigned())
    return false;
  kind = held["kind"].get<std::string>();
  next = held["next"].get<uint64_t>();
  return true;
}

}  // namespace

bool parseserial(const std::string& text, SerialSpec& spec, std::string& mistake) {
  size_t at = text.find('@');
  // "100:2@eeprom:0:4" becomes "100:2" and "eeprom:0:4", then start 100, step 2, kind eeprom,
  // address 0 and cells 4.
  std::string numbers = text.substr(0, at), where = at == std::string::npos ? "" : text.substr(at + 1);
  std::string start, step, kind, place, address, cells;
  split(numbers, ':', start, step);
  split(where, ':', kind, place);
  split(place, ':', address, cells);
  uint64_t n = 0;
  // mistake is set before each check, so a plain return false already names the part being judged.
  mistake = numbers;
  // A step of 0 would give every chip the same number. Without a step, the spec keeps its default.
  if (!number(start, spec.start) || (!step.empty() && (!number(step, spec.step) || spec.step == 0))) return false;
  mistake = where;
  if (at == std::string::npos || (kind != "eeprom" && kind != "retlw")) return false;
  spec.retlw = kind == "retlw";
  mistake = address;
  if (!number(address, n) || n > 0xFFFF) return false;
  spec.address = unsigned(n);
  mistake = cells;
  if (!cells.empty() && (!number(cells, n) || n == 0 || n > MOSTCELLS)) return false;
  if (!cells.empty()) spec.cells = unsigned(n);
  // START must fit its cells: with one cell, 255 passes and 256 >> 8 leaves 1, which is refused.
  // Eight cells hold any value, and shifting a 64-bit number by 64 is undefined, so that width
  // skips the test.
  if (spec.cells < MOSTCELLS && spec.start >> (8 * spec.cells)) {
    mistake = start;
    return false;
  }
  mistake.clear();
  return true;
}

bool parsesqtp(const std::string& text, std::vector<std::vector<SerialWord>>& parts, std::string& problem) {
  parts.clear();
  unsigned upper = 0, line = 0;
  size_t start = 0;
  bool ended = false;
  while (start < text.size()) {
    size_t eol = text.find('\n', start);
    std::string rec = text.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
    start = eol == std::string::npos ? text.size() : eol + 1;
    // Blank lines are counted too, so the number in a message matches what an editor shows.
    ++line;
    while (!rec.empty() && (rec.back() == '\r' || rec.back() == ' ' || rec.back() == '\t')) rec.pop_back();
    if (rec.empty()) continue;
    HexRecord r;
    std::string at = "línea "_cp + std::to_string(line) + ": ";
    // The length comparison refuses a line with anything left over after a valid record.
    if (parsehexrecord(rec.c_str(), r) != HEXRECORD || r.length != rec.size()) {
      problem = at + "no es un registro Intel HEX";
      return false;
    }
    if (!r.checksumok) {
      problem = at + "suma de control incorrecta";
      return false;
    }
    if (ended) {
      problem = at + "un registro después del de fin de archivo"_cp;
      return false;
    }
    // Addresses in the file count bytes: a record of 4 bytes at 0x4200 gives words 0x2100 and
    // 0x2101. An upper part of 0001 adds 0x10000 bytes, or 0x8000 words. Each data record becomes
    // a part of its own, so one chip's words must all come in one record.
    if (r.type == 1) ended = true;
    else if (r.type == 4 && r.count == 2) upper = unsigned(r.data[0] << 8 | r.data[1]) << 16;
    else if (r.type == 0 && r.count > 0 && r.count % 2 == 0 && (r.address & 1) == 0) {
      std::vector<SerialWord> part;
      for (unsigned i = 0; i < r.count / 2; ++i) part.push_back({(upper + r.address) / 2 + i, hexword(r, i)});
      parts.push_back(part);
    } else {
      problem = at + "un registro de número de serie da palabras enteras (registros 00, 01 y 04)"_cp;
      return false;
    }
  }
  if (parts.empty()) {
    problem = "no tiene ningún registro de datos"_cp;
    return false;
  }
  // A file cut short (a download that stopped) may lack the chips after it.
  if (!ended) {
    problem = "le falta el registro de fin de archivo (01): puede estar cortado";
    return false;
  }
  return true;
}

std::vector<SerialWord> serialwords(const Serials& s, const ChipRow& chip, uint64_t value) {
  if (s.sqtp) return value < s.parts.size() ? s.parts[value] : std::vector<SerialWord>();
  std::vector<SerialWord> words;
  const ChipMemory* eeprom = memoryof(chip, Kind::Eeprom);
  // With a base of 0x2100, addresses 0x10 and 0x2110 name the same cell.
  unsigned base = s.spec.retlw ? 0u : eeprom ? eeprom->hexaddress : 0x2100u;
  // An EEPROM address may be given as the HEX file has it (0x2100 on).
  unsigned first = !s.spec.retlw && s.spec.address >= base ? s.spec.address : base + s.spec.address;
  for (unsigned i = 0; i < s.spec.cells; ++i) {
    // Lowest byte first: 0x12345 in three cells gives 45, 23, 01, or 3445, 3423, 3401 as RETLW.
    // Higher bytes would be dropped silently, so handout refuses a number too wide for its cells.
    word byte = word(value >> (8 * i) & 0xFF);
    words.push_back({first + i, word(s.spec.retlw ? 0x3400 | byte : byte)});
  }
  return words;
}

int checkserialcells(const Serials& s, const ChipRow& chip, Image& image, bool force, unsigned only, bool keepeeprom) {
  std::vector<SerialWord> all;
  std::vector<size_t> records;  // an SQTP word's record, from 1
  // All SQTP records are checked at once, so a bad one far down stops the run before the first
  // chip. For --serial the addresses do not depend on the number, so 0 serves for all of them.
  if (s.sqtp)
    for (size_t r = 0; r < s.parts.size(); ++r)
      for (const SerialWord& w : s.parts[r]) {
        all.push_back(w);
        records.push_back(r + 1);
      }
  else
    all = serialwords(s, chip, 0);
  unsigned taken = 0, first = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const SerialWord& w = all[i];
    const Store* store = image.at(w.address);
    // None here means that an SQTP word may go to any memory except the configuration.
    Kind want = s.sqtp ? Kind::None : s.spec.retlw ? Kind::Program : Kind::Eeprom;
    bool fits = store && (want == Kind::None ? store->memory->kind != Kind::Config : store->memory->kind == want);
    if (!fits) {
      platform::error("el número de serie va a %04X, fuera de %s del %s."_cp, w.address,
                      want == Kind::Program ? "la memoria de programa" : want == Kind::Eeprom ? "la EEPROM" : "sus memorias",
                      chip.name);
      return 2;
    }
    const ChipMemory& memory = *store->memory;
    // A write with --only, or --keep-eeprom, leaves that memory as it was:
    // the serial would not be written, and the record would say it was.
    if (!(only & (1u << unsigned(memory.kind)))) {
      const char* where = memory.kind == Kind::Eeprom ? "la EEPROM" : memory.kind == Kind::Id ? "los ID" : "la memoria de programa";
      if (keepeeprom)
        platform::error("el número de serie va a %04X, en %s, que --keep-eeprom conserva como está: no se escribiría."_cp,
                        w.address, where);
      else
        platform::error("el número de serie va a %04X, en %s, fuera de --only: no se escribiría."_cp, w.address, where);
      return 2;
    }
    // An SQTP word is taken whole: one wider than its cell is no serial
    // number that cell can hold.
    if (s.sqtp && (w.value & ~cellbits(memory))) {
      platform::error("el registro %zu de %s da %04X a %04X, que sólo guarda hasta %04X."_cp, records[i],
                      platform::shownname(s.sqtpname).c_str(), w.value, w.address, cellbits(memory));
      return 2;
    }
    // taken rises only for a word the file gives, and first keeps the address of the earliest one
    // met.
    if (store->held[w.address - store->first()] && taken++ == 0) first = w.address;
  }
  if (!taken) return -1;
  if (!force) {
    platform::error("el número de serie ocupa %s que el archivo ya da, desde %04X; --force lo escribe encima."_cp,
                    counted(taken, "palabra", "palabras").c_str(), first);
    return 2;
  }
  platform::error("--force: el número de serie reemplaza %s del archivo, desde %04X."_cp,
                  counted(taken, "palabra", "palabras").c_str(), first);
  return -1;
}

int handout(const Serials& s, uint64_t& value) {
  // The lock is held from the read to the replace, so two runs cannot draw the same number.
  platform::LockedFile state;
  std::string text;
  if (platform::Why why = state.lock(s.statefile, text))
    return stateproblem(s, "no se puede usar: " + platform::spanishreason(why));
  uint64_t next = s.sqtp ? 0 : s.spec.start;
  // An empty or blank file counts as a new one, starting from START or record 0. Otherwise, with
  // 50 held, a START of 10 continues at 50 and one of 100 jumps to 100.
  if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
    std::string kind;
    uint64_t held_next = 0;
    if (!readstate(text, kind, held_next))
      return stateproblem(s, "no se entiende (una línea {\"kind\":...,\"next\":...}, cada clave una vez); no se ha "
                             "usado ningún número de él"_cp);
    // A record index and a serial number are different counts, so neither may continue from the
    // other.
    if (kind != (s.sqtp ? "sqtp" : "serial"))
      return stateproblem(s, s.sqtp ? "es de --serial, no de --sqtp; nombre otro con --serial-state"
                                    : "es de --sqtp, no de --serial; nombre otro con --serial-state");
    // A START above what was handed out moves on to it; one below never
    // goes back.
    next = s.sqtp || held_next > next ? held_next : next;
  }
  if (s.sqtp && next >= s.parts.size())
    return stateproblem(s,
                        "no quedan registros de " + platform::shownname(s.sqtpname) + " (usados " +
                            std::to_string(next) + " de " + std::to_string(s.parts.size()) + ")",
                        NOSERIAL);
  uint64_t after = s.sqtp ? next + 1 : next + s.spec.step;
  // With one cell, 255 is still handed out and 256 stored; the next run then stops here. A sum
  // that wraps past 64 bits is refused as well, since the counter would start again from low
  // numbers.
  if (!s.sqtp && ((s.spec.cells < MOSTCELLS && next >> (8 * s.spec.cells)) || after < next))
    return stateproblem(s,
                        "el número de serie "_cp + std::to_string(next) + " no cabe en " +
                            counted(s.spec.cells, "byte", "bytes"),
                        NOSERIAL);
  // Durable before the chip sees it: a crash from here on loses this
  // number, never gives it twice.
  if (platform::Why why = state.replace(statetext(s.sqtp, after)))
    return stateproblem(s, "no se puede escribir: " + platform::spanishreason(why));
  // value is set only once the new count has been stored; on failure the caller's variable is
  // untouched.
  value = next;
  return -1;
}

void placeserial(const std::vector<SerialWord>& words, Image& image) {
  for (const SerialWord& w : words) {
    Store* store = image.at(w.address);
    if (!store) continue;
    word i = word(w.address - store->first());
    store->words[i] = w.value;
    store->held[i] = true;
    // used must reach past the highest word placed: index 7 raises 5 to 8 and leaves 12 alone.
    if (*store->used < i + 1) *store->used = word(i + 1);
  }
}

// The suffix follows the whole name, extension included, so files that differ only in extension
// keep separate counts.
std::string defaultstatefile(const std::string& hexfile) { return hexfile + ".serie"; }
