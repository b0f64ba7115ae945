/*
 * Reads, replaces and removes one small file in the state folder. Reading starts from statepath
 * and judges the folder itself, so that it creates nothing, while writing goes through
 * statefolder, which makes the folder first. Removal hands the bare path to removeoutput.
 */
#include "platform/files/statefile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

Why readstatefile(const std::string& name, size_t limit, std::string& text) {
  text.clear();
  std::string folder;
  if (Why why = statepath(folder)) return why;
  // The folder as statefolder() takes it: the user's alone, reached by no
  // link; read from, not made.
  Target t;
  if (Why why = t.walk(folder)) return why;
  if (t.object < 0) return {ENOENT};
  if (t.throughlink || !S_ISDIR(t.st.st_mode) || t.st.st_uid != geteuid() || (t.st.st_mode & (S_IWGRP | S_IWOTH)))
    return {NOTOWN};
  // O_NONBLOCK keeps a FIFO under this name from blocking the open; fstat then refuses it.
  int fd = ::openat(t.object, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {errno == ELOOP ? NOTREGULAR : errno};
  struct stat st;
  Why why;
  if (fstat(fd, &st) != 0) why = {errno};
  else if (!S_ISREG(st.st_mode)) why = {NOTREGULAR};
  else if (st.st_uid != geteuid()) why = {NOTOWN};
  else if (size_t(st.st_size) > limit) why = {EFBIG};
  char buffer[256];
  // The file may grow after fstat, so the loop stops once text passes limit: with a limit of 100,
  // a file grown to 5000 bytes costs one buffer before it is refused.
  while (!why && text.size() <= limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = {errno};
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  ::close(fd);
  if (!why && text.size() > limit) why = {EFBIG};
  if (why) text.clear();
  return why;
}

Why writestatefile(const std::string& name, const std::string& text) {
  std::string folder;
  if (Why why = statefolder(folder)) return why;
  return writeoutput(folder + "/" + name, text, false);
}

Why removestatefile(const std::string& name) {
  std::string folder;
  if (Why why = statepath(folder)) return why;
  return removeoutput(folder + "/" + name);
}

}  // namespace platform
