#include "platform/process/shutdown.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace platform {

namespace {

struct Entry {
  Hook stage;
  void (*fn)();
};
// Grows with every registration: a hook dropped for want of room could
// leave the programming voltage on.
std::vector<Entry> HOOKS;
volatile std::sig_atomic_t EXITING = 0;
int FAILSTATUS = 0;  // set by a hook that found the run failed after all
bool YIELDED = false;  // a hook gave up its work to a signal that came meanwhile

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

void runhooks() {
  EXITING = 1;
  setrepeat(0);
  std::signal(SIGALRM, SIG_IGN);  // none may cut the chip's save short
  for (Hook stage : {Hook::LinesIdle, Hook::SaveChip, Hook::Terminal, Hook::Report})
    for (size_t i = 0; i < HOOKS.size(); ++i)
      if (HOOKS[i].stage == stage) HOOKS[i].fn();
}

// A shell loop or a make that runs the program stops on a death by SIGINT,
// not on an exit status of 130: end the way the signal would have.
[[noreturn]] void diebysignal(int sig) {
  std::fflush(nullptr);
  if (sig == SIGQUIT) {  // a quit request, not a crash: no core file
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0UL, 0UL, 0UL, 0UL);
  }
  struct sigaction deflt = {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  sigaction(sig, &deflt, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action ends the process
}

}  // namespace

void atshutdown(Hook stage, void (*fn)()) {
  for (const Entry& e : HOOKS)
    if (e.fn == fn) return;
  HOOKS.push_back({stage, fn});
}

void exitprogram(int status) {
  if (EXITING) std::exit(status);
  // The first ending decides: a signal that came before this exit, even
  // one not acted on yet, ends the program; one that comes while the hooks
  // run changes nothing, unless a hook gave up waiting for it.
  int sig = PENDINGSIGNAL;
  runhooks();
  if (!sig && YIELDED) sig = PENDINGSIGNAL;
  if (sig) diebysignal(sig);
  std::exit(status != 0 ? status : FAILSTATUS);
}

void failexit(int status) {
  if (FAILSTATUS == 0) FAILSTATUS = status;
}

void yieldtosignal() { YIELDED = true; }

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
