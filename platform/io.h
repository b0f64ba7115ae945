// The PC's I/O space as the program sees it: byte-wide port reads and writes,
// the parallel ports' base addresses, and the choice between the real PC and
// the simulated one.
//
// Ports 0x42, 0x43 and 0x61 reach the timer (platform/timer.h); base+0 (data),
// base+1 (status) and base+2 (control) of each known parallel port reach
// that port; every other address, 0 included, reaches nothing: writes are
// dropped and reads give 0xFF, so a missing port never drives system I/O.
// Every access first acts on a pending termination signal.
#pragma once

#include <string>

#include "globals.h"

void outportb(word port, byte value);
byte inportb(word port);

namespace platform {

// Base address of LPTn (n 1..3), 0 when there is none.
word lptbase(int n);

// Opens and claims LPTn for the program, once it has been chosen. On failure
// reason holds CP437 text for the console, lines separated by '\n', and the
// port stays unreachable.
bool openport(int n, std::string& reason);

// Chooses the PC: the simulated one when VKSIM is set and not empty (its
// value is the chip file, VKCHIP the chip type: 16C84, 16F84 or 16F83,
// 16F84 when unset), otherwise the real one. With VKTRACE set and not
// empty, the PC's signal trace goes into the file it names. A chip file,
// chip type or trace file that cannot be used ends the program with one
// line on stderr and status 2.
void startio();

}  // namespace platform
