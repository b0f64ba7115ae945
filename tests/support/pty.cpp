/*
 * Starts a program on a pseudo-terminal of its own and lets a test act as the person at it.
 * start() prepares directory, environment and arguments, then forks; from there the test types
 * through type() and the waiting methods call drain(), which collects the terminal's bytes in
 * raw_. output(), screen() and rendered() derive text from what was collected, and mark_ remembers
 * how far waitfor() has matched, so waits have to follow the order in which the screens come. The
 * functions at the end chain such waits and keys into whole dialogues.
 */
#include "support/pty.h"

#include "support/run.h"
#include "support/tempdir.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

// Sessions may start from several threads at once: descriptors are made
// close-on-exec under this lock before any other session forks, so that no
// program inherits another session's terminal or keyboard pipe (a terminal
// only hangs up when every copy of its master side is closed).
std::mutex FORKING;

}  // namespace

PtySession::PtySession(const std::map<std::string, std::string>& env, const std::string& binary) {
  PtyOptions options;
  options.env = env;
  options.binary = binary;
  start(options);
}

PtySession::PtySession(const PtyOptions& options) { start(options); }

void PtySession::start(const PtyOptions& o) {
  ::signal(SIGPIPE, SIG_IGN);  // a keyboard pipe whose reader has gone
  dir_ = maketempdir("pty-");
  chipfile_ = dir_ + "/chip.hex";
  if (!o.chip.empty()) std::ofstream(chipfile_, std::ios::binary) << o.chip;
  std::string errfile = dir_ + "/stderr";

  uid_t uid = 0;
  gid_t gid = 0;
  if (o.user >= 0) {
    uid = uid_t(o.user);
    const passwd* pw = getpwuid(uid);
    gid = pw ? pw->pw_gid : gid_t(uid);
    if (chown(dir_.c_str(), uid, gid) != 0) std::abort();
    if (!o.chip.empty() && chown(chipfile_.c_str(), uid, gid) != 0) std::abort();
  }

  // The environment is built here: between fork and exec the child calls
  // only what is safe in a copy of a threaded process.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) vars[std::string(*e, size_t(eq - *e))] = eq + 1;
  }
  vars["TERM"] = "xterm";
  vars["LANG"] = "C.UTF-8";
  vars["XDG_STATE_HOME"] = teststate();
  vars.erase("LC_ALL");
  vars["VKLPT"] = "1";
  vars["VKSIM"] = chipfile_;
  vars.erase("VKCHIP");
  // The caller's values come last, so they can replace or remove even the ones set above.
  for (const auto& [name, value] : o.env) {
    if (value.empty()) vars.erase(name);
    else vars[name] = value;
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
  // envp, and argv below, point into the strings' own storage, so entries and args must not change
  // from here until the exec.
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = o.binary;
  std::vector<std::string> args = {binary};
  args.insert(args.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Held to the end of start(): openpty() gives descriptors without close-on-exec, and a fork in
  // another thread before the two fcntl() calls would leak them.
  std::lock_guard<std::mutex> lock(FORKING);
  winsize ws = {};
  ws.ws_row = 40;
  ws.ws_col = o.columns;
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Taken before the fork, so that settingsatstart() holds the terminal as it was before the
  // program could change it.
  tcgetattr(slave_, &start_);
  int keys[2] = {-1, -1};
  if (o.keyboardpipe && pipe2(keys, O_CLOEXEC) != 0) std::abort();

  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    login_tty(slave_);  // new session, the terminal as its controlling one
    // Has to follow login_tty(), which puts the terminal on 0, 1 and 2; the copy made by dup2()
    // lacks close-on-exec and so survives the exec.
    if (keys[0] >= 0) dup2(keys[0], 0);
    if (o.stderrfile) {
      int fd = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 2);
      close(fd);
    }
    for (int fd : o.closed) close(fd);
    if (o.cores) {
      rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
      if (setrlimit(RLIMIT_CORE, &unlimited) != 0 || chdir(dir_.c_str()) != 0) _exit(126);
    }
    // A cwd given together with cores wins, since this chdir() comes second; both run before the
    // change of user.
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    // Groups first and the user last: once setuid() has given up root, the other two calls would
    // be refused.
    if (o.user >= 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
    ::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored
    // Status 127 tells of a program that could not be started, 126 of a checked step of the
    // preparation above that failed.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // With the read end closed here, writes to the pipe fail once the program's copies are gone, and
  // type() returns.
  if (keys[0] >= 0) close(keys[0]);
  keys_ = keys[1];
  // The test keeps its own end of the terminal open, so that the settings
  // can still be read after the program has ended.
}

PtySession::~PtySession() {
  // A status already collected means the pid is no longer ours and may belong to another process,
  // so it is not killed.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  close(slave_);
  if (keys_ >= 0) close(keys_);
  discard(dir_);
}

void PtySession::type(const std::string& bytes) {
  int fd = keys_ >= 0 ? keys_ : master_;
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return;
    done += size_t(w);
  }
}

void PtySession::closekeyboard() {
  if (keys_ >= 0) close(keys_);
  keys_ = -1;
}

