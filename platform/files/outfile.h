// platform/files: text files read the DOS way, and the one set of rules for every file velko writes.
//
// The files the program writes - read's output, the simulated chip's file,
// the signal trace, the state folder's files - under one set of rules,
// judged by what is opened, never by a name looked at earlier:
// - the path is walked one component at a time from a folder descriptor,
//   each component opened without following a link; the last one is judged
//   by its descriptor's fstat;
// - a regular file, or a path that names nothing yet, is replaced whole: a
//   new file in the folder walked to, locked while it is written, synced,
//   renamed over it inside that folder, and the folder synced; it has the
//   old one's owner, group and mode; never a file the user could not write
//   itself (read-only, or another user's in a sticky folder);
// - anything else is never replaced: where the output may be one (read's),
//   a character device or a FIFO is opened for writing in the folder
//   walked to, without following a link, and written only when what was
//   opened is what was judged (device and inode), after every reopen too;
//   a standard stream named as a file (/dev/stdout, /dev/fd/1) is its
//   descriptor, written directly; a folder, a socket or a block device is
//   refused;
// - a symbolic link is followed only where the kernel's protected_symlinks
//   would follow it: not another user's link in a sticky world-writable
//   folder (unless the folder is the link owner's), whatever the kernel's
//   setting; its text is then walked the same way;
// - every write, sync and close is checked.
// Nothing here needs /proc.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Why an output cannot be written: an errno, or one of these.
enum : int {
  NOTREGULAR = -1,   // an output that takes regular files only met something else
  NOTWRITABLE = -2,  // neither a regular file, a character device nor a FIFO
  FOREIGNLINK = -3,  // a link protected_symlinks would not follow
  CHANGED = -4,      // what was opened is not what was judged: swapped meanwhile
  NOTOWN = -5,       // a folder that must be the user's alone is not
  NOHOME = -6,       // no home folder to keep the state in
  NOTRECORD = -7,    // a file to append records to holds something else
  LINKED = -8,       // a file of velko's own that must be no link is one
  FOREIGN = -9,      // a file of velko's own that must be the user's is another's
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

// Where a path leads, walked as above. Holds its descriptors.
class Target {
 public:
  Target() = default;
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // Walks path. Why it cannot lead anywhere: a component missing or no
  // folder (the last one may be missing: it is to be made), a link not to
  // be followed (FOREIGNLINK), a loop (ELOOP), a path that ends in a slash
  // or has no last name ("/", "..": EISDIR). What it leads to is not
  // judged here.
  Why walk(const std::string& path);

  std::string file;   // where it leads, as an absolute path, links followed
  int folder = -1;    // the folder it is in (O_PATH)
  std::string name;   // its name in folder
  int object = -1;    // what it names (O_PATH); -1: nothing yet
  struct stat st = {};  // object's, as judged
  int stream = -1;    // a standard stream named as a file: its descriptor
  bool throughlink = false;  // the last component was a link, followed

 private:
  void reset();
};

// Whether path may be written as an output, and how, with the target
// walked: a stream, or direct (object >= 0 and not regular) for a character
// device or a FIFO, which only an output that takes them (devices) may be.
Why judgeoutput(const std::string& path, bool devices, Target& t);
// The same, and for a file to replace, whether its folder takes a new file
// (one is made and removed again).
Why canwriteoutput(const std::string& path, bool devices);

// The system calls of a replace, as one seam that tests can replace: to see
// that a file is synced before it is renamed and its folder after, or make
// a call fail or a signal come in the middle of one.
struct FileOps {
  int (*openat)(int folder, const char* name, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* p, size_t n);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*fsync)(int fd);
  int (*renameat)(int fromfolder, const char* from, int tofolder, const char* to);
  int (*unlinkat)(int folder, const char* name, int flags);
};
const FileOps& systemfileops();

// Writes bytes as the output path names. A direct output's open waits for
// a reader of a FIFO, like cat's; a termination signal ends the program
// meanwhile. A replace is durable once this returns: the file synced, then
// renamed, then its folder synced. With locked, the new file stays open in
// *locked, with the lock (flock) it was written under, which therefore
// never lapses across the replace.
Why writeoutput(const std::string& path, const std::string& bytes, bool devices, int* locked = nullptr,
                const FileOps& ops = systemfileops());

// Replaces path, a regular file or none yet, with a new empty file that the
// caller writes as it goes: fd is open on it.
Why startoutput(const std::string& path, int& fd, const FileOps& ops = systemfileops());

// A new file's temporary name: ".velko-" and six letters or digits. One
// left in a folder (by SIGKILL, or a machine that stopped) is removed by
// the next replace into that folder, once its writer is provably gone: the
// caller's own file, and no process holds its lock.
bool istempname(const std::string& name);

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

// The folder for what velko keeps between runs: $XDG_STATE_HOME/velko when
// XDG_STATE_HOME is an absolute path, else $HOME/.local/state/velko; made
// where missing (mode 0700, its missing parents too). Refused (NOTOWN)
// unless it is a folder, not a link, of the user's own, that no one else
// may write. path is the folder's, without a slash at the end.
Why statefolder(std::string& path);
// Where that folder is, without making it.
Why statepath(std::string& path);
// The state folder opened to be read, not made: a descriptor on it
// (O_RDONLY, a folder) only when it is a folder of the user's own, not a
// link, that no one else may write (NOTOWN otherwise; ENOENT where it is
// not there). path is the folder's.
Why openstatefolder(int& fd, std::string& path);
// The names in a folder open for reading, but "." and "..".
std::vector<std::string> foldernames(int fd);

// A small file velko keeps for itself (a note in the state folder, a
// backup it names), read as carefully as it was written: opened in its
// folder by descriptor, never through a link (LINKED), never blocking (a
// FIFO is no file), and read only when it is a regular file (NOTREGULAR) of
// the user's own (FOREIGN: root reads only root's), of at most most bytes
// (EFBIG). st is the file's.
Why readownfile(int folder, const std::string& name, size_t most, std::string& bytes, struct stat& st);
// The same for an absolute path, walked as an output is (links among its
// folders followed only where protected_symlinks would).
Why readownpath(const std::string& path, size_t most, std::string& bytes, struct stat& st);

// Makes a new file of exactly these bytes (mode 0600), never one that is
// there already (EEXIST), whole or not at all: written in a temporary file,
// synced, given the name only where it is free, the folder synced.
Why createoutput(const std::string& path, const std::string& bytes);

// Where a path leads, as an absolute path with its links followed (as the
// walk follows them); the path as given where it cannot be walked.
std::string absolutepath(const std::string& path);

// Removes a regular file of the user's own that path leads to, in the
// folder its walk checked; a link that is not to be followed, or anything
// else, is refused and left. Removing nothing (already gone) is no failure.
Why removeoutput(const std::string& path);

// Writes all n bytes, going on after interruptions; 0, or the errno of the
// write that failed. With signals, a termination signal that interrupts a
// write is acted on (a FIFO or terminal whose reader stalls); one that a
// critical section holds gives the write up instead (EINTR).
int writefully(int fd, const char* p, size_t n, bool signals = false);

}  // namespace platform
