// gpsim, a PIC simulator nobody here wrote, as the judge of what the chip
// holds: examples/blink.hex programmed onto the simulated chip by the
// program itself, through a session at the terminal and through the
// command line, then the chip file loaded into gpsim's PIC16F84 and run.
// gpsim must see the blinker's configuration word and EEPROM bytes, and
// RB0 must toggle at the rate blink.asm sets: 250 ms at 4 MHz.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

const std::string BLINK = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";
constexpr double CRYSTAL = 4e6;  // blink.asm's XT crystal
constexpr long RUNCYCLES = 1100000;  // 1.1 s at 4 MHz: four whole periods

struct Gpsim {
  std::map<std::string, std::string> said;  // what each command printed
  std::string portblog;  // gpsim's log of the writes to PORTB
  std::string all;
};

// Runs the chip file in gpsim's PIC16F84 with these commands, echoed (-E)
// so that each command's output can be found after it.
Gpsim rungpsim(const std::string& gpsim, const std::string& chipfile, const TempDir& dir) {
  const std::string log = dir.path() + "/portb.log";
  const std::vector<std::string> commands = {
      "frequency " + std::to_string(long(CRYSTAL)),
      "p16f84.frequency",
      "p16f84.CONFIG",
      "dump e",
      "log on " + log,
      "log w portb",
      "break c " + std::to_string(RUNCYCLES),
      "run",
      "log off",
      "trisb",
      "quit",
  };
  std::string script;
  for (const auto& c : commands) script += c + "\n";
  const std::string stc = dir.write("run.stc", script);
  RunOptions tool;
  tool.binary = gpsim;
  Ran r = Child({"-i", "-E", "-p", "p16f84", "-c", stc, chipfile}, tool).wait(120000);
  Gpsim g;
  g.all = r.out + r.err;
  size_t at = 0;
  for (size_t i = 0; i < commands.size(); ++i) {
    size_t start = g.all.find(commands[i] + "\n", at);
    if (start == std::string::npos) break;
    start += commands[i].size() + 1;
    size_t end = i + 1 < commands.size() ? g.all.find(commands[i + 1] + "\n", start) : g.all.size();
    if (end == std::string::npos) end = g.all.size();
    g.said[commands[i]] = g.all.substr(start, end - start);
    at = end;
  }
  g.portblog = readfile(log);
  return g;
}

// The instruction cycles at which gpsim's log shows RB0 change: each
// logged instruction starts "0x<cycle> p16f84 ...", each write to PORTB
// below it reads "Wrote: 0x0001 to portb(0x0006) was 0x0000".
std::vector<long> rb0changes(const std::string& log) {
  std::vector<long> cycles;
  std::istringstream in(log);
  std::string line;
  long cycle = -1;
  while (std::getline(in, line)) {
    unsigned long long c;
    unsigned now, was;
    if (std::sscanf(line.c_str(), "0x%llx p16f84", &c) == 1) cycle = long(c);
    else if (std::sscanf(line.c_str(), " Wrote: 0x%x to portb(0x0006) was 0x%x", &now, &was) == 2 && ((now ^ was) & 1))
      cycles.push_back(cycle);
  }
  return cycles;
}

// The 64 bytes of gpsim's "dump e": four rows of sixteen.
std::vector<unsigned> eeprom(const std::string& dump) {
  std::vector<unsigned> bytes;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    unsigned row;
    if (std::sscanf(line.c_str(), "%x:", &row) != 1 || line.find(':') != 4) continue;
    std::istringstream cells(line.substr(5));
    for (int i = 0; i < 16; ++i) {
      unsigned b;
      if (cells >> std::hex >> b) bytes.push_back(b);
    }
  }
  return bytes;
}

void judge(const std::string& gpsim, const std::string& chipfile, const std::map<unsigned, unsigned>& blink) {
  TempDir dir;
  Gpsim g = rungpsim(gpsim, chipfile, dir);
  ASSERT_EQ(g.said.size(), 11u) << g.all;

  // The configuration word: gpsim shows its low twelve bits and decodes
  // them as blink.asm's __config asks: XT, watchdog off, power-up timer on.
  const std::string& config = g.said["p16f84.CONFIG"];
  unsigned shown = 0;
  ASSERT_EQ(std::sscanf(config.c_str(), "$%x", &shown), 1) << config;
  EXPECT_EQ(shown, blink.at(CONFIGADDR) & 0xFFF) << config;
  EXPECT_NE(config.find("FOSC=1 - Clk source = XT"), std::string::npos) << config;
  EXPECT_NE(config.find("WDTEN=0 - WDT is disabled"), std::string::npos) << config;
  EXPECT_NE(config.find("PWRTEN=0 - Power up timer is enabled"), std::string::npos) << config;

  // The data EEPROM: the file's bytes, then erased cells.
  std::vector<unsigned> expected(64, 0xFF);
  for (const auto& [address, value] : blink)
    if (address >= EEBASE) expected[address - EEBASE] = value & 0xFF;
  EXPECT_EQ(eeprom(g.said["dump e"]), expected) << g.said["dump e"];

  // The blinker runs: RB0 an output, toggled every 250 ms of gpsim's time
  // (four clock periods per instruction cycle).
  double frequency = std::atof(g.said["p16f84.frequency"].c_str());
  ASSERT_EQ(frequency, CRYSTAL) << g.said["p16f84.frequency"];
  EXPECT_NE(g.said["trisb"].find("trisb = 0xfe"), std::string::npos) << g.said["trisb"];
  std::vector<long> changes = rb0changes(g.portblog);
  ASSERT_GE(changes.size(), 5u) << g.portblog;
  for (size_t i = 1; i < changes.size(); ++i) {
    double ms = double(changes[i] - changes[i - 1]) * 4 / frequency * 1000;
    EXPECT_NEAR(ms, 250.0, 2.5) << "toggle " << i;
  }
  EXPECT_LT(changes.front(), 100);  // the first toggle at once after reset
}

TEST(Gpsim, BlinkProgrammedThroughEitherFrontEndRunsInGpsim) {
  const std::string gpsim = toolpath("gpsim");
  ASSERT_NE(gpsim, "") << "gpsim is missing (Debian package gpsim; scripts/setup installs it)";
  std::map<unsigned, unsigned> blink;
  std::string problem;
  ASSERT_TRUE(hexwords(readfile(BLINK), blink, problem)) << problem;

  {
    SCOPED_TRACE("a session at the terminal");
    PtyOptions options;
    options.stderrfile = true;
    PtySession s(options);
    ASSERT_TRUE(tomenu(s, 'F'));
    ASSERT_TRUE(loadandprogram(s, BLINK)) << s.output();
    ASSERT_EQ(leave(s), 0);
    EXPECT_EQ(s.errors(), "");
    judge(gpsim, s.chipfile(), blink);
  }
  {
    SCOPED_TRACE("the command line");
    TempDir dir;
    RunOptions options;
    options.env["VKSIM"] = dir.path() + "/chip.hex";
    Ran r = runvelko({"write", "-d", "16F84", BLINK}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    judge(gpsim, dir.path() + "/chip.hex", blink);
  }
}

}  // namespace
