// platform/pc: the PC's I/O space, its 8254 timer and the parallel ports reached through ppdev.
//
// The PC's I/O space as the program sees it: byte-wide port reads and writes,
// and the parallel ports' base addresses.
//
// Ports 0x42, 0x43 and 0x61 reach the timer (platform/pc/timer.h); base+0 (data),
// base+1 (status) and base+2 (control) of each parallel port that is open
// reach that port (a USB adapter's port may have base 0); every other
// address reaches nothing: writes are dropped and reads give 0xFF, so a
// missing port never drives system I/O.
// Every access first acts on a pending termination signal.
#pragma once

#include <cstdint>
#include <string>

#include "types.h"

void outportb(word port, byte value);
byte inportb(word port);

namespace platform {

// Base address of LPTn (n 1..3), 0 when there is none.
word lptbase(int n);
// Whether the PC has LPTn, whatever its base address.
bool lptpresent(int n);
// What LPTn is, for what is kept about it between runs ("/dev/parport0",
// or the simulated circuit's chip file); "" when the PC does not say.
std::string portname(int n);
// Whether an open port has its registers at base.
bool portopenat(word base);
// Moves on whenever a port is opened or the PC is replaced: a register's
// value written before may not be what the register holds now.
unsigned portepoch();

// The PC's time in nanoseconds, from the clock its timer counts on: the
// real PC's CLOCK_MONOTONIC, or the simulated PC's virtual time; 0 while
// neither is started. Reading it is no port access.
uint64_t pctime();
// Returns once pctime() has reached ns, with the time it read then. On the
// real clock the wait polls the clock (and sleeps through all but the end
// of a long one); on the virtual clock it moves the time on to ns, as the
// wait would.
uint64_t pcwaituntil(uint64_t ns);

// Opens and claims LPTn for the program, once it has been chosen. On failure
// reason holds CP437 text for the console, lines separated by '\n', and the
// port stays unreachable.
bool openport(int n, std::string& reason);
// The same for a port named by its ppdev device file (/dev/parport0, a udev
// link to one, a port beyond the third); n is set to the LPT it is reached
// as.
bool openportpath(const std::string& path, int& n, std::string& reason);

}  // namespace platform
