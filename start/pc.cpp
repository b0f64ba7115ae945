#include "start/pc.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "hardware/lines.h"
#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/gpio/gpiod.h"
#include "platform/gpio/wiring.h"
#include "platform/process/env.h"
#include "platform/trace/porttrace.h"
#include "platform/pc/realpc.h"
#include "platform/process/shutdown.h"
#include "platform/usb/libftdi.h"
#include "sim/ft232r/usbsim.h"
#include "sim/gpio.h"
#include "sim/sim.h"

namespace {

using TraceStart = bool (*)(const std::string& path, std::string& problem, platform::PortPins pins,
                            const std::vector<platform::RunFile>& others, platform::TraceFormat format);

// VKTRACEFORMAT: unset or empty, the full trace, for GTKWave; "sigrok", the
// form sigrok reads. Any other value ends the program before its first
// screen, trace or not.
platform::TraceFormat traceformat() {
  const char* format = platform::getenvvar("VKTRACEFORMAT");
  if (!format || !*format) return platform::TraceFormat::Full;
  if (std::string(format) == "sigrok") return platform::TraceFormat::Sigrok;
  platform::error("VKTRACEFORMAT=%s: no es un formato de traza (sigrok)", platform::shownname(format).c_str());
  platform::exitprogram(2);
}

// VKTRACE set and not empty: the chosen PC's trace into that file. One that
// cannot be written ends the program before its first screen.
void starttrace(TraceStart start, const std::vector<platform::RunFile>& files, platform::TraceFormat format) {
  const char* path = platform::getenvvar("VKTRACE");
  std::string problem;
  if (!path || !*path || start(path, problem, portpins(), files, format)) return;
  platform::error("%s", problem.c_str());
  platform::exitprogram(2);
}

// The chip files of LPT1 to LPT3: VKSIM's list ("a.hex,b.hex,c.hex", or one
// file, LPT1's), each replaced by VKSIM1, VKSIM2 or VKSIM3 where that is
// set. False for a list of more than three.
bool listchipfiles(std::string files[3]) {
  const char* list = platform::getenvvar("VKSIM");
  std::string text = list ? list : "";
  bool fits = true;
  for (int n = 0, start = 0; !text.empty() && start <= int(text.size()); ++n) {
    size_t comma = text.find(',', size_t(start));
    if (n == 3) {
      fits = false;
      break;
    }
    files[n] = text.substr(size_t(start), comma == std::string::npos ? std::string::npos : comma - size_t(start));
    start = comma == std::string::npos ? int(text.size()) + 1 : int(comma) + 1;
  }
  for (int n = 0; n < 3; ++n) {
    const char* one = platform::getenvvar(("VKSIM" + std::to_string(n + 1)).c_str());
    if (one && *one) files[n] = one;
  }
  return fits;
}

// The chip files of the USB adapters: VKSIMFTDI's list, one FT232R each;
// "none" for no adapter at all. False where VKSIMFTDI is unset or empty:
// then a run on an adapter finds one, carrying LPT1's circuit.
bool listadapterfiles(std::vector<std::string>& files) {
  const char* list = platform::getenvvar("VKSIMFTDI");
  if (!list || !*list) return false;
  std::string text = list;
  if (text == "none") return true;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    files.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The same, a list of more than three ending the program. Whether any port
// or adapter has one.
bool chipfiles(std::string files[3]) {
  if (!listchipfiles(files)) {
    platform::error("VKSIM=%s: %s", platform::shownname(platform::getenvvar("VKSIM")).c_str(),
                    "a lo sumo tres archivos de chip, de LPT1 a LPT3");
    platform::exitprogram(2);
  }
  std::vector<std::string> adapters;
  bool some = listadapterfiles(adapters) && !adapters.empty();
  return some || !files[0].empty() || !files[1].empty() || !files[2].empty();
}

// A run on one port (lpt 1 to 3) takes that port's chip file alone, so that
// runs on the other ports may hold theirs.
void startsimulated(std::string files3[3], int lpt, const std::vector<platform::RunFile>& files,
                    platform::TraceFormat format) {
  sim::Options options;
  // A run on an adapter takes the adapters' files alone: unless VKSIMFTDI
  // names them, LPT1's circuit is on the one adapter.
  if (!listadapterfiles(options.adapters) && lpt < 0) options.adapters = {files3[0]};
  if (lpt < 0)
    for (int n = 0; n < 3; ++n) files3[n].clear();
  if (lpt >= 1 && lpt <= 3) {
    options.adapters.clear();
    for (int n = 0; n < 3; ++n)
      if (n != lpt - 1) files3[n].clear();
  }
  options.chipfile = files3[0];
  options.lpt1 = !files3[0].empty();
  options.chipfiles[0] = files3[1];
  options.chipfiles[1] = files3[2];
  const char* type = platform::getenvvar("VKCHIP");
  if (type && *type && !sim::parsechiptype(type, options.type)) {
    platform::error("VKCHIP=%s: no es un tipo de PIC (%s)", platform::shownname(type).c_str(),
                    sim::typenames().c_str());
    platform::exitprogram(2);
  }
  // The revision in a simulated chip's device ID: 0 to 31, or 0 to 15
  // where the type's ID has four revision bits. A type without an ID takes
  // any of 0-31 and ignores it.
  const char* revision = platform::getenvvar("VKCHIPREV");
  if (revision && *revision) {
    unsigned mask = sim::facts(options.type).revisionmask;
    long top = mask ? long(mask) : 31;
    char* end = nullptr;
    long r = std::strtol(revision, &end, 10);
    if (*end || r < 0 || r > top) {
      char range[40];
      std::snprintf(range, sizeof range, "no es una revisión (de 0 a %ld)"_cp, top);
      platform::error("VKCHIPREV=%s: %s", platform::shownname(revision).c_str(), range);
      platform::exitprogram(2);
    }
    options.revision = uint16_t(r);
  }
  // The socket's PGM pin: held low by a pull-down (the default), or left
  // floating.
  const char* pgm = platform::getenvvar("VKPGM");
  if (pgm && *pgm) {
    if (strcasecmp(pgm, "float") != 0 && strcasecmp(pgm, "low") != 0) {
      platform::error("VKPGM=%s: %s", platform::shownname(pgm).c_str(),
                      "no es un estado de la pata PGM (low o float)");
      platform::exitprogram(2);
    }
    options.pgmfloats = strcasecmp(pgm, "float") == 0;
  }
  // A broken circuit, or a worn cell: VKFAULT=NAME[,NAME...].
  const char* faults = platform::getenvvar("VKFAULT");
  std::string problem;
  if (faults && *faults && !sim::parsefaults(faults, options, problem)) {
    platform::error("VKFAULT=%s: %s", platform::shownname(faults).c_str(), problem.c_str());
    platform::exitprogram(2);
  }
  // Signals raised at chosen moments of the run, for the tests:
  // VKSIGNAL=SIGNAL@EVENT[+DELAY][,...] (sim/signals.h).
  const char* signals = platform::getenvvar("VKSIGNAL");
  if (signals && *signals && !sim::parsesignals(signals, options.type, options.signals, problem)) {
    platform::error("VKSIGNAL=%s: %s", platform::shownname(signals).c_str(), problem.c_str());
    platform::exitprogram(2);
  }
  if (!sim::startsim(options, &problem)) {
    platform::error("%s", problem.c_str());
    platform::exitprogram(2);
  }
  // The USB adapters' faults: VKSIMUSB=unplug@BYTES,drop@SAMPLE.
  ft232r::UsbFaults usb;
  const char* usbfaults = platform::getenvvar("VKSIMUSB");
  if (usbfaults && *usbfaults && !ft232r::parseusbfaults(usbfaults, usb, problem)) {
    platform::error("VKSIMUSB=%s: %s", platform::shownname(usbfaults).c_str(), problem.c_str());
    platform::exitprogram(2);
  }
  ft232r::startusb(usb);
  // The simulated PC's GPIO chips carry LPT1's circuit too: on the lines
  // VKSIMGPIO names, in the grammar of -p gpio, else on a Raspberry Pi's
  // default ones.
  const char* named = platform::getenvvar("VKSIMGPIO");
  platform::GpioWiring wiring;
  if (!platform::parsegpiowiring(named && *named ? named : platform::DEFAULTGPIO, wiring, problem) ||
      !sim::wiregpio(wiring, problem)) {
    platform::error("VKSIMGPIO=%s: %s", platform::shownname(named).c_str(), problem.c_str());
    platform::exitprogram(2);
  }
  platform::usegpiod(&sim::gpiod());
  starttrace(sim::starttrace, files, format);
}

}  // namespace

std::vector<std::string> simchipfiles() {
  std::string files[3];
  listchipfiles(files);
  std::vector<std::string> named;
  for (const std::string& f : files)
    if (!f.empty()) named.push_back(f);
  std::vector<std::string> adapters;
  listadapterfiles(adapters);
  for (const std::string& f : adapters)
    if (!f.empty()) named.push_back(f);
  return named;
}

void startpc(const std::vector<platform::RunFile>& files, int lpt) {
  platform::TraceFormat format = traceformat();
  std::string chips[3];
  if (chipfiles(chips)) {
    startsimulated(chips, lpt, files, format);
  } else {
    platform::startrealpc("/proc", platform::systemppdev(), REST);
    platform::startrealusb();
    platform::usegpiod(nullptr);
    starttrace(platform::tracerealpc, files, format);
  }
  platform::checksignals();  // one that came during start-up ends it before the first screen
}
