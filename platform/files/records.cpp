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
// missing, under the walk's rules: the descriptor, or a reason.
Why openjudged(const std::string& path, int flags, int& fd) {
  fd = -1;
  Target t;
  if (Why why = judgeoutput(path, true, t)) return why;
  if (t.stream >= 0) {
    fd = ::dup(t.stream);
    return fd < 0 ? Why(errno) : Why();
  }
  if (t.object >= 0 && !S_ISREG(t.st.st_mode)) return {NOTREGULAR};
  int create = t.object < 0 ? O_CREAT | O_EXCL : 0;
  fd = ::openat(t.folder, t.name.c_str(), flags | create | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? Why(CHANGED) : Why(errno);
  struct stat st;
  if (t.object >= 0 && (fstat(fd, &st) != 0 || !samenode(st, t.st))) {
    ::close(fd);
    fd = -1;
    return {CHANGED};
  }
  return {};
}

// Whether fd is still the file its folder names: not replaced since it was
// opened.
bool stillthere(int fd, const std::string& path) {
  Target t;
  struct stat st;
  return !t.walk(path) && t.object >= 0 && fstat(fd, &st) == 0 && samenode(st, t.st);
}

// Cuts a last line that has no line end: a writer killed in the middle of
// it left it.
int cutbroken(int fd, off_t size) {
  off_t end = size;
  char block[512];
  while (end > 0) {
    off_t from = end > off_t(sizeof block) ? end - off_t(sizeof block) : 0;
    ssize_t n = pread(fd, block, size_t(end - from), from);
    if (n <= 0) return n < 0 ? errno : EIO;
    for (ssize_t i = n - 1; i >= 0; --i)
      if (block[i] == '\n') return from + i + 1 == size || ftruncate(fd, from + i + 1) == 0 ? 0 : errno;
    end = from;
  }
  return ftruncate(fd, 0) == 0 ? 0 : errno;
}

}  // namespace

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

Why appendline(const std::string& path, const std::string& line) {
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    Why why = openjudged(path, O_RDWR | O_APPEND, fd);
    if (why.code == CHANGED && attempt < 10) continue;  // made or swapped meanwhile: judged again
    if (why) return why;
    break;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // a standard stream
    int error = writefully(fd, line.data(), line.size());
    ::close(fd);
    return {error};
  }
  int error = lockfd(fd);
  off_t size = 0;
  if (!error && fstat(fd, &st) == 0) size = st.st_size;
  if (!error && size > 0) {
    char last = 0;
    if (pread(fd, &last, 1, size - 1) == 1 && last != '\n') {
      error = cutbroken(fd, size);
      if (!error && fstat(fd, &st) == 0) size = st.st_size;
    }
  }
  if (!error) error = writefully(fd, line.data(), line.size());
  if (!error && fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (error) {
    int ignored = ftruncate(fd, size);
    (void)ignored;
  }
  ::close(fd);
  return {error};
}

Why canappend(const std::string& path) {
  int fd = -1;
  Why why = openjudged(path, O_RDWR | O_APPEND, fd);
  if (fd >= 0) ::close(fd);
  return why;
}

Why LockedFile::lock(const std::string& path, std::string& content) {
  unlock();
  content.clear();
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = -1;
    Why why = openjudged(path, O_RDONLY, fd);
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
