/*
 * Mounts a size-limited tmpfs for as long as the object lives. A constructor can't use gtest's
 * fatal assertions, so a failed set-up is recorded and leaves mounted() false for the test to
 * check.
 */
#include "support/smalldisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

SmallDisk::SmallDisk(const std::string& folder, unsigned kib) : path_(folder) {
  mkdir(folder.c_str(), 0755);
  if (geteuid() != 0) {
    ADD_FAILURE() << "a full disk is a tmpfs mounted for the test: run the tests as root (as CI does)";
    return;
  }
  std::string options = "size=" + std::to_string(kib) + "k";
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    ADD_FAILURE() << "mount -t tmpfs -o " << options << " " << folder << ": " << std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // Detaching works even while a file there is still open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

// Call it only when mounted() holds; otherwise the filler grows on the file system beneath the
// folder.
void SmallDisk::fill() const {
  int fd = open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  char block[512] = {};
  while (write(fd, block, sizeof block) > 0) {
  }
  // The last partial block too, a byte at a time.
  while (write(fd, block, 1) > 0) {
  }
  close(fd);
}
