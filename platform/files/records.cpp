#include "platform/files/records.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/shutdown.h"

namespace platform {

namespace {

bool samenode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An exclusive lock, waited for; a termination signal that interrupts the
// wait is acted on.
int lockfd(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
    checksignals();
  }
  return 0;
}

// Opens the regular file (or none yet) that path leads to, made where
// missing, under the walk's rules (with devices, also a character device,
// a FIFO or a stream): the descriptor, or a reason. A file
// made or swapped between the walk and the open (another run making the
// same new file) is walked and judged again.
Why openjudged(const std::string& path, int flags, bool devices, int& fd) {
  fd = -1;
  for (int attempt = 0;; ++attempt) {
    Target t;
    if (Why why = judgeoutput(path, devices, t)) return why;
    if (t.stream >= 0) {
      fd = ::dup(t.stream);
      return fd < 0 ? Why(errno) : Why();
    }
    int create = t.object < 0 ? O_CREAT | O_EXCL : 0;
    // A FIFO's open for writing waits for its reader; O_RDWR does not.
    fd = ::openat(t.folder, t.name.c_str(), flags | create | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat st;
    Why why;
    if (fd < 0) why = errno == EEXIST || errno == ELOOP ? Why(CHANGED) : Why(errno);
    else if (t.object >= 0 && (fstat(fd, &st) != 0 || !samenode(st, t.st))) why = {CHANGED};
    if (!why) return {};
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (why.code != CHANGED || attempt == 100) return why;
  }
}

// Whether fd is still the file its folder names: not replaced since it was
// opened.
bool stillthere(int fd, const std::string& path) {
  Target t;
  struct stat st;
  return !t.walk(path) && t.object >= 0 && fstat(fd, &st) == 0 && samenode(st, t.st);
}

// A line longer than this is no record's.
constexpr size_t LONGESTLINE = 1 << 20;

// Reads a record's file from its start: whether every complete line is of
// the kind, and where its unterminated last line (if any) starts. 0, or
// the errno of a read that failed.
int judgelines(int fd, const RecordKind& kind, bool& ok, off_t& tailat) {
  ok = true;
  tailat = 0;
  std::string line;
  char block[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (block[i] != '\n') {
        line += block[i];
        if (line.size() > LONGESTLINE) return ok = false, 0;
        continue;
      }
      if (!kind.line(line)) return ok = false, 0;
      line.clear();
      tailat = at + i + 1;
    }
    at += n;
  }
  if (!line.empty() && !kind.broken(line)) ok = false;
  return 0;
}

// The unterminated last line of a file already judged, from where it
// starts to its end; "" when the file ends with a line end.
int lastline(int fd, off_t size, std::string& tail, off_t& tailat) {
  tail.clear();
  tailat = size;
  char block[512];
  for (off_t end = size; end > 0 && size - end < off_t(LONGESTLINE);) {
    off_t from = end > off_t(sizeof block) ? end - off_t(sizeof block) : 0;
    ssize_t n = pread(fd, block, size_t(end - from), from);
    if (n <= 0) return n < 0 ? errno : EIO;
    for (ssize_t i = n - 1; i >= 0; --i) {
      if (block[i] == '\n') return 0;
      tail.insert(tail.begin(), block[i]);
      tailat = from + i;
    }
    end = from;
  }
  return 0;
}

// A record opened for a line: a stream (fd not regular), or a regular
// file, locked, judged of the kind (the whole of it where it is not the
// file judged last), its broken last line found. The size its lines end
// at, past which a line goes.
Why openforline(const std::string& path, const RecordKind& kind, RecordFile& file, int& fd, off_t& end,
                bool lock) {
  if (Why why = openjudged(path, O_RDWR | O_APPEND, true, fd)) return why;
  struct stat st;
  if (fstat(fd, &st) != 0) return {errno};
  if (!S_ISREG(st.st_mode)) return {};
  if (lock)
    if (int error = lockfd(fd)) return {error};
  if (fstat(fd, &st) != 0) return {errno};
  end = st.st_size;
  if (!file.is(st)) {
    bool ok = false;
    off_t tailat = 0;
    if (int error = judgelines(fd, kind, ok, tailat)) return {error};
    if (!ok) return {NOTRECORD};
    file.judged(path, st);
    end = tailat;
    return {};
  }
  std::string tail;
  off_t tailat = end;
  if (int error = lastline(fd, end, tail, tailat)) return {error};
  if (!tail.empty() && !kind.broken(tail)) return {NOTRECORD};
  end = tailat;
  return {};
}

}  // namespace

RecordFile::~RecordFile() {
  if (held_ >= 0) ::close(held_);
}

bool RecordFile::is(const struct stat& st) const {
  struct stat held;
  return held_ >= 0 && fstat(held_, &held) == 0 && samenode(held, st);
}

void RecordFile::judged(const std::string& path, const struct stat& st) {
  if (held_ >= 0) ::close(held_);
  held_ = -1;
  Target t;
  if (t.walk(path) || t.object < 0 || !samenode(t.st, st)) return;  // not held: judged again next time
  held_ = t.object;
  t.object = -1;
}

Why openrecord(const std::string& path, const RecordKind& kind, RecordFile& file) {
  int fd = -1;
  off_t end = 0;
  Why why = openforline(path, kind, file, fd, end, false);
  if (fd >= 0) ::close(fd);
  return why;
}

Why appendline(const std::string& path, const std::string& line, const RecordKind& kind, RecordFile& file) {
  int fd = -1;
  off_t end = 0;
  Why why = openforline(path, kind, file, fd, end, true);
  struct stat st;
  if (!why && fstat(fd, &st) != 0) why = {errno};
  if (why) {
    if (fd >= 0) ::close(fd);
    return why;
  }
  if (!S_ISREG(st.st_mode)) {  // a stream
    int error = writefully(fd, line.data(), line.size());
    ::close(fd);
    return {error};
  }
  // A broken last line, cut off.
  int error = end < st.st_size && ftruncate(fd, end) != 0 ? errno : 0;
  if (!error) error = writefully(fd, line.data(), line.size());
  if (!error && fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (error) {
    int ignored = ftruncate(fd, end);
    (void)ignored;
  }
  ::close(fd);
  return {error};
}


int readwhole(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  char block[65536];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) {
      checksignals();
      continue;
    }
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    bytes.append(block, size_t(n));
  }
  ::close(fd);
  return 0;
}

Why LockedFile::lock(const std::string& path, std::string& content) {
  unlock();
  content.clear();
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = -1;
    Why why = openjudged(path, O_RDONLY, false, fd);
    if (why.code == CHANGED) continue;
    if (why) return why;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return {NOTREGULAR};
    }
    if (int error = lockfd(fd)) {
      ::close(fd);
      return {error};
    }
    // Another process replaced it while this one waited: its lock is on the
    // new file.
    if (!stillthere(fd, path)) {
      ::close(fd);
      continue;
    }
    char block[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, block, sizeof block, at)) != 0; at += n) {
      if (n < 0 && errno == EINTR) {
        n = 0;
        continue;
      }
      if (n < 0) {
        int error = errno;
        ::close(fd);
        return {error};
      }
      content.append(block, size_t(n));
    }
    path_ = path;
    fd_ = fd;
    return {};
  }
  return {CHANGED};
}

Why LockedFile::replace(const std::string& content) {
  if (fd_ < 0) return {EBADF};
  int next = -1;
  Why why = writeoutput(path_, content, false, &next);
  if (why) return why;
  ::close(fd_);  // its lock on the old file goes; the new one was locked before it took the name
  fd_ = next;
  return {};
}

void LockedFile::unlock() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
