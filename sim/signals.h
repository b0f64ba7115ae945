// Signals the simulated PC raises at chosen moments of a run, so that a test
// lands a termination signal exactly where it wants it, whatever the host's
// load: at a virtual time, at the chip's Nth entry into programming mode,
// at its Nth write or erase cycle, or at the Nth cycle that writes a chosen
// cell; each optionally some virtual time after its event, which puts it
// inside that cycle's wait. The signal is raised for real
// (kill(getpid(), sig)), so that the program's own handler and its checks
// act on it as on one sent from outside.
//
// When it lands, in virtual time:
//   - at a chip event, while the chip takes the edge that causes it (the
//     last falling clock edge of the command that begins the cycle, the
//     voltage's rise): the program sees it at its next port access;
//   - at a time, at the first moment the PC's time is looked at or moved
//     on from that time: a port access (each one takes 1 µs), a read of the
//     timer, or a wait that runs past it. A wait it lands in is interrupted
//     as a sleep on the real clock is: the program acts on the signal there
//     (as its sleep would on EINTR), at the signal's time, and unless
//     something holds the signal the rest of the wait never happens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chip.h"

namespace sim {

enum class SignalEvent {
  Time,   // at: virtual ns
  Entry,  // the nth entry into programming mode (the voltage rising)
  Cycle,  // the nth write or erase cycle begun
  Write,  // the nth cycle begun that writes the cell at device address at
};

struct SignalAt {
  int sig = 0;
  SignalEvent event = SignalEvent::Time;
  uint64_t at = 0;
  unsigned nth = 1;
  uint64_t after = 0;  // virtual ns after the event
};

// VKSIGNAL's list, SIGNAL@EVENT[+DELAY] separated by commas:
//   TERM@time:250ms   INT@cycle:12   HUP@entry:2   TERM@write:0x2100
//   INT@write:0x0010#2+3ms (3 ms into the second cycle that writes 0x0010)
// SIGNAL is a name with or without SIG in any case (TERM, SIGINT, RTMIN+2)
// or a number; a duration is a whole number with ns, us, µs, ms or s; an
// address is in decimal, 0x… or …H, and must be a cell of type. False, with
// a line naming the bad item (CP437).
bool parsesignals(const std::string& text, ChipType type, std::vector<SignalAt>& out, std::string& problem);

// A signal raised: which, at what virtual time, after how many entries and
// cycles.
struct Raised {
  int sig;
  uint64_t ns;
  unsigned entries, cycles;
};

// The chips' events and the clock, against the list: what is due is raised.
class SignalPlan : public ChipEvents {
 public:
  void set(const std::vector<SignalAt>& list);
  void entered(uint64_t ns) override;
  void cyclebegun(const Cycle& c, ChipType type) override;
  // The PC's time has reached ns: raises every signal due by then. On
  // every port access: one compare when nothing is due.
  void reached(uint64_t ns) {
    if (ns >= nextdue_) raisedue(ns);
  }
  // The earliest time a signal is due at; UINT64_MAX for none.
  uint64_t nextdue() const { return nextdue_; }
  const std::vector<Raised>& raised() const { return raised_; }

 private:
  struct Pending {
    SignalAt s;
    unsigned seen = 0;           // Write: cycles seen on its cell
    uint64_t due = UINT64_MAX;   // armed: due then
    bool done = false;
  };
  void raisedue(uint64_t ns);
  void happened(Pending& p, uint64_t ns);
  void raise(Pending& p, uint64_t ns);
  void findnext();

  std::vector<Pending> pending_;
  std::vector<Raised> raised_;
  unsigned entries_ = 0, cycles_ = 0;
  uint64_t nextdue_ = UINT64_MAX;
};

}  // namespace sim
