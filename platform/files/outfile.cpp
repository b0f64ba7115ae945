#include "platform/files/outfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/process/shutdown.h"

namespace platform {

namespace {

constexpr int MAXLINKS = 40;  // the kernel's own limit on the links of one path

// Whether protected_symlinks lets the caller follow link, which sits in
// folder: the caller's own link, or one outside a sticky world-writable
// folder, or the folder owner's. Root is held to it too: a link another
// user planted in /tmp must not lead root's writes anywhere.
bool mayfollow(const struct stat& link, const std::string& folder) {
  struct stat f;
  if (link.st_uid == geteuid() || stat(folder.c_str(), &f) != 0) return true;
  bool shared = (f.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  return !shared || f.st_uid == link.st_uid;
}

bool onproc(const std::string& folder) {
  struct statfs fs;
  return statfs(folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Why the existing regular file could not be replaced by the caller, or 0:
// a file its owner made read-only is not to be overwritten, and in a
// sticky folder (a shared /tmp) only the file's or the folder's owner may
// replace it.
int whyunreplaceable(const std::string& file, const struct stat& st) {
  if (faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  uid_t me = geteuid();
  struct stat folder;
  if (me != 0 && st.st_uid != me && stat(folderof(file).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
      folder.st_uid != me)
    return EPERM;
  return 0;
}

// Gives the new file fd, about to replace target, the old file's owner and
// group (where the process may set them) and permissions, or the usual
// permissions of a new file. An errno when the permissions cannot be set,
// else 0.
int keepowner(int fd, const std::string& target) {
  struct stat st;
  mode_t mode;
  if (stat(target.c_str(), &st) == 0) {
    // Run as root, a user's file stays the user's; anyone keeps the file's
    // group where they belong to it. Otherwise the new file is the
    // process's own, as any file it makes.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      int ignored = fchown(fd, uid_t(-1), st.st_gid);
      (void)ignored;
    }
    mode = st.st_mode & 07777;  // after the owner: a change of owner clears set-id bits
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return fchmod(fd, mode) != 0 ? errno : 0;
}

// A temporary file's name in target's folder. It is short and fixed, so it
// fits however long the target's name is.
std::string tempbeside(const std::string& target) { return folderof(target) + "/.velko-XXXXXX"; }

// The new file beside file, written, synced, renamed over it. With keep, it
// stays open in *keep, locked first when lock.
int replacewith(const std::string& file, const std::string& bytes, int* keep, bool lock) {
  std::string temp = tempbeside(file);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = writefully(fd, bytes.data(), bytes.size());
  if (!error) error = keepowner(fd, file);
  if (!error && fsync(fd) != 0) error = errno;
  if (!error && lock && flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
  if (!keep && ::close(fd) != 0 && !error) error = errno;
  if (!error && std::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error) unlink(temp.c_str());
  if (keep && error) ::close(fd);
  if (keep && !error) *keep = fd;
  return error;
}

// Into a device, a FIFO or an open file, with no file of its own: opened to
// append, so that a standard output redirected with >> keeps what it held.
int writedirect(const std::string& file, const std::string& bytes) {
  int fd;
  while ((fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC)) < 0 && errno == EINTR)
    checksignals();
  if (fd < 0) return errno;
  int error = writefully(fd, bytes.data(), bytes.size(), true);
  if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
  return error;
}

}  // namespace

Why resolveoutput(const std::string& path, Output& out) {
  out = {};
  if (path.empty()) return {ENOENT};
  if (path.back() == '/') return {EISDIR};  // an output is never a folder
  std::string done;  // the folders walked, links followed; "" is the root
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {errno};
    done = std::strcmp(cwd, "/") == 0 ? "" : cwd;
  }
  std::string rest = path;
  int links = 0;
  for (;;) {
    size_t start = rest.find_first_not_of('/');
    if (start == std::string::npos) break;
    size_t end = rest.find('/', start);
    std::string name = rest.substr(start, end - start);
    rest = end == std::string::npos ? "" : rest.substr(end);
    bool last = rest.find_first_not_of('/') == std::string::npos;
    if (name == ".") continue;
    if (name == "..") {
      done.erase(done.empty() ? 0 : done.rfind('/'));
      continue;
    }
    std::string at = done + "/" + name, folder = done.empty() ? "/" : done;
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT || !last) return {errno};
      out.file = at;  // not there yet: to be made
      return {};
    }
    if (!S_ISLNK(st.st_mode)) {
      done = at;
      continue;
    }
    if (!mayfollow(st, folder)) return {FOREIGNLINK, at};
    if (++links > MAXLINKS) return {ELOOP};
    if (last && onproc(folder)) {  // its text ("pipe:[1234]") is no path
      out.file = at;
      out.direct = true;
      return {};
    }
    char text[PATH_MAX];
    ssize_t n = readlink(at.c_str(), text, sizeof text);
    if (n < 0) return {errno};
    if (size_t(n) == sizeof text) return {ENAMETOOLONG};
    if (text[0] == '/') done.clear();
    rest = std::string(text, size_t(n)) + "/" + rest;
  }
  out.file = done.empty() ? "/" : done;
  return {};
}

Why checkoutput(const std::string& path, bool devices, Output& out) {
  if (Why why = resolveoutput(path, out)) return why;
  struct stat st;
  if (stat(out.file.c_str(), &st) != 0) return {errno == ENOENT && !out.direct ? 0 : errno};
  if (S_ISDIR(st.st_mode)) return {EISDIR};
  if (S_ISREG(st.st_mode) && !out.direct) return {whyunreplaceable(out.file, st)};
  if (!devices) return {NOTREGULAR};
  if (!out.direct && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return {NOTWRITABLE};
  out.direct = true;
  return {};
}

Why canwriteoutput(const std::string& path, bool devices) {
  Output out;
  if (Why why = checkoutput(path, devices, out)) return why;
  if (out.direct) return {};
  std::string temp = tempbeside(out.file);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return {errno};
  ::close(fd);
  unlink(temp.c_str());
  return {};
}

Why writeoutput(const std::string& path, const std::string& bytes, bool devices, int* locked) {
  Output out;
  if (Why why = checkoutput(path, devices, out)) return why;
  if (out.direct) return {writedirect(out.file, bytes)};
  return {replacewith(out.file, bytes, locked, locked != nullptr)};
}

Why startoutput(const std::string& path, int& fd) {
  Output out;
  fd = -1;
  if (Why why = checkoutput(path, false, out)) return why;
  return {replacewith(out.file, "", &fd, false)};
}

bool samefile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  Output ra, rb;
  if (resolveoutput(a, ra) || resolveoutput(b, rb)) return a == b;
  return ra.file == rb.file;
}

std::string folderof(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int writefully(int fd, const char* p, size_t n, bool signals) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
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

}  // namespace platform
