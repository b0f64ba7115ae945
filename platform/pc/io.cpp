#include "platform/pc/io.h"

#include <cerrno>
#include <cstring>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/files/outfile.h"
#include "platform/pc/iospace.h"
#include "platform/process/shutdown.h"

// A full program and verify on the simulated PC is about 25 million accesses
// in a fraction of a second: this path stays a few compares and one call.

namespace {

// The backend behind an address of an open port and the register it names
// (0 data, 1 status, 2 control); null when nothing answers there.
inline platform::PortDevice* lptregister(const platform::IoSpace& io, word port, word& reg) {
  for (int i = 0; i < 3; ++i) {
    reg = word(port - io.base[i]);
    if (io.device[i] && reg < 3) return io.device[i];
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
  if (io.bustime) *io.bustime += io.buscycle;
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
  if (io.bustime) *io.bustime += io.buscycle;
  return value;
}

namespace platform {

word lptbase(int n) { return n >= 1 && n <= 3 ? IO.base[n - 1] : 0; }

bool lptpresent(int n) { return n >= 1 && n <= 3 && IO.present[n - 1]; }

std::string portname(int n) { return n >= 1 && n <= 3 ? IO.name[n - 1] : std::string(); }

bool portopenat(word base) {
  for (int i = 0; i < 3; ++i)
    if (IO.device[i] && IO.base[i] == base) return true;
  return false;
}

unsigned portepoch() { return EPOCH; }

uint64_t pctime() { return IO.timer ? IO.timer->clock().now() : 0; }

uint64_t pcwaituntil(uint64_t ns) { return IO.timer ? IO.timer->clock().waituntil(ns) : 0; }

namespace {

// The errors of opening and claiming a port that say more than the
// system's text. The kernel's ppdev refuses an exclusive claim with ENXIO
// while another driver or program has a device on the port: the printer
// driver lp takes every port it finds, and another ppdev program (another
// velko) registers one while it has the port open.
struct KnownFailure {
  int error;
  const char* reason;  // null: the system's reason (platform/files/outfile.h)
  const char* hint;
};
const KnownFailure KNOWN_FAILURES[] = {
    {EACCES, nullptr, "Agregue su usuario al grupo lp."},
    {ENXIO, "el puerto está en uso."_cp,
     "Lo tiene otro programa (otro velko) o el controlador de impresora lp.\n"
     "Cierre ese programa, o descargue lp: sudo modprobe -r lp"},
};

}  // namespace

std::string openfailure(int index, int error) {
  return openfailure("/dev/parport" + std::to_string(index), error);
}

std::string openfailure(const std::string& path, int error) {
  const KnownFailure* known = nullptr;
  for (const auto& k : KNOWN_FAILURES)
    if (k.error == error) known = &k;
  std::string reason = "No se puede abrir " + localetocp437(path.c_str()) + ": " +
                       (known && known->reason ? known->reason : systemreason(error));
  if (known) reason += std::string("\n") + known->hint;
  return reason;
}

bool openport(int n, std::string& reason) {
  if (n < 1 || n > 3) {
    reason = openfailure(0, ENODEV);
    return false;
  }
  if (IO.open && IO.open(n, reason)) {
    ++EPOCH;
    return true;
  }
  if (!IO.open) reason = openfailure(n - 1, ENODEV);
  return false;
}

bool openportpath(const std::string& path, int& n, std::string& reason) {
  if (IO.openpath) {
    if (!IO.openpath(path, n, reason)) return false;
    ++EPOCH;
    return true;
  }
  const std::string prefix = "/dev/parport";
  if (path.size() == prefix.size() + 1 && path.compare(0, prefix.size(), prefix) == 0 &&
      path.back() >= '0' && path.back() <= '2') {
    n = path.back() - '0' + 1;
    return openport(n, reason);
  }
  reason = openfailure(path, ENODEV);
  return false;
}

}  // namespace platform
