// What a production run keeps on disk besides its outputs: the record of
// every chip, appended a line at a time, and the small state file that
// hands out serial numbers, held under a lock while it is advanced. Both
// are reached by the walk of platform/files/outfile.h (no link followed
// that protected_symlinks would not follow; what is opened is what was
// judged) and take regular files only, the record also a standard stream
// named as a file (/dev/stderr).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/files/outfile.h"

namespace platform {

// Every byte of a file, read as it is (no line ends dropped). 0, or the
// errno of why it could not be read.
int readwhole(const std::string& path, std::string& bytes);

// What a record's file holds, so that a line is appended only to a file of
// that kind: every complete line one that line() takes, and a last line
// without its line end (left by a writer killed in the middle of it) one
// that broken() takes.
struct RecordKind {
  bool (*line)(const std::string& text);
  bool (*broken)(const std::string& tail);
};
// The regular file a record was last judged to be, so that the lines that
// follow into the same file need not read it all again; a file that is
// another by then is judged afresh. The file is held (a descriptor that
// reads and locks nothing) while this lives, so that its inode cannot
// pass to another file meanwhile.
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // Whether st is the file judged last.
  bool is(const struct stat& st) const;
  // The file path leads to, which is st, judged: held from now on.
  void judged(const std::string& path, const struct stat& st);

 private:
  int held_ = -1;
};

// Opens the record path names for the lines to come, nothing written: made
// where it is missing (mode 0666 less the umask; a run that makes it at the
// same moment is no failure), a character device or a FIFO taken as a
// stream, and a regular file only when it is empty or of the kind
// (NOTRECORD, and left as it is, otherwise).
Why openrecord(const std::string& path, const RecordKind& kind, RecordFile& file);
// Appends one line, its '\n' included, to the record path names, opened as
// openrecord does. Under an exclusive lock (flock) on the file, so that
// runs on other ports never interleave their lines: a broken last line of
// the kind is cut off first, anything else not of the kind refuses the
// line (NOTRECORD); the line goes in one write, and is synced before the
// lock goes. A write that fails is cut off again: the file never holds part
// of a line.
Why appendline(const std::string& path, const std::string& line, const RecordKind& kind, RecordFile& file);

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
