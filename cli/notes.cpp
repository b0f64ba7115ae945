/*
 * Keeps the files that let a later run restore memories an erase took: a HEX backup, a one-line
 * JSON note naming it, and a separate note of a configuration word that locks the chip out.
 * savestatebackup comes first, since its path goes into the Note that writenote stores. readnotes
 * later picks files by the port's hash, checks the full port name inside, and judges the backup
 * too. What the writers put down must pass the strict parsers here, so a change to a key, a list
 * or a file name has to be made on both sides.
 */
#include "cli/notes.h"
#include "platform/gpio/wiring.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "image/image.h"
#include "image/intelhex.h"
#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/outfile.h"
#include "platform/process/env.h"

namespace {

// Larger than any note or backup velko writes: a note is a line naming a
// backup, a backup at most a 16F88's memories in INHX32 (about 25 KB).
constexpr size_t LARGESTNOTE = 16384, LARGESTBACKUP = 1 << 20;

// A note's name begins with "pendiente-" and a hash of its port's name,
// which is all a run reads of the others' notes.
std::string porthash(const std::string& portname) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  // The unsigned char matters: a signed char above 0x7F would be sign-extended and change the
  // upper bits of the hash. The multiplication wraps modulo 2^64, as FNV expects.
  for (unsigned char c : portname) h = (h ^ c) * 1099511628211ull;
  // Padded to 16 digits whatever the value. readnotes counts on that width: a name of 10 + 16 = 26
  // characters is a note of the old form, a longer one is of the present form.
  return platform::format("%016llx", (unsigned long long)h);
}
// The two prefixes differ from their first letter, so readnotes, looking for the first, passes
// over the lockout notes kept in the same folder.
const std::string NOTEPREFIX = "pendiente-", LOCKOUTPREFIX = "bloqueo-";

// The memories as --only names them, in the order it lists them.
constexpr std::pair<Kind, const char*> MEMORYNAMES[] = {
    {Kind::Program, "program"}, {Kind::Id, "id"}, {Kind::Config, "config"}, {Kind::Eeprom, "eeprom"}};

// A chip with two configuration memories still gets a single bit for them, since the bits go by
// kind.
unsigned memoriesof(const ChipRow& chip) {
  unsigned has = 0;
  for (const ChipMemory& m : chip.memories)
    if (ALLMEMORIES & memorybit(m.kind)) has |= memorybit(m.kind);
  return has;
}

// --only's list back into its bits: each a memory the chip has, each once,
// not all of them. False for anything else.
bool parsekept(const ChipRow& chip, const std::string& text, unsigned& kept) {
  kept = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Stays 0 for a name not in the table, and for the empty item that "id,,config" or a trailing
    // comma leaves, so the test below refuses them all.
    unsigned bit = 0;
    for (const auto& [kind, name] : MEMORYNAMES)
      if (item == name) bit = memorybit(kind);
    if (!bit || (kept & bit) || !(memoriesof(chip) & bit)) return false;
    kept |= bit;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return kept != memoriesof(chip);
}

// The match is exact, case included. The pointer returned is to the table's own row, and null for
// an unknown name, which callers test before using it.
const ChipRow* chipcalled(const std::string& name) {
  for (const ChipRow& row : CHIPS)
    if (name == row.name) return &row;
  return nullptr;
}

bool portargument(const std::string& p) {
  if (p.empty() || p == "1" || p == "2" || p == "3") return true;
  // Tested before the path case below, which accepts whatever follows the slash.
  if (p.find('\n') != std::string::npos) return false;
  // A path, or a USB adapter as -p names it (printable, no blank).
  if (p[0] == '/') return true;
  // GPIO lines, as their grammar has them.
  platform::GpioWiring wiring;
  // Required by the parser but unused: only whether the text parses counts here.
  std::string problem;
  if (platform::parsegpiowiring(p, wiring, problem)) return true;
  if (p != "ftdi" && p.rfind("ftdi:", 0) != 0) return false;
  for (unsigned char c : p)
    if (c <= ' ' || c >= 0x7F) return false;
  return true;
}

