// Where the chip file lives on disk: the kind of file it may be, and the
// run's lock on it. (The file a save replaces, and the names made beside
// it: platform/files/outfile.h.)
#pragma once

#include <cstdio>
#include <string>

struct stat;

namespace sim {

// "archivo del chip NAME", as the messages name it (CP437).
std::string chipfileof(const std::string& path);

// 0 when st is a regular file; otherwise why it cannot be a chip file
// (EISDIR, or NOTREGULAR for a FIFO or a device, which would block or
// never end), as platform::Why takes it.
int notachipfile(const struct stat& st);

// Opens the chip file for reading. 0 with f null when it does not exist;
// otherwise the errno of why it cannot be read (or notachipfile's), or 0
// with f open. Only a regular file is opened.
int openforreading(const std::string& path, FILE*& f);

// An exclusive lock on a chip file for a whole run: two runs on one chip
// would each save over the other, and the work of one would be lost. The
// lock is on the file itself, and moves to each new file a save renames
// over it; while the file does not exist yet, a hidden lock file beside it
// (".velko-<hash>.lock", removed at release) stands for it.
class ChipLock {
 public:
  ChipLock() = default;
  ~ChipLock() { release(); }
  ChipLock(const ChipLock&) = delete;
  ChipLock& operator=(const ChipLock&) = delete;

  // Takes the lock on the file path names (through symbolic links). False,
  // with a problem naming path, when another run holds it, when path is
  // not a regular file, or when it cannot be locked.
  bool take(const std::string& path, std::string& problem);
  // fd, locked and written, has just been renamed over the locked file: it
  // is the locked file from now on (and is closed at release).
  void moved(int fd);
  // Unlocks, and removes the lock file if there is one.
  void release();

 private:
  int file_ = -1;       // the chip file
  int stand_ = -1;      // the lock file that stands for a missing chip file
  int standfolder_ = -1;  // the folder it is in, as walked
  std::string standname_;
};

}  // namespace sim
