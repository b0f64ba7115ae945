// The programming circuit on a parallel port: four control-register bits
// drive the socket's clock, data, programming voltage and the data line's
// direction; status bit 7 (Busy) reads the junction of D1, D2 and R1. R1
// pulls the junction up to Vdd; D1 pulls it low while the PC drives the data
// line, D2 while the data line is low; the data line is pulled up to Vdd.
// The socket's PGM pin (where a chip has one) is not wired: a pull-down in
// the socket holds it low, or it floats (Chip::pgmfloats).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/iospace.h"
#include "sim/chip.h"

namespace sim {

// A broken circuit: what each fault does to the lines, to the junction
// that status bit 7 reads (inverted), and so to what the PC sees. The probe
// drives the data line high, then lets it go, and expects the junction low
// (D1), then high (the pull-up); a read samples the released line.
//
//   fault      broken                     the chip sees              the junction                   probe   a read
//   novdd      no supply: no Vdd, no Vpp  nothing: it is off         always low: R1 and the         fails   0000
//                                                                    pull-up have no supply, D2
//                                                                    follows the dead line to 0 V
//   novpp      pin 4 never gets Vpp       the voltage never rising   as in a good circuit           passes  3FFF
//   clockopen  pin 12 not connected       no clock edge              as in a good circuit           passes  3FFF
//   dataopen   pin 13 not connected       its data pin floating,     the PC's level, else the       passes  3FFF
//                                         read high: no entry; its   pull-up
//                                         bits reach no one
//   datalow    data line shorted to 0 V   data always low            always low (D2)                fails   0000
//   datahigh   data line shorted to Vdd   data always high: no       low while the PC drives (D1),  passes  3FFF
//                                         entry                      else high
//   noisy      a long cable, a contact    as in a good circuit       one status read in about a     passes  now and then
//                                                                    thousand inverted (seeded)             a bit wrong
//
// The probe cannot tell datahigh from a good circuit: the line it drives
// high is high anyway, and D1 holds the junction low whatever the line does.
// Faults combine: each line takes every fault that touches it.
struct CircuitFaults {
  bool novdd = false, novpp = false, clockopen = false, dataopen = false, datalow = false, datahigh = false;
  bool noisy = false;
  uint64_t seed = 1;  // of noisy's generator
};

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
  // vppoff runs after the programming voltage has gone off (as the PC
  // switches it).
  Circuit(Chip* chip, const uint64_t& clock, void (*vppoff)(), const CircuitFaults& faults = {});

  void write(int reg, uint8_t value) override;
  uint8_t read(int reg) override;

  Lines lines() const;
  Pins pins() const { return pins_; }  // as the PC drives them

  bool tracing = false;
  std::vector<Access> trace;

 private:
  void record(int reg, bool write, uint8_t value);
  Pins atchip() const;  // the pins as they reach the chip
  bool noise();

  Chip* chip_;
  CircuitFaults faults_;
  uint64_t noise_;  // the generator's state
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
