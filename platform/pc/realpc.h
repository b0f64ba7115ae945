// The real PC: the timer on CLOCK_MONOTONIC and the parallel ports the kernel
// registered, reached through ppdev (/dev/parportN). ppdev takes and gives
// the PC's raw register values, so there is no inversion to undo here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/pc/iospace.h"

namespace platform {

// The system calls that ppdev needs, as one seam that tests can replace.
struct PpdevOps {
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  int (*close)(int fd);
};
const PpdevOps& systemppdev();

// One claimed parallel port. PPRELEASE and close when destroyed.
class PpdevPort : public PortDevice {
 public:
  // Opens /dev/parport<index> with PPEXCL and PPCLAIM. Null on failure, with
  // the console's reason text (see openfailure).
  static std::unique_ptr<PpdevPort> open(int index, const PpdevOps& ops, std::string& reason);
  // The same for a device file named by its path.
  static std::unique_ptr<PpdevPort> open(const std::string& path, const PpdevOps& ops, std::string& reason);
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  // Data and control are written with PPWDATA and PPWCONTROL, and read with
  // PPRDATA and PPRCONTROL; status is read with PPRSTATUS and not written.
  // A failing call reads as 0xFF, like a port that is not there.
  void write(int reg, uint8_t value) override;
  uint8_t read(int reg) override;
  // The values last written; before any, control as PPCLAIM leaves it
  // (0x0C) and data unknown (-1).
  uint8_t control() const { return control_; }
  int data() const { return data_; }

 private:
  PpdevPort(int fd, const PpdevOps& ops) : fd_(fd), ops_(ops) {}
  int fd_;
  const PpdevOps& ops_;
  uint8_t control_ = 0x0C;
  int data_ = -1;
};

// Base addresses of LPT1..LPT3: LPTn is parportN-1, its base the first number
// (decimal) of <procroot>/sys/dev/parport/parportN-1/base-addr; none where
// the kernel registered no such port. A port of a USB adapter has base 0
// and is there all the same.
std::array<std::optional<uint16_t>, 3> readlpttable(const std::string& procroot);
// The base address of parport<index> the kernel gives; none when it lists no
// such port.
std::optional<uint16_t> readbase(const std::string& procroot, int index);

// Makes the real PC the one the I/O space reaches: the LPT table read under
// procroot, ports opened through ops when openport chooses them. A port is
// put at rest (data 0x01, then control 0x0F) right after its claim, and is
// left at rest at exit before its release, the voltage off first.
void startrealpc(const std::string& procroot, const PpdevOps& ops, PortRest rest);
// Releases the ports and leaves the I/O space reaching nothing (for tests).
void stoprealpc();

}  // namespace platform
