#include "sim/chipstore.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/files/outfile.h"

namespace sim {

namespace {

// How often a lock is tried again when its file was replaced or removed
// just as it was being locked (a save of the run that holds it).
constexpr int ATTEMPTS = 20;

const char* const INUSE = "en uso por otra ejecución de velko"_cp;

// Whether fd is still the file under name in folder.
bool sameinode(int fd, int folder, const std::string& name) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && fstatat(folder, name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The lock file beside a chip file that does not exist yet, by the chip
// file's name. Its name is short whatever the chip file's (a hash of it),
// so that it always fits.
std::string standname(const std::string& name) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[40];
  std::snprintf(text, sizeof text, ".velko-%016llx.lock", static_cast<unsigned long long>(hash));
  return text;
}

// Opens the lock file in folder, or makes it. O_CREAT on another user's
// file in a sticky folder is refused where the kernel protects regular
// files there, so an existing one is opened without it.
int openstand(int folder, const std::string& name) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  for (int attempt = 0; attempt < ATTEMPTS && fd < 0; ++attempt) {
    fd = ::openat(folder, name.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno != EEXIST) return fd;
  }
  return fd;
}

// 0, or the errno of a lock that could not be taken.
int lockfd(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

bool refused(const std::string& where, int error, std::string& problem) {
  problem = where + (error == EWOULDBLOCK ? INUSE : "no se puede bloquear: " + platform::systemreason(error));
  return false;
}

}  // namespace

std::string chipfileof(const std::string& path) { return "archivo del chip " + platform::shownname(path); }

int notachipfile(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : platform::NOTREGULAR;
}

// Opens the chip file. Null with f null when it does not exist; else why
// it cannot be read, or null with f open. Only a regular file is opened: a
// FIFO or a device would block the start or never end.
int openforreading(const std::string& path, FILE*& f) {
  struct stat st;
  f = nullptr;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (int why = notachipfile(st)) return why;
  f = std::fopen(path.c_str(), "rb");
  if (!f) return errno == ENOENT ? 0 : errno;
  int why = fstat(fileno(f), &st) == 0 ? notachipfile(st) : 0;
  if (why) {
    std::fclose(f);
    f = nullptr;
  }
  return why;
}

bool ChipLock::take(const std::string& path, std::string& problem) {
  release();
  const std::string where = chipfileof(path) + ": ";
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    // Walked as a save walks it, links and all: none that a save would not
    // follow, so that no lock file is made where such a link leads.
    platform::Target t;
    if (platform::Why why = t.walk(path)) {
      problem = where + "no se puede escribir: " + platform::spanishreason(why);
      return false;
    }
    if (t.stream >= 0 || t.object >= 0) {
      // What was walked to is opened, without following a link, and judged:
      // never opened when it is no regular file, as a FIFO would block.
      int why = t.stream >= 0 ? platform::NOTREGULAR : notachipfile(t.st);
      int fd = why ? -1 : ::openat(t.folder, t.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
      if (!why && fd < 0 && (errno == ENOENT || errno == ELOOP)) continue;  // replaced meanwhile
      if (!why && fd < 0) why = errno;
      struct stat st;
      if (!why && (fstat(fd, &st) != 0 || st.st_dev != t.st.st_dev || st.st_ino != t.st.st_ino)) {
        ::close(fd);
        continue;  // replaced meanwhile
      }
      if (why) {
        problem = where + platform::systemreason(why);
        return false;
      }
      if (int error = lockfd(fd)) {
        ::close(fd);
        return refused(where, error, problem);
      }
      if (sameinode(fd, t.folder, t.name)) {
        file_ = fd;
        return true;
      }
      ::close(fd);  // a save replaced it while it was being locked
      continue;
    }
    std::string stand = standname(t.name);
    int fd = openstand(t.folder, stand);
    if (fd < 0) {
      problem = where + "no se puede escribir: " + platform::systemreason(errno);
      return false;
    }
    if (int error = lockfd(fd)) {
      ::close(fd);
      return refused(where, error, problem);
    }
    // Still the lock file, and still no chip file: the run that held it
    // may have made the chip file, or removed the lock file, meanwhile.
    struct stat st;
    if (sameinode(fd, t.folder, stand) && fstatat(t.folder, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
      stand_ = fd;
      standfolder_ = ::fcntl(t.folder, F_DUPFD_CLOEXEC, 0);
      standname_ = stand;
      return true;
    }
    ::close(fd);
  }
  return refused(where, EWOULDBLOCK, problem);
}

void ChipLock::moved(int fd) {
  if (file_ >= 0) ::close(file_);
  file_ = fd;
}

void ChipLock::release() {
  if (stand_ >= 0) {
    // Removed while still locked: a run that opened it meanwhile finds it
    // gone once it has the lock, and tries again.
    if (standfolder_ >= 0 && sameinode(stand_, standfolder_, standname_)) unlinkat(standfolder_, standname_.c_str(), 0);
    ::close(stand_);
    stand_ = -1;
    if (standfolder_ >= 0) ::close(standfolder_);
    standfolder_ = -1;
    standname_.clear();
  }
  if (file_ >= 0) ::close(file_);
  file_ = -1;
}

}  // namespace sim
