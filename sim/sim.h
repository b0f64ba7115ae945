// The simulated PC: LPT1 at 0x378 with the programming circuit and a chip in
// its socket, LPT2 at 0x278 with nothing attached (its inputs float high),
// no LPT3; or a circuit on every port that has a chip file (LPT3 at
// 0x3BC). The ports answer from the start; openport only confirms them. A
// chip file replaced from outside while the programming voltage is off is
// another chip in that socket (of the type FILE.type names, if there is
// that file), read at the next write to its port.
// Time is virtual: every port access takes 1 µs and nothing else moves it,
// so a run is as fast as the host allows and every timing is exact. The chip
// file (sim/chipfile.h) is locked for the run and saved whenever the
// programming voltage goes off and at exit; at exit each timing violation
// is printed on stderr.
//
// The program reaches it through VKSIM (platform/pc/io.h). Tests start it in
// process, without the environment:
//
//   sim::Fault bad;
//   bad.stuckzero = 0x0001;                  // or deadcell = 0x0005, weakcell = 0x0010
//   sim::startsim({sim::ChipType::PIC16F83, "", bad});  // erased, in no file
//   sim::Options o(sim::ChipType::PIC16F628A);
//   o.pgmfloats = true;                      // no pull-down on PGM
//   o.circuit.clockopen = true;              // a broken circuit (sim/circuit.h)
//   sim::startsim(o);
//   sim::chip().mem.program[0] = 0x2805;     // the chip's cells, read or set
//   sim::chip().mem.config = 0x000B;         // protected (codeprotected())
//   o.signals = {{SIGTERM, sim::SignalEvent::Write, 0x0010}};  // raised as a cycle begins there
//   sim::settrace(true);                     // record LPT1's accesses
//   outportb(0x37A, 0x0F);                   // ... run a command ...
//   EXPECT_FALSE(sim::lines().vpp);
//   EXPECT_EQ(sim::trace().back().value, 0x0F);
//   EXPECT_TRUE(sim::chip().violations().empty());
//
// startsim again gives a fresh PC (virtual time 0, trace off and empty);
// stopsim leaves the I/O space reaching nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/outfile.h"
#include "platform/trace/vcd.h"
#include "sim/chip.h"
#include "sim/circuit.h"
#include "sim/signals.h"

namespace sim {

struct Options {
  Options(ChipType t = ChipType::PIC16F84, std::string file = {}, Fault f = {}, bool empty = false)
      : type(t), chipfile(std::move(file)), fault(f), emptysocket(empty) {}
  ChipType type;
  std::string chipfile;  // LPT1's; empty: the chip is kept in no file
  // LPT2's and LPT3's: a circuit with a chip of its own on each port that
  // has one (the same type, faults and settings as LPT1's).
  std::string chipfiles[2];
  bool lpt1 = true;      // LPT1 has the circuit (false: nothing attached, as LPT2 without a file)
  // The FT232R adapters on the simulated PC's USB bus, each with a circuit
  // and a chip of its own, in the file named ("": in no file); the
  // emulated adapters themselves are sim/ft232r/usbsim.h's.
  std::vector<std::string> adapters;
  Fault fault;
  bool emptysocket;      // the circuit with nothing in its socket
  uint16_t revision = 1;  // of a type with a device ID
  bool pgmfloats = false; // the socket's PGM pin floats (no pull-down)
  CircuitFaults circuit;  // a broken circuit
  std::vector<SignalAt> signals;  // raised at their moments (sim/signals.h)
};

// VKFAULT's list of faults ("novdd,weakcell=0x10,noisy:7") into options:
// the circuit's into options.circuit, a worn cell (of options.type's
// program memory) into options.fault. False, with a line naming the bad
// item (CP437), for an unknown or malformed one.
bool parsefaults(const std::string& text, Options& options, std::string& problem);

// Starts the simulated PC in this process, replacing whatever PC the I/O
// space reached (a simulated one is stopped first). The chip comes from the
// chip file, erased when it is missing; the file is locked for the run.
// False, with a one-line problem, when the file cannot be used or another
// run holds it; a simulated PC that ran before is stopped all the same. Registers the shutdown
// hooks that save the chip (a chip that could not be saved at the end makes
// the exit status 2) and report the violations.
bool startsim(const Options& options = {}, std::string* problem = nullptr);
// The I/O space reaches nothing again; the chip is not saved.
void stopsim();
bool simrunning();

// The circuit behind the nth adapter's pins, as a parallel port's
// registers reach it: what it is written moves the socket's lines (the
// signal trace sees them, as LPT1's), and a status read gives the junction
// through Busy (not traced: an adapter samples its pins at every byte).
// Null past the last adapter.
platform::PortDevice* adaptercircuit(size_t n);
// The simulated PC's time moved on to ns, never back: the signals due by
// then raised, as at a port access. For what drives a circuit on a clock
// of its own (an emulated adapter's).
void advanceto(uint64_t ns);

// The chip (also with an empty socket, where nothing reaches it), with any
// write or erase cycle whose time has run out finished.
Chip& chip();
uint64_t now();  // virtual time, ns
// The signals of Options::signals raised so far, in order.
const std::vector<Raised>& raisedsignals();
Lines lines();   // LPT1's lines now

// Recording of LPT1's accesses (off at start).
void settrace(bool on);
const std::vector<Access>& trace();
void cleartrace();

// Starts the signal trace (sim/trace.h) into the file, replacing it: from
// now on until the program ends (or stopsim), in the form asked for. False,
// with a one-line problem, when the file cannot be written, or is the chip
// file or one of the others.
bool starttrace(const std::string& path, std::string& problem, platform::PortPins pins,
                const std::vector<platform::RunFile>& others = {},
                platform::TraceFormat format = platform::TraceFormat::Full);

// What the program prints on stderr at exit, each after "velko: " (CP437):
// one line per violation (with its virtual time), and one when the chip
// could not be saved at the end.
std::vector<std::string> reportlines();

}  // namespace sim
