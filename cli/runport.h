// The port a command-line run drives, and the programmer on it: the
// parallel port's, a USB adapter's (programmer/ftdi.h) or GPIO lines'
// (programmer/gpio.h), by what the run's -p (else VKLPT) names. The one
// place a backend is chosen.
#pragma once

#include <memory>
#include <string>

#include "cli/cli.h"
#include "programmer/chosen.h"
#include "programmer/ftdi.h"
#include "programmer/gpio.h"
#include "programmer/parallel.h"

struct RunPort {
  Port lpt;  // as opened: its base and LPT number
  ParallelProgrammer parallel{lpt};
  std::unique_ptr<FtdiProgrammer> adapter;  // a USB adapter's, when -p names one
  std::unique_ptr<GpioProgrammer> gpio;     // GPIO lines', when -p names them
  int refused = NOPORT;                     // the status when it could not be opened
  // The run's programmer from its start: the parallel port's until an
  // adapter or GPIO lines are opened.
  ChosenProgrammer chosen{parallel};
  Programmer& programmer() { return chosen; }
  // Whether it is open, and what it is for what is kept about it between
  // runs (the notes of the state folder): the parallel port's device file,
  // the adapter's name (ftdi:SERIAL), or the GPIO lines' wiring in full.
  bool open() const;
  std::string key() const;
  // How the messages name it: "Puerto LPT1 en 378H", "Adaptador ftdi:VK000001 (FT232R, usb 1-1)".
  std::string shown() const;
};

// The port the run names: -p, else VKLPT (1 to 3, an adapter or GPIO
// lines), else 1.
std::string runportname(const CliRun& run);
// Whether the run is on a USB adapter.
bool onadapter(const CliRun& run);
// The port the PC is started for (StartPc): its LPT number, 0 for a
// device file or GPIO lines, -1 for an adapter.
int pcport(const CliRun& run);

// Opens and claims the port the run names and sets its base: its LPT
// number, or 0 where the PC has no such port or it cannot be opened, said
// on stderr (refused says with which status to end); an adapter's or GPIO
// lines', 1.
int openrunport(const CliRun& run, RunPort& port);