// A note as velko writes it: one line, one JSON object of exactly these
// keys, each once. False for anything else.
bool parsenote(const std::string& text, Note& note) {
  // The first newline must also be the last character. A newline inside a JSON string is written
  // escaped, so it doesn't break this rule.
  if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) return false;
  bool twice = false;
  std::vector<std::string> keys;
  // The parsed object holds a repeated key just once, so repetition has to be caught while
  // parsing. Depth 1 is the outer object's own keys; returning true keeps every element.
  auto judge = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1) {
      std::string key = parsed.get<std::string>();
      twice = twice || std::find(keys.begin(), keys.end(), key) != keys.end();
      keys.push_back(key);
    }
    return true;
  };
  // With false as its last argument the parser throws nothing: malformed text gives a discarded
  // value, tested first below.
  nlohmann::json j = nlohmann::json::parse(text, judge, false);
  const char* const strings[] = {"kind", "port", "portarg", "chip", "kept", "backup"};
  // Seven members, with batch_chip and the six strings all present, leaves no room for an unknown
  // key. Each contains() comes before its j[...], which would otherwise insert a null member. The
  // UINT32_MAX limit lets the number be narrowed to unsigned below without loss.
  if (j.is_discarded() || twice || !j.is_object() || j.size() != 7 || !j.contains("batch_chip") ||
      !j["batch_chip"].is_number_unsigned() || j["batch_chip"].get<uint64_t>() > UINT32_MAX)
    return false;
  for (const char* key : strings)
    if (!j.contains(key) || !j[key].is_string()) return false;
  note.port = j["port"];
  note.portarg = j["portarg"];
  note.backup = j["backup"];
  note.batchchip = unsigned(j["batch_chip"].get<uint64_t>());
  note.chip = chipcalled(j["chip"]);
  // The chip is tested before parsekept dereferences it. On false the note may already be partly
  // filled in.
  return j["kind"] == "restore" && note.chip && parsekept(*note.chip, j["kept"], note.kept) &&
         portargument(note.portarg) && note.backup.size() > 1 && note.backup[0] == '/';
}

// A note of the form velko wrote before notes were a list, one per port:
// the backup's path, then "velko write -d CHIP [-p PORT] --only LIST
// BACKUP", each on a line of its own.
bool parseoldnote(const std::string& text, Note& note) {
  size_t eol = text.find('\n');
  if (eol == std::string::npos || text.back() != '\n' || text.find('\n', eol + 1) != text.size() - 1) return false;
  // Leaves out both newlines: in "/a\nvelko\n" of 9 characters eol is 2, so the command starts at
  // 3 and is 9 - 2 - 2 = 5 long.
  std::string backup = text.substr(0, eol), command = text.substr(eol + 1, text.size() - eol - 2);
  std::vector<std::string> words;
  // Two blanks in a row, or one at the end, give an empty word, which upsets the count checked
  // below. The <= lets the loop take that last empty word.
  for (size_t at = 0; at <= command.size();) {
    size_t blank = command.find(' ', at);
    if (blank == std::string::npos) blank = command.size();
    words.push_back(command.substr(at, blank - at));
    at = blank + 1;
  }
  // velko write -d CHIP [-p PORT] --only LIST BACKUP
  bool port = words.size() == 9 && words[4] == "-p";
  // Index of --only, with the list and the backup after it: 4 + 3 = 7 words without a port, 6 + 3
  // = 9 with one.
  size_t only = port ? 6 : 4;
  if (words.size() != only + 3 || words[0] != "velko" || words[1] != "write" || words[2] != "-d" ||
      words[only] != "--only" || words.back() != backup)
    return false;
  // The command carries the name without "PIC", as restorecommand writes it. This form has no port
  // name, so note.port is left for readnotes to fill.
  note.chip = chipcalled("PIC" + words[3]);
  note.portarg = port ? words[5] : "";
  note.backup = backup;
  return note.chip && parsekept(*note.chip, words[only + 1], note.kept) && portargument(note.portarg) &&
         backup.size() > 1 && backup[0] == '/';
}

