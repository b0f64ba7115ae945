// The programmer on a USB adapter: an FTDI chip in synchronous bit-bang
// (an FT232R's D pins, wired as hardware/adapterpins.h says), reached
// through platform/usb/adapters.h. Every frame becomes bytes (two a bit,
// hardware/bytestream.h), queued and sent in large transfers while the
// samples of earlier ones come back, so that the adapter keeps clocking
// while the host looks at what it read: the host waits for a sample only
// where a choice needs it. Waits are idle bytes on the adapter's clock,
// never the host's time.
//
// Opening, in the order that keeps the voltage off: the chip comes in UART
// mode, where the two pins that switch the voltage are inputs held off by
// their pull-ups; bit-bang is set with those two still inputs, the idle
// byte written and clocked (the latch then holds it), and only then are
// they made outputs, already at their idle level. Closing, whenever the
// program ends (its exits, a termination signal, a failure): what was
// queued clocked out to its end (a cycle begun is never cut short), the
// voltage off, the lines idle, the mode reset to UART (the pull-ups alone
// then hold the voltage off), the interface given back to the kernel's
// serial driver. SIGKILL leaves the pins as they were.
//
// A transfer that fails (the adapter unplugged), or samples that do not
// follow what was sent (one lost or more than were asked for: a lost
// sync), end the run with status 3 and the cause.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hardware/bytestream.h"
#include "hardware/lines.h"
#include "platform/usb/adapters.h"
#include "programmer/programmer.h"

class FtdiProgrammer final : public Programmer, public MenuLines {
 public:
  // What a run cost on the adapter, for the benchmarks.
  struct Figures {
    uint64_t bytesout = 0, samplesin = 0;
    uint64_t transfersout = 0, transfersin = 0;
    // Points where the host waited for samples it needed: every one, and
    // those where the adapter had less than a millisecond of bytes to
    // clock after them, so that it runs dry for the round trip (about
    // 1 ms): the blocking waits, each costing the adapter that time.
    uint64_t waits = 0, blocking = 0;
  };

  // The adapter set up in the safe order; null, with the reason, where a
  // request failed.
  static std::unique_ptr<FtdiProgrammer> start(std::unique_ptr<platform::FtdiLink> link, std::string& reason);
  ~FtdiProgrammer() override;
  FtdiProgrammer(const FtdiProgrammer&) = delete;
  FtdiProgrammer& operator=(const FtdiProgrammer&) = delete;

  unsigned batch() const override { return 1u << 30; }
  void enter(const Entry& entry) override;
  void leave() override;
  void command(byte command) override;
  void command(byte command, word data) override;
  void read(byte command, Reading& reading) override;
  void wait(unsigned us) override;
  void flush() override;
  void await(Reading& reading) override;
  bool answers() override;
  LineReads readline() override;

  // The lines to these levels at once, sent (the interactive program's
  // line changes, its circuit test).
  void setlines(const Levels& levels);
  // The interactive program's lines (hardware/lines.h): each change sent
  // at once; the data line read on the adapter's clock, 10 delay units
  // after the last change at least (the probe's wait), however long the
  // host waited, since the host's time does not reach the pins.
  Levels levels() const override { return stream_.levels(); }
  void setlevels(const Levels& levels) override { setlines(levels); }
  bit datain() override;
  void idle() override { leave(); }
  // The lines idle, the voltage off first, the mode reset: done once.
  void close();

  const platform::FtdiDevice& device() const { return link_->device(); }
  // How the run names it: ftdi:SERIAL, or ftdi:usb:PATH for a chip
  // without a serial number.
  std::string name() const;
  double bytens() const { return stream_.bytens(); }
  const Figures& figures() const { return figures_; }
  // Every closed adapter's figures added up since the last clear (the
  // benchmarks read a run's after it has closed its adapter).
  static Figures& closedfigures();

 private:
  FtdiProgrammer(std::unique_ptr<platform::FtdiLink> link, double bytens);
  struct Broken;
  struct Want {
    Reading* reading;
    uint64_t index[Frame::MAXSTEPS];
    bit bits[Frame::MAXSTEPS];
    int count = 0, got = 0, first = 0;
  };
  void frame(const Frame& f, Reading* reading = nullptr);
  // Hands what is made to the bus: whole transfers, or everything.
  void push(bool all);
  // Takes what the bus finished; with block, waits for something.
  void service(bool block);
  void sample(byte b);
  // Until the sample of index has come; false on a failure while closing.
  bool waitfor(uint64_t index);
  // The data line's level read when ns have passed since the last change.
  uint64_t readafter(double ns);
  bit sampled(uint64_t index);
  [[noreturn]] void fail(const std::string& cause);
  bool failing(const std::string& cause);

  std::unique_ptr<platform::FtdiLink> link_;
  ByteStream stream_;
  std::deque<Want> wants_;
  std::set<uint64_t> raw_;            // samples asked for by index
  std::vector<std::pair<uint64_t, bit>> rawgot_;
  std::deque<byte> history_;          // bytes from histbase_ on, to hold the samples to
  uint64_t histbase_ = 0;
  uint64_t submitted_ = 0, received_ = 0;
  std::deque<size_t> outflight_;      // the OUT transfers' sizes, oldest first
  uint64_t outbytes_ = 0;             // in them
  unsigned inflight_ = 0;
  unsigned idle_ = 0;                 // IN transfers in a row that brought nothing
  bool closing_ = false, closed_ = false, broken_ = false;
  Figures figures_;
};

// Opens the adapter -p names: "ftdi" (the only adapter with synchronous
// bit-bang), "ftdi:SERIAL" or "ftdi:usb:PATH". Null with the reason
// (CP437, lines separated by '\n') and the status to end with: 3 when
// there is none or it cannot be used, 2 when several fit.
std::unique_ptr<FtdiProgrammer> openadapter(const std::string& port, std::string& reason, int& status);
// Whether a port named on the command line is an adapter's.
bool isadapter(const std::string& port);

