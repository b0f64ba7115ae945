#include "platform/pc/realpc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/trace/porttrace.h"
#include "platform/process/shutdown.h"

namespace platform {

namespace {

int sysopen(const char* path, int flags) { return ::open(path, flags); }
int sysioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int sysclose(int fd) { return ::close(fd); }

constexpr PpdevOps SYSTEM = {sysopen, sysioctl, sysclose};

struct RealPc {
  MonotonicClock clock;
  Pit timer{clock};
  const PpdevOps* ops = nullptr;
  std::string procroot;
  // The circuit at rest. PPCLAIM leaves control 0x0C (clock and data pins
  // high) and the data register as the last user or parport_pc's probe
  // left it (0x04 after boot: pin 2 in its voltage-on sense), so the port
  // is put at rest at once, pin 2 first.
  PortRest rest;
  std::unique_ptr<PortDevice> ports[3];  // a PpdevPort, traced or not
  PpdevPort* claimed[3] = {};            // the PpdevPort of each
};
std::unique_ptr<RealPc> PC;

// The port keeps its last state after release, so that state must be the
// rest one, however the program ended and whether or not it drove the
// lines. The values themselves, never a copy a signal may have caught half
// changed: the voltage off first, in the control value last written. What
// the port holds already is not written again.
void releaseports() {
  if (!PC) return;
  for (int i = 0; i < 3; ++i) {
    if (IO.device[i] == PC->ports[i].get()) IO.device[i] = nullptr;
    if (PortDevice* port = PC->ports[i].get()) {
      const PpdevPort& held = *PC->claimed[i];
      const PortRest& rest = PC->rest;
      if (!(held.control() & rest.vppoff)) port->write(2, held.control() | rest.vppoff);
      if (held.data() != rest.data) port->write(0, rest.data);
      if (held.control() != rest.control) port->write(2, rest.control);
    }
    PC->ports[i].reset();
    PC->claimed[i] = nullptr;
  }
}

// Through the trace, so that it shows the lines from the claim on.
void useport(int n, std::unique_ptr<PpdevPort> port) {
  PC->claimed[n - 1] = port.get();
  PC->ports[n - 1] = traceport(n, std::move(port));
  IO.device[n - 1] = PC->ports[n - 1].get();
  PC->ports[n - 1]->write(0, PC->rest.data);
  PC->ports[n - 1]->write(2, PC->rest.control);
  atshutdown(Hook::Terminal, releaseports);
}

bool openreal(int n, std::string& reason) {
  if (!PC) return false;
  if (PC->ports[n - 1]) return true;
  if (!IO.present[n - 1]) {
    reason = openfailure(n - 1, ENODEV);
    return false;
  }
  auto port = PpdevPort::open(n - 1, *PC->ops, reason);
  if (!port) return false;
  useport(n, std::move(port));
  return true;
}

// The K of /dev/parportK, or -1.
int parportindex(const std::string& file) {
  const std::string prefix = "/dev/parport";
  if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) return -1;
  int k = 0;
  for (size_t i = prefix.size(); i < file.size(); ++i) {
    if (file[i] < '0' || file[i] > '9' || k > 999) return -1;
    k = k * 10 + (file[i] - '0');
  }
  return k;
}

// A port named by its device file, through links to the file itself. One of
// the LPT table's is reached as its LPT; any other (a fourth port, a device
// the table does not list) in LPT1's place, with the base address the kernel
// gives it (0 when it gives none).
bool openrealpath(const std::string& path, int& n, std::string& reason) {
  if (!PC) return false;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) {
    reason = openfailure(path, errno);
    return false;
  }
  std::string file = real;
  std::free(real);
  int k = parportindex(file);
  if (k >= 0 && k < 3 && IO.present[k]) {
    n = k + 1;
    return openreal(n, reason);
  }
  n = 1;
  auto port = PpdevPort::open(file, *PC->ops, reason);
  if (!port) return false;
  IO.device[0] = nullptr;
  PC->ports[0].reset();
  PC->claimed[0] = nullptr;
  IO.present[0] = true;
  IO.base[0] = k >= 0 ? readbase(PC->procroot, k).value_or(0) : 0;
  IO.name[0] = file;
  useport(1, std::move(port));
  return true;
}

}  // namespace

const PpdevOps& systemppdev() { return SYSTEM; }

std::unique_ptr<PpdevPort> PpdevPort::open(int index, const PpdevOps& ops, std::string& reason) {
  return open("/dev/parport" + std::to_string(index), ops, reason);
}

std::unique_ptr<PpdevPort> PpdevPort::open(const std::string& path, const PpdevOps& ops, std::string& reason) {
  int fd = ops.open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    reason = openfailure(path, errno);
    return nullptr;
  }
  // Exclusive, so that no printer driver touches the lines meanwhile.
  if (ops.ioctl(fd, PPEXCL, nullptr) < 0 || ops.ioctl(fd, PPCLAIM, nullptr) < 0) {
    int error = errno;
    ops.close(fd);
    reason = openfailure(path, error);
    return nullptr;
  }
  return std::unique_ptr<PpdevPort>(new PpdevPort(fd, ops));
}

PpdevPort::~PpdevPort() {
  ops_.ioctl(fd_, PPRELEASE, nullptr);
  ops_.close(fd_);
}

void PpdevPort::write(int reg, uint8_t value) {
  unsigned char v = value;
  if (reg == 0 && ops_.ioctl(fd_, PPWDATA, &v) == 0) data_ = value;
  else if (reg == 2 && ops_.ioctl(fd_, PPWCONTROL, &v) == 0) control_ = value;
}

uint8_t PpdevPort::read(int reg) {
  static constexpr unsigned long READS[3] = {PPRDATA, PPRSTATUS, PPRCONTROL};
  unsigned char v = 0xFF;
  if (ops_.ioctl(fd_, READS[reg], &v) < 0) return 0xFF;
  return v;
}

std::optional<uint16_t> readbase(const std::string& procroot, int index) {
  std::string path = procroot + "/sys/dev/parport/parport" + std::to_string(index) + "/base-addr";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return std::nullopt;
  unsigned long base = 0;
  std::optional<uint16_t> found;
  if (std::fscanf(f, "%lu", &base) == 1 && base <= 0xFFFC) found = uint16_t(base);
  std::fclose(f);
  return found;
}

std::array<std::optional<uint16_t>, 3> readlpttable(const std::string& procroot) {
  std::array<std::optional<uint16_t>, 3> bases = {};
  for (int i = 0; i < 3; ++i) bases[i] = readbase(procroot, i);
  return bases;
}

void startrealpc(const std::string& procroot, const PpdevOps& ops, PortRest rest) {
  releaseports();
  cleariospace();
  PC = std::make_unique<RealPc>();
  PC->ops = &ops;
  PC->procroot = procroot;
  PC->rest = rest;
  auto bases = readlpttable(procroot);
  for (int i = 0; i < 3; ++i) {
    IO.present[i] = bases[i].has_value();
    IO.base[i] = bases[i].value_or(0);
    IO.name[i] = "/dev/parport" + std::to_string(i);
  }
  IO.timer = &PC->timer;
  IO.open = openreal;
  IO.openpath = openrealpath;
  // Sleeps in long waits end within a few µs of the time asked for.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

void stoprealpc() {
  releaseports();
  if (PC && IO.timer == &PC->timer) cleariospace();
  PC.reset();
}

}  // namespace platform