// A backup as velko writes it: Intel HEX records, each with its right
// checksum, of the kept memories of its chip alone, the end record last.
bool backupholds(const std::string& text, const ChipRow& chip, unsigned kept) {
  // No data is stored in it: it serves only to find which memory, if any, an address belongs to.
  ImageBuffer image(chip);
  unsigned upper = 0;
  bool ended = false;
  for (size_t at = 0; at < text.size();) {
    size_t eol = text.find('\n', at);
    // Refuses a last line without its newline, and any line after the end record.
    if (eol == std::string::npos || ended) return false;
    std::string line = text.substr(at, eol - at);
    at = eol + 1;
    HexRecord r;
    if (parsehexrecord(line.c_str(), r) != HEXRECORD || r.length != line.size() || !r.checksumok) return false;
    if (r.type == 1 && r.count == 0) {
      ended = true;
    } else if (r.type == 4 && r.count == 2) {
      // An extended linear address record gives the upper 16 bits for the data records after it:
      // data 00 01 makes upper 0x10000.
      upper = unsigned(r.data[0] << 8 | r.data[1]) << 16;
    } else if (r.type == 0 && r.count % 2 == 0 && (r.address & 1) == 0) {
      for (unsigned i = 0; i < r.count / 2; ++i) {
        // Record addresses count bytes, the image counts words: with upper 0, two bytes at 0x400E
        // are the one word 0x2007.
        const Store* store = image.image().at((upper + r.address) / 2 + i);
        if (!store || !(kept & memorybit(store->memory->kind))) return false;
      }
    } else {
      return false;
    }
  }
  // Text that is empty or cut off before the end record fails here.
  return ended;
}

// Judges the backup a good note names.
void readbackup(Note& note) {
  std::string text;
  struct stat st;
  platform::Why why = platform::readownpath(note.backup, LARGESTBACKUP, text, st);
  if (why) {
    note.unreadable = platform::spanishreason(why);
    return;
  }
  if (!backupholds(text, *note.chip, note.kept)) {
    note.unreadable = "no es una copia de velko de esas memorias";
    return;
  }
  // Set only once the backup has passed; in the other cases both stay 0 and unreadable says why.
  note.device = st.st_dev;
  note.inode = st.st_ino;
}

}  // namespace

Notes readnotes(const std::string& portname) {
  Notes found;
  int folder = -1;
  platform::Why why = platform::openstatefolder(folder, found.folder);
  found.foreign = why.code == platform::NOTOWN || why.code == platform::CHANGED;
  if (why) return found;
  // An empty portname leaves the bare prefix, which matches the notes of every port.
  std::string mine = NOTEPREFIX + (portname.empty() ? "" : porthash(portname));
  std::vector<std::string> names = platform::foldernames(folder);
  // Sorted so that the notes come in the same order whatever order the folder lists them in.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.rfind(mine, 0) != 0) continue;
    // "pendiente-HASH" alone is a note of the form before the list.
    bool old = name.size() == NOTEPREFIX.size() + 16;
    Note note;
    note.path = found.folder + "/" + name;
    std::string text;
    struct stat st;
    if (platform::Why bad = platform::readownfile(folder, name, LARGESTNOTE, text, st)) {
      found.suspects.push_back({note.path, platform::spanishreason(bad)});
      continue;
    }
    bool parsed = old ? parseoldnote(text, note) : parsenote(text, note);
    if (old) note.port = portname;
    // Two port names could share a hash, so the name inside is compared as well. An old note has
    // just been given portname and can fail only by its form.
    if (!parsed || (!portname.empty() && note.port != portname)) {
      found.suspects.push_back({note.path, "no es una nota de velko de este puerto"});
      continue;
    }
    // A bad backup doesn't drop the note: it is listed with the reason in unreadable, as its
    // restore is still pending.
    readbackup(note);
    found.notes.push_back(note);
  }
  ::close(folder);
  return found;
}

