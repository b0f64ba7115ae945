/*
 * Runs writes against a simulated chip in two ways and gives tests the means to judge them. Bench
 * starts the real program, which shares only the chip file with the test, while writeinprocess
 * calls the command line's code here, on the simulator's own state.
 */
#include "support/simbench.h"

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "sim/sim.h"

// emplace leaves a key that is already there, so a caller's value wins, even an empty one that
// removes the variable.
Ran Bench::run(std::vector<std::string> args, RunOptions options) const {
  options.env.emplace("VKSIM", chipfile);
  options.env.emplace("VKCHIP", type.name);
  return runvelko(args, options);
}

ChipImage Bench::chip() const {
  ChipImage c;
  std::string problem;
  EXPECT_TRUE(readchip(chipfile, type, c, problem)) << problem;
  return c;
}

ChipImage written(const std::map<unsigned, unsigned>& words, const ChipShape& shape) {
  ChipImage chip = erasedchip(shape);
  // No range check: an address outside the other regions counts as EEPROM, so words may hold only
  // cells the shape has.
  for (const auto& [a, v] : words) {
    if (a < IDBASE) chip.program[a] = v & 0x3FFF;
    else if (a < IDBASE + 4) chip.id[a - IDBASE] = v & 0x3FFF;
    else if (a == CONFIGADDR) chip.config = v & 0x3FFF;
    else if (a == CONFIGADDR + 1) chip.config2 = v & 0x3FFF;
    else chip.eeprom[a - EEBASE] = v & 0xFF;
  }
  return chip;
}

std::string untimed(const std::string& out) {
  std::string result;
  size_t start = 0;
  for (size_t end; (end = out.find(" s\n", start)) != std::string::npos; start = end + 3) {
    size_t time = out.find_last_not_of("0123456789.", end - 1) + 1;
    // Only a number with a point counts as a time: "1.25 s" becomes "T s", "12 s" stays.
    bool timed = time < end && out.find('.', time) < end;
    result += out.substr(start, (timed ? time : end) - start) + (timed ? "T" : "") + " s\n";
  }
  return result + out.substr(start);
}

InProcessWrite writeinprocess(sim::ChipType type, const ChipRow& row, const std::string& hex, bool slow) {
  EXPECT_TRUE(sim::startsim({type}));
  CliRun run;
  run.command = WRITECOMMAND;
  run.file = hex;
  run.device = &row;
  run.slow = slow;
  run.quiet = true;
  run.port = "1";
  uint64_t before = sim::now();
  int status = clicommand(run, [](const std::vector<platform::RunFile>&, int) {});
  // Time, violations and cells must be taken before stopsim ends the simulation.
  InProcessWrite w{status, sim::now() - before, sim::chip().violations().empty(), sim::chip().mem};
  sim::stopsim();
  return w;
}
