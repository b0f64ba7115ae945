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

Circuit::Circuit(Chip* chip, const uint64_t& clock, void (*vppoff)())
    : chip_(chip), clock_(clock), vppoff_(vppoff) {
  pins_ = {level(CLOCK, control_), level(DATA, control_), level(DIRECTION, control_), level(VPP, control_)};
  if (chip_) chip_->drive(clock_, pins_);
}

Lines Circuit::lines() const {
  Lines l;
  l.clock = pins_.clock;
  l.vpp = pins_.vpp;
  l.pcdrives = pins_.pcdrives;
  l.chipdrives = chip_ && chip_->drivesdata();
  l.data = dataline(pins_, l.chipdrives, chip_ && chip_->databit());
  // D1 pulls the junction low while the PC drives the line; released, it
  // follows the line.
  l.junction = !pins_.pcdrives && l.data;
  return l;
}

void Circuit::write(int reg, uint8_t value) {
  if (reg == 0) data_ = value;  // D0 follows the voltage switch; nothing in the socket sees it
  if (reg == 2) {
    control_ = value;
    bool wason = pins_.vpp;
    pins_ = {level(CLOCK, value), level(DATA, value), level(DIRECTION, value), level(VPP, value)};
    if (chip_) chip_->drive(clock_, pins_);
    if (wason && !pins_.vpp && vppoff_) vppoff_();
  }
  if (tracing) record(reg, true, value);
}

uint8_t Circuit::read(int reg) {
  uint8_t value = reg == 0 ? data_ : reg == 2 ? control_ : uint8_t(STATUS_OPEN | (lines().junction ? 0 : 0x80));
  if (tracing) record(reg, false, value);
  return value;
}

void Circuit::record(int reg, bool write, uint8_t value) { trace.push_back({clock_, reg, write, value, lines()}); }

}  // namespace sim
