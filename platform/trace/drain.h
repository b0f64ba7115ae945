// Lines for a file that may be slow or stall (a network file system, a disk
// that is full or failing), written by a thread of their own: the code
// that makes them (the trace of a programming run) never waits for the
// file system, so that it can never keep the programming voltage on or
// hold up a termination signal.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// How far the writer may fall behind before the rest is dropped: six times
// the whole trace of a full program and verify (5.2 MB), so only a file
// system that stalls, or takes far less than a few MB a second, loses any.
constexpr size_t BEHIND = 32u << 20;

// How long the end waits for the writer once a termination signal has come.
constexpr int GRACE_MS = 50;

// How long the end waits for a writer that takes nothing at all: a file
// system that stops answering (a frozen network mount) must not keep the
// process from ending. A slow disk takes something within that time.
constexpr int STALL_MS = 5000;

class Drain {
 public:
  // Takes fd, open for writing. what names the file in the messages, as
  // they show it ("archivo de traza run.vcd", CP437, the name escaped).
  Drain(int fd, std::string what, size_t behind = BEHIND, int stallms = STALL_MS);
  ~Drain() { finish(); }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

  // Queues whole lines (taken out of lines) and returns at once. Once a
  // write has failed or the writer has fallen more than behind bytes
  // back, the file is incomplete - said on stderr at once, once - and
  // nothing more is queued (what was, is still written): a file of changes
  // with a gap would mislead. On a failed write the file is cut back to
  // its last whole line.
  void put(std::string& lines);

  // Waits until everything queued is written, and closes the file. Once a
  // termination signal has come (before, or while it waits) it waits at
  // most GRACE_MS more, then leaves the writer to the end of the process,
  // says the file is incomplete, and lets the signal end the program. A
  // writer that takes nothing for stallms is left the same way, the file
  // said incomplete. True when the file is complete.
  bool finish();

 private:
  struct Shared;  // with the writer, which outlives this when a signal cut the wait short
  static void write(const std::shared_ptr<Shared>& s);
  std::shared_ptr<Shared> s_;
  std::thread writer_;
  bool complete_ = true;
};

}  // namespace platform
