// The circuit's lines on the parallel port. The circuit has no logic of its
// own: four bits of the control register drive the chip's clock and data
// lines, the data line's direction and the programming-voltage switch; the
// data register follows the voltage switch; status bit 7 reads the data line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "hardware/bitbang.h"
#include "platform/pc/iospace.h"

// The port's connector pins as the circuit uses them, each with the
// register bit that reaches it and whether the port inverts it on the way
// (Strobe, Auto Feed, Select In and Busy are inverted, Initialize is not).
// Stated here once: the line changes take their bits from it, the signal
// trace its pins' names and senses. The simulated circuit (sim/) keeps its
// own statement of the wiring, held to this one by a test.
struct CircuitPin {
  platform::PortPin port;
  int socketpin;  // the chip's socket pin it reaches; 0: none
};
inline constexpr CircuitPin PINMAP[] = {
    {{2, 0x01, true, "pin1_strobe"}, 12},     // the clock (RB6)
    {{2, 0x02, true, "pin14_autofeed"}, 13},  // the data line (RB7), while the PC drives it
    {{2, 0x04, false, "pin16_init"}, 4},      // MCLR: while the pin is low, the programming voltage is on
    {{2, 0x08, true, "pin17_selectin"}, 0},   // the data line's direction: while low, the PC drives it
    {{1, 0x08, false, "pin15_error"}, 0},     // inputs the circuit leaves open: they float high
    {{1, 0x10, false, "pin13_select"}, 0},
    {{1, 0x20, false, "pin12_paperout"}, 0},
    {{1, 0x40, false, "pin10_ack"}, 0},
    {{1, 0x80, true, "pin11_busy"}, 0},       // the junction of D1, D2 and R1: the data line read back
};
enum { CLOCKPIN, DATAPIN, VPPPIN, DIRECTIONPIN, BUSYPIN = 8 };

// The control-register bits of the circuit's four lines; the sense below is
// that of the register bit.
inline constexpr byte CLOCKBIT = PINMAP[CLOCKPIN].port.bit;        // set: clock low
inline constexpr byte DATABIT = PINMAP[DATAPIN].port.bit;          // set: data low
inline constexpr byte VPPBIT = PINMAP[VPPPIN].port.bit;            // set: programming voltage off
inline constexpr byte DIRECTIONBIT = PINMAP[DIRECTIONPIN].port.bit;  // set: the PC drives the data line
// Status bit 7 is Busy (connector pin 11): clear while the line reads high.
inline constexpr byte BUSYBIT = PINMAP[BUSYPIN].port.bit;

// The data register's bit 0 (connector pin 2) has the sense of VPPBIT.
inline constexpr byte DATAREG_VPPOFF = 0x01;
inline constexpr byte DATAREG_VPPON = 0x00;
// Control 0x0F, data 0x01: clock low, data low, voltage off, data writable.
inline constexpr byte IDLE = CLOCKBIT | DATABIT | VPPBIT | DIRECTIONBIT;
inline constexpr platform::PortRest REST = {DATAREG_VPPOFF, IDLE, VPPBIT};

// The pins as the signal trace shows them.
inline constexpr auto TRACEDPINS = [] {
  std::array<platform::PortPin, sizeof PINMAP / sizeof PINMAP[0]> pins{};
  for (size_t i = 0; i < pins.size(); ++i) pins[i] = PINMAP[i].port;
  return pins;
}();
// The socket's lines as the pins reach them, for a real port's trace in
// sigrok's form: the clock and data pins have their lines' sense; the
// voltage is on while Initialize is low; the PC drives the data line while
// Select In is low, and Busy reads it back.
inline constexpr platform::SocketWiring SOCKETWIRING = {{"pin12_clock", CLOCKPIN, false},
                                                        {"pin4_vpp", VPPPIN, true},
                                                        {"pin13_data", DATAPIN, false},
                                                        {"pin13_data", BUSYPIN, false},
                                                        {"pc_drives_data", DIRECTIONPIN, true}};
inline constexpr platform::PortPins portpins() { return {TRACEDPINS.data(), TRACEDPINS.size(), &SOCKETWIRING}; }

// The circuit's own minimum for half a bit, in ns: the released data line
// rises through its pull-up and a long printer cable slows every edge. 1 us,
// the interactive program's delay unit (nominally), leaves each settled
// before the chip takes it, ten times the chip's setup and hold times.
inline constexpr unsigned CIRCUITHALFBIT = 1000;

// One parallel port carrying the circuit, as the line driver keeps it: its
// base address and the control register's shadow, with the value each
// register was last sent, and how its edges are paced. The line changes
// below take it as a parameter: the interactive program's port is its
// state's (shell/state.h), the command line's its run's (cli/runport.h).
// Lines of the interactive program that are no parallel port's (GPIO
// lines, programmer/gpio.h). While a port stands for them (Port::elsewhere),
// the line changes below go to them and the port itself is left alone.
class MenuLines {
 public:
  virtual ~MenuLines() = default;
  virtual Levels levels() const = 0;  // as last set
  // Clock, data, direction and voltage to these levels.
  virtual void setlevels(const Levels& levels) = 0;
  virtual bit datain() = 0;
  // Every line idle, the voltage off first.
  virtual void idle() = 0;
};

struct Port {
  word base = 0;        // I/O base; 0 with no port open there is a port the PC does not have
  int lpt = 0;          // the LPT number it was opened as; 0: none
  byte control = IDLE;  // the control register as the line changes leave it
  // What each register (0 data, 2 control) was last sent, -1 unknown, and
  // the base and port epoch that was under.
  int sent[3] = {-1, -1, -1};
  word sentbase = 0;
  unsigned sentepoch = 0;
  Pace pace;  // how the serial protocol (hardware/serial.h) clocks it
  // The last paced edge (platform::pctime()): when its access was made and
  // when it returned; and the earliest the next edge may be made.
  uint64_t edgemade = 0, edgedone = 0, due = 0;
  // The lines it stands for; null: its own.
  MenuLines* elsewhere = nullptr;

  Port() = default;
  explicit Port(word b) : base(b) {}
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
};

void datawritable(Port& port);
void datareadable(Port& port);
void datadown(Port& port);
void dataup(Port& port);
void clockdown(Port& port);
void clockup(Port& port);
// The clock raised in the same write that drives the data line to b: the
// chip takes b on the fall that follows.
void clockupwith(Port& port, bit b);
// The clock raised in the same write that lets go of the data line.
void clockupreleasing(Port& port);
void vppon(Port& port);
void vppoff(Port& port);
// The level of the data line as read back: 1 = high.
bit datain(Port& port);
// The four lines as the control register has them.
Levels levelsof(const Port& port);
// The clock, the data line and its direction to these levels in one write
// of the control register; the voltage's level is the one it has (a frame
// keeps it).
void setlevels(Port& port, const Levels& levels);
// Every line to the idle state, the programming voltage off first. It starts
// from what the control register holds, never from a change not yet sent.
void allpinslow(Port& port);
// Probes the circuit with the socket empty: 1 when it answers.
byte detecthardware(Port& port);

// Whether a write that would not change its register is skipped (the
// default), on every port. Off, every operation writes, as the benchmark's
// "before".
void skipunchanged(bool on);
