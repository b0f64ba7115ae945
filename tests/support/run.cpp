/*
 * Runs programs for the tests over pipes and looks into processes through /proc. Child builds
 * environment and arguments, spawns the program and gathers its output in ran_ through drain();
 * wait() reaps it, fills in the status and later returns the same result again. The timeouts of
 * the waiting calls go through patience(), which stretches them together. The free functions poll
 * a condition, read a process's state, or find tools and settings for a command line.
 */
#include "support/run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/tempdir.h"

extern char** environ;

Child::Child(const std::vector<std::string>& args, const RunOptions& o) {
  ::signal(SIGPIPE, SIG_IGN);
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
  }
  env.erase("VKLPT");
  env["LANG"] = "C.UTF-8";
  env.erase("LC_ALL");
  // What velko keeps between runs (the backups of a restore) goes into a
  // folder of the test run's, never the user's.
  env["XDG_STATE_HOME"] = teststate();
  for (const auto& [name, value] : o.env) {
    if (value.empty()) env.erase(name);
    else env[name] = value;
  }
  std::vector<std::string> envtext;
  for (const auto& [name, value] : env) envtext.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (auto& e : envtext) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The prefix comes first, and its first word is then what is spawned; posix_spawn() does not
  // search PATH, so that has to be a path.
  std::vector<std::string> all = o.prefix;
  all.push_back(o.binary);
  all.insert(all.end(), args.begin(), args.end());
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int outpipe[2], errpipe[2], broken[2] = {-1, -1}, inpipe[2] = {-1, -1};
  if (o.stdinpipe && pipe2(inpipe, O_CLOEXEC) != 0) std::abort();
  if (pipe2(outpipe, O_CLOEXEC) != 0 || pipe2(errpipe, O_CLOEXEC) != 0) std::abort();
  if (o.stdoutbroken && pipe2(broken, O_CLOEXEC) != 0) std::abort();
  // Closing the read end before the spawn leaves a pipe without a reader, so writes to standard
  // output fail from the start.
  if (broken[0] >= 0) close(broken[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (o.stdinpipe) posix_spawn_file_actions_adddup2(&actions, inpipe[0], 0);
  else if (o.stdinclosed) posix_spawn_file_actions_addclose(&actions, 0);
  else if (!o.stdinpath.empty()) posix_spawn_file_actions_addopen(&actions, 0, o.stdinpath.c_str(), O_RDONLY, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!o.stdoutpath.empty()) posix_spawn_file_actions_addopen(&actions, 1, o.stdoutpath.c_str(), O_WRONLY, 0);
  else posix_spawn_file_actions_adddup2(&actions, broken[1] >= 0 ? broken[1] : outpipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errpipe[1], 2);
  // Placed after the opens, so relative stdinpath and stdoutpath count from the test's directory,
  // not from cwd.
  if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.cwd.c_str());
  if (posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (broken[1] >= 0) close(broken[1]);
  if (inpipe[0] >= 0) close(inpipe[0]);
  in_ = inpipe[1];
  // The parent must drop its write ends, or reading the pipes would not come to an end after the
  // child has gone.
  close(outpipe[1]);
  close(errpipe[1]);
  out_ = outpipe[0];
  err_ = errpipe[0];
}

Child::~Child() {
  closein();
  // A child still running gets one short pass in wait(0) to end after its input closed, then is
  // killed, so that it does not stay behind.
  if (ran_.status < 0 && pid_ > 0) wait(0);
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void Child::drain(int timeout_ms) {
  pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (poll(p, 2, timeout_ms) <= 0) return;
  char block[4096];
  std::string* into[2] = {&ran_.out, &ran_.err};
  for (int i = 0; i < 2; ++i) {
    if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(p[i].fd, block, sizeof block);
    if (n > 0) into[i]->append(block, size_t(n));
  }
}

// With VELKO_TEST_PATIENCE at 3, 10000 ms becomes 30000; unset, not a number or below 2, the time
// stays as it is.
int patience(int ms) {
  const char* factor = std::getenv("VELKO_TEST_PATIENCE");
  int n = factor ? std::atoi(factor) : 1;
  return n > 1 ? ms * n : ms;
}

bool Child::waitout(const std::string& text, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(timeout_ms));
  while (ran_.out.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    drain(5);
  }
  return true;
}

void Child::send(const std::string& text) {
  if (in_ >= 0 && write(in_, text.data(), text.size()) != ssize_t(text.size())) closein();
}

void Child::closein() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void Child::closeout() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

void Child::signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

Ran Child::wait(int timeout_ms) {
  if (pid_ <= 0 || ran_.status >= 0) return ran_;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(timeout_ms));
  int status = 0;
  for (;;) {
    // Draining between the checks keeps a child with much output from blocking on a full pipe.
    drain(5);
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
  }
  // What is still in the pipes, up to their ends (a child of its own could
  // hold them open: not for ever).
  char block[4096];
  for (int fd : {out_, err_}) {
    if (fd < 0) continue;
    std::string& into = fd == out_ ? ran_.out : ran_.err;
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, 1000) > 0) {
      ssize_t n = read(fd, block, sizeof block);
      if (n <= 0) break;
      into.append(block, size_t(n));
    }
  }
  ran_.signalled = WIFSIGNALED(status);
  // A child killed here at the deadline reports 137, 128 plus SIGKILL's 9, with signalled set.
  ran_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran_;
}

