#include "start/pc.h"

#include <cstdio>
#include <string>

#include "platform/env.h"
#include "platform/realpc.h"
#include "platform/shutdown.h"
#include "sim/sim.h"

void startpc() {
  const char* chipfile = platform::getenvvar("VKSIM");
  if (!chipfile || !*chipfile) {
    platform::startrealpc("/proc", platform::systemppdev());
    platform::checksignals();
    return;
  }
  sim::Options options;
  options.chipfile = chipfile;
  const char* type = platform::getenvvar("VKCHIP");
  if (type && *type && !sim::parsechiptype(type, options.type)) {
    std::fprintf(stderr, "velko: VKCHIP=%s: not a chip type (16C84, 16F84 or 16F83)\n", type);
    platform::exitprogram(2);
  }
  std::string problem;
  if (!sim::startsim(options, &problem)) {
    std::fprintf(stderr, "velko: %s\n", problem.c_str());
    platform::exitprogram(2);
  }
  platform::checksignals();  // one that came during start-up ends it before the first screen
}
