/*
 * Carries the pin changes of one or more adapters to the register writes of a parallel port
 * circuit, and reads the circuit's junction back as a pin level. An adapter drives through its
 * View, which adds the adapter's number; the bench stores levels and outputs per adapter and bus,
 * rebuilds the registers from the wired pins and then reports changes. The circuit is either built
 * here or handed in as a port device, and circuit_ being null tells the second case apart
 * throughout.
 */
#include "sim/ft232r/bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/sim.h"

namespace ft232r {

namespace {

// Indexed by Line, so the order must follow that enum; the parser matches these same names.
constexpr const char* NAMES[LINES] = {"clock", "data", "busy", "direction", "vpp", "d0"};

// The D pins of the default wiring: TXD, RXD, CTS#, DSR#, DCD#, RI#.
constexpr int DBUS[LINES] = {0, 1, 3, 5, 6, 7};

int bi(Bus bus) { return bus == Bus::D ? 0 : 1; }

}  // namespace

const char* linename(int line) { return line >= 0 && line < LINES ? NAMES[line] : "?"; }

int Wiring::adapters() const {
  int n = 1;
  // The highest adapter number plus one, not a count of distinct adapters: a wiring with only
  // clock=2.0 gives 3, so that numbers can index the per-adapter vectors.
  for (const Wire& w : lines)
    if (w.connected && w.adapter + 1 > n) n = w.adapter + 1;
  return n;
}

Wiring dbuswiring() {
  Wiring w;
  for (int i = 0; i < LINES; ++i) w.lines[i] = {true, 0, DBUS[i]};
  return w;
}

bool parsewiring(const std::string& text, Wiring& wiring, std::string& problem) {
  if (text == "dbus") {
    wiring = dbuswiring();
    return true;
  }
  if (text.rfind("cbus:", 0) != 0) {
    problem = "wiring '" + text + "': dbus or cbus:LINE=ADAPTER.LINE,...";
    return false;
  }
  Wiring w;
  w.bus = Bus::C;
  std::string rest = text.substr(5);
  size_t at = 0;
  // With <= an empty last item is still parsed and refused, so "cbus:" alone and a trailing comma
  // both fail.
  while (at <= rest.size()) {
    size_t end = rest.find(',', at);
    if (end == std::string::npos) end = rest.size();
    std::string item = rest.substr(at, end - at);
    size_t eq = item.find('=');
    int which = -1;
    for (int i = 0; i < LINES; ++i)
      if (eq != std::string::npos && item.compare(0, eq, NAMES[i]) == 0 && eq == std::strlen(NAMES[i])) which = i;
    unsigned a = 0, b = 0;
    char extra = 0;
    // The test of which comes first because eq is only a valid position once a name matched. The
    // %c catches trailing text: "0.1x" converts three fields, not two.
    if (which < 0 || std::sscanf(item.c_str() + eq + 1, "%u.%u%c", &a, &b, &extra) != 2 || b > 3 || a > 31) {
      problem = "wiring item '" + item + "': LINE=ADAPTER.CBUS, LINE one of clock, data, busy, direction, vpp, d0, "
                "CBUS 0 to 3";
      return false;
    }
    if (w.lines[which].connected) {
      problem = std::string("wiring: ") + NAMES[which] + " named twice";
      return false;
    }
    for (int i = 0; i < LINES; ++i)
      if (w.lines[i].connected && int(w.lines[i].adapter) == int(a) && w.lines[i].bit == int(b)) {
        problem = "wiring: " + std::to_string(a) + "." + std::to_string(b) + " carries two lines";
        return false;
      }
    w.lines[which] = {true, int(a), int(b)};
    at = end + 1;
  }
  // The caller's wiring is assigned only here, so a refused text leaves it as it was.
  wiring = w;
  return true;
}

bool Levels::operator==(const Levels& o) const {
  const sim::Lines &a = lines, &b = o.lines;
  return a.clock == b.clock && a.data == b.data && a.vpp == b.vpp && a.pcdrives == b.pcdrives &&
         a.chipdrives == b.chipdrives && a.junction == b.junction && d0 == o.d0;
}

// Holds a reference to its bench, which therefore must stay at one address.
struct Bench::View : Pins {
  View(Bench& b, int n) : bench(b), adapter(n) {}
  void drive(Bus bus, uint8_t levels, uint8_t outputs, uint64_t ns) override {
    bench.drive(adapter, bus, levels, outputs, ns);
  }
  uint8_t sample(Bus bus, uint64_t ns) override { return bench.sample(adapter, bus, ns); }
  Bench& bench;
  int adapter;
};

Bench::Bench(const Wiring& wiring, sim::ChipType type, bool emptysocket, const sim::CircuitFaults& faults)
    : wiring_(wiring), chip_(std::make_unique<sim::Chip>(type)) {
  // An empty socket gives the circuit no chip, but chip_ still exists, so chip() stays usable.
  circuit_ = std::make_unique<sim::Circuit>(emptysocket ? nullptr : chip_.get(), now_, nullptr, faults);
  port_ = circuit_.get();
  int n = wiring.adapters();
  levels_.assign(n, {0, 0});
  outputs_.assign(n, {0, 0});
  for (int i = 0; i < n; ++i) views_.push_back(std::make_unique<View>(*this, i));
  apply();  // nothing drives: every line at its pull-up
  // The baseline for drive(), so that only departures from the idle state are reported.
  last_ = levels();
}

Bench::Bench(const Wiring& wiring, platform::PortDevice& circuit) : wiring_(wiring), port_(&circuit) {
  int n = wiring.adapters();
  levels_.assign(n, {0, 0});
  outputs_.assign(n, {0, 0});
  for (int i = 0; i < n; ++i) views_.push_back(std::make_unique<View>(*this, i));
  apply();
}

Bench::~Bench() = default;

Pins& Bench::pins(int adapter) {
  // An adapter the wiring doesn't reach gets its pins on first use. The three vectors grow
  // together, and a view handed out earlier stays valid because each is allocated separately.
  while (adapter >= int(views_.size())) {
    views_.push_back(std::make_unique<View>(*this, int(views_.size())));
    levels_.push_back({0, 0});
    outputs_.push_back({0, 0});
  }
  return *views_[adapter];
}

bool Bench::line(int which) const {
  const Wire& w = wiring_.lines[which];
  if (!w.connected) return true;
  int b = bi(wiring_.bus);
  uint8_t bit = uint8_t(1 << w.bit);
  return (outputs_[w.adapter][b] & bit) ? (levels_[w.adapter][b] & bit) != 0 : true;
}

// The circuit's lines into the parallel port's control register, as the
// simulator's circuit takes them: Strobe, Auto Feed and Select In are
// inverted between register and pin, Initialize is not.
void Bench::apply() {
  // With every line high this is 0x04; pulling clock low makes it 0x05.
  uint8_t control = uint8_t((line(CLOCK) ? 0 : 0x01) | (line(DATA) ? 0 : 0x02) | (line(VPP) ? 0x04 : 0) |
                            (line(DIRECTION) ? 0 : 0x08));
  uint8_t data = line(D0) ? 1 : 0;
  if (data != data_) {
    data_ = data;
    port_->write(0, data);
  }
  // The initial 0xFF can't be produced above, so the first apply() always writes both registers.
  if (control != control_) {
    control_ = control;
    port_->write(2, control);
  }
}

Levels Bench::levels() const {
  Levels l;
  if (circuit_) l.lines = circuit_->lines();
  l.d0 = line(D0);
  return l;
}

void Bench::drive(int adapter, Bus bus, uint8_t high, uint8_t outputs, uint64_t ns) {
  pins(adapter);
  int b = bi(bus);
  // A repeated state ends here, before any callback and without moving the time.
  if (levels_[adapter][b] == high && outputs_[adapter][b] == outputs) return;
  levels_[adapter][b] = high;
  outputs_[adapter][b] = outputs;
  if (driven) driven(adapter, bus, high, outputs, ns);
  // The other bus is stored and reported through driven, but can't touch the circuit.
  if (bus != wiring_.bus) return;
  if (ns > now_) now_ = ns;
  // The simulated PC's time must reach the edge before apply() writes it.
  if (!circuit_) sim::advanceto(ns);
  apply();
  Levels l = levels();
  if (!(l == last_)) {
    last_ = l;
    if (changed) changed(now_, l);
  }
}

uint8_t Bench::sample(int adapter, Bus bus, uint64_t ns) {
  pins(adapter);
  // On the simulated PC's circuit the sample is a read at its own time, as
  // the chip model judges a read of the data line against the edge before it.
  if (!circuit_) sim::advanceto(ns);
  int b = bi(bus);
  uint8_t value = 0;
  // CBUS has four lines, so the upper half of its sample stays 0.
  int width = bus == Bus::D ? 8 : 4;
  for (int i = 0; i < width; ++i) {
    uint8_t bit = uint8_t(1 << i);
    bool high = true;
    // An output pin reads back its own driven level, even when it is the one wired to busy.
    if (outputs_[adapter][b] & bit) {
      high = levels_[adapter][b] & bit;
    } else {
      const Wire& w = wiring_.lines[BUSY];
      // The junction as Busy (status bit 7, inverted by the port) reads it.
      if (bus == wiring_.bus && w.connected && w.adapter == adapter && w.bit == i)
        high = circuit_ ? circuit_->lines().junction : !(port_->read(1) & 0x80);
    }
    if (high) value |= bit;
  }
  return value;
}

}  // namespace ft232r