std::string writenote(Note& note) {
  std::string folder;
  if (platform::Why why = platform::statefolder(folder))
    return platform::shownname(folder.empty() ? std::string("$HOME/.local/state/velko") : folder) + ": " + platform::spanishreason(why);
  nlohmann::ordered_json j;
  j["kind"] = "restore";
  j["port"] = note.port;
  j["portarg"] = note.portarg;
  j["chip"] = note.chip->name;
  // parsekept refuses an empty list and one of all the chip's memories, so kept must be some of
  // them but not all for the note to be read back.
  j["kept"] = onlylist(*note.chip, note.kept);
  j["backup"] = note.backup;
  j["batch_chip"] = note.batchchip;
  // No indentation keeps it on one line. With the replace handler, bytes that are not UTF-8 are
  // substituted; the default handler would throw.
  std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::string base = folder + "/" + NOTEPREFIX + porthash(note.port) + "-" + platform::timestamp() + "-" +
                     std::to_string(platform::processid());
  // Only a name already taken leads to another try, with "-2" to "-100" appended; any other
  // failure ends at once. note.path is set only on success.
  for (unsigned n = 1;; ++n) {
    std::string path = n == 1 ? base : base + "-" + std::to_string(n);
    platform::Why why = platform::createoutput(path, text);
    if (!why) {
      note.path = path;
      return "";
    }
    if (why.code != EEXIST || n == 100) return platform::shownname(path) + ": " + platform::spanishreason(why);
  }
}

std::string removenote(const Note& note) {
  platform::Why why = platform::removeoutput(note.path);
  return why ? platform::shownname(note.path) + ": " + platform::spanishreason(why) : "";
}

std::string savestatebackup(const ChipRow& chip, unsigned kept, unsigned batchchip, const std::string& text,
                            std::string& why) {
  std::string folder;
  if (platform::Why bad = platform::statefolder(folder)) {
    why = platform::shownname(folder.empty() ? std::string("$HOME/.local/state/velko") : folder) + ": " + platform::spanishreason(bad);
    return "";
  }
  std::string list = onlylist(chip, kept);
  // For example, "id,config" on a 16F84A as third chip of a batch gives PIC16F84A-id-config-, the
  // time, the process and -pic3.hex.
  std::replace(list.begin(), list.end(), ',', '-');
  std::string base = folder + "/" + chip.name + "-" + list + "-" + platform::timestamp() + "-" +
                     std::to_string(platform::processid()) + (batchchip ? "-pic" + std::to_string(batchchip) : "");
  for (unsigned n = 1;; ++n) {
    std::string path = n == 1 ? base + ".hex" : base + "-" + std::to_string(n) + ".hex";
    platform::Why bad = platform::createoutput(path, text);
    if (!bad) return path;
    if (bad.code != EEXIST || n == 100) {
      why = platform::shownname(path) + ": " + platform::spanishreason(bad);
      return "";
    }
  }
}

// The order is the table's, not the caller's, and a bit for a memory the chip lacks is dropped
// without a word.
std::string onlylist(const ChipRow& chip, unsigned memories) {
  std::string list;
  for (const auto& [kind, name] : MEMORYNAMES)
    if ((memories & memorybit(kind)) && (memoriesof(chip) & memorybit(kind)))
      list += (list.empty() ? "" : ",") + std::string(name);
  return list;
}

std::string shellquoted(const std::string& word) {
  // The empty word is not plain: bare, it would vanish from the command, so it comes out as ''.
  bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                       "0123456789_./,:=+@%-") == std::string::npos;
  if (plain) return word;
  bool control = std::any_of(word.begin(), word.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
  std::string quoted;
  if (!control) {
    // A single quote can't stand inside single quotes, so each one closes them, adds an escaped
    // quote and opens them again: a'b becomes 'a'\''b'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "'" + quoted + "'";
  }
  for (char c : word) {
    unsigned char u = (unsigned char)c;
    // Always two digits, so a newline before "1" becomes \x0a1 and the 1 stays a character of its
    // own. Backslashes need escaping only in this form.
    if (u < 0x20 || u == 0x7F) quoted += platform::format("\\x%02x", u);
    else if (c == '\'' || c == '\\') quoted += std::string("\\") + c;
    else quoted += c;
  }
  return "$'" + quoted + "'";
}

std::string restorecommand(const Note& note) {
  // Adding 3 skips "PIC": PIC16F84A is given as 16F84A. note.chip must not be null.
  std::string command = std::string("velko write -d ") + (note.chip->name + 3);
  if (!note.portarg.empty()) command += " -p " + shellquoted(note.portarg);
  return command + " --only " + onlylist(*note.chip, note.kept) + " " + shellquoted(note.backup);
}

