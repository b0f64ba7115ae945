#include "sim/circuit.h"

namespace sim {

namespace {

// Control-register bits to circuit lines. The port inverts Strobe, Auto Feed
// and Select In between register and connector pin, not Initialize; the
// circuit switches the programming voltage on while Initialize is low and
// lets the PC drive the data line while Select In is low.
struct Line {
  uint8_t bit;
  bool portinverts;  // register bit 1 = connector pin low
  bool activelow;    // the line is on (high, driven) while its pin is low
};
constexpr Line CLOCK = {0x01, true, false};      // Strobe, pin 1: socket pin 12
constexpr Line DATA = {0x02, true, false};       // Auto Feed, pin 14: socket pin 13
constexpr Line VPP = {0x04, false, true};        // Initialize, pin 16: socket pin 4
constexpr Line DIRECTION = {0x08, true, true};   // Select In, pin 17: PC drives pin 13

constexpr bool level(const Line& line, uint8_t control) {
  bool pinhigh = bool(control & line.bit) != line.portinverts;
  return pinhigh != line.activelow;
}

// Status inputs without a connection float high; Busy (bit 7) is inverted
// by the port.
constexpr uint8_t STATUS_OPEN = 0x7F;

}  // namespace

Circuit::Circuit(Chip* chip, const uint64_t& clock, void (*vppoff)(), const CircuitFaults& faults)
    : chip_(chip), faults_(faults), noise_(faults.seed), clock_(clock), vppoff_(vppoff) {
  pins_ = {level(CLOCK, control_), level(DATA, control_), level(DIRECTION, control_), level(VPP, control_)};
  if (chip_) chip_->drive(clock_, atchip());
}

Pins Circuit::atchip() const {
  const CircuitFaults& f = faults_;
  if (f.novdd) return {false, false, true, false};  // a chip without supply: everything at 0 V
  Pins p = pins_;
  if (f.novpp) p.vpp = false;
  if (f.clockopen) p.clock = false;
  if (f.datalow || f.datahigh) {
    p.pcdrives = true;  // the short drives the line, stronger than anyone
    p.data = f.datahigh && !f.datalow;
  } else if (f.dataopen) {
    p.pcdrives = false;  // nothing reaches the pin: it reads high
  }
  return p;
}

Lines Circuit::lines() const {
  const CircuitFaults& f = faults_;
  Pins p = atchip();
  Lines l;
  l.clock = p.clock;
  l.vpp = p.vpp;
  l.pcdrives = pins_.pcdrives;
  l.chipdrives = chip_ && chip_->drivesdata();
  l.data = dataline(p, l.chipdrives, chip_ && chip_->databit());
  // The circuit's side of the data line, which D2 sees: the socket pin, but
  // for an open pin (the PC's level or the pull-up) and a dead supply (the
  // PC's level, or 0 V).
  bool node = f.dataopen && !f.datalow && !f.datahigh ? dataline(pins_, false, false)
              : f.novdd                               ? pins_.pcdrives && pins_.data
                                                      : l.data;
  // D1 pulls the junction low while the PC drives the line; released, it
  // follows the line through D2, pulled up by R1 while there is a supply.
  l.junction = !f.novdd && !pins_.pcdrives && node;
  return l;
}

// One status read in about a thousand wrong (splitmix64).
bool Circuit::noise() {
  uint64_t z = (noise_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z % 1000 == 0;
}

void Circuit::write(int reg, uint8_t value) {
  if (reg == 0) data_ = value;  // D0 follows the voltage switch; nothing in the socket sees it
  if (reg == 2) {
    control_ = value;
    bool wason = pins_.vpp;
    pins_ = {level(CLOCK, value), level(DATA, value), level(DIRECTION, value), level(VPP, value)};
    if (chip_) chip_->drive(clock_, atchip());
    if (wason && !pins_.vpp && vppoff_) vppoff_();
  }
  if (tracing) record(reg, true, value);
}

uint8_t Circuit::read(int reg) {
  uint8_t value = reg == 0 ? data_ : reg == 2 ? control_ : 0;
  if (reg == 1) {
    bool high = lines().junction;
    if (faults_.noisy && noise()) high = !high;
    value = uint8_t(STATUS_OPEN | (high ? 0 : 0x80));
    if (chip_) chip_->sampled(clock_);
  }
  if (tracing) record(reg, false, value);
  return value;
}

void Circuit::record(int reg, bool write, uint8_t value) { trace.push_back({clock_, reg, write, value, lines()}); }

}  // namespace sim
