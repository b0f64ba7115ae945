// Copies of this process that each do a part of the run (one per port: the
// timer and the port's line state are a process's own), their output read
// through pipes, their ends gathered.
#pragma once

#include <string>
#include <vector>

namespace platform {

// A child as its parent sees it.
struct ChildProcess {
  int pid = -1;
  int out = -1, err = -1;  // its standard output and error, to read; -1 once closed
  int in = -1;             // its standard input, to write; -1: it reads /dev/null
};

// Forks a copy of this process. In the copy it returns true with child.pid
// 0: its standard output and error are pipes to the parent, its standard
// input another (with input) or /dev/null; it is in a process group of its
// own, so that a signal the terminal sends reaches the parent alone, which
// hands it on; and it is sent SIGTERM should the parent end first. It ends
// through exitprogram, with its status. In the parent it returns true with
// the child's pid and descriptors; false with an errno where no child
// could be made.
bool forkchild(ChildProcess& child, bool input, int& error);

// Waits up to timeout_ms for something to read on any of fds (those below
// 0 are left out), or a termination signal; ready tells which can be read.
void waitreadable(const std::vector<int>& fds, int timeout_ms, std::vector<bool>& ready);
// What a pipe has now: bytes read and true, or false once it has ended
// (then closed, and fd set to -1).
bool readsome(int& fd, std::string& into);
// Writes all of text to a child's input; false when it is gone.
bool writechild(int fd, const std::string& text);
void closechild(int& fd);

// Whether the child has ended, with its status: its exit status, or 128 + n
// for a death by signal n.
bool childended(int pid, int& status);
void signalchild(int pid, int sig);

// Sets a variable of this process's environment.
void setenvvar(const char* name, const std::string& value);

}  // namespace platform
