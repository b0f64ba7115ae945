// The state folder (XDG_STATE_HOME/velko, or ~/.local/state/velko), made
// and opened only where it is the user's own, and the files in it read
// only where they are the user's own regular files.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/nodes.h"
#include "platform/files/outfile.h"
#include "platform/process/env.h"

namespace platform {

namespace {

// Makes every missing folder of path, mode 0700, under the output rules.
Why makefolders(const std::string& path, int depth = 0) {
  Target t;
  Why why = t.walk(path);
  // ENOENT from the walk is taken as a folder missing above the last one, so the parent is made
  // first and the path walked again. With /home/u/.local missing, /home/u/.local/state/velko
  // recurses twice, then makes .local, state and velko on the way back. A path of one component
  // has no parent to make.
  if (why.code == ENOENT && depth < 64 && path.find('/', 1) != std::string::npos) {
    if (Why parent = makefolders(folderof(path), depth + 1)) return parent;
    why = t.walk(path);
  }
  if (why) return why;
  if (t.stream >= 0 || (t.object >= 0 && !S_ISDIR(t.st.st_mode))) return {ENOTDIR};
  // EEXIST is no failure: another run may have made the folder since the walk, and statefolder
  // judges whatever stands there.
  if (t.object < 0 && mkdirat(t.folder, t.name.c_str(), 0700) != 0 && errno != EEXIST) return {errno};
  return {};
}

}  // namespace

Why statepath(std::string& path) {
  const char* state = getenvvar("XDG_STATE_HOME");
  const char* home = getenvvar("HOME");
  std::string base;
  // A relative XDG_STATE_HOME is passed over as if it were unset.
  if (state && state[0] == '/') base = state;
  else if (home && home[0] == '/') base = std::string(home) + "/.local/state";
  else return {NOHOME};
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // With trailing slashes gone, /x// gives /x/velko; the root gives /velko, not //velko.
  path = (base == "/" ? "" : base) + "/velko";
  return {};
}

Why statefolder(std::string& path) {
  if (Why why = statepath(path)) return why;
  if (Why why = makefolders(path)) return why;
  Target t;
  // Walked again because makefolders also accepts folders it did not make: this look tells who
  // owns the last one and who may write to it.
  if (Why why = t.walk(path)) return why;
  bool own = t.object >= 0 && !t.throughlink && S_ISDIR(t.st.st_mode) && t.st.st_uid == geteuid() &&
             (t.st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return {own ? 0 : NOTOWN};
}

Why openstatefolder(int& fd, std::string& path) {
  fd = -1;
  if (Why why = statepath(path)) return why;
  Target t;
  if (Why why = t.walk(path)) return why;
  if (t.object < 0) return {ENOENT};
  bool own = !t.throughlink && S_ISDIR(t.st.st_mode) && t.st.st_uid == geteuid() &&
             (t.st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (!own) return {NOTOWN};
  // Opened in the folder the walk reached, then compared with the node judged above, so that a
  // folder swapped in between gives CHANGED.
  fd = ::openat(t.folder, t.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && samenode(st, t.st)) return {};
  closefd(fd);
  return {CHANGED};
}

std::vector<std::string> foldernames(int fd) {
  std::vector<std::string> names;
  // The listing needs a descriptor of its own: closedir closes the one fdopendir took, while the
  // caller's fd stays open with its position unmoved.
  int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    closefd(listing);
    return names;
  }
  while (dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(dir);
  return names;
}

Why readownfile(int folder, const std::string& name, size_t most, std::string& bytes, struct stat& st) {
  bytes.clear();
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? Why(LINKED) : Why(errno);
  Why why;
  if (fstat(fd, &st) != 0) why = {errno};
  else if (!S_ISREG(st.st_mode)) why = {NOTREGULAR};
  else if (st.st_uid != geteuid()) why = {FOREIGN};
  else if (st.st_size < 0 || size_t(st.st_size) > most) why = {EFBIG};
  char block[4096];
  while (!why) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = {errno};
    if (n <= 0) break;
    bytes.append(block, size_t(n));
    // A file of exactly most bytes passes; a longer one is dropped after at most one block too
    // many.
    if (bytes.size() > most) why = {EFBIG};  // grown since
  }
  ::close(fd);
  if (why) bytes.clear();
  return why;
}

Why readownpath(const std::string& path, size_t most, std::string& bytes, struct stat& st) {
  bytes.clear();
  Target t;
  if (Why why = t.walk(path)) return why;
  if (t.stream >= 0) return {NOTREGULAR};
  if (t.throughlink) return {LINKED};
  if (t.object < 0) return {ENOENT};
  // readownfile judges by its own descriptor, so its checks hold for the file actually read, not
  // for what the walk saw.
  return readownfile(t.folder, t.name, most, bytes, st);
}

}  // namespace platform
