// The command line's progress: one line per phase. On a terminal the line
// has a bar, the words done and their total and the time left, redrawn in
// place at most ten times a second; otherwise (or quiet) one line when the
// phase has finished.
#pragma once

#include <string>
#include <vector>

#include "operations/report.h"

// A word whose read-back differed.
struct Mismatch {
  word address, expected, found;
};

// What the operations tell the command line: words done, erase phases,
// mismatches.
class Progress : public Report {
 public:
  // Whether progress is drawn in place (a terminal) or shown at all (not
  // quiet, nor for a read to stdout).
  void show(bool live, bool shown);
  // A phase of total steps of a unit begins: one "palabra", more "palabras".
  void beginphase(const char* name, unsigned total, const char* one = "palabra", const char* many = "palabras");
  void endphase();

  // The mismatches of the last pass, in the order met (at most the first
  // ten), and how many there were.
  const std::vector<Mismatch>& mismatches() const { return mismatches_; }
  unsigned mismatchcount() const { return mismatchcount_; }
  void clearmismatches();

  void at(word) override { advance(); }
  void erasing(int) override { advance(); }
  void mismatch(word address, word expected, word found) override;
  // A word whose reads never agreed three times: the first such address.
  void unsteady(word address) override {
    if (!unsteady_) unsteadyat_ = address;
    unsteady_ = true;
  }
  bool unsteadyseen() const { return unsteady_; }
  word unsteadyat() const { return unsteadyat_; }

 private:
  void advance();
  void draw(bool finished);

  bool live_ = false, shown_ = true;
  const char* name_ = "";
  const char* one_ = "";  // the unit of one step, and of more
  const char* many_ = "";
  unsigned steps_ = 0, total_ = 0;  // steps of the phase done, and all of them
  double started_ = 0, drawn_ = 0;
  std::vector<Mismatch> mismatches_;
  unsigned mismatchcount_ = 0;
  bool unsteady_ = false;
  word unsteadyat_ = 0;
};
