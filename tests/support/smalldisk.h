// A small file system of its own (a tmpfs of a few KiB, mounted in a test's
// folder) that a test fills up, to see what a run does when a write meets a
// full disk. Mounting needs root: as any other user the fixture fails the
// test, naming why, rather than skip it.
#pragma once

#include <string>

class SmallDisk {
 public:
  // A tmpfs of kib KiB at folder (made where missing).
  SmallDisk(const std::string& folder, unsigned kib);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  // Takes every block that is left: a file grown until the disk is full.
  void fill() const;

 private:
  std::string path_;
  bool mounted_ = false;
};
