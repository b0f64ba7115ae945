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

namespace {

std::string folderof(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a rename must replace: through symbolic links (a dangling one
// too) to the name they end at.
std::string target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char link[PATH_MAX];
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) break;
    link[n] = 0;
    path = link[0] == '/' ? std::string(link) : folderof(path) + "/" + link;
  }
  return path;
}

int writeout(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    p += w;
    left -= size_t(w);
  }
  return 0;
}

}  // namespace

bool replacefile(const std::string& path, const std::string& bytes, std::string& reason) {
  std::string file = target(path);
  // A short name of its own in the same folder, whatever the target's length.
  std::string temp = folderof(file) + "/.velko-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (!error) {
    struct stat st;
    mode_t mode;
    if (stat(file.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    error = writeout(fd, bytes);
    if (!error && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(temp.c_str(), file.c_str()) != 0) error = errno;
    if (error) unlink(temp.c_str());
  }
  if (error) reason = localetocp437(std::strerror(error));
  return !error;
}

}  // namespace platform
