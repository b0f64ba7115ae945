#include "platform/outfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/charset.h"

namespace platform {

std::string replacedpath(const std::string& path) {
  std::string at = path;
  char link[PATH_MAX];
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain
    ssize_t n = readlink(at.c_str(), link, sizeof link);
    if (n <= 0 || size_t(n) == sizeof link) break;  // not a link
    std::string next(link, size_t(n));
    at = next[0] == '/' ? next : folderof(at) + "/" + next;
  }
  return at;
}

std::string folderof(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string tempbeside(const std::string& target) { return folderof(target) + "/.velko-XXXXXX"; }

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

int writefully(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    p += w;
    n -= size_t(w);
  }
  return 0;
}

bool replacefile(const std::string& path, const std::string& bytes, std::string& reason) {
  std::string file = replacedpath(path);
  std::string temp = tempbeside(file);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (!error) {
    error = writefully(fd, bytes.data(), bytes.size());
    if (!error) error = keepowner(fd, file);
    if (!error && fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(temp.c_str(), file.c_str()) != 0) error = errno;
    if (error) unlink(temp.c_str());
  }
  if (error) reason = localetocp437(std::strerror(error));
  return !error;
}

}  // namespace platform
