#include "platform/shutdown.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace platform {

namespace {

struct Entry {
  Hook stage;
  void (*fn)();
};
Entry HOOKS[16];
int HOOKCOUNT = 0;
bool EXITING = false;

constexpr int CAUGHT[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int WAKEUP[2] = {-1, -1};

void notesignal(int sig) {
  if (!PENDINGSIGNAL) PENDINGSIGNAL = sig;
  if (WAKEUP[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(WAKEUP[1], &b, 1);
    (void)ignored;
  }
}

}  // namespace

void atshutdown(Hook stage, void (*fn)()) {
  for (int i = 0; i < HOOKCOUNT; ++i)
    if (HOOKS[i].fn == fn) return;
  if (HOOKCOUNT < int(sizeof HOOKS / sizeof HOOKS[0])) HOOKS[HOOKCOUNT++] = {stage, fn};
}

void exitprogram(int status) {
  if (!EXITING) {
    EXITING = true;
    for (Hook stage : {Hook::LinesIdle, Hook::SaveChip, Hook::Terminal, Hook::Report})
      for (int i = 0; i < HOOKCOUNT; ++i)
        if (HOOKS[i].stage == stage) HOOKS[i].fn();
  }
  std::exit(status);
}

void catchsignals() {
  if (WAKEUP[0] < 0 && pipe2(WAKEUP, O_CLOEXEC | O_NONBLOCK) != 0) WAKEUP[0] = WAKEUP[1] = -1;
  struct sigaction sa = {};
  sa.sa_handler = notesignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read or sleep returns EINTR
  sigset_t set;
  sigemptyset(&set);
  for (int sig : CAUGHT) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&set, sig);
  }
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // A closed output must not kill the program with the voltage on, and a
  // stop request from outside must not hold it stopped with the voltage on.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTSTP, SIG_IGN);
}

int signalwakeup() { return WAKEUP[0]; }

void endforsignal() {
  if (EXITING) return;
  exitprogram(128 + PENDINGSIGNAL);
}

}  // namespace platform
