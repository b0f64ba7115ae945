// What a production run keeps on disk besides its outputs: the record of
// every chip, appended a line at a time, and the small state file that
// hands out serial numbers, held under a lock while it is advanced. Both
// are reached by the walk of platform/files/outfile.h (no link followed
// that protected_symlinks would not follow; what is opened is what was
// judged) and take regular files only, the record also a standard stream
// named as a file (/dev/stderr).
#pragma once

#include <string>

#include "platform/files/outfile.h"

namespace platform {

// Every byte of a file, read as it is (no line ends dropped). 0, or the
// errno of why it could not be read.
int readwhole(const std::string& path, std::string& bytes);

// Appends one line, its '\n' included, to the file path names, made where
// it is missing (mode 0666 less the umask). Under an exclusive lock (flock)
// on the file, so that runs on other ports never interleave their lines: a
// tail without its line end, left by a writer that was killed in the
// middle of one, is cut off first; the line goes in one write, and is
// synced before the lock goes. A write that fails is cut off again: the
// file never holds part of a line.
Why appendline(const std::string& path, const std::string& line);
// Whether path can take such lines: it is walked, judged and opened (made,
// empty, where missing), nothing written.
Why canappend(const std::string& path);

// A small file that holds the state of a run that must never repeat itself
// (the next serial number), under an exclusive lock (flock) from lock to
// unlock: another process that locks it waits meanwhile. Its content is
// replaced whole and durably (outfile.h's replace); the lock moves with it
// to the new file, and a process that was waiting on the old one finds it
// replaced and locks the new one instead.
class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile() { unlock(); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Takes the lock on the file path names, made empty where it is missing,
  // waiting while another process holds it (a termination signal ends the
  // program meanwhile), and reads what it holds.
  Why lock(const std::string& path, std::string& content);
  // Replaces what it holds: synced, renamed over it, its folder synced.
  Why replace(const std::string& content);
  void unlock();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace platform
