// The programmer on Linux GPIO lines (a Raspberry Pi's header, or any
// gpiochip), through libgpiod's v1 API (platform/gpio/gpiod.h): the
// circuit's six lines named by the grammar of platform/gpio/wiring.h, each
// frame's line changes taken from hardware/bitbang.h in either pace, every
// frame sent as it is given (one ioctl a change; nothing is gained by
// holding one back).
//
// Each line has the level the parallel port's pin would have, through a
// non-inverting buffer: clk high = the clock high, data as driven, dir low
// = the data line writable, vpp (Initialize) and d0 high = the voltage
// off, busy the junction of D1, D2 and R1 read back.
//
// Each chip's outputs are one request, made with their idle levels, so
// that the voltage is off from the moment they are driven; a step's lines
// on one chip are set in one call. Busy, an input, is a request of its own
// (the v1 API gives a request one direction). On two chips a step sets
// the chip whose line goes off or down first and the one whose line comes
// on or up last: the voltage off before anything else changes and on after
// it, the data set before the clock rises and held past its fall.
//
// Time is the host clock's (platform::pctime), every minimum counted from
// when the call that made the edge returned: the line has changed by then
// whatever the call cost, so a call of a few microseconds only makes a bit
// longer.
#pragma once

#include <memory>
#include <string>

#include "hardware/bitbang.h"
#include "hardware/lines.h"
#include "platform/gpio/gpiod.h"
#include "platform/gpio/wiring.h"
#include "programmer/programmer.h"

class GpioProgrammer final : public Programmer, public MenuLines {
 public:
  // Opens the wiring's chips and requests their lines. Null when a chip is
  // not there or cannot be opened, a line is past the chip's or another
  // program holds it (named with its consumer): problem says which, one
  // line or more (CP437), and nothing stays requested.
  static std::unique_ptr<GpioProgrammer> open(const platform::GpioWiring& wiring, std::string& problem);
  ~GpioProgrammer() override;

  unsigned batch() const override { return 0; }
  void enter(const Entry& entry) override;
  void leave() override;
  void command(byte command) override;
  void command(byte command, word data) override;
  void read(byte command, Reading& reading) override;
  void wait(unsigned us) override;
  void flush() override {}
  bool answers() override;
  LineReads readline() override;

  // The interactive program's lines (hardware/lines.h), each change at
  // once.
  Levels levels() const override { return now_; }
  void setlevels(const Levels& levels) override { set(levels, false); }
  bit datain() override { return readbusy(); }
  void idle() override;

  const platform::GpioWiring& wiring() const { return wiring_; }
  // How the messages name it: "gpiochip0 (pinctrl-bcm2711)", and the second chip after a +.
  const std::string& shown() const { return shown_; }
  // Every line idle, the voltage off first; then released and the chips
  // closed. The destructor, and every end of the program, does it too.
  void close();

 private:
  struct Chip {
    gpiod_chip* handle = nullptr;
    gpiod_line_bulk outputs{};  // the request's lines, in the order requested
    int index[platform::GPIOLINES];  // each circuit line's place in outputs; -1 elsewhere
    int held[platform::GPIOLINES] = {};  // the values last set, in outputs' order
    bool requested = false;
    gpiod_line_bulk busy{};  // busy's request, where it is on this chip
  };
  explicit GpioProgrammer(const platform::GpioWiring& wiring) : wiring_(wiring) {}
  bool request(std::string& problem);

  // The lines to these levels, each chip that changes in one call.
  void set(const Levels& to, bool edge);
  void setchip(Chip& chip, const int* values);
  bit readbusy();
  void runframe(const Frame& frame, bit* reads);
  void waitfromedge(uint64_t ns);

  platform::GpioWiring wiring_;
  std::string shown_;
  Chip chips_[2];
  int count_ = 0;
  Levels now_;
  Pace pace_;
  uint64_t due_ = 0, edgedone_ = 0;
  bool open_ = false;
};
