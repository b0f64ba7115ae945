/*
 * Forks copies of the process whose standard streams are pipes, then reads, feeds, signals and
 * reaps them. The descriptors forkchild gives the parent are watched by waitreadable and drained
 * by readsome, which sets one to -1 at its end, a value waitreadable then skips. The end of a pipe
 * does not reap the child: childended does that.
 */
#include "platform/process/children.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/outfile.h"
#include "platform/process/shutdown.h"

namespace platform {

bool forkchild(ChildProcess& child, bool input, int& error) {
  int out[2], err[2], in[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = errno;
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0 || (input && pipe2(in, O_CLOEXEC) != 0)) {
    error = errno;
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    return false;
  }
  int parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    error = errno;
    for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]})
      if (fd >= 0) ::close(fd);
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);
    // Until this runs, a signal caught here would write to the wakeup pipe shared with the parent
    // and wake the parent's poll.
    forked();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) raise(SIGTERM);  // the parent ended before the request was made
    int nul = input ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(input ? in[0] : nul, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The copy of in[1] must go too: while the child held it, its own standard input would never
    // reach its end.
    for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1], nul})
      if (fd >= 0) ::close(fd);
    child = {};
    child.pid = 0;
    return true;
  }
  setpgid(pid, pid);  // either side may come first
  ::close(out[1]);
  ::close(err[1]);
  // With no read end left in the parent, writing to a child that has ended can fail rather than
  // fill the pipe.
  if (input) ::close(in[0]);
  child.pid = pid;
  child.out = out[0];
  child.err = err[0];
  child.in = input ? in[1] : -1;
  return true;
}

void waitreadable(const std::vector<int>& fds, int timeout_ms, std::vector<bool>& ready) {
  std::vector<pollfd> p;
  for (int fd : fds) p.push_back({fd, POLLIN, 0});  // poll leaves out a negative descriptor
  // Once a signal has come the wakeup stays readable: then the children
  // alone, so that the wait still waits.
  p.push_back({PENDINGSIGNAL ? -1 : signalwakeup(), POLLIN, 0});
  ready.assign(fds.size(), false);
  if (::poll(p.data(), p.size(), timeout_ms) <= 0) return;
  // Any event counts, POLLHUP included, so that readsome gets to see the end and close the
  // descriptor.
  for (size_t i = 0; i < fds.size(); ++i) ready[i] = fds[i] >= 0 && p[i].revents != 0;
}

bool readsome(int& fd, std::string& into) {
  if (fd < 0) return false;
  char block[4096];
  ssize_t n = ::read(fd, block, sizeof block);
  // Nothing was read, but the pipe has not ended: the caller keeps it.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    closechild(fd);
    return false;
  }
  into.append(block, size_t(n));
  return true;
}

bool writechild(int fd, const std::string& text) { return fd >= 0 && writefully(fd, text.data(), text.size()) == 0; }

void closechild(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool childended(int pid, int& status) {
  int how = 0;
  pid_t r = waitpid(pid, &how, WNOHANG);
  if (r != pid) return false;
  // A death by SIGTERM (15) gives 143. waitpid has now reaped the child, so a later call for this
  // pid returns false.
  status = WIFEXITED(how) ? WEXITSTATUS(how) : 128 + WTERMSIG(how);
  return true;
}

void signalchild(int pid, int sig) {
  // kill would take 0 as the caller's whole process group and -1 as every process it may signal.
  if (pid > 0) kill(pid, sig);
}

void setenvvar(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

}  // namespace platform
