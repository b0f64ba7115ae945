// The folders and files the tests make, all in one folder of this test
// program's own, so that nothing outlives a test that passed.
#pragma once

#include <string>

// This test program's folder: velko-test-XXXXXX in $TMPDIR (else /tmp),
// made as /tmp is (sticky, everyone may write: a test runs programs as
// other users in folders of its own there). Made before main, and named by
// TMPDIR from then on, for every program the tests start; a test program
// started by one of them (a death test run again) takes the same folder.
// At the end (the exit of the program that made it) it is removed when
// every test passed; when one failed it is kept, and its name printed.
const std::string& testroot();
// A new folder in it, of this prefix and six random characters.
std::string maketempdir(const std::string& prefix);
// What a test made, once it is done with it: removed (a folder with all it
// holds, whatever its permissions) when the test has not failed; kept, with
// its name printed, when it has.
void discard(const std::string& path);

// The folder that stands for the user's state folder (XDG_STATE_HOME) in
// every run the tests start: one for each test, gone as it ends (as
// discard says).
std::string teststate();

// A fresh folder in testroot(), discarded at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file of exactly these bytes into the directory; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};
