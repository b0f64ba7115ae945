// The programming circuit and a chip (the simulator's, sim/circuit.h and
// sim/chip.h: the judge) behind the pins of one or more emulated FT232Rs.
//
// Each of the circuit's lines goes to one adapter pin, at the level the PC
// port's pin would have (the adapter inverts nothing):
//   clock      socket pin 12, high = clock high          (Strobe)
//   data       socket pin 13, as driven                  (Auto Feed)
//   busy       the D1/D2/R1 junction, read back           (Busy)
//   direction  low = the data line writable               (Select In)
//   vpp        high = programming voltage off             (Initialize)
//   d0         follows vpp; nothing in the socket sees it (D0)
// The default wiring, "dbus", is the D pins of adapter 0: clock TXD (D0),
// data RXD (D1), busy CTS# (D3), direction DSR# (D5), vpp DCD# (D6), d0
// RI# (D7); RTS# and DTR#, which Linux drives on every open of the tty,
// are not connected. "cbus:clock=0.0,data=0.1,..." puts each named line on
// CBUS line B of adapter A (A.B), for a GPIO backend through ftdi_sio's
// gpiochips; a line not named is not connected.
//
// A circuit input that nothing drives reads high: vpp and d0 have 10 kOhm
// pull-ups to the circuit's 5 V (so the voltage is off whenever the adapter
// lets go: before it is opened, after a reset of its mode, unplugged), the
// others the FT232R's weak pull-ups on its inputs. A pin wired to busy
// reads the junction, any other input pin reads high.
//
// Time: the wiring's bus sets it. On the D pins, the adapter's own clock
// (bytes clocked); on CBUS, the host's clock, which the requests carry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/chip.h"
#include "sim/circuit.h"
#include "sim/ft232r/ft232r.h"

namespace ft232r {

enum Line { CLOCK, DATA, BUSY, DIRECTION, VPP, D0, LINES };
const char* linename(int line);  // "clock"

struct Wire {
  bool connected = false;
  int adapter = 0;
  int bit = 0;
};

struct Wiring {
  Bus bus = Bus::D;
  std::array<Wire, LINES> lines;
  int adapters() const;  // how many the wiring reaches (at least 1)
};
Wiring dbuswiring();
// "dbus" or "cbus:LINE=A.B,...". False with a one-line problem.
bool parsewiring(const std::string& text, Wiring& wiring, std::string& problem);

// The circuit's lines as the chip and the port see them, and D0.
struct Levels {
  sim::Lines lines;
  bool d0 = true;
  bool operator==(const Levels& o) const;
};

class Bench {
 public:
  Bench(const Wiring& wiring, sim::ChipType type, bool emptysocket = false, const sim::CircuitFaults& faults = {});
  // The circuit of the simulated PC's (a socket sim::adaptercircuit
  // gives), its registers written as the pins move and its status read
  // for the junction, on the simulated PC's clock: the bench then has no
  // chip of its own (chip() and levels() are not for it).
  Bench(const Wiring& wiring, platform::PortDevice& circuit);
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // What adapter n drives and reads.
  Pins& pins(int adapter);
  sim::Chip& chip() { return *chip_; }
  Levels levels() const;
  uint64_t now() const { return now_; }
  const Wiring& wiring() const { return wiring_; }

  // Told of every change of the circuit's lines, after it.
  std::function<void(uint64_t ns, const Levels&)> changed;
  // Told of every change of what an adapter drives.
  std::function<void(int adapter, Bus bus, uint8_t levels, uint8_t outputs, uint64_t ns)> driven;

 private:
  struct View;
  void drive(int adapter, Bus bus, uint8_t levels, uint8_t outputs, uint64_t ns);
  uint8_t sample(int adapter, Bus bus, uint64_t ns);
  bool line(int which) const;  // a circuit input's level
  void apply();

  Wiring wiring_;
  std::unique_ptr<sim::Chip> chip_;
  std::unique_ptr<sim::Circuit> circuit_;
  platform::PortDevice* port_ = nullptr;  // the circuit's registers: circuit_'s, or the simulated PC's
  std::vector<std::unique_ptr<View>> views_;
  // Per adapter and bus: levels and outputs.
  std::vector<std::array<uint8_t, 2>> levels_, outputs_;
  uint64_t now_ = 0;
  uint8_t control_ = 0xFF, data_ = 0xFF;
  Levels last_;
};

}  // namespace ft232r
