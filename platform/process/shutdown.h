// platform/process: start, the environment, signals and the shutdown hooks that end every run.
//
// Ending the process. Whatever ends it - the program's own exits, the end of
// keyboard input, or a termination signal - first runs the shutdown hooks:
// the circuit's lines go idle (programming voltage off) before anything
// else, then the simulated chip is saved, then the terminal is restored.
#pragma once

#include <csignal>
#include <vector>

namespace platform {

enum class Hook { LinesIdle, SaveChip, Terminal, Report };  // the order they run in

// Registers fn to run at shutdown in its stage; a function registered twice
// runs once. Every hook registered runs: there is no limit to their number.
void atshutdown(Hook stage, void (*fn)());

// Runs the hooks and ends the process with status. A termination signal
// that came before ends it instead, as below.
[[noreturn]] void exitprogram(int status);

// A hook that finds the run failed after all (the simulated chip could not
// be kept) ends the process with status instead of 0. A run already ending
// with another non-zero status, or by a signal, keeps that ending.
void failexit(int status);

// A hook that stopped waiting (for a stalled file system) because a
// termination signal came while the hooks ran: the program then ends by
// that signal once the hooks have run, as though it had come before.
void yieldtosignal();

// Every signal that can be caught and whose default action ends the
// process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the
// real-time signals, ...: terminationsignals() lists them) ends the program
// through the hooks, then by the signal itself (its default action, without
// a core file for SIGQUIT), so that the caller sees a death by that signal;
// the first signal decides. A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS, SIGABRT) is one of them when another process sends it;
// the program's own fault is left to its usual handling. The handler only
// notes the signal; the program acts on it at the next port access, the
// next line read from a text file, or when a wait is interrupted. Until
// then, a call that blocks is interrupted every 50 ms (by a timer's SIGALRM,
// told apart from one sent from outside). SIGPIPE and SIGXFSZ are ignored:
// a write into a closed pipe or past the file size limit fails (EPIPE,
// EFBIG) and is reported as a failed write. SIGTSTP is ignored, so that the
// program is never left stopped with the programming voltage on.
void catchsignals();
// The signals catchsignals routes through the hooks, in increasing order.
const std::vector<int>& terminationsignals();

// A descriptor that becomes readable when a termination signal arrives, so
// that a wait for input can include it in its poll without a race.
int signalwakeup();
// In a child just forked: a wakeup and a repeating timer of its own (the
// parent's pipe is shared, its timer not inherited).
void forked();

// Ends the program if a termination signal has arrived and nothing holds it.
inline volatile std::sig_atomic_t PENDINGSIGNAL = 0;
inline bool SIGNALSHELD = false;
void signalcame();
void endforsignal();
inline void checksignals() {
  if (PENDINGSIGNAL) signalcame();
}

// A write cell whose programming voltage falls before its cycle is over
// holds an undefined word. While a cycle runs (about 20 ms) a termination
// signal waits; releasing acts on one that came meanwhile (unless a
// critical section still holds it).
inline void holdsignals() { SIGNALSHELD = true; }
inline void releasesignals() {
  SIGNALSHELD = false;
  checksignals();
}

// A critical section: work that, once begun, must be finished for nothing
// to be lost (memories written back after an erase). From entercritical to
// leavecritical every termination signal is held and the program goes on.
// A signal that came before entering ends the program there, before any of
// the section's work. The first one that comes inside is announced once,
// by announce(sig), called from the program's own flow at the next point
// where signals are checked (a port access, the end of a write cycle),
// never from the handler. A second signal of the same number ends the
// program at the next check, as outside (a running write cycle still ends
// first). Leaving acts on a signal held. Sections may nest: the outermost
// one's announce is used and its leave acts. Messages written meanwhile are
// best-effort: a write to standard output or standard error that blocks is
// given up once a held signal has come, and one that fails ends nothing.
void entercritical(void (*announce)(int sig));
void leavecritical();
bool incritical();
class CriticalSection {
 public:
  explicit CriticalSection(void (*announce)(int sig)) { entercritical(announce); }
  ~CriticalSection() { leavecritical(); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
};

}  // namespace platform