bool eventually(const std::function<bool()>& done, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(timeout_ms));
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(1000);  // the polling's pace: what is waited for is done(), the bound only ends a hung test
  }
  return true;
}

namespace {

// A tid of 0 names the process itself, otherwise one thread: 42 and 43 give /proc/42/task/43/. A
// file that cannot be opened, as after the process has gone, gives an empty text.
std::string procfile(pid_t pid, pid_t tid, const char* name) {
  std::string path = "/proc/" + std::to_string(pid) + (tid ? "/task/" + std::to_string(tid) : "") + "/" + name;
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "re")) {
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

bool stopped(pid_t pid) {
  // The state follows the command's name in parentheses, which may hold
  // anything.
  std::string stat = procfile(pid, 0, "stat");
  // The last parenthesis ends the name: in 42 (a) b) T the state T stands two characters after it.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'T' || stat[close + 2] == 't');
}

bool pending(pid_t pid, int sig) {
  std::string status = procfile(pid, 0, "status");
  // Signals pending for the thread and for the whole process; the leading newline ties the match
  // to a line's start.
  for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
    size_t at = status.find(field);
    if (at == std::string::npos) continue;
    unsigned long long mask = std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 16);
    // Signal n is bit n - 1: SIGTERM, 15, is 0x4000.
    if (sig >= 1 && sig <= 64 && (mask >> (sig - 1) & 1)) return true;
  }
  return false;
}

std::string waitingin(pid_t pid, pid_t tid) { return procfile(pid, tid, "wchan"); }

Ran runvelko(const std::vector<std::string>& args, const RunOptions& options) {
  Child child(args, options);
  return child.wait();
}

std::string toolpath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  // The bound is inclusive so that a trailing colon yields one more, empty folder, which like
  // other empty entries means the current directory.
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = (end > start ? folders.substr(start, end - start) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A prefix for a shell command, hence the trailing space; a missing decoder is recorded as a
// failure, but the text is returned all the same.
std::string sigrokenvironment() {
  const std::string data = VELKO_INSTALLED_DATA;
  EXPECT_EQ(access((data + "/libsigrokdecode/decoders/pic_icsp/pd.py").c_str(), R_OK), 0)
      << "no decoder installed under " << data << " (ctest's installed_tree makes it)";
  return "env -u SIGROKDECODE_DIR XDG_DATA_HOME='" + data + "' ";
}
