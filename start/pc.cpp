#include "start/pc.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "hardware/lines.h"
#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/process/env.h"
#include "platform/trace/porttrace.h"
#include "platform/pc/realpc.h"
#include "platform/process/shutdown.h"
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

void startsimulated(const char* chipfile, const std::vector<platform::RunFile>& files,
                    platform::TraceFormat format) {
  sim::Options options;
  options.chipfile = chipfile;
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
                      "no es un estado del pin PGM (low o float)");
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
  if (!sim::startsim(options, &problem)) {
    platform::error("%s", problem.c_str());
    platform::exitprogram(2);
  }
  starttrace(sim::starttrace, files, format);
}

}  // namespace

void startpc(const std::vector<platform::RunFile>& files, int lpt) {
  (void)lpt;
  platform::TraceFormat format = traceformat();
  const char* chipfile = platform::getenvvar("VKSIM");
  if (chipfile && *chipfile) {
    startsimulated(chipfile, files, format);
  } else {
    platform::startrealpc("/proc", platform::systemppdev(), REST);
    starttrace(platform::tracerealpc, files, format);
  }
  platform::checksignals();  // one that came during start-up ends it before the first screen
}
