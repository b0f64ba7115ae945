// Drives a chip model's socket pins directly, as the chip model's tests
// need: the way a programmer does it, each change 1 us after the last.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/chip.h"

namespace simtest {

using sim::Chip;
using sim::ChipType;
using sim::Memory;

constexpr uint64_t US = 1000, MS = 1000000;

inline bool logged(const Chip& chip, const std::string& text) {
  for (const auto& line : chip.protocollog())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

using Kind = sim::ViolationKind;

// The violations as kinds and addresses.
struct Seen {
  Kind kind;
  uint16_t address;
  bool operator==(const Seen&) const = default;
};
inline std::vector<Seen> seen(const Chip& chip) {
  std::vector<Seen> out;
  for (const auto& v : chip.violations()) out.push_back({v.kind, v.address});
  return out;
}
inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << sim::kindname(s.kind) << "@" << std::hex << s.address << std::dec;
}

// The command codes the chip took, in order.
struct Commands : sim::ChipWatcher {
  std::vector<unsigned> codes;
  void command(uint64_t, unsigned code, uint16_t) override { codes.push_back(code); }
  void dataword(uint64_t, uint16_t, uint16_t, bool) override {}
  void violation(const sim::Violation&) override {}
};

// Drives the pins the way a programmer does: each change 1 µs after the
// last, data set while the clock is low, taken on the falling edge.
struct Socket {
  explicit Socket(ChipType type = ChipType::PIC16F84) : chip(type) { chip.drive(t, pins); }

  Chip chip;
  uint64_t t = 0;
  sim::Pins pins;  // clock low, data low, the PC driving, no voltage

  void apply() {
    chip.drive(t, pins);
    t += US;
  }
  void wait(uint64_t ns) { t += ns; }
  void enter() {
    pins = {};
    apply();
    pins.vpp = true;
    apply();
    wait(10 * US);
  }
  void leave() {
    pins.vpp = false;
    apply();
  }
  void clock(bool b) {
    pins.data = b;
    apply();
    pins.clock = true;
    apply();
    pins.clock = false;
    apply();
  }
  void command(unsigned code) {
    pins.pcdrives = true;
    pins.data = false;
    apply();
    for (int i = 0; i < 6; ++i) clock((code >> i) & 1);
    pins.data = false;
    apply();
  }
  void data(uint16_t w) {
    clock(false);
    for (int i = 0; i < 14; ++i) clock((w >> i) & 1);
    clock(false);
    pins.data = false;
    apply();
  }
  // The level of the data line after each rising and after each falling
  // edge of a read frame: '-' released (pulled up), else the chip's bit.
  struct Frame {
    std::string rising, falling;
    uint16_t word = 0;
  };
  Frame readframe() {
    pins.pcdrives = false;
    apply();
    Frame f;
    auto level = [&] {
      bool b = sim::dataline(pins, chip.drivesdata(), chip.databit());
      return chip.drivesdata() ? (b ? '1' : '0') : '-';
    };
    for (int i = 0; i < 16; ++i) {
      pins.clock = true;
      apply();
      f.rising += level();
      pins.clock = false;
      apply();
      f.falling += level();
      if (i >= 1 && i <= 14 && sim::dataline(pins, chip.drivesdata(), chip.databit()))
        f.word |= uint16_t(1 << (i - 1));
    }
    return f;
  }
  uint16_t read(unsigned code = 4) {
    command(code);
    return readframe().word;
  }
  // Begin programming and 20 ms, as long as any cycle of any type takes.
  void cycle() {
    command(8);
    wait(20 * MS);
  }
  // A load command and its data word.
  void load(unsigned command, uint16_t w) {
    this->command(command);
    data(w);
  }
  // Load, then a programming cycle.
  void program(unsigned command, uint16_t w) {
    load(command, w);
    cycle();
  }
  void increment(int n = 1) {
    for (int i = 0; i < n; ++i) command(6);
  }
  // Increments until the counter is at address (in the counter's space).
  void moveto(uint16_t address) {
    while (chip.counter() != address) command(6);
  }

  // Two writes a bit: data set with the rising edge, then the fall, the
  // data left as it is.
  void fastclock(bool b) {
    pins.data = b;
    pins.clock = true;
    apply();
    pins.clock = false;
    apply();
  }
  void fastcommand(unsigned code) {
    pins.pcdrives = true;
    for (int i = 0; i < 6; ++i) fastclock((code >> i) & 1);
  }
  void fastdata(uint16_t w) {
    fastclock(false);
    for (int i = 0; i < 14; ++i) fastclock((w >> i) & 1);
    fastclock(false);
  }
};

}  // namespace simtest
