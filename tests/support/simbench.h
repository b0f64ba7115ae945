// A simulated chip in a folder of its own for the command line's end-to-end
// tests: its chip file set and read back independently of the program, and
// the real binary run on it as a script would.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "sim/chip.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/tempdir.h"

struct Bench {
  explicit Bench(const TestChip& t) : type(t) { chipfile = dir.path() + "/chip.hex"; }
  // VKSIM and VKCHIP as the options have them, else this bench's.
  Ran run(std::vector<std::string> args, RunOptions options = {}) const;
  void setchip(const ChipImage& chip) const { dir.write("chip.hex", chiptext(chip)); }
  ChipImage chip() const;
  std::string file(const std::string& name, const std::string& text) const { return dir.write(name, text); }
  const TestChip& type;
  TempDir dir;
  std::string chipfile;
};

// The erased chip with the file's words in it.
ChipImage written(const std::map<unsigned, unsigned>& words, const ChipShape& shape);

// Progress lines with their times blanked: "Escribiendo: 13 de 13 palabras, T s".
std::string untimed(const std::string& out);

// A write of a HEX file by the command line in this process, onto a fresh,
// erased simulated chip of the type: its status, the virtual time it took,
// whether the chip saw no violation, and the chip's cells afterwards.
struct InProcessWrite {
  int status;
  uint64_t ns;
  bool clean;
  sim::Memory mem;
};
InProcessWrite writeinprocess(sim::ChipType type, const ChipRow& row, const std::string& hex, bool slow = false);
