#include "sim/chipfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shutdown.h"
#include "sim/chipstore.h"

namespace sim {

namespace {

struct Span {
  unsigned first, end;  // byte addresses in the file
};

// The chip's cells in the file, in the order they are written.
void spans(ChipType type, Span out[4]) {
  out[0] = {0, 2u * programsize(type)};
  out[1] = {0x4000, 0x4008};  // ID words 0x2000-0x2003
  out[2] = {0x400E, 0x4010};  // configuration word 0x2007
  out[3] = {0x4200, 0x4280};  // EEPROM bytes 0x2100-0x213F
}

// The cell of a word address, with the largest value it holds; null when
// the chip has none there.
uint16_t* cellof(ChipType type, Memory& mem, unsigned word, uint16_t& widest, uint8_t*& byte) {
  byte = nullptr;
  widest = 0x3FFF;
  if (word < programsize(type)) return &mem.program[word];
  if (word >= 0x2000 && word < 0x2004) return &mem.id[word - 0x2000];
  if (word == 0x2007) return &mem.config;
  if (word >= 0x2100 && word < 0x2140) {
    widest = 0x00FF;
    byte = &mem.eeprom[word - 0x2100];
  }
  return nullptr;
}

uint16_t cellvalue(ChipType type, const Memory& mem, unsigned word) {
  uint16_t widest;
  uint8_t* byte;
  uint16_t* cell = cellof(type, const_cast<Memory&>(mem), word, widest, byte);
  return cell ? *cell : byte ? *byte : 0x3FFF;
}

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string atline(int line, const char* what) { return "line " + std::to_string(line) + ": " + what; }

bool written(const std::string& path, int error, std::string& problem) {
  if (error) problem = "chip file " + path + ": cannot be written: " + std::strerror(error);
  return !error;
}

// Why a new file could not be renamed over the existing one, or 0.
int whyunreplaceable(const std::string& path) {
  struct stat file, folder;
  if (stat(path.c_str(), &file) != 0) return 0;  // nothing to replace
  // A chip file its owner made read-only is not to be overwritten.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  // In a sticky folder (a shared /tmp) only the file's or the folder's
  // owner may replace the file.
  uid_t me = geteuid();
  if (stat(folderof(path).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && me != 0 &&
      file.st_uid != me && folder.st_uid != me)
    return EPERM;
  return 0;
}

}  // namespace

std::string chiphex(ChipType type, const Memory& mem) {
  std::string out;
  char text[64];
  Span all[4];
  spans(type, all);
  for (const Span& s : all) {
    for (unsigned a = s.first; a < s.end; a += 16) {
      unsigned n = s.end - a < 16 ? s.end - a : 16;
      unsigned sum = n + (a >> 8) + (a & 0xFF);
      std::snprintf(text, sizeof text, ":%02X%04X00", n, a);
      out += text;
      for (unsigned i = 0; i < n; ++i) {
        unsigned b = a + i;
        unsigned v = cellvalue(type, mem, b / 2);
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

bool parsechiphex(const std::string& text, ChipType type, Memory& mem, std::string& problem) {
  Chip blank(type);
  mem = blank.mem;
  size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string rec = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++line;
    while (!rec.empty() && (rec.back() == '\r' || rec.back() == ' ' || rec.back() == '\t')) rec.pop_back();
    if (rec.empty()) continue;
    if (rec[0] != ':' || rec.size() < 11 || rec.size() % 2 == 0) {
      problem = atline(line, "not an Intel HEX record");
      return false;
    }
    uint8_t bytes[300];
    size_t n = (rec.size() - 1) / 2;
    if (n > sizeof bytes) {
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
      bytes[i] = uint8_t(hi << 4 | lo);
      sum += bytes[i];
    }
    unsigned count = bytes[0], address = unsigned(bytes[1]) << 8 | bytes[2], kind = bytes[3];
    if (count + 5 != n) {
      problem = atline(line, "record length does not match its byte count");
      return false;
    }
    if (sum & 0xFF) {
      problem = atline(line, "bad checksum");
      return false;
    }
    if (kind == 1) return true;
    if (kind == 2 || kind == 4) {  // segment or upper address: only 0 stays on the chip
      if (count != 2 || bytes[4] || bytes[5]) {
        problem = atline(line, "address outside the chip");
        return false;
      }
      continue;
    }
    if (kind != 0) {
      problem = atline(line, "record type not used in a chip file");
      return false;
    }
    for (unsigned i = 0; i < count; ++i) {
      unsigned b = address + i;
      uint16_t widest;
      uint8_t* eebyte;
      uint16_t* cell = cellof(type, mem, b / 2, widest, eebyte);
      char what[80];
      if (b > 0xFFFF || (!cell && !eebyte)) {
        std::snprintf(what, sizeof what, "word 0x%04X is outside the %s", (b / 2) & 0xFFFF, chipname(type));
        problem = atline(line, what);
        return false;
      }
      unsigned v = bytes[4 + i];
      bool high = b & 1;
      if (high && (v << 8) > widest) {
        std::snprintf(what, sizeof what, "value at 0x%04X is wider than its cell", b / 2);
        problem = atline(line, what);
        return false;
      }
      if (eebyte) {
        if (!high) *eebyte = uint8_t(v);
      } else {
        *cell = uint16_t(high ? (*cell & 0x00FF) | v << 8 : (*cell & 0xFF00) | v);
      }
    }
  }
  problem = "no end-of-file record";
  return false;
}

bool readchipfile(const std::string& path, ChipType type, Memory& mem, std::string& problem) {
  std::string where = "chip file " + path + ": ";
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
  std::string target = savedpath(path);
  int error = whyunreplaceable(target);
  if (!error) {
    std::string temp = tempbeside(target);
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      error = errno;
    } else {
      ::close(fd);
      unlink(temp.c_str());
    }
  }
  return written(path, error, problem);
}

bool writechipfile(const std::string& path, ChipType type, const Memory& mem, std::string& problem,
                   ChipLock* lock) {
  std::string text = chiphex(type, mem);
  std::string target = savedpath(path);
  std::string temp = tempbeside(target);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  int error = 0;
  if (fd < 0) {
    error = errno;
  } else {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0 && !error) {
      ssize_t w = ::write(fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = w < 0 ? errno : EIO;
      else p += w, left -= size_t(w);
    }
    if (!error) error = keepowner(fd, target);
    if (!error && fsync(fd) != 0) error = errno;
    // Locked before it replaces the old file, so that the run's lock never
    // lapses; it stays open as the lock from then on.
    if (!error && lock && flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
    if (!lock && ::close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) unlink(temp.c_str());
    if (lock && error) ::close(fd);
    if (lock && !error) lock->moved(fd);
  }
  return written(path, error, problem);
}

}  // namespace sim
