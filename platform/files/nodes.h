// Two small helpers of the files that walk paths under the output rules
// (outfile.cpp, statefolder.cpp).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Whether two stats are of one file: the same device and inode.
inline bool samenode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Closes fd where it is open, and marks it closed.
inline void closefd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace platform
