/*
 * Stands between the port and the socket's circuit and records both sides into one signal file.
 * Host writes pass through to the circuit, and the socket's lines are then sampled, while the
 * chip, once watched, reports commands, data words and violations as text. All times are counted
 * from the clock's value at construction, so the port's and the socket's changes share one zero.
 */
#include "sim/trace.h"

#include <cstdio>
#include <string>

namespace sim {

namespace {

std::string at(uint16_t counter) {
  char text[12];
  std::snprintf(text, sizeof text, "@0x%04X", counter);
  return text;
}

char level(bool high) { return high ? '1' : '0'; }

// A wire of the full form alone: in sigrok's, whose reader takes 'z' as
// low, the socket shows only its clock, data and voltage lines, as a real
// port's trace does.
int fullformwire(platform::VcdWriter& v, const std::string& name) {
  return v.format() == platform::TraceFormat::Full ? v.wire("socket", name) : -1;
}

}  // namespace

SocketTrace::SocketTrace(Circuit& circuit, Chip& chip, platform::Clock& clock,
                         std::shared_ptr<platform::VcdWriter> vcd, platform::PortPins pins)
    : circuit_(circuit), chip_(chip), clock_(clock), vcd_(std::move(vcd)), origin_(clock.now()) {
  // A VCD file puts its declarations ahead of the value changes, so every signal is declared here,
  // before start().
  platform::VcdWriter& v = *vcd_;
  platform::PortSignals lpt = platform::declareport(v, "lpt1", pins);
  clockpin_ = v.wire("socket", "pin12_clock");
  datapin_ = v.wire("socket", "pin13_data");
  datapc_ = fullformwire(v, "data_by_pc");      // z while the PC has released the line
  datachip_ = fullformwire(v, "data_by_chip");  // z while the chip does not drive it
  vpppin_ = v.wire("socket", "pin4_vpp");
  pcdrives_ = fullformwire(v, "pc_drives_data");
  command_ = v.text("socket", "command");
  word_ = v.text("socket", "data_word");
  violation_ = v.text("socket", "violation");
  lpt_ = std::make_unique<platform::PortTrace>(circuit, vcd_, lpt, clock, origin_);
}

bool SocketTrace::start(std::string& problem) {
  // The chip is watched only once the file has started; a failure leaves it without a pointer to
  // this object.
  if (!vcd_->start(problem)) return false;
  chip_.watch(this);
  sample();
  return true;
}

void SocketTrace::write(int reg, uint8_t value) {
  lpt_->write(reg, value);
  // Sampled after the write is forwarded, so the lines show its effect; writes to other registers
  // add no socket sample.
  if (reg == 2) sample();
}

void SocketTrace::sample() {
  uint64_t ns = clock_.now() - origin_;
  Lines l = circuit_.lines();
  Pins p = circuit_.pins();
  vcd_->level(ns, clockpin_, level(l.clock));
  vcd_->level(ns, datapin_, level(l.data));
  // 'z' tells a released line from one driven low: with the PC off the line and the chip sending
  // 0, this shows z and data_by_chip 0.
  vcd_->level(ns, datapc_, p.pcdrives ? level(p.data) : 'z');
  vcd_->level(ns, datachip_, l.chipdrives ? level(chip_.databit()) : 'z');
  vcd_->level(ns, vpppin_, level(l.vpp));
  vcd_->level(ns, pcdrives_, level(l.pcdrives));
}

void SocketTrace::command(uint64_t ns, unsigned code, uint16_t counter) {
  const char* name = commandname(chip_.type(), code);
  // A nameless code 30 at counter 5 gives "unknown_30@0x0005".
  vcd_->settext(ns - origin_, command_, (name ? name : "unknown_" + std::to_string(code)) + at(counter));
}

void SocketTrace::dataword(uint64_t ns, uint16_t value, uint16_t counter, bool fromchip) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  vcd_->settext(ns - origin_, word_, (fromchip ? "from_chip:" : "to_chip:") + std::string(text) + at(counter));
}

void SocketTrace::violation(const Violation& v) {
  vcd_->settext(v.ns - origin_, violation_, kindname(v.kind) + at(v.address));
}

}  // namespace sim
