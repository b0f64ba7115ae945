#include "platform/files/outfile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/files/nodes.h"
#include "platform/process/env.h"
#include "platform/process/shutdown.h"

namespace platform {

namespace {

constexpr int MAXLINKS = 40;  // the kernel's own limit on the links of one path
constexpr int LOOKUP = O_PATH | O_NOFOLLOW | O_CLOEXEC;
const char TEMPPREFIX[] = ".velko-";
constexpr size_t TEMPLETTERS = 6;

// ---- The walk ----

// Whether protected_symlinks lets the caller follow link, which sits in
// folder: the caller's own link, or one outside a sticky world-writable
// folder, or the folder owner's. Root is held to it too: a link another
// user planted in /tmp must not lead root's writes anywhere.
bool mayfollow(const struct stat& link, const struct stat& folder) {
  if (link.st_uid == geteuid()) return true;
  bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  return !shared || folder.st_uid == link.st_uid;
}

bool onproc(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Folders walked (done, "" for the root) and a rest still to walk, as one
// path without "//" or "/./".
std::string lexical(const std::string& done, const std::string& rest) {
  std::string out = done;
  size_t at = 0;
  while (at < rest.size()) {
    size_t start = rest.find_first_not_of('/', at);
    if (start == std::string::npos) break;
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    if (name == "..") out.erase(out.empty() ? 0 : out.rfind('/'));
    else if (name != ".") out += "/" + name;
    at = end;
  }
  return out;
}

// The descriptor a standard stream's name stands for (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1), or -1. Known by its name, so that it works
// without /proc: /dev/stdout is a link into it.
int streamof(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string folders[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                 "/proc/" + std::to_string(getpid()) + "/fd/"};
  for (const std::string& f : folders) {
    if (path.size() <= f.size() || path.compare(0, f.size(), f) != 0 || path.size() - f.size() > 9) continue;
    if (path.find_first_not_of("0123456789", f.size()) != std::string::npos) continue;
    return std::stoi(path.substr(f.size()));
  }
  return -1;
}

// Where a folder path free of links leads, in one call: openat2 refuses
// every link on the way, so what it opens is what the walk would reach. -1
// where it cannot tell (a link on the way: the walk judges it; a kernel or
// an emulator without openat2).
int openlinkless(int at, const std::string& folder) {
  open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd = syscall(SYS_openat2, at, folder.c_str(), &how, sizeof how);
  return fd < 0 ? -1 : int(fd);
}

// ---- Temporary files ----

// A fresh name for a temporary file.
std::string tempname() {
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[TEMPLETTERS];
  if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
    for (size_t i = 0; i < TEMPLETTERS; ++i) random[i] = (unsigned char)(std::rand());
  std::string name = TEMPPREFIX;
  for (unsigned char r : random) name += LETTERS[r % (sizeof LETTERS - 1)];
  return name;
}

// Removes from folder the temporary files whose writer is provably gone:
// the caller's own, which no process holds locked (a writer locks its file
// from the moment it is made).
void sweep(int folder, const FileOps& ops) {
  int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    closefd(listing);
    return;
  }
  while (dirent* e = readdir(dir)) {
    if (!istempname(e->d_name)) continue;
    int fd = ::openat(folder, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st, now;
    // Still the file that was locked, still under that name: removed.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(folder, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        samenode(st, now))
      ops.unlinkat(folder, e->d_name, 0);
    closefd(fd);
  }
  closedir(dir);
}

// A new temporary file in folder, locked: its descriptor and name, or -1
// with errno. A sweep of another run may remove a file made just before it
// was locked; a file no longer under its name is left for another.
int maketemp(int folder, std::string& name, const FileOps& ops) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = tempname();
    int fd = ops.openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    int locked;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st, now;
    if (locked == 0 && fstat(fd, &st) == 0 && fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        samenode(st, now))
      return fd;
    int error = locked == 0 ? 0 : errno;
    ::close(fd);
    if (error) {
      ops.unlinkat(folder, name.c_str(), 0);
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

// ---- Writing ----

int writeby(const FileOps& ops, int fd, const char* p, size_t n, bool signals) {
  while (n > 0) {
    ssize_t w = ops.write(fd, p, n);
    if (w < 0 && errno == EINTR) {
      if (!signals) continue;
      checksignals();
      // Held by a critical section, whose work goes on: a message that
      // blocks (a stalled terminal or pipe) is not worth waiting for.
      if (PENDINGSIGNAL && incritical()) return EINTR;
      continue;
    }
    if (w <= 0) return w < 0 ? errno : EIO;
    p += w;
    n -= size_t(w);
  }
  return 0;
}

// Why the existing regular file could not be replaced by the caller, or 0:
// a file its owner made read-only is not to be overwritten, and in a
// sticky folder (a shared /tmp) only the file's or the folder's owner may
// replace it.
int whyunreplaceable(const Target& t) {
  if (faccessat(t.folder, t.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return errno;
  uid_t me = geteuid();
  struct stat folder;
  if (me != 0 && t.st.st_uid != me && fstat(t.folder, &folder) == 0 && (folder.st_mode & S_ISVTX) &&
      folder.st_uid != me)
    return FOREIGN;
  return 0;
}

// Gives the new file fd, about to replace the file judged (if any), that
// file's owner and group (where the process may set them) and permissions,
// or the usual permissions of a new file. An errno when the permissions
// cannot be set, else 0.
int keepowner(int fd, const Target& t, const FileOps& ops) {
  mode_t mode;
  if (t.object >= 0) {
    // Run as root, a user's file stays the user's; anyone keeps the file's
    // group where they belong to it. Otherwise the new file is the
    // process's own, as any file it makes.
    if (ops.fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
      int ignored = ops.fchown(fd, uid_t(-1), t.st.st_gid);
      (void)ignored;
    }
    mode = t.st.st_mode & 07777;  // after the owner: a change of owner clears set-id bits
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return ops.fchmod(fd, mode) != 0 ? errno : 0;
}

// Whether the target's name still holds what was judged (or still nothing).
bool unchanged(const Target& t) {
  struct stat now;
  if (fstatat(t.folder, t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT && t.object < 0;
  return t.object >= 0 && samenode(now, t.st);
}

// Syncs the folder, so that a rename in it outlasts a crash. A file system
// that cannot sync a folder (EINVAL) keeps it as it can.
int syncfolder(int folder, const FileOps& ops) {
  int fd = ops.openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = ops.fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  ::close(fd);
  return error;
}

// The new file, written, synced and renamed over the target inside the
// folder walked to, then the folder synced. No signal is acted on in
// between: the temporary file is always renamed or removed. With keep, it
// stays open (and locked) in *keep.
int replacewith(const Target& t, const std::string& bytes, int* keep, const FileOps& ops) {
  sweep(t.folder, ops);
  std::string temp;
  int fd = maketemp(t.folder, temp, ops);
  if (fd < 0) return errno;
  int error = writeby(ops, fd, bytes.data(), bytes.size(), false);
  if (!error) error = keepowner(fd, t, ops);
  if (!error && ops.fsync(fd) != 0) error = errno;
  if (!error && !unchanged(t)) error = CHANGED;
  if (!error && ops.renameat(t.folder, temp.c_str(), t.folder, t.name.c_str()) != 0) error = errno;
  if (error) {
    ops.unlinkat(t.folder, temp.c_str(), 0);
    ::close(fd);
    return error;
  }
  // In place: even where the folder's sync fails, the file kept is this one.
  error = syncfolder(t.folder, ops);
  if (keep) *keep = fd;
  else if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
  return error;
}

// Into a character device or a FIFO, opened in its folder without following
// a link, and only once it is what was judged: a swap in between (a link,
// another FIFO) is refused, never written into. Opened to append, so that
// an output redirected with >> keeps what it held.
int writedirect(const Target& t, const std::string& bytes) {
  int fd;
  for (;;) {
    fd = ::openat(t.folder, t.name.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) == 0 && samenode(st, t.st)) break;
      ::close(fd);
      return CHANGED;
    }
    if (errno == ELOOP) return CHANGED;  // a link now
    if (errno != EINTR) return errno;
    checksignals();  // a FIFO's open waits for a reader; then it is opened, and compared, again
  }
  int error = writefully(fd, bytes.data(), bytes.size(), true);
  if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
  return error;
}

bool direct(const Target& t) { return t.stream >= 0 || (t.object >= 0 && !S_ISREG(t.st.st_mode)); }

}  // namespace

// ---- Target ----

Target::~Target() { reset(); }

void Target::reset() {
  closefd(folder);
  closefd(object);
  file.clear();
  name.clear();
  st = {};
  stream = -1;
  throughlink = false;
}

namespace {

// A link met on the walk, the links'th: its text read, where the rules let
// it be followed, and put before the rest of the path; from the root
// again for an absolute one. The link's descriptor is closed.
Why followlink(int fd, const struct stat& here, const std::string& at, bool last, int links, int& folder,
               std::string& done, std::string& rest) {
  char text[PATH_MAX];
  ssize_t n = -1;
  struct stat in;
  Why why;
  if (fstat(folder, &in) != 0) why = {errno};
  else if (!mayfollow(here, in)) why = {FOREIGNLINK, at};
  else if (links > MAXLINKS) why = {ELOOP};
  else if (last && onproc(folder)) why = {NOTWRITABLE};  // an open file of another process, no path
  else if ((n = readlinkat(fd, "", text, sizeof text)) < 0) why = {errno};
  else if (size_t(n) == sizeof text) why = {ENAMETOOLONG};
  ::close(fd);
  if (why) return why;
  if (text[0] == '/') {
    closefd(folder);
    folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return {errno};
    done.clear();
  }
  rest = std::string(text, size_t(n)) + "/" + rest;
  return {};
}

}  // namespace

Why Target::walk(const std::string& path) {
  reset();
  if (path.empty()) return {ENOENT};
  if (path.back() == '/') return {EISDIR};  // an output is never a folder
  std::string done;  // the folders walked, links followed; "" is the root
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {errno};
    done = std::strcmp(cwd, "/") == 0 ? "" : cwd;
  }
  folder = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return {errno};
  std::string rest = path;
  if ((stream = streamof(lexical(done, rest))) >= 0) return {};
  // The folders at once where no link is on the way; the walk below, one
  // component at a time, where one is, or where the kernel cannot tell.
  size_t slash = rest.rfind('/');
  if (slash != std::string::npos) {
    std::string folders = rest.substr(0, slash + 1);
    int at = openlinkless(folder, folders);
    if (at >= 0) {
      closefd(folder);
      folder = at;
      done = lexical(done, folders);
      rest = rest.substr(slash + 1);
    }
  }
  int links = 0;
  for (;;) {
    if ((stream = streamof(lexical(done, rest))) >= 0) return {};
    size_t start = rest.find_first_not_of('/');
    if (start == std::string::npos) return {EISDIR};  // the path names a folder ("/", "..")
    size_t end = rest.find('/', start);
    name = rest.substr(start, end - start);
    rest = end == std::string::npos ? "" : rest.substr(end);
    bool last = rest.find_first_not_of('/') == std::string::npos;
    if (name == ".") continue;
    int fd = ::openat(folder, name.c_str(), name == ".." ? O_PATH | O_DIRECTORY | O_CLOEXEC : LOOKUP);
    if (fd < 0) {
      if (errno != ENOENT || !last) return {errno};
      file = done + "/" + name;  // not there yet: to be made
      return {};
    }
    if (name == "..") {
      closefd(folder);
      folder = fd;
      done.erase(done.empty() ? 0 : done.rfind('/'));
      continue;
    }
    struct stat here;
    if (fstat(fd, &here) != 0) {
      int error = errno;
      ::close(fd);
      return {error};
    }
    std::string at = done + "/" + name;
    if (S_ISLNK(here.st_mode)) {
      Why why = followlink(fd, here, at, last, ++links, folder, done, rest);
      if (why) return why;
      throughlink = throughlink || last;
      continue;
    }
    if (!last) {
      if (!S_ISDIR(here.st_mode)) {
        ::close(fd);
        return {ENOTDIR};
      }
      closefd(folder);
      folder = fd;
      done = at;
      continue;
    }
    object = fd;
    st = here;
    file = at;
    return {};
  }
}

// ---- The rules ----

Why judgeoutput(const std::string& path, bool devices, Target& t) {
  if (Why why = t.walk(path)) return why;
  if (t.stream >= 0) {
    struct stat st;
    if (fstat(t.stream, &st) != 0) return {errno};
    return {devices ? 0 : NOTREGULAR};
  }
  if (t.object < 0) return {};
  if (S_ISDIR(t.st.st_mode)) return {EISDIR};
  if (S_ISREG(t.st.st_mode)) return {whyunreplaceable(t)};
  if (!devices) return {NOTREGULAR};
  if (!S_ISCHR(t.st.st_mode) && !S_ISFIFO(t.st.st_mode)) return {NOTWRITABLE};
  return {};
}

Why canwriteoutput(const std::string& path, bool devices) {
  Target t;
  if (Why why = judgeoutput(path, devices, t)) return why;
  if (direct(t)) return {};
  std::string temp;
  int fd = maketemp(t.folder, temp, systemfileops());
  if (fd < 0) return {errno};
  unlinkat(t.folder, temp.c_str(), 0);
  ::close(fd);
  return {};
}

const FileOps& systemfileops() {
  static const FileOps ops = {
      [](int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); },
      ::write,
      ::fchown,
      ::fchmod,
      ::fsync,
      ::renameat,
      ::unlinkat,
  };
  return ops;
}

Why writeoutput(const std::string& path, const std::string& bytes, bool devices, int* locked, const FileOps& ops) {
  Target t;
  if (Why why = judgeoutput(path, devices, t)) return why;
  if (t.stream >= 0) return {writefully(t.stream, bytes.data(), bytes.size(), true)};
  if (direct(t)) return {writedirect(t, bytes)};
  return {replacewith(t, bytes, locked, ops)};
}

Why startoutput(const std::string& path, int& fd, const FileOps& ops) {
  Target t;
  fd = -1;
  if (Why why = judgeoutput(path, false, t)) return why;
  return {replacewith(t, "", &fd, ops)};
}

bool istempname(const std::string& name) {
  size_t prefix = sizeof TEMPPREFIX - 1;
  if (name.size() != prefix + TEMPLETTERS || name.compare(0, prefix, TEMPPREFIX) != 0) return false;
  for (size_t i = prefix; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool samefile(const std::string& a, const std::string& b) {
  Target ta, tb;
  if (ta.walk(a) || tb.walk(b)) return a == b;
  struct stat sa, sb;
  auto statof = [](const Target& t, struct stat& st) {
    if (t.stream >= 0) return fstat(t.stream, &st) == 0;
    st = t.st;
    return t.object >= 0;
  };
  if (statof(ta, sa) && statof(tb, sb)) return samenode(sa, sb);
  return ta.stream < 0 && tb.stream < 0 && ta.file == tb.file;
}

std::string folderof(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Why createoutput(const std::string& path, const std::string& bytes) {
  Target t;
  if (Why why = t.walk(path)) return why;
  if (t.stream >= 0 || t.object >= 0 || t.throughlink) return {EEXIST};
  const FileOps& ops = systemfileops();
  sweep(t.folder, ops);
  std::string temp;
  int fd = maketemp(t.folder, temp, ops);
  if (fd < 0) return {errno};
  int error = writeby(ops, fd, bytes.data(), bytes.size(), false);
  if (!error && ::fsync(fd) != 0) error = errno;
  // The name only where it is free: a rename that replaces nothing, or
  // where the file system cannot tell, a link, which never replaces.
  if (!error && renameat2(t.folder, temp.c_str(), t.folder, t.name.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
      error = linkat(t.folder, temp.c_str(), t.folder, t.name.c_str(), 0) != 0 ? errno : 0;
      ::unlinkat(t.folder, temp.c_str(), 0);
    }
  }
  if (error) ::unlinkat(t.folder, temp.c_str(), 0);
  ::close(fd);
  if (error) return {error};
  return {syncfolder(t.folder, ops)};
}

std::string absolutepath(const std::string& path) {
  Target t;
  if (t.walk(path) || t.stream >= 0 || t.file.empty()) return path;
  return t.file;
}

Why removeoutput(const std::string& path) {
  Target t;
  if (Why why = t.walk(path)) return why.code == ENOENT ? Why() : why;
  if (t.object < 0) return {};
  if (!S_ISREG(t.st.st_mode)) return {NOTREGULAR};
  if (t.st.st_uid != geteuid()) return {FOREIGN};
  if (unlinkat(t.folder, t.name.c_str(), 0) != 0 && errno != ENOENT) return {errno};
  return {};
}

int writefully(int fd, const char* p, size_t n, bool signals) { return writeby(systemfileops(), fd, p, n, signals); }

}  // namespace platform
