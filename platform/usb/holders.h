// Who holds a file open, and the tty the kernel's serial driver made of an
// adapter: an adapter whose tty a program (a terminal, a modem manager)
// holds open is not taken from under it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct Holder {
  pid_t pid;
  std::string command;  // its /proc/PID/comm
};

// The processes but this one that hold path open, as procroot (/proc)
// shows them: those whose descriptors this process may look at (all of
// them for root, its user's own otherwise). None when path is not there.
std::vector<Holder> holders(const std::string& path, const std::string& procroot = "/proc");

// The tty the serial driver made of interface 0 of the USB device at
// path ("1-4.2"), as sysroot (/sys) lists it: "/dev/ttyUSB0"; "" for none
// (no driver bound to it, or not a serial one).
std::string usbtty(const std::string& path, const std::string& sysroot = "/sys");

}  // namespace platform
