/*
 * Finds which processes hold a file open by comparing file identities under procroot, and finds an
 * adapter's tty by scanning its interface's directory under sysroot. The tty path usbtty() returns
 * can be handed to holders(). Both give an empty result when what they look up cannot be read.
 */
#include "platform/usb/holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/files/records.h"

namespace platform {

namespace {

// Inode numbers repeat across file systems, so the device must match too.
bool samefile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string firstline(const std::string& path) {
  std::string text;
  if (readwhole(path, text) != 0) return "";
  return text.substr(0, text.find('\n'));
}

bool number(const char* name) {
  if (!*name) return false;
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

}  // namespace

std::vector<Holder> holders(const std::string& path, const std::string& procroot) {
  std::vector<Holder> found;
  struct stat target;
  if (::stat(path.c_str(), &target) != 0) return found;
  DIR* proc = opendir(procroot.c_str());
  if (!proc) return found;
  const pid_t self = getpid();
  while (dirent* p = readdir(proc)) {
    if (!number(p->d_name) || std::atol(p->d_name) == self) continue;
    std::string fds = procroot + "/" + p->d_name + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir) continue;  // another user's, or gone
    bool holds = false;
    while (dirent* f = readdir(dir)) {
      struct stat st;
      // stat follows the descriptor's link to the open file itself; a descriptor closed since
      // readdir fails here and is skipped.
      if (f->d_name[0] == '.' || ::stat((fds + "/" + f->d_name).c_str(), &st) != 0) continue;
      if (samefile(st, target)) holds = true;
    }
    closedir(dir);
    // Added once per process, however many of its descriptors match; the command is "" if the
    // process has ended by now.
    if (holds) found.push_back({pid_t(std::atol(p->d_name)), firstline(procroot + "/" + p->d_name + "/comm")});
  }
  closedir(proc);
  return found;
}

std::string usbtty(const std::string& path, const std::string& sysroot) {
  // "1-4.2" gives /sys/bus/usb/devices/1-4.2:1.0, configuration 1, interface 0.
  std::string interface = sysroot + "/bus/usb/devices/" + path + ":1.0";
  DIR* dir = opendir(interface.c_str());
  if (!dir) return "";
  std::string tty;
  while (dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, "tty", 3) == 0 && std::strcmp(e->d_name, "tty") != 0) tty = "/dev/" + std::string(e->d_name);
  closedir(dir);
  return tty;
}

}  // namespace platform
