// A programmer that stands for another chosen later: what a run's context
// holds from its start, before the port is opened and its backend known.
// Every call goes to the backend; a reading belongs to the backend that
// asked for it, as if the context held that backend itself.
#pragma once

#include "programmer/programmer.h"

class ChosenProgrammer final : public Programmer {
 public:
  explicit ChosenProgrammer(Programmer& backend) : to_(&backend) {}
  void choose(Programmer& backend) { to_ = &backend; }
  Programmer& backend() { return *to_; }

  unsigned batch() const override { return to_->batch(); }
  void enter(const Entry& entry) override { to_->enter(entry); }
  void leave() override { to_->leave(); }
  void command(byte command) override { to_->command(command); }
  void command(byte command, word data) override { to_->command(command, data); }
  void read(byte command, Reading& reading) override { to_->read(command, reading); }
  void wait(unsigned us) override { to_->wait(us); }
  void flush() override { to_->flush(); }
  void await(Reading& reading) override { to_->await(reading); }
  bool answers() override { return to_->answers(); }
  LineReads readline() override { return to_->readline(); }

 private:
  Programmer* to_;
};
