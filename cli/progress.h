// The command line's progress: one line per phase. On a terminal the line
// has a bar, the words done and their total and the time left, redrawn in
// place at most ten times a second; otherwise (or quiet) one line when the
// phase has finished.
#pragma once

#include <string>
#include <vector>

#include "globals.h"
#include "operations/report.h"

// What the operations tell the command line: words done, erase phases,
// mismatches.
extern const Report CLIREPORT;

// Whether progress is drawn in place (a terminal) or shown at all (not
// quiet, nor for a read to stdout).
void setprogress(bool live, bool shown);
// A phase of total steps of a unit begins: one "palabra", more "palabras".
void beginphase(const char* name, unsigned total, const char* one = "palabra", const char* many = "palabras");
void endphase();

// The mismatches of the last pass, in the order met (at most the first
// ten), and how many there were.
struct Mismatch {
  word address, expected, found;
};
const std::vector<Mismatch>& mismatches();
unsigned mismatchcount();
void clearmismatches();
