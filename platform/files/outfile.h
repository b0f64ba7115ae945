// platform/files: text files read the DOS way, and the one set of rules for every file velko writes.
//
// The files the program writes - read's output, the simulated chip's file,
// the signal trace - under one set of rules:
// - a regular file, or a path that names nothing yet, is replaced whole: a
//   new file beside it, written, synced and renamed over it, with the old
//   one's owner, group and mode; never a file the user could not write
//   itself (read-only, or another user's in a sticky folder);
// - anything else is never replaced: where the output may be one (read's),
//   a character device, a FIFO or what a /proc link names (/dev/stdout) is
//   written into directly; a folder, a socket or a block device is refused;
// - a symbolic link is followed only where the kernel's protected_symlinks
//   would follow it: not another user's link in a sticky world-writable
//   folder (unless the folder is the link owner's), whatever the kernel's
//   setting;
// - every write, sync and close is checked.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace platform {

// Why an output cannot be written: an errno, or one of these.
enum : int {
  NOTREGULAR = -1,   // an output that takes regular files only met something else
  NOTWRITABLE = -2,  // neither a regular file, a character device nor a FIFO
  FOREIGNLINK = -3,  // a link protected_symlinks would not follow
  CHANGED = -4,      // what was opened is not what was judged: swapped meanwhile
  NOTOWN = -5,       // a folder that must be the user's alone is not
  NOHOME = -6,       // no home folder to keep the state in
};
struct Why {
  Why(int c = 0, std::string l = {}) : code(c), link(std::move(l)) {}
  int code;          // 0: nothing against it
  std::string link;  // FOREIGNLINK: the link, as walked
  explicit operator bool() const { return code != 0; }
};
// The reason as a message gives it, in Spanish (CP437): a text of its own
// for each of the codes above and for every errno the C library knows
// (platform/files/reasons.cpp); an unknown number is named as one.
std::string spanishreason(const Why& why);
// The same for an errno alone: every system reason velko shows.
std::string systemreason(int error);

// Where a path leads: the file it names once every symbolic link on the
// way (among its folders too, a chain too) is followed, as an absolute
// path, whether that file exists yet or not. A /proc link at the end
// (/dev/stdout leads to one) names an open file, not a path: it is the
// file itself, to be written into directly.
struct Output {
  std::string file;
  bool direct = false;
};
Why resolveoutput(const std::string& path, Output& out);

// Whether path may be written as an output, and how: direct for a
// character device or a FIFO, which only an output that takes them
// (devices) may be.
Why checkoutput(const std::string& path, bool devices, Output& out);
// The same, and for a file to replace, whether its folder takes a new file
// (one is made and removed again).
Why canwriteoutput(const std::string& path, bool devices);

// Writes bytes as the output path names. A direct output's open waits for
// a reader of a FIFO, like cat's; a termination signal ends the program
// meanwhile. With locked, the new file is locked (flock) before it replaces
// the old one, so that a lock held on the file never lapses, and stays open
// in *locked.
Why writeoutput(const std::string& path, const std::string& bytes, bool devices, int* locked = nullptr);

// Replaces path, a regular file or none yet, with a new empty file that the
// caller writes as it goes: fd is open on it.
Why startoutput(const std::string& path, int& fd);

// Whether two paths name one file: the same device and inode where both
// exist, else the same path once links are followed.
bool samefile(const std::string& a, const std::string& b);

// A file the run reads or writes, and what it is to the run as a message
// names it ("el archivo de entrada"), which another output may not be.
struct RunFile {
  std::string path;
  const char* role;
};

// The folder a path is in: "." for a bare name.
std::string folderof(const std::string& path);

// Writes all n bytes, going on after interruptions; 0, or the errno of the
// write that failed. With signals, a termination signal that interrupts a
// write is acted on (a FIFO or terminal whose reader stalls); one that a
// critical section holds gives the write up instead (EINTR).
int writefully(int fd, const char* p, size_t n, bool signals = false);

}  // namespace platform
