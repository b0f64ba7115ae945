#include "platform/io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "platform/env.h"
#include "platform/iospace.h"
#include "platform/porttrace.h"
#include "platform/realpc.h"
#include "platform/shutdown.h"
#include "sim/sim.h"

// A full program and verify on the simulated PC is about 25 million accesses
// in a fraction of a second: this path stays a few compares and one call.

namespace {

// The backend behind an address of a known LPT base and the register it
// names (0 data, 1 status, 2 control); null when nothing answers there.
inline platform::PortDevice* lptregister(const platform::IoSpace& io, word port, word& reg) {
  for (int i = 0; i < 3; ++i) {
    reg = word(port - io.base[i]);
    if (io.base[i] != 0 && reg < 3) return io.device[i];
  }
  return nullptr;
}

}  // namespace

void outportb(word port, byte value) {
  platform::checksignals();
  platform::IoSpace& io = platform::IO;
  word reg = 0;
  if (port == 0x42 || port == 0x43 || port == 0x61) {
    if (io.timer) io.timer->write(port, value);
  } else if (platform::PortDevice* device = lptregister(io, port, reg)) {
    device->write(reg, value);
  }
  if (io.bustime) *io.bustime += 1000;
}

byte inportb(word port) {
  platform::checksignals();
  platform::IoSpace& io = platform::IO;
  byte value = 0xFF;
  word reg = 0;
  if (port == 0x42 || port == 0x43 || port == 0x61) {
    if (io.timer) value = io.timer->read(port);
  } else if (platform::PortDevice* device = lptregister(io, port, reg)) {
    value = device->read(reg);
  }
  if (io.bustime) *io.bustime += 1000;
  return value;
}

namespace platform {

word lptbase(int n) { return n >= 1 && n <= 3 ? IO.base[n - 1] : 0; }

std::string openfailure(int index, int error) {
  std::string reason = "No se puede abrir /dev/parport" + std::to_string(index) + ": " +
                       localetocp437(std::strerror(error));
  if (error == EACCES) reason += "\nAgregue su usuario al grupo lp.";
  return reason;
}

bool openport(int n, std::string& reason) {
  if (n < 1 || n > 3) {
    reason = openfailure(0, ENODEV);
    return false;
  }
  if (IO.open) return IO.open(n, reason);
  reason = openfailure(n - 1, ENODEV);
  return false;
}

namespace {

// VKTRACE set and not empty: the chosen PC's trace into that file. One that
// cannot be written ends the program before its first screen.
void starttrace(bool (*start)(const std::string& path, std::string& problem)) {
  const char* path = getenvvar("VKTRACE");
  std::string problem;
  if (!path || !*path || start(path, problem)) return;
  std::fprintf(stderr, "velko: %s\n", problem.c_str());
  exitprogram(2);
}

}  // namespace

void startio() {
  const char* chipfile = getenvvar("VKSIM");
  if (!chipfile || !*chipfile) {
    startrealpc("/proc", systemppdev());
    starttrace(tracerealpc);
    return;
  }
  sim::Options options;
  options.chipfile = chipfile;
  const char* type = getenvvar("VKCHIP");
  if (type && *type && !sim::parsechiptype(type, options.type)) {
    std::fprintf(stderr, "velko: VKCHIP=%s: not a chip type (16C84, 16F84 or 16F83)\n", type);
    exitprogram(2);
  }
  std::string problem;
  if (!sim::startsim(options, &problem)) {
    std::fprintf(stderr, "velko: %s\n", problem.c_str());
    exitprogram(2);
  }
  starttrace(sim::starttrace);
}

}  // namespace platform
