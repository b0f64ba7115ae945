/*
 * Passes port accesses through to a device and records them as signal changes on the way.
 * declareport obtains the signal ids before the writer starts; a PortTrace then stamps an access,
 * forwards it and turns the register's bits into pin levels. For the real PC, tracerealpc sets up
 * one writer, clock and origin that the traced ports share, and traceport wraps a port in them.
 */
#include "platform/trace/porttrace.h"

#include "platform/pc/io.h"
#include "platform/process/shutdown.h"

namespace platform {

namespace {

struct RealTrace {
  std::shared_ptr<VcdWriter> vcd;
  PortSignals ports[3];
  uint64_t origin = 0;
};
std::unique_ptr<RealTrace> REAL;
MonotonicClock REALCLOCK;

// REAL stays allocated after this, and ports still holding the writer may go on calling it: it
// drops changes once closed.
void closerealtrace() {
  if (REAL) REAL->vcd->close();
}

}  // namespace

PortSignals declareport(VcdWriter& vcd, const std::string& scope, PortPins pins) {
  PortSignals s;
  s.pins = pins;
  // Entry i of s.pin belongs to pins.pins[i]; pins() relies on the two running in step.
  for (size_t i = 0; i < pins.count; ++i) s.pin.push_back(vcd.wire(scope, pins.pins[i].name));
  s.data = vcd.wire(scope, "pins9_2_data", 8);
  s.read = vcd.event(scope, "status_read");
  return s;
}

PortTrace::PortTrace(PortDevice& port, std::shared_ptr<VcdWriter> vcd, const PortSignals& signals, Clock& clock,
                     uint64_t origin)
    : port_(port), vcd_(std::move(vcd)), signals_(signals), clock_(clock), origin_(origin) {}

// owned_ is declared before port_ in the class, so it is already filled when port_ binds to
// *owned_.
PortTrace::PortTrace(std::unique_ptr<PortDevice> port, std::shared_ptr<VcdWriter> vcd, const PortSignals& signals,
                     Clock& clock, uint64_t origin)
    : owned_(std::move(port)), port_(*owned_), vcd_(std::move(vcd)), signals_(signals), clock_(clock),
      origin_(origin) {}

void PortTrace::pins(uint64_t ns, int reg, uint8_t value) {
  for (size_t i = 0; i < signals_.pins.count; ++i) {
    const PortPin& pin = signals_.pins.pins[i];
    // An inverted pin shows the opposite of its register bit: with bit 0x80 and value 0x80 it
    // gives '0'.
    if (pin.reg == reg) vcd_->level(ns, signals_.pin[i], bool(value & pin.bit) != pin.inverted ? '1' : '0');
  }
}

char PortTrace::pinlevel(const SocketLine& line, uint8_t value) const {
  // Two inversions apply in turn, the connector pin's and then the socket line's; when both are
  // set they cancel out, and a set bit gives '1'.
  const PortPin& pin = signals_.pins.pins[line.pin];
  return (bool(value & pin.bit) != pin.inverted) != line.inverted ? '1' : '0';
}

// The data line is the PC's while it drives it, else what Busy reads back.
void PortTrace::socket(uint64_t ns, int reg, uint8_t value) {
  const SocketWiring* w = signals_.pins.socket;
  if (!w || signals_.clock < 0) return;
  if (reg == 2) {
    vcd_->level(ns, signals_.clock, pinlevel(w->clock, value));
    vcd_->level(ns, signals_.vpp, pinlevel(w->vpp, value));
    // Settled before the data level is chosen. A write that releases the line leaves the last
    // level standing until the next status read.
    pcdrives_ = pinlevel(w->pcdrives, value) == '1';
    if (pcdrives_) vcd_->level(ns, signals_.socketdata, pinlevel(w->data, value));
  } else if (!pcdrives_) {
    vcd_->level(ns, signals_.socketdata, pinlevel(w->readback, value));
  }
}

void PortTrace::write(int reg, uint8_t value) {
  // The time is taken before the access, so however long the device takes does not shift the
  // stamp.
  uint64_t ns = clock_.now() - origin_;
  port_.write(reg, value);
  if (reg == 0) vcd_->vector(ns, signals_.data, value);
  if (reg == 2) {
    pins(ns, reg, value);
    socket(ns, reg, value);
  }
}

uint8_t PortTrace::read(int reg) {
  uint64_t ns = clock_.now() - origin_;
  uint8_t value = port_.read(reg);
  if (reg == 1) {
    vcd_->trigger(ns, signals_.read);
    pins(ns, reg, value);
    socket(ns, reg, value);
  }
  return value;
}

bool tracerealpc(const std::string& path, std::string& problem, PortPins pins, const std::vector<RunFile>& others,
                 TraceFormat format) {
  auto trace = std::make_unique<RealTrace>();
  trace->vcd = VcdWriter::create(path, others, problem, format);
  if (!trace->vcd) return false;
  for (int n = 1; n <= 3; ++n)
    if (lptbase(n)) trace->ports[n - 1] = declareport(*trace->vcd, "lpt" + std::to_string(n), pins);
  // One socket, on whichever port the program drives.
  if (format == TraceFormat::Sigrok && pins.socket) {
    // The ports get the same three ids, so their traffic lands on one set of wires.
    VcdWriter& v = *trace->vcd;
    int clock = v.wire("socket", pins.socket->clock.name), data = v.wire("socket", pins.socket->data.name);
    int vpp = v.wire("socket", pins.socket->vpp.name);
    for (PortSignals& port : trace->ports) {
      port.clock = clock;
      port.socketdata = data;
      port.vpp = vpp;
    }
  }
  if (!trace->vcd->start(problem)) return false;
  // Taken after the header is written, so that time spent on the file does not count as trace
  // time.
  trace->origin = REALCLOCK.now();
  REAL = std::move(trace);
  atshutdown(Hook::Report, closerealtrace);
  return true;
}

std::unique_ptr<PortDevice> traceport(int n, std::unique_ptr<PortDevice> port) {
  // Without a running trace, or for a port with no base address, the caller gets its own port back
  // unwrapped.
  if (!REAL || !lptbase(n)) return port;
  return std::make_unique<PortTrace>(std::move(port), REAL->vcd, REAL->ports[n - 1], REALCLOCK, REAL->origin);
}

}  // namespace platform
