// The rules of every file velko writes, in the process: where a path
// leads (with and without the kernel's one-call lookup), a replace that
// outlasts a crash, no temporary file left by any signal, and the leftovers
// of a killed run cleared, but never a live one's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/files/outfile.h"
#include "platform/process/shutdown.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

constexpr uid_t NOBODY = 65534;

std::vector<std::string> temps(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (platform::istempname(e.path().filename())) out.push_back(e.path().filename());
  return out;
}

std::string real(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? buf : path;
}

// ---- Where a path leads ----

// Every case of the walk over one folder of files and links; "" when each
// leads where it should, else what went wrong.
std::string walkfailures(const std::string& d) {
  struct Case {
    std::string path;
    int code;          // the Why
    std::string file;  // where it leads ("" when it fails or is a stream)
    int stream;
  } cases[] = {
      {d + "/file", 0, d + "/file", -1},
      {d + "/missing", 0, d + "/missing", -1},
      {d + "/missing/x", ENOENT, "", -1},
      {d + "/file/x", ENOTDIR, "", -1},
      {d + "/link", 0, d + "/file", -1},
      {d + "/chain", 0, d + "/file", -1},
      {d + "/absolute", 0, d + "/file", -1},
      {d + "/dirlink/file", 0, d + "/file", -1},
      {d + "/sub/../file", 0, d + "/file", -1},
      {d + "/sub/./new", 0, d + "/sub/new", -1},
      {d + "/dangling", 0, d + "/sub/notyet", -1},
      {d + "/loop1", ELOOP, "", -1},
      {d + "/", EISDIR, "", -1},
      {d + "/sub/..", EISDIR, "", -1},
      {d + "/shared/theirs", platform::FOREIGNLINK, "", -1},
      {d + "/shared/theirs/x", platform::FOREIGNLINK, "", -1},
      {"/dev/stdout", 0, "", 1},
      {"/dev/fd/2", 0, "", 2},
      {"/proc/self/fd/1", 0, "", 1},
      {"//dev/./stdout", 0, "", 1},
  };
  std::string failures;
  for (const Case& c : cases) {
    if (c.code == platform::FOREIGNLINK && geteuid() != 0) continue;  // another user's link takes root to plant
    platform::Target t;
    platform::Why why = t.walk(c.path);
    bool good = why.code == c.code && t.stream == c.stream && (why || c.stream >= 0 || t.file == c.file);
    if (!good)
      failures += c.path + ": " + std::to_string(why.code) + " " + t.file + " stream " + std::to_string(t.stream) + "\n";
  }
  return failures;
}

void makewalkfolder(const std::string& d) {
  std::filesystem::create_directory(d + "/sub");
  std::FILE* f = std::fopen((d + "/file").c_str(), "w");
  std::fclose(f);
  symlink("file", (d + "/link").c_str());
  symlink("link", (d + "/chain").c_str());
  symlink((d + "/file").c_str(), (d + "/absolute").c_str());
  symlink(".", (d + "/dirlink").c_str());
  symlink("sub/notyet", (d + "/dangling").c_str());
  symlink("loop2", (d + "/loop1").c_str());
  symlink("loop1", (d + "/loop2").c_str());
  mkdir((d + "/shared").c_str(), 0777);
  chmod((d + "/shared").c_str(), 01777);
  symlink(d.c_str(), (d + "/shared/theirs").c_str());
  lchown((d + "/shared/theirs").c_str(), NOBODY, NOBODY);
}

// The kernel (or an emulator) without openat2: it says ENOSYS.
void noopenat2() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    std::exit(3);
}

