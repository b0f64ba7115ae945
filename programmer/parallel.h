// The programmer on a PC parallel port: the circuit's four control lines
// and its read-back (hardware/lines.h), clocked in either pace of
// hardware/serial.h, with every frame sent as it is given: a port access is
// a register write whatever comes after it, so nothing is gained by
// holding one back.
#pragma once

#include "hardware/lines.h"
#include "programmer/programmer.h"

class ParallelProgrammer final : public Programmer {
 public:
  explicit ParallelProgrammer(Port& port) : port_(port) {}

  unsigned batch() const override { return 0; }
  void enter(const Entry& entry) override;
  void leave() override;
  void command(byte command) override;
  void command(byte command, word data) override;
  void read(byte command, Reading& reading) override;
  void wait(unsigned us) override;
  void flush() override {}
  bool answers() override;
  LineReads readline() override;

  Port& port() { return port_; }

 private:
  Port& port_;
};
