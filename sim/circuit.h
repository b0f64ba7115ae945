// The programming circuit on a parallel port: four control-register bits
// drive the socket's clock, data, programming voltage and the data line's
// direction; status bit 7 (Busy) reads the junction of D1, D2 and R1.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/iospace.h"
#include "sim/chip.h"

namespace sim {

// The lines after an access.
struct Lines {
  bool clock = false;       // socket pin 12 high
  bool data = false;        // socket pin 13 high (whoever drives it)
  bool vpp = false;         // programming voltage on socket pin 4
  bool pcdrives = false;    // direction: the PC drives pin 13
  bool chipdrives = false;  // the chip drives pin 13
  bool junction = false;    // D1/D2/R1 high: status bit 7 reads 0 (Busy is inverted)
};

// One access to a port's registers.
struct Access {
  uint64_t ns;    // virtual time
  int reg;        // 0 data, 1 status, 2 control
  bool write;
  uint8_t value;  // written, or read
  Lines lines;
};

class Circuit : public platform::PortDevice {
 public:
  // chip null: an empty socket. clock: the virtual time of each access.
  // vppoff runs after the programming voltage has gone off.
  Circuit(Chip* chip, const uint64_t& clock, void (*vppoff)());

  void write(int reg, uint8_t value) override;
  uint8_t read(int reg) override;

  Lines lines() const;
  Pins pins() const { return pins_; }

  bool tracing = false;
  std::vector<Access> trace;

 private:
  void record(int reg, bool write, uint8_t value);

  Chip* chip_;
  const uint64_t& clock_;
  void (*vppoff_)();
  // As the BIOS leaves a printer port: Initialize high (voltage off), Select
  // In low (the PC drives the data line), clock and data high.
  uint8_t data_ = 0, control_ = 0x0C;
  Pins pins_;
};

// A port with nothing attached: its inputs float high.
class OpenPort : public platform::PortDevice {
 public:
  void write(int reg, uint8_t value) override {
    if (reg != 1) regs_[reg] = value;
  }
  uint8_t read(int reg) override { return reg == 1 ? 0x7F : regs_[reg]; }

 private:
  uint8_t regs_[3] = {};
};

}  // namespace sim
