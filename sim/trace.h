// The simulated PC's signal trace: LPT1's connector pins as a real port's
// trace shows them (platform/trace/porttrace.h), and beside them the socket as the
// chip sees it: the clock, the data line and who drives it, the programming
// voltage, the data line's direction, and the commands and data words the
// chip takes and the violations it records, each with the address counter.
// All in virtual time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/iospace.h"
#include "platform/trace/porttrace.h"
#include "platform/pc/timer.h"
#include "platform/trace/vcd.h"
#include "sim/chip.h"
#include "sim/circuit.h"

namespace sim {

class SocketTrace : public platform::PortDevice, public ChipWatcher {
 public:
  // Stands for the circuit on LPT1; declares its signals in vcd, the port's
  // as the program states its pins.
  SocketTrace(Circuit& circuit, Chip& chip, platform::Clock& clock, std::shared_ptr<platform::VcdWriter> vcd,
              platform::PortPins pins);
  // Ends the declarations with the lines as they are now; false, with the
  // problem, when the file takes nothing.
  bool start(std::string& problem);

  void write(int reg, uint8_t value) override;
  uint8_t read(int reg) override { return lpt_->read(reg); }

  void command(uint64_t ns, unsigned code, uint16_t counter) override;
  void dataword(uint64_t ns, uint16_t value, uint16_t counter, bool fromchip) override;
  void violation(const Violation& v) override;

 private:
  void sample();

  Circuit& circuit_;
  Chip& chip_;
  platform::Clock& clock_;
  std::shared_ptr<platform::VcdWriter> vcd_;
  uint64_t origin_;
  std::unique_ptr<platform::PortTrace> lpt_;
  int clockpin_, datapin_, datapc_, datachip_, vpppin_, pcdrives_, command_, word_, violation_;
};

}  // namespace sim
