// The golden outputs: scenarios run on the real binary on the simulated
// programmer, everything each one outputs (screens, status, the signal
// trace, the chip file and every other file it leaves) put into one text
// with what legitimately varies between runs masked, and that text held
// against the one recorded in tests/golden/recorded/, or against another
// binary's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace golden {

// One step of a scenario's input, in order.
struct Step {
  enum Kind {
    Wait,      // until the terminal (or standard output) shows text
    Keys,      // type these bytes
    Line,      // wait for the terminal's line mode, then type text and Enter
    Swap,      // another chip in the socket: text becomes the chip file
    Close,     // the keyboard pipe or standard input ends
  } kind;
  std::string text;
  std::string type;  // Swap: the chip's type (FILE.type), where not VKCHIP's
  Step(Kind k, std::string t = "", std::string ty = "") : kind(k), text(std::move(t)), type(std::move(ty)) {}
};

struct Scenario {
  std::string name;              // its recorded file: recorded/NAME.txt
  std::string chip = "16F84";    // VKCHIP
  std::string start;             // the chip file at start; empty: none (an erased chip)
  std::map<std::string, std::string> files;  // more files in its folder: name, text
  std::map<std::string, std::string> env;    // VKFAULT, VKPGM, VKLPT, ... ("" removes one)
  std::vector<std::string> args;  // none: the interactive program, in a pseudo-terminal
  std::vector<Step> steps;
  bool keyboardpipe = false;  // the interactive program's keys through a pipe
  bool trace = true;          // VKTRACE (several ports refuse it)
  bool byport = false;        // several ports at once: each port's lines together
};

// Every scenario, with its fixtures (gpasm assembles the successors'
// files once).
std::vector<Scenario> scenarios();

// What a scenario's run gave.
struct Outcome {
  std::string problem;  // a screen that never came: the run is not comparable
  int status = -1;
  std::string out, err;  // the command line's; the terminal's bytes in out
  std::string chip;      // the chip file after the run; "\x01none" when there is none
  std::string trace;     // the VKTRACE file
  std::map<std::string, std::string> files;  // every other file new or changed, by path in its folder
  std::vector<std::string> removed;          // files that were there and are gone
};
Outcome run(const Scenario& s, const std::string& binary);
// A run's text with what varies from run to run masked: the scenario's
// folder dir, the build's date and time, the wall-clock seconds of the
// phase lines, the record's time and duration, a backup's time and
// process.
std::string masked(const std::string& text, const std::string& dir);

// The text of an outcome. Compact: as recorded, long artefacts (the chip
// file, HEX files, the trace) by digest and a summary in which a
// difference still shows where it lies. Full: every artefact whole, the
// trace as every line change with its time.
struct Rendered {
  std::vector<std::string> lines;
  // Where a line summarises part of the trace: that part's lines in the
  // trace, and the time of the change before it.
  struct Span {
    size_t begin = 0, end = 0;
    uint64_t after = 0;
  };
  std::vector<Span> spans;
};
Rendered render(const Scenario& s, const Outcome& o, bool full);
// Every change of a part of the trace, each with its time since the one
// before: what a line of the compact form stands for.
std::string spelled(const std::string& vcd, const Rendered::Span& span);

}  // namespace golden
