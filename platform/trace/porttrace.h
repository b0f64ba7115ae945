// A parallel port whose traffic goes into a signal trace (platform/trace/vcd.h):
// every write of the data or control register as the levels of the
// connector pins it drives, every status read as an event with the levels
// of the pins it found. The program's own register values pass unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/iospace.h"
#include "platform/pc/timer.h"
#include "platform/trace/vcd.h"

namespace platform {

// The signals of one port, in a scope of its own ("lpt1").
struct PortSignals {
  PortPins pins = {};    // the pins shown, one signal each
  int data = -1;         // pins 9 (D7) to 2 (D0)
  std::vector<int> pin;  // the signal of each of pins
  int read = -1;         // a status read
  // The socket's lines as the pins reach them (pins.socket), in a scope
  // "socket" that every port's traffic drives; -1: not traced.
  int clock = -1, vpp = -1, socketdata = -1;
};
PortSignals declareport(VcdWriter& vcd, const std::string& scope, PortPins pins);

class PortTrace : public PortDevice {
 public:
  // Times are clock's, from origin on.
  PortTrace(PortDevice& port, std::shared_ptr<VcdWriter> vcd, const PortSignals& signals, Clock& clock,
            uint64_t origin);
  // Keeps the port for as long as the trace of it.
  PortTrace(std::unique_ptr<PortDevice> port, std::shared_ptr<VcdWriter> vcd, const PortSignals& signals,
            Clock& clock, uint64_t origin);

  void write(int reg, uint8_t value) override;
  uint8_t read(int reg) override;

 private:
  void pins(uint64_t ns, int reg, uint8_t value);
  void socket(uint64_t ns, int reg, uint8_t value);
  char pinlevel(const SocketLine& line, uint8_t value) const;

  std::unique_ptr<PortDevice> owned_;
  PortDevice& port_;
  std::shared_ptr<VcdWriter> vcd_;
  PortSignals signals_;
  Clock& clock_;
  uint64_t origin_;
  bool pcdrives_ = true;  // as the last control write left the data line's direction
};

// The real PC's trace: every port the program opens from now on is traced
// into the file, in real time, until the program ends (the file is closed
// then; a part of it that could not be written is reported on stderr). In
// sigrok's form it also shows the socket's lines as the pins reach them
// (pins.socket). False, with a one-line problem, when the file cannot be
// written or is one of the others.
bool tracerealpc(const std::string& path, std::string& problem, PortPins pins,
                 const std::vector<RunFile>& others = {}, TraceFormat format = TraceFormat::Full);
// A port as the real PC keeps it once opened: traced while its trace runs.
std::unique_ptr<PortDevice> traceport(int n, std::unique_ptr<PortDevice> port);

}  // namespace platform
