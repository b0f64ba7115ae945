#include "platform/process/shutdown.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// Held inside a critical section: the first signal's number came again.
volatile std::sig_atomic_t REPEATED = 0;
int CRITICALDEPTH = 0;
void (*ANNOUNCE)(int) = nullptr;
bool ANNOUNCED = false;

int WAKEUP[2] = {-1, -1};

// A signal that lands just before a blocking call (opening a FIFO nobody
// writes to, reading a stalled one) does not interrupt it. Once one has
// arrived, a timer's SIGALRM every 50 ms interrupts whatever blocks, until
// the program acts on the signal. Its si_code (SI_TIMER, which no other
// process can send) tells it from a SIGALRM sent from outside.
timer_t REPEAT;
bool HAVEREPEAT = false;

void setrepeat(long ns) {
  itimerspec every = {{0, ns}, {0, ns}};
  if (HAVEREPEAT) timer_settime(REPEAT, 0, &every, nullptr);
}

// The faults: raised by the kernel for the program's own bad instruction
// (si_code above 0), or sent by a process (kill, sigqueue: 0 or below).
bool isfault(int sig) {
  for (int f : {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS})
    if (sig == f) return true;
  return false;
}

// What each signal did before catchsignals, for a fault of the program's
// own: it gets the handling it would have had (a core file, or a
// sanitizer's report).
struct sigaction BEFORE[NSIG];

void notesignal(int sig, siginfo_t* info, void*) {
  if (sig == SIGALRM && info->si_code == SI_TIMER) return;  // the interrupter: its EINTR is all it does
  if (isfault(sig) && info->si_code > 0) {
    sigaction(sig, &BEFORE[sig], nullptr);  // the instruction faults again, and is handled as before
    return;
  }
  if (!PENDINGSIGNAL) PENDINGSIGNAL = sig;
  else if (PENDINGSIGNAL == sig) REPEATED = 1;
  if (WAKEUP[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(WAKEUP[1], &b, 1);
    (void)ignored;
  }
  if (!EXITING) setrepeat(50'000'000);
}

void runhooks() {
  EXITING = 1;
  setrepeat(0);
  // A timer signal still on its way must not interrupt the chip's save;
  // one sent from outside now decides nothing either.
  std::signal(SIGALRM, SIG_IGN);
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

const std::vector<int>& terminationsignals() {
  static const std::vector<int> all = [] {
    // Every signal of signal(7) whose default action is to end the process
    // (with or without a core file), but SIGKILL, which cannot be caught,
    // and SIGPIPE and SIGXFSZ, ignored so that the write fails instead.
    std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,
                          SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,   SIGXCPU, SIGVTALRM,
                          SIGPROF, SIGPOLL, SIGSYS};
#ifdef SIGSTKFLT
    s.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    s.push_back(SIGPWR);
#endif
#ifdef SIGEMT
    s.push_back(SIGEMT);
#endif
#if defined(SIGLOST) && SIGLOST != SIGPWR
    s.push_back(SIGLOST);
#endif
    for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) s.push_back(rt);
    std::sort(s.begin(), s.end());
    return s;
  }();
  return all;
}

void catchsignals() {
  if (WAKEUP[0] < 0 && pipe2(WAKEUP, O_CLOEXEC | O_NONBLOCK) != 0) WAKEUP[0] = WAKEUP[1] = -1;
  struct sigaction sa = {};
  sa.sa_sigaction = notesignal;
  sigemptyset(&sa.sa_mask);
  // One handler at a time: the first signal is noted whole.
  for (int sig : terminationsignals()) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocking read or sleep returns EINTR
  sigset_t set;
  sigemptyset(&set);
  for (int sig : terminationsignals()) {
    struct sigaction old;
    sigaction(sig, &sa, &old);
    if (old.sa_sigaction != notesignal) BEFORE[sig] = old;
    sigaddset(&set, sig);
  }
  sigevent ev = {};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGALRM;
  if (!HAVEREPEAT) HAVEREPEAT = timer_create(CLOCK_MONOTONIC, &ev, &REPEAT) == 0;
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // A closed output or a file size limit must not kill the program with
  // the voltage on: the write fails, and says so. A stop request from
  // outside must not hold it stopped with the voltage on.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGTSTP, SIG_IGN);
}

int signalwakeup() { return WAKEUP[0]; }

void forked() {
  for (int& fd : WAKEUP)
    if (fd >= 0) ::close(fd);
  if (pipe2(WAKEUP, O_CLOEXEC | O_NONBLOCK) != 0) WAKEUP[0] = WAKEUP[1] = -1;
  sigevent ev = {};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGALRM;
  HAVEREPEAT = timer_create(CLOCK_MONOTONIC, &ev, &REPEAT) == 0;
}

void endforsignal() {
  if (EXITING) return;
  exitprogram(128 + PENDINGSIGNAL);
}

void signalcame() {
  if (!PENDINGSIGNAL || EXITING) return;
  if (CRITICALDEPTH > 0) {
    if (!ANNOUNCED) {
      ANNOUNCED = true;  // first: a check from within the announcement finds it done
      if (ANNOUNCE) ANNOUNCE(PENDINGSIGNAL);
    }
    if (!REPEATED) return;
  }
  if (SIGNALSHELD) return;
  endforsignal();
}

void entercritical(void (*announce)(int sig)) {
  if (CRITICALDEPTH == 0) {
    checksignals();  // one that came before: nothing of the section is begun
    ANNOUNCE = announce;
    ANNOUNCED = false;
    REPEATED = 0;
  }
  ++CRITICALDEPTH;
}

void leavecritical() {
  if (CRITICALDEPTH > 0 && --CRITICALDEPTH == 0) {
    ANNOUNCE = nullptr;
    checksignals();
  }
}

bool incritical() { return CRITICALDEPTH > 0; }

}  // namespace platform
