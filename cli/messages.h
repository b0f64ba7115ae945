// What the shared code has to say on the command line: the HEX reader's
// diagnostics and the load's warnings, each line on stderr after "velko: ".
// Of each kind the first ten are shown and the rest only counted: a file of
// a million lines that are no records must not give a million lines.
#pragma once

#include <string>

#include "image/hexfile.h"

class CliDiagnostics : public HexDiagnostics {
 public:
  void skipped(const char* line) override;
  void undecodable(const char* line) override;
  void outside(unsigned long address) override;
  void conflicting(unsigned long address, word earlier, word later, bool refused) override;
  void halfword(unsigned long address, Kind kind) override;
  void wordcounted() override;
  // Says how many of each kind were not shown, and starts counting afresh.
  void reportunshown();

 private:
  unsigned skipped_ = 0, conflicting_ = 0;
};

// A count with its noun in agreement: "1 palabra escrita", "0 palabras
// escritas", "3 palabras escritas".
std::string counted(unsigned n, const char* one, const char* many);
