#include "platform/shutdown.h"

#include <fcntl.h>
#include <time.h>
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
volatile std::sig_atomic_t EXITING = 0;

constexpr int CAUGHT[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int WAKEUP[2] = {-1, -1};

// A signal that lands just before a blocking call (opening a FIFO nobody
// writes to, reading a stalled one) does not interrupt it. Once one has
// arrived, SIGALRM every 50 ms interrupts whatever blocks, until the
// program acts on the signal.
timer_t REPEAT;
bool HAVEREPEAT = false;

void setrepeat(long ns) {
  itimerspec every = {{0, ns}, {0, ns}};
  if (HAVEREPEAT) timer_settime(REPEAT, 0, &every, nullptr);
}

void notesignal(int sig) {
  if (!PENDINGSIGNAL) PENDINGSIGNAL = sig;
  if (WAKEUP[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(WAKEUP[1], &b, 1);
    (void)ignored;
  }
  if (!EXITING) setrepeat(50'000'000);
}

void interruptonly(int) {}

}  // namespace

void atshutdown(Hook stage, void (*fn)()) {
  for (int i = 0; i < HOOKCOUNT; ++i)
    if (HOOKS[i].fn == fn) return;
  if (HOOKCOUNT < int(sizeof HOOKS / sizeof HOOKS[0])) HOOKS[HOOKCOUNT++] = {stage, fn};
}

void exitprogram(int status) {
  if (!EXITING) {
    EXITING = 1;
    setrepeat(0);
    std::signal(SIGALRM, SIG_IGN);  // none may cut the chip's save short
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
  struct sigaction quiet = {};
  quiet.sa_handler = interruptonly;
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGALRM, &quiet, nullptr);
  sigaddset(&set, SIGALRM);
  sigevent ev = {};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGALRM;
  if (!HAVEREPEAT) HAVEREPEAT = timer_create(CLOCK_MONOTONIC, &ev, &REPEAT) == 0;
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