void PtySession::hangup() {
  // Picks up waiting output first, as nothing can be read once the master side is closed.
  drain(0);
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtySession::drain(int timeout_ms) {
  if (master_ < 0) {
    // After a hangup this is a plain sleep, which keeps the waiting loops from spinning.
    poll(nullptr, 0, timeout_ms);
    return;
  }
  pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char chunk[65536];
  ssize_t n = read(master_, chunk, sizeof chunk);
  if (n > 0) raw_.append(chunk, size_t(n));
}

std::string PtySession::output() {
  drain(0);
  std::string out;
  out.reserve(raw_.size());
  for (size_t i = 0; i < raw_.size(); ++i)
    if (!(raw_[i] == '\r' && i + 1 < raw_.size() && raw_[i + 1] == '\n')) out += raw_[i];
  return out;
}

std::string PtySession::screen() {
  std::string out = output();
  // The sequence, cursor home and clear, is 7 bytes long, hence the 7 below; without any clear the
  // whole output counts as the screen.
  size_t at = out.rfind("\033[H\033[2J");
  return at == std::string::npos ? out : out.substr(at + 7);
}

bool PtySession::waitfor(const std::string& text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(timeout_ms));
  for (;;) {
    std::string out = output();
    // Searching from mark_ means a prompt shown twice has to arrive twice to satisfy two waits; a
    // failed wait leaves mark_ where it was.
    size_t at = out.find(text, mark_);
    if (at != std::string::npos) {
      mark_ = at + text.size();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    drain(int(std::min<long>(left, 50)));
  }
}

bool PtySession::waitlinemode(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(timeout_ms));
  while (!(settings().c_lflag & ICANON)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    drain(2);
  }
  return true;
}

int PtySession::waitexit(int timeout_ms) {
  // The child can be reaped once, so later calls answer from the stored status.
  if (status_ >= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(timeout_ms));
  for (;;) {
    int st = 0;
    rusage ru = {};
    pid_t r = wait4(pid_, &st, WNOHANG, &ru);
    if (r == pid_) {
      // A program killed by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      signal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
      core_ = WIFSIGNALED(st) && WCOREDUMP(st);
      cpu_ = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
             double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
      drain(0);
      return status_;
    }
    // status_ stays -1 here, so the caller may wait again and the destructor still kills the
    // program.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    drain(5);
  }
}

void PtySession::signal(int sig) { kill(pid_, sig); }

termios PtySession::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

std::string PtySession::errors() const {
  std::ifstream in(dir_ + "/stderr", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replays the text on a grid of cells: a, b, backspace, c leaves ac, because the backspace moves
// the cursor without erasing.
std::string PtySession::rendered(const std::string& text) {
  std::vector<std::vector<std::string>> lines(1);  // cells of UTF-8 characters
  size_t row = 0, col = 0;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B) {  // ESC [ parameters final, or ESC and one character
      ++i;
      if (i < text.size() && text[i] == '[') {
        ++i;
        while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
      }
      if (i < text.size()) ++i;
      continue;
    }
    ++i;
    if (c == '\n') {
      ++row;
      col = 0;
      if (lines.size() <= row) lines.resize(row + 1);
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\b') {
      if (col > 0) --col;
    } else if (c >= 0x20 && c != 0x7F) {
      // The lead byte gives the number of bytes still to come: ó starts with 0xC3, so one more
      // joins it in the same cell.
      size_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
      std::string ch(1, char(c));
      for (; more > 0 && i < text.size(); --more) ch += text[i++];
      auto& line = lines[row];
      if (line.size() <= col) line.resize(col + 1, " ");
      line[col++] = ch;
    }
  }
  std::string out;
  for (size_t r = 0; r < lines.size(); ++r) {
    if (r > 0) out += '\n';
    for (const auto& cell : lines[r]) out += cell;
  }
  return out;
}

bool samesettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool tomenu(PtySession& s, char device) {
  if (!s.waitfor("no coloque el PIC in el zócalo.")) return false;
  if (!s.waitfor("Presione una tecla para continuar...")) return false;
  s.type(" ");
  if (!s.waitfor("Su Elección (C,F,3,P): ")) return false;
  s.type(std::string(1, device));
  if (!s.waitfor("Ahora puede colocar el PIC en el zócalo.")) return false;
  if (!s.waitfor("Presione una tecla para continuar...")) return false;
  s.type(" ");
  return s.waitfor("Su Elección (C,E,B,P,V,A,S): ");
}

int leave(PtySession& s) {
  s.type("s");
  if (!s.waitfor("Su Elección (S,N): ")) return -1;
  s.type("s");
  if (!s.waitfor("Saque el PIC del zócalo ahora.") || !s.waitfor("continuar...")) return -1;
  s.type(" ");
  return s.waitexit();
}

bool tofileprompt(PtySession& s) {
  s.type("c");
  return s.waitfor("Archivo a cargar: ") && s.waitlinemode();
}

bool loadandprogram(PtySession& s, const std::string& file, bool noconfig) {
  const std::string menu = "Su Elección (C,E,B,P,V,A,S): ", key = "Presione una tecla para continuar...\n";
  if (!tofileprompt(s)) return false;
  s.type(file + "\r");
  // The key wait drops keys typed before it asks for one.
  if (!s.waitfor("Carga completa.\n\n" + key)) return false;
  s.type(" ");
  if (noconfig) {
    if (!s.waitfor("no contenía la palabra de configuración.") || !s.waitfor(key)) return false;
    s.type(" ");
  }
  if (!s.waitfor(menu)) return false;
  s.type("p");
  if (!s.waitfor(key, 30000)) return false;
  // Looked up before the key is typed, because screen() forgets what came before the next clear.
  bool done = s.screen().find("Programación completa.") != std::string::npos;
  s.type(" ");
  // Waits for the menu even after a failed programming, so that the session ends at a known
  // prompt.
  return s.waitfor(menu) && done;
}
