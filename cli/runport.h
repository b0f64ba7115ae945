// The port a command-line run drives, and the programmer on it: the
// parallel port's, the one backend so far. A run takes its programmer from
// here, and a new backend (a USB adapter, a GPIO chip) is chosen here, by
// what the run's -p names.
#pragma once

#include "cli/cli.h"
#include "programmer/parallel.h"

struct RunPort {
  Port lpt;  // as opened: its base and LPT number
  ParallelProgrammer parallel{lpt};
  Programmer& programmer() { return parallel; }
};

// Opens and claims the port the run names (-p, else VKLPT, else LPT1) and
// sets its base: its LPT number, or 0 where the PC has no such port or it
// cannot be opened, said on stderr.
int openrunport(const CliRun& run, RunPort& port);
