// Which PC the program runs on: the simulated one when VKSIM is set and not
// empty (its value is LPT1's chip file, or a list of LPT1's to LPT3's
// separated by commas; VKSIM1, VKSIM2 and VKSIM3 name one port's each, and
// alone choose the simulated PC too; VKCHIP the chip type, one of the
// simulator's: 16F84 when unset; VKCHIPREV the revision in its device ID;
// VKPGM=float leaves the socket's PGM pin floating; VKFAULT breaks the
// circuit), otherwise the real one. With VKTRACE set and not
// empty, the PC's signal trace goes into the file it names.
#pragma once

#include <string>
#include <vector>

#include "platform/files/outfile.h"

// Starts the chosen PC, so that the I/O space reaches it. A chip file, chip
// type or trace file that cannot be used ends the program with one line on
// stderr and status 2, and so does a trace file that is one of files (the
// command line's input or output); a termination signal that came
// meanwhile ends it as well.
// lpt: the LPT the run uses (1 to 3), whose chip file alone it takes; 0 for
// every port's (the interactive program, a device file); -1 for a run on a
// USB adapter, which takes the adapters' alone.
//
// The simulated PC's USB adapters: VKSIMFTDI's chip files, separated by
// commas, one emulated FT232R each (serial numbers VK000001 on, at usb
// 1-1, 1-2, ...), or "none" for no adapter; unset, a run on an adapter
// finds one FT232R, VK000001 at usb 1-1, carrying LPT1's circuit and chip
// (VKSIM's first file) in place of the port.
void startpc(const std::vector<platform::RunFile>& files = {}, int lpt = 0);

// The chip files the simulated PC would keep (VKSIM's, VKSIM1's to
// VKSIM3's), as named, judged by nothing yet: what no output of a run may
// be. None on the real PC.
std::vector<std::string> simchipfiles();