TEST(Outfile, APathLeadsWhereItsLinksAllowWithOrWithoutOpenat2) {
  TempDir dir;
  const std::string d = real(dir.path());
  makewalkfolder(d);
  EXPECT_EQ(walkfailures(d), "");
  EXPECT_EXIT(
      {
        noopenat2();
        std::string failures = walkfailures(d);
        std::fputs(failures.c_str(), stderr);
        std::exit(failures.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

// ---- A replace that outlasts a crash ----

// A model of what a crash keeps: data written is on the disk once its file
// is synced, a rename once its folder is.
struct Disk {
  std::set<int> unsynced;         // files written since their last sync
  bool renamedunsynced = false;   // a rename of a file whose data was not on the disk yet
  bool folderunsynced = false;    // a rename not on the disk yet
} DISK;

bool isfolder(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

platform::FileOps diskops() {
  platform::FileOps ops = platform::systemfileops();
  ops.write = [](int fd, const void* p, size_t n) {
    DISK.unsynced.insert(fd);
    return ::write(fd, p, n);
  };
  ops.fchmod = [](int fd, mode_t mode) {
    DISK.unsynced.insert(fd);  // metadata is data too, to a crash
    return ::fchmod(fd, mode);
  };
  ops.fsync = [](int fd) {
    if (isfolder(fd)) DISK.folderunsynced = false;
    else DISK.unsynced.erase(fd);
    return ::fsync(fd);
  };
  ops.renameat = [](int a, const char* from, int b, const char* to) {
    DISK.renamedunsynced = DISK.renamedunsynced || !DISK.unsynced.empty();
    DISK.folderunsynced = true;
    return ::renameat(a, from, b, to);
  };
  return ops;
}

TEST(Outfile, AReplaceIsOnTheDiskWhenItReturns) {
  TempDir dir;
  const platform::FileOps ops = diskops();
  for (bool exists : {false, true}) {
    DISK = {};
    std::string path = dir.path() + "/out.hex";
    ASSERT_FALSE(platform::writeoutput(path, "new\n", false, nullptr, ops));
    EXPECT_EQ(readfile(path), "new\n");
    EXPECT_FALSE(DISK.renamedunsynced) << "renamed before its data was synced; existing " << exists;
    EXPECT_FALSE(DISK.folderunsynced) << "its folder not synced after the rename; existing " << exists;
  }
  DISK = {};
  int fd = -1;
  ASSERT_FALSE(platform::startoutput(dir.path() + "/run.vcd", fd, ops));
  ::close(fd);
  EXPECT_FALSE(DISK.renamedunsynced || DISK.folderunsynced);
}

// ---- No temporary file left by a signal, whenever it comes ----

int STEP = 0, RAISEAT = 0, RAISE = 0;
void step() {
  if (++STEP == RAISEAT) raise(RAISE);
}
platform::FileOps raisingops() {
  platform::FileOps ops = platform::systemfileops();
  ops.openat = [](int f, const char* n, int flags, mode_t m) {
    step();
    return ::openat(f, n, flags, m);
  };
  ops.write = [](int fd, const void* p, size_t n) {
    step();
    return ::write(fd, p, n);
  };
  ops.fchown = [](int fd, uid_t u, gid_t g) {
    step();
    return ::fchown(fd, u, g);
  };
  ops.fchmod = [](int fd, mode_t m) {
    step();
    return ::fchmod(fd, m);
  };
  ops.fsync = [](int fd) {
    step();
    return ::fsync(fd);
  };
  ops.renameat = [](int a, const char* from, int b, const char* to) {
    step();
    return ::renameat(a, from, b, to);
  };
  return ops;
}

TEST(Outfile, NoSignalLeavesATemporaryFileWhereverItComes) {
  TempDir dir;
  const std::string path = dir.write("out.hex", "old\n");
  // The calls of one replace, counted.
  STEP = RAISEAT = 0;
  ASSERT_FALSE(platform::writeoutput(path, "new\n", false, nullptr, raisingops()));
  const int steps = STEP;
  ASSERT_GE(steps, 6);  // the temporary file, its write, owner, mode, sync, rename, the folder's sync
  dir.write("out.hex", "old\n");
  for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGRTMIN + 3}) {
    for (int at = 1; at <= steps; ++at) {
      EXPECT_EXIT(
          {
            platform::catchsignals();
            STEP = 0;
            RAISEAT = at;
            RAISE = sig;
            platform::writeoutput(path, "new\n", false, nullptr, raisingops());
            platform::checksignals();
            std::exit(0);
          },
          ::testing::KilledBySignal(sig), "")
          << strsignal(sig) << " at call " << at;
      EXPECT_EQ(temps(dir.path()), std::vector<std::string>{}) << strsignal(sig) << " at call " << at;
      std::string now = readfile(path);
      EXPECT_TRUE(now == "old\n" || now == "new\n") << now;
    }
  }
}

// ---- The leftovers of a run that was killed ----

// A writer in a child of its own, held in the sync of its temporary file
// (written and locked by then), as a kill or a slow disk would find it. It
// returns once the child is there: a temporary file seen in the folder may
// not be locked yet, and a save that comes between the creation and the
// lock rightly takes it for a dead writer's.
int heldready = -1;  // the child's end of the pipe that says it is held

pid_t heldwriter(const std::string& path) {
  int held[2];
  if (pipe(held) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(held[0]);
    platform::FileOps ops = platform::systemfileops();
    heldready = held[1];
    ops.fsync = [](int) {
      char byte = 1;
      (void)!write(heldready, &byte, 1);
      pause();
      return 0;
    };
    platform::writeoutput(path, "held\n", false, nullptr, ops);
    _exit(0);
  }
  close(held[1]);
  char byte;
  ssize_t n;
  while ((n = read(held[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  close(held[0]);
  return n == 1 ? child : -1;
}

TEST(Outfile, ALaterSaveRemovesOnlyALeftoverWhoseWriterIsProvablyGone) {
  TempDir dir;
  const std::string out = dir.path() + "/out.hex";
  // Killed while writing: its file is removed by the next save there.
  pid_t killed = heldwriter(out);
  ASSERT_GT(killed, 0);
  ASSERT_FALSE(temps(dir.path()).empty());
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  ASSERT_FALSE(platform::writeoutput(out, "mine\n", false));
  EXPECT_EQ(temps(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(readfile(out), "mine\n");

  // Alive: its file stays, locked, and its write goes on.
  pid_t alive = heldwriter(out);
  ASSERT_GT(alive, 0);
  std::vector<std::string> live = temps(dir.path());
  ASSERT_FALSE(platform::writeoutput(dir.path() + "/other.hex", "other\n", false));
  EXPECT_EQ(temps(dir.path()), live);
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);

  // Another user's, or a name that only looks like one: left alone.
  if (geteuid() == 0) {
    std::string theirs = dir.write(".velko-Abc123", "theirs\n");
    chown(theirs.c_str(), NOBODY, NOBODY);
  }
  dir.write(".velko-0123456789abcdef.lock", "");
  dir.write(".velko-abc", "");
  std::set<std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) before.insert(e.path().filename());
  for (const std::string& t : live) before.erase(t);  // dead now
  ASSERT_FALSE(platform::writeoutput(out, "again\n", false));
  std::set<std::string> after;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) after.insert(e.path().filename());
  EXPECT_EQ(after, before);
}

// ---- The state folder ----

TEST(Outfile, TheStateFolderIsTheUsersOwnMadeWhereMissing) {
  TempDir dir;
  const std::string d = real(dir.path());
  auto run = [&](const char* state, const std::string& home, std::string& path) {
    if (state) setenv("XDG_STATE_HOME", state, 1);
    else unsetenv("XDG_STATE_HOME");
    if (home.empty()) unsetenv("HOME");
    else setenv("HOME", home.c_str(), 1);
    return platform::statefolder(path);
  };
  const char* savedhome = getenv("HOME");
  std::string keephome = savedhome ? savedhome : "";
  std::string path;

  // $HOME/.local/state/velko, every missing folder made 0700.
  mkdir((d + "/home").c_str(), 0755);
  ASSERT_FALSE(run(nullptr, d + "/home", path));
  EXPECT_EQ(path, d + "/home/.local/state/velko");
  for (const char* made : {"/home/.local", "/home/.local/state", "/home/.local/state/velko"}) {
    struct stat st;
    ASSERT_EQ(stat((d + made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  // An absolute XDG_STATE_HOME comes first, a relative one is no such
  // setting; no HOME then is said.
  ASSERT_FALSE(run((d + "/xdg/").c_str(), d + "/home", path));
  EXPECT_EQ(path, d + "/xdg/velko");
  ASSERT_FALSE(run("relative", d + "/home", path));
  EXPECT_EQ(path, d + "/home/.local/state/velko");
  EXPECT_EQ(run("relative", "", path).code, platform::NOHOME);
  // Not the user's own: a link, another user's, one others may write.
  mkdir((d + "/bad").c_str(), 0755);
  symlink((d + "/home/.local/state/velko").c_str(), (d + "/bad/velko").c_str());
  EXPECT_EQ(run((d + "/bad").c_str(), "", path).code, platform::NOTOWN);
  mkdir((d + "/open").c_str(), 0755);
  mkdir((d + "/open/velko").c_str(), 0777);
  chmod((d + "/open/velko").c_str(), 0777);
  EXPECT_EQ(run((d + "/open").c_str(), "", path).code, platform::NOTOWN);
  if (geteuid() == 0) {
    mkdir((d + "/theirs").c_str(), 0755);
    mkdir((d + "/theirs/velko").c_str(), 0700);
    chown((d + "/theirs/velko").c_str(), NOBODY, NOBODY);
    EXPECT_EQ(run((d + "/theirs").c_str(), "", path).code, platform::NOTOWN);
  }
  // A file where a folder should be.
  mkdir((d + "/file").c_str(), 0755);
  dir.write("file/velko", "");
  EXPECT_EQ(run((d + "/file").c_str(), "", path).code, ENOTDIR);
  unsetenv("XDG_STATE_HOME");
  if (savedhome) setenv("HOME", keephome.c_str(), 1);
}

}  // namespace
