#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

PtySession::PtySession(const std::map<std::string, std::string>& env, const std::string& binary) {
  winsize ws = {};
  ws.ws_row = 40;
  ws.ws_col = 100;
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
  tcgetattr(slave_, &start_);
  char dir[] = "/tmp/velko-ptyXXXXXX";
  if (!mkdtemp(dir)) std::abort();
  dir_ = dir;
  chipfile_ = dir_ + "/chip.hex";
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    login_tty(slave_);  // new session, the terminal as its controlling one
    setenv("TERM", "xterm", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    setenv("VKLPT", "1", 1);
    setenv("VKSIM", chipfile_.c_str(), 1);
    unsetenv("VKCHIP");
    for (const auto& [name, value] : env) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The test keeps its own end of the terminal open, so that the settings
  // can still be read after the program has ended.
}

PtySession::~PtySession() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
  close(slave_);
  std::string rm = "rm -rf '" + dir_ + "'";
  if (std::system(rm.c_str()) != 0) {
  }
}

void PtySession::type(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return;
    done += size_t(w);
  }
}

void PtySession::drain(int timeout_ms) {
  pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char chunk[4096];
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
  size_t at = out.rfind("\033[H\033[2J");
  return at == std::string::npos ? out : out.substr(at + 7);
}

bool PtySession::waitfor(const std::string& text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string out = output();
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

int PtySession::waitexit(int timeout_ms) {
  if (status_ >= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      drain(0);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    drain(20);
  }
}

void PtySession::signal(int sig) { kill(pid_, sig); }

termios PtySession::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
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
