// platform/process: start, the environment, signals and the shutdown hooks that end every run.
//
// Ending the process. Whatever ends it - the program's own exits, the end of
// keyboard input, or a termination signal - first runs the shutdown hooks:
// the circuit's lines go idle (programming voltage off) before anything
// else, then the simulated chip is saved, then the terminal is restored.
#pragma once

#include <csignal>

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

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program through the hooks,
// then by the signal itself (its default action, without a core file for
// SIGQUIT), so that the caller sees a death by that signal; the first
// signal decides. The handler only notes the signal; the program acts on it
// at the next port access, the next line read from a text file, or when a
// wait is interrupted. Until then, a call that blocks is interrupted every
// 50 ms.
void catchsignals();

// A descriptor that becomes readable when a termination signal arrives, so
// that a wait for input can include it in its poll without a race.
int signalwakeup();

// Ends the program if a termination signal has arrived.
inline volatile std::sig_atomic_t PENDINGSIGNAL = 0;
inline bool SIGNALSHELD = false;
void endforsignal();
inline void checksignals() {
  if (PENDINGSIGNAL && !SIGNALSHELD) endforsignal();
}

// A write cell whose programming voltage falls before its cycle is over
// holds an undefined word. While a cycle runs (about 20 ms) a termination
// signal waits; releasing acts on one that came meanwhile.
inline void holdsignals() { SIGNALSHELD = true; }
inline void releasesignals() {
  SIGNALSHELD = false;
  checksignals();
}

}  // namespace platform
