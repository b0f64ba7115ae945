#include "support/tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Where a test program started by this one (a death test run again) finds
// the folder.
constexpr const char* ROOTVAR = "VELKO_TEST_ROOT";

// A folder a test made 0500 or 0000 (a write that must fail): let its owner
// in again, so that it can be removed.
void removetree(const std::string& path) {
  std::error_code ec;
  if (fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  ::chmod(path.c_str(), 0700);
  fs::remove_all(path, ec);
}

struct Root {
  std::string path;
  bool mine = false;  // made by this process, which removes it
  pid_t maker = 0;
  bool failed = false;  // a test of this program failed
  std::mutex lock;
  std::string state;  // this test's, once made
};

Root& root() {
  static Root r;
  return r;
}

// At each test's end its state folder goes.
class Cleanup : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    Root& r = root();
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.state.empty()) discard(r.state);
    r.state.clear();
  }
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override { root().failed = !unit.Passed(); }
};

// At the end of the program that made it (a test program, or another that
// the tests' support serves, such as the golden outputs' runner), the
// whole folder, unless a test failed. A child that ends by exit (a death
// test's) leaves it to its maker.
void removeroot() {
  Root& r = root();
  if (!r.mine || getpid() != r.maker) return;
  if (!r.failed) removetree(r.path);
  else std::printf("A test failed: its files are kept in %s\n", r.path.c_str());
}

// Before main: the folder, TMPDIR, and the listener, while this program has
// one thread alone.
const bool MADE = [] {
  Root& r = root();
  const char* inherited = std::getenv(ROOTVAR);
  if (inherited && *inherited) {
    r.path = inherited;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/velko-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror(pattern.c_str());
      std::abort();
    }
    ::chmod(pattern.c_str(), 01777);
    r.path = pattern;
    r.mine = true;
    r.maker = getpid();
    setenv(ROOTVAR, r.path.c_str(), 1);
  }
  setenv("TMPDIR", r.path.c_str(), 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Cleanup);
  std::atexit(removeroot);
  return true;
}();

}  // namespace

const std::string& testroot() { return root().path; }

std::string maketempdir(const std::string& prefix) {
  std::string pattern = testroot() + "/" + prefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed: " + pattern);
  return pattern;
}

void discard(const std::string& path) {
  if (path.empty()) return;
  if (::testing::Test::HasFailure()) {
    std::printf("Kept for the failed test: %s\n", path.c_str());
    return;
  }
  removetree(path);
}

std::string teststate() {
  Root& r = root();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.state.empty()) r.state = maketempdir("state-");
  return r.state;
}

TempDir::TempDir() : path_(maketempdir("velko")) {}

TempDir::~TempDir() { discard(path_); }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::string file = path_ + "/" + name;
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  return file;
}