int discardnote(const CliRun& run) {
  // The option comes without a port, so the notes of every port are searched.
  Notes found = readnotes("");
  std::string given = platform::absolutepath(run.discard);
  for (const Suspect& s : found.suspects)
    platform::error("%s: nota sospechosa en la carpeta de estado (%s): no se lee."_cp,
                    platform::shownname(s.path).c_str(), s.problem.c_str());
  unsigned discarded = 0;
  for (const Note& n : found.notes) {
    // The two text comparisons don't need the backup to exist, so a note whose copy is gone can
    // still be discarded; samefile adds other paths to the same file.
    if (n.backup != run.discard && n.backup != given && !platform::samefile(run.discard, n.backup)) continue;
    if (std::string why = removenote(n); !why.empty()) {
      platform::error("no se puede quitar la nota: %s", why.c_str());
      // Stops at the first note that can't be removed; those removed before it stay removed.
      return USAGE;
    }
    ++discarded;
    if (run.quiet < 2)
      platform::out("Nota descartada: ya no se pide restaurar %s; la copia se queda donde está.\n"_cp,
                    platform::shownname(n.backup).c_str());
  }
  if (discarded) return DONE;
  platform::error("--discard-backup %s: ninguna restauración pendiente nombra esa copia."_cp, platform::shownname(run.discard).c_str());
  return USAGE;
}

void keeplockout(const std::string& portname, const ChipRow& row, word config) {
  std::string folder;
  // Returns nothing to the caller: without a state folder the lockout simply goes unrecorded.
  if (platform::statefolder(folder)) return;
  nlohmann::ordered_json j;
  j["kind"] = "lockout";
  j["port"] = portname;
  j["chip"] = row.name;
  // Four uppercase digits, the only form forcedlockout accepts: 0x3F is written "003F".
  j["config"] = platform::format("%04X", config);
  std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  platform::writeoutput(folder + "/" + LOCKOUTPREFIX + porthash(portname), text, false);
}

void forgetlockout(const std::string& portname) {
  std::string folder;
  if (platform::statepath(folder)) return;
  // The result is dropped, so a caller need not know whether the port has a note.
  platform::removeoutput(folder + "/" + LOCKOUTPREFIX + porthash(portname));
}

std::optional<ForcedLockout> forcedlockout(const std::string& portname) {
  int folder = -1;
  std::string path, text;
  // Every failure from here on gives the same answer as having no note at all.
  if (platform::openstatefolder(folder, path)) return std::nullopt;
  struct stat st;
  platform::Why why = platform::readownfile(folder, LOCKOUTPREFIX + porthash(portname), LARGESTNOTE, text, st);
  ::close(folder);
  // One line, one JSON object of exactly these keys, each once.
  if (why || text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) return std::nullopt;
  bool twice = false;
  std::vector<std::string> keys;
  auto judge = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1) {
      std::string key = parsed.get<std::string>();
      twice = twice || std::find(keys.begin(), keys.end(), key) != keys.end();
      keys.push_back(key);
    }
    return true;
  };
  nlohmann::json j = nlohmann::json::parse(text, judge, false);
  if (j.is_discarded() || twice || !j.is_object() || j.size() != 4) return std::nullopt;
  for (const char* key : {"kind", "port", "chip", "config"})
    if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
  const ChipRow* row = chipcalled(j["chip"]);
  std::string config = j["config"];
  // The four-digit check also guards the conversion below: std::stoul throws on text that is no
  // number.
  if (j["kind"] != "lockout" || j["port"] != portname || !row || config.size() != 4 ||
      config.find_first_not_of("0123456789ABCDEF") != std::string::npos)
    return std::nullopt;
  word value = word(std::stoul(config, nullptr, 16));
  // The word must fit in 14 bits, and locksout is asked again, so a note whose word doesn't lock
  // out the chip it names counts as none.
  if (value > 0x3FFF || !locksout(*row, value)) return std::nullopt;
  return ForcedLockout{row, value};
}
