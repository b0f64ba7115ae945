// A programmer: what drives the chip's serial programming lines, seen at
// the level of the protocol's frames. The operations (operations/) enter
// and leave programming mode, send 6-bit commands and 14-bit data words,
// read data words, wait out cycles and flush; nothing of pins, registers,
// transfers or their timing shows above this interface, and nothing below
// it knows of memories, passes or files.
//
// A backend may queue what it is given and send it later, a whole row of
// frames or more in one transfer (a USB adapter pays a round trip for each
// call otherwise), or send each frame at once (the parallel port, where
// every register write is a port access anyway). batch() says which. A
// read's value is there once a flush has sent its frame, so the operations
// flush where a choice depends on what was read, and never before they must.
// Waits are queued with the frames and count from the edge that started
// them, so a cycle lasts as long whenever the queue goes out.
//
// A new backend (a USB adapter, a GPIO chip): a class deriving from
// Programmer, in programmer/ beside parallel.h, that turns each call below
// into its own line changes or transfers; the command line picks it where
// it opens the run's port (cli/runport.h). A backend that queues sends
// what it holds before it leaves programming mode, and its shutdown path
// (platform::atshutdown's LinesIdle) does the same before the lines go
// idle, so that a cycle begun is never cut short: the operations hold
// termination signals around each cycle's frames (operations/cycle.h),
// whatever the backend. A backend that bit-bangs the lines takes each
// frame's line changes, in either pace, from hardware/bitbang.h, as the
// parallel port does.
#pragma once

#include "chips/row.h"
#include "types.h"

class Programmer;

// A data word asked for: its value once the programmer has sent the frame
// that reads it. The caller keeps it until then.
class Reading {
 public:
  bool ready() const { return ready_; }
  // The value; asked for before a flush sent it, the programmer is flushed
  // first (never a wrong word, only a batch cut short).
  word value();

 private:
  friend class Programmer;
  Programmer* owner_ = nullptr;
  word value_ = 0;
  bool ready_ = false;
};

// The order the voltages come up in at a mode entry. This circuit keeps Vdd
// on and raises Vpp after it; a circuit that switches Vdd adds a
// Vpp-before-Vdd entry, for the chips whose configuration word gives MCLR
// to their own program (chips/row.h, Lockout).
enum class Supply : byte { VppAfterVdd };

// How a mode entry is made, and how its frames are clocked until the next.
struct Entry {
  Supply supply = Supply::VppAfterVdd;
  // The chip's serial minimums, every clock edge paced by them (the command
  // line's deadlines); null: the interactive program's fixed delays after
  // each edge, as its users' circuits were built for.
  const SerialTimes* deadlines = nullptr;
};

// The data line driven high, driven low, then let go, each read back: what
// the circuit's diodes and pull-ups make of it, with the socket empty or
// not.
struct LineReads {
  bit drivenhigh = 0, drivenlow = 0, released = 0;
};

class Programmer {
 public:
  virtual ~Programmer() = default;

  // How many frames the programmer may hold before it must send them; 0:
  // none, every frame goes out as it is given and a read's value is there
  // at once.
  virtual unsigned batch() const = 0;

  // Programming mode from whatever state the lines are in: the voltage off
  // (no sooner than the next clock edge could come), clock and data low and
  // settled, then the voltage on as entry says and settled: the chip's
  // address counter is at 0. The waits after a mode entry count from the
  // voltage's rise.
  virtual void enter(const Entry& entry) = 0;
  // Every line idle, the voltage off first; what was queued is sent before.
  virtual void leave() = 0;

  // A command frame alone.
  virtual void command(byte command) = 0;
  // A command and the data frame that follows it (a start bit 0, the 14
  // bits, a stop bit 0).
  virtual void command(byte command, word data) = 0;
  // A command the chip answers with a data frame, into reading.
  virtual void read(byte command, Reading& reading) = 0;
  // Waits us microseconds from the last frame's last clock edge: a cycle
  // counted from the command that started it, not from when this call came.
  virtual void wait(unsigned us) = 0;
  // Sends everything queued: every reading asked for before is ready.
  virtual void flush() = 0;
  // Sends what reading's frame needs and waits until its value is there,
  // no longer: what was queued after it goes on meanwhile (a USB adapter
  // keeps clocking while the host looks at an earlier word). By default a
  // flush.
  virtual void await(Reading& reading) {
    (void)reading;
    flush();
  }

  // With the socket empty: whether the circuit answers its probe. The lines
  // are left as the probe leaves them; leave() idles them.
  virtual bool answers() = 0;
  // The data line's read-backs (the lines then idle).
  virtual LineReads readline() = 0;

 protected:
  // For the backends: a reading asked for, and its value once sent.
  void asked(Reading& r) {
    r.owner_ = this;
    r.ready_ = false;
  }
  static void answered(Reading& r, word value) {
    r.value_ = value;
    r.ready_ = true;
  }
  // A value asked for before its flush: the operations' rule broken. Sent
  // now; a backend that records its flushes (the tests' batching one) may
  // say so.
  virtual void early(Reading&) { flush(); }
  friend class Reading;
};

inline word Reading::value() {
  if (!ready_ && owner_) owner_->early(*this);
  return value_;
}
