// A programmer that queues, for the tests of when the operations flush: it
// holds every frame, wait and mode entry it is given until a flush (or
// until its batch is full), then hands them in order to the programmer
// below it (the parallel port on the simulated PC, whose chip model judges
// every edge), and keeps a log of what was queued and when it went out.
// The waits go out with the frames in the same order, so the chip sees the
// same timing as unqueued.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "programmer/programmer.h"

class QueueingProgrammer final : public Programmer {
 public:
  struct Event {
    enum Kind { Enter, Command, Data, Read, Wait, Flush, Full } kind;
    byte command = 0;
    word data = 0;          // Data: the word sent; Read: the word read, once sent
    unsigned us = 0;        // Wait
    // The chip's address counter the frame finds, as the commands common
    // to every family move it (0 at a mode entry, 0x2000 after load
    // configuration, up by one at each increment).
    unsigned address = 0;
    bool sent = false;      // the frame has gone out
  };

  explicit QueueingProgrammer(Programmer& below, unsigned batch = 1u << 20) : below_(below), batch_(batch) {}

  unsigned batch() const override { return batch_; }
  void enter(const Entry& entry) override;
  void leave() override;
  void command(byte command) override;
  void command(byte command, word data) override;
  void read(byte command, Reading& reading) override;
  void wait(unsigned us) override;
  void flush() override;
  bool answers() override;
  LineReads readline() override;

  // Everything queued and every flush, in order.
  std::vector<Event> log;
  // Values asked for before a flush had sent them.
  unsigned unflushed = 0;
  // The reads (counted from 0, in the order queued) whose value comes back
  // with bit 0 inverted, as a noisy line gives it.
  std::set<unsigned> misread;
  // Frames queued and not yet sent.
  size_t waiting() const { return queue_.size(); }

 protected:
  void early(Reading& r) override;

 private:
  struct Queued {
    size_t event;
    Entry entry;
    Reading* reading;
  };
  void queue(Event e, Reading* reading = nullptr, Entry entry = {});
  void send();

  Programmer& below_;
  unsigned batch_;
  std::vector<Queued> queue_;
  unsigned counter_ = 0, reads_ = 0;
};
