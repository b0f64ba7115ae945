/*
 * Turns the port name of a run into an opened port with its programmer. The name is sorted into
 * GPIO lines, a USB adapter or a parallel port, in that order, and openrunport fills the matching
 * member of RunPort. The other members stay empty, and that is how open, key and shown tell which
 * kind is in use.
 */
#include <string>

#include "cli/runport.h"
#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/gpio/wiring.h"
#include "platform/pc/io.h"
#include "platform/process/env.h"

namespace {

void errorlines(const std::string& text) {
  size_t start = 0;
  for (;;) {
    size_t eol = text.find('\n', start);
    // On the last line eol is npos; the count is then huge and substr stops at the end of the
    // text.
    platform::error("%s", text.substr(start, eol - start).c_str());
    if (eol == std::string::npos) return;
    start = eol + 1;
  }
}

}  // namespace

bool RunPort::open() const { return adapter || gpio || platform::portopenat(lpt.base); }

std::string RunPort::key() const {
  return gpio ? gpio->wiring().text() : adapter ? adapter->name() : platform::portname(lpt.lpt);
}

std::string RunPort::shown() const {
  if (gpio) return "Líneas GPIO de "_cp + gpio->shown();
  if (!adapter) return platform::format("Puerto LPT%d en %03XH", lpt.lpt, lpt.base);
  const platform::FtdiDevice& d = adapter->device();
  return platform::format("Adaptador %s (%s, usb %s)", adapter->name().c_str(), d.chip, d.path.c_str());
}

std::string runportname(const CliRun& run) {
  if (!run.port.empty()) return run.port;
  const char* chosen = platform::getenvvar("VKLPT");
  if (chosen && (isadapter(chosen) || platform::gpionamed(chosen))) return chosen;
  // Only the first character of VKLPT counts here, and anything outside 1 to 3, or no variable at
  // all, falls back to port 1.
  return chosen && chosen[0] >= '1' && chosen[0] <= '3' ? std::string(1, chosen[0]) : "1";
}

bool onadapter(const CliRun& run) { return isadapter(runportname(run)); }

int lptnumber(const CliRun& run) {
  std::string port = runportname(run);
  // A leading slash marks a device file, which has no LPT number; otherwise the digit is
  // converted, "2" to 2.
  return port[0] == '/' || isadapter(port) || platform::gpionamed(port) ? 0 : port[0] - '0';
}

// The adapter is tested first because lptnumber gives 0 for it, the same as for a device file.
int pcport(const CliRun& run) { return onadapter(run) ? -1 : lptnumber(run); }

int openrunport(const CliRun& run, RunPort& opened) {
  std::string reason;
  std::string named = runportname(run);
  if (platform::gpionamed(named)) {
    platform::GpioWiring wiring;
    // -p was judged by the option parser; VKLPT is judged here.
    if (!platform::parsegpiowiring(named, wiring, reason)) {
      platform::error("VKLPT=%s: %s", platform::shownname(named).c_str(), reason.c_str());
      return 0;
    }
    opened.gpio = GpioProgrammer::open(wiring, reason);
    if (!opened.gpio) {
      errorlines(reason);
      return 0;
    }
    // Chosen only after the null check, since the programmer is dereferenced; until then the
    // parallel one stays selected.
    opened.chosen.choose(*opened.gpio);
    return 1;
  }
  if (onadapter(run)) {
    opened.adapter = openadapter(runportname(run), reason, opened.refused);
    if (!opened.adapter) {
      errorlines(reason);
      return 0;
    }
    opened.chosen.choose(*opened.adapter);
    return 1;
  }
  Port& port = opened.lpt;
  int n = lptnumber(run);
  // GPIO lines and adapters have returned above, so 0 can only mean a device file here.
  if (n == 0) {
    if (!platform::openportpath(run.port, n, reason)) {
      errorlines(reason);
      return 0;
    }
  } else if (!platform::lptpresent(n)) {
    platform::error("No se encontró el puerto paralelo LPT%d."_cp, n);
    return 0;
  } else if (!platform::openport(n, reason)) {
    errorlines(reason);
    return 0;
  }
  // Reached only after a successful open, so a failed one leaves the base and number as they were.
  port.base = platform::lptbase(n);
  port.lpt = n;
  return n;
}
