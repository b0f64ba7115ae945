// What the I/O space reaches. The real PC (platform/pc/realpc.h) and the
// simulated one (sim/sim.h) fill it in and keep the objects it points to
// alive until they replace or clear it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/timer.h"

namespace platform {

// The three registers of a parallel port as a device sees them: 0 data,
// 1 status, 2 control, with the values of the PC's registers.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual void write(int reg, uint8_t value) = 0;
  virtual uint8_t read(int reg) = 0;
};

// A connector pin of a parallel port as one of its registers reaches it
// (1 status, 2 control), and whether the port inverts it on the way: what
// the signal trace shows for a register's value. The program states its
// pins once (hardware/lines.h) and hands them down.
struct PortPin {
  int reg;
  uint8_t bit;
  bool inverted;
  const char* name;  // the trace's signal: "pin1_strobe"
};
// A line of the circuit's socket as a connector pin reaches it, for the
// trace of a real port, which sees only the pins: the level of one of the
// PortPins, inverted where the circuit inverts it.
struct SocketLine {
  const char* name;  // the trace's signal: "pin12_clock"
  size_t pin;        // an index into the PortPins
  bool inverted;     // the line is high while the pin is low
};
// The socket's clock, programming voltage and data line. The data line is
// the driven pin's while the direction pin lets the PC drive it, else the
// read-back input's, as each status read finds it.
struct SocketWiring {
  SocketLine clock, vpp, data, readback, pcdrives;
};
struct PortPins {
  const PortPin* pins;
  size_t count;
  const SocketWiring* socket = nullptr;  // null: the pins reach no socket
};

// The register values that put the circuit's lines at rest, and the control
// bit that switches the programming voltage off: the real PC writes them
// right after its claim and before its release (hardware/lines.h states
// them).
struct PortRest {
  uint8_t data, control, vppoff;
};

struct IoSpace {
  uint16_t base[3] = {};           // LPT1..LPT3, as the system gives them
  bool present[3] = {};            // the system has that port (its base may be 0)
  PortDevice* device[3] = {};      // null: nothing reachable at that base
  Pit* timer = nullptr;            // null: ports 0x42, 0x43, 0x61 reach nothing
  uint64_t* bustime = nullptr;     // advanced by every access (simulated PC)
  uint64_t buscycle = 1000;        // ns an access advances it: an ISA bus cycle
  bool (*open)(int n, std::string& reason) = nullptr;
  // Opens a port by its device file; n becomes the LPT it is reached as.
  // Null: the PC has no device files, /dev/parportK is LPTK+1 (the kernel's
  // numbering).
  bool (*openpath)(const std::string& path, int& n, std::string& reason) = nullptr;
  // What each port is, as what is kept about it between runs names it: its
  // device file on the real PC, the chip file of the simulated circuit.
  std::string name[3];
};

inline IoSpace IO;
// Moves on whenever what the addresses reach may have changed (platform/pc/io.h,
// portepoch).
inline unsigned EPOCH = 0;

// Nothing reachable: the state before either PC is started.
inline void cleariospace() {
  IO = IoSpace{};
  ++EPOCH;
}

// The reason text for a port that could not be opened or claimed: error is
// the errno of the failing call. The reasons users can act on come with
// what to do on a line of their own.
std::string openfailure(int index, int error);
std::string openfailure(const std::string& path, int error);

}  // namespace platform
