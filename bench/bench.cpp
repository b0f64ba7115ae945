// Measures what the timing budgets promise: the simulated programmer's speed
// (and what the signal trace costs it), the real-clock timer's accuracy and
// CPU cost, a full write on the real clock, the HEX reader's throughput, the
// command line's writes and their port accesses. Prints one table per
// measurement.
//
//   velko_bench [sim] [simtrace] [timer] [realwrite] [hexload] [cli] [accesses]   (none: all seven)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "device/device.h"
#include "chips/chips.h"
#include "globals.h"
#include "hardware/delay.h"
#include "hardware/lines.h"
#include "image/hexfile.h"
#include "image/intelhex.h"
#include "operations/program.h"
#include "platform/pc/iospace.h"
#include "platform/pc/realpc.h"
#include "platform/console/scripted.h"
#include "platform/files/textfile.h"
#include "platform/pc/timer.h"
#include "sim/chip.h"
#include "sim/circuit.h"
#include "sim/sim.h"

namespace {

double seconds(clockid_t id) {
  timespec t;
  clock_gettime(id, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double wall() { return seconds(CLOCK_MONOTONIC); }
double cpu() { return seconds(CLOCK_PROCESS_CPUTIME_ID); }

// A full PIC16F84 image: 1024 program words, 4 ID words, the configuration
// word and 64 EEPROM bytes (1093 words), none of them erased values.
void fullimage() {
  const ChipRow& f84 = *chiprow(2);
  DEVICE = f84.code;
  PSIZE = f84.psize;
  CMASK = f84.cmask;
  DEFAULTCONFIG = f84.defaultconfig;
  for (int i = 0; i < 1024; ++i) PMEM[i] = word((i * 7 + 0x1234) & 0x3FFF);
  for (int i = 0; i < 4; ++i) IMEM[i] = word(i + 1);
  CMEM[0] = 0x3FF1;
  for (int i = 0; i < 64; ++i) DMEM[i] = word(i ^ 0x5A);
  PUSED = 1024;
  IUSED = 4;
  CUSED = 1;
  DUSED = 64;
  LPT = 1;
  PORT = 0x378;
}

// With trace, the same with the signal trace written to a temporary file.
void benchsim(bool trace) {
  sim::startsim();
  std::string path = "/tmp/velko-bench-XXXXXX";
  if (trace) {
    int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    std::string problem;
    if (fd < 0 || !sim::starttrace(path, problem, portpins())) std::printf("  no trace: %s\n", problem.c_str());
  }
  fullimage();
  platform::ScriptedConsole console{" ", " "};
  double w0 = wall();
  uint64_t v0 = sim::now();
  program(1);
  program(0);
  bool ok = console.output().find("Programaci\xA2n completa.") != std::string::npos &&
            sim::chip().violations().empty();
  double virt = double(sim::now() - v0) * 1e-9;
  sim::stopsim();  // the trace is written out
  double real = wall() - w0;
  std::printf("Program + verify, full PIC16F84 image (1093 words), simulated programmer%s\n",
              trace ? ", with the signal trace" : "");
  std::printf("  virtual time   %9.3f s\n", virt);
  std::printf("  real time      %9.3f s\n", real);
  std::printf("  speed-up       %9.1f x real time   (goal: at least 25)%s\n", virt / real, ok ? "" : "   RUN FAILED");
  if (trace) {
    struct stat st;
    std::printf("  trace          %9.1f MB\n", stat(path.c_str(), &st) == 0 ? double(st.st_size) / 1e6 : 0.0);
    unlink(path.c_str());
  }
  std::printf("\n");
}

// The timer on CLOCK_MONOTONIC, as on the real PC with no port attached.
void benchtimer() {
  platform::startrealpc("/nonexistent", platform::systemppdev(), REST);
  std::printf("delay(k) on the real clock: actual / nominal duration (nominal k x 1.0057 us)\n");
  std::printf("  %6s %6s %9s %9s %9s %13s %9s\n", "k", "calls", "min", "median", "max",
              "median over", "CPU share");
  for (int k : {1, 2, 10, 20000, 25000}) {
    int calls = k >= 20000 ? 150 : 2000;
    double nominal = k * 1.2 / double(platform::PIT_HZ);
    std::vector<double> ratios;
    double cpu0 = cpu(), wall0 = wall();
    for (int i = 0; i < calls; ++i) {
      double t0 = wall();
      delay(k);
      ratios.push_back((wall() - t0) / nominal);
    }
    double share = (cpu() - cpu0) / (wall() - wall0);
    std::sort(ratios.begin(), ratios.end());
    double median = ratios[ratios.size() / 2];
    std::printf("  %6d %6d %9.4f %9.4f %9.4f %10.1f us %8.1f %%\n", k, calls, ratios.front(), median,
                ratios.back(), (median - 1) * nominal * 1e6, share * 100);
  }
  std::printf("  goals: never below 1; median overshoot of a 20000-unit wait at most 200 us;\n"
              "         CPU share of the 20000-unit waits at most 5 %%\n\n");
  platform::stoprealpc();
}

// The chip model on the circuit, with the timer and the chip both on the
// real clock: a full write as the real hardware would take it.
struct RealTimeCircuit : platform::PortDevice {
  platform::MonotonicClock clock;
  uint64_t now = 0;
  sim::Chip chip{sim::ChipType::PIC16F84};
  sim::Circuit circuit{&chip, now, nullptr};
  void write(int reg, uint8_t value) override {
    now = clock.now();
    circuit.write(reg, value);
  }
  uint8_t read(int reg) override {
    now = clock.now();
    return circuit.read(reg);
  }
};

void benchrealwrite() {
  platform::startrealpc("/nonexistent", platform::systemppdev(), REST);
  RealTimeCircuit lpt1;
  lpt1.chip.erase();
  platform::IO.base[0] = 0x378;
  platform::IO.device[0] = &lpt1;
  fullimage();
  platform::ScriptedConsole console{" "};
  double w0 = wall(), c0 = cpu();
  program(1);
  double elapsed = wall() - w0, used = cpu() - c0;
  lpt1.chip.settle(lpt1.clock.now());
  bool ok = console.output().find("Programaci\xA2n completa.") != std::string::npos &&
            lpt1.chip.violations().empty() && lpt1.chip.mem.program[1023] == (PMEM[1023] & 0x3FFF);
  // 1093 cycles of 20000 units and two mode entries of 2 x 25000 units.
  double fixed = (1093 * 20000 + 4 * 25000) * 1.2 / double(platform::PIT_HZ);
  std::printf("Full-image write (1093 words), chip model on the real clock\n");
  std::printf("  fixed waits    %9.3f s\n", fixed);
  std::printf("  wall time      %9.3f s   ratio %.4f   (goal: at most 1.03)%s\n", elapsed,
              elapsed / fixed, ok ? "" : "   RUN FAILED");
  std::printf("  CPU share      %9.1f %%   (goal: at most 10)\n\n", used / elapsed * 100);
  platform::IO.device[0] = nullptr;
  platform::stoprealpc();
}

// The command line's write on the chip model with the real clock: a full
// image, then examples/blink.hex, then the incremental re-write of each.
RealTimeCircuit* CLILPT = nullptr;

void startbenchpc(const std::vector<platform::RunFile>&) {
  platform::startrealpc("/nonexistent", platform::systemppdev(), REST);
  platform::IO.present[0] = true;
  platform::IO.base[0] = 0x378;
  platform::IO.device[0] = CLILPT;
  platform::IO.open = [](int n, std::string&) { return n == 1; };
}

struct CliWrite {
  double wall, cpu, fixed;
  unsigned cycles;
  int status;
};

// Fixed waits of a command-line write: the erase (a mode entry and three
// cycles), the write and the verify pass (a mode entry each, and one more
// for the EEPROM when there is one) and a cycle per word written.
double fixedwaits(bool erase, int entries, unsigned cycles) {
  double units = (erase ? 2 * 25000 + 3 * 20000 : 0) + entries * 2 * 25000.0 + cycles * 20000.0;
  return units * 1.2 / double(platform::PIT_HZ);
}

CliWrite cliwrite(const std::string& file, bool incremental) {
  CliRun run;
  run.command = WRITECOMMAND;
  run.file = file;
  run.device = chiprow(2);
  run.incremental = incremental;
  run.quiet = true;
  std::string port = "1";
  run.port = port;
  unsigned before = CLILPT->chip.writecycles();
  double w0 = wall(), c0 = cpu();
  int status = clicommand(run, startbenchpc);
  CliWrite r{wall() - w0, cpu() - c0, 0, CLILPT->chip.writecycles() - before, status};
  platform::IO.device[0] = nullptr;
  platform::stoprealpc();
  return r;
}

// The full image as a HEX file at path.
bool writefullimage(const std::string& path) {
  fullimage();
  const HexRegion regions[] = {{0x0000, PMEM, 1024}, {0x2000, IMEM, 4}, {0x2007, CMEM, 1}, {0x2100, DMEM, 64}};
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fputs(hexfiletext(INHX32, regions, 4).c_str(), f);
  return std::fclose(f) == 0;
}

void benchcli() {
  RealTimeCircuit lpt1;
  lpt1.chip.erase();
  CLILPT = &lpt1;
  std::string full = "/tmp/velko-bench-full.hex";
  if (!writefullimage(full)) return;
  std::string blink = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";

  std::printf("Command-line write, chip model on the real clock (stdout: its phase lines)\n");
  CliWrite a = cliwrite(full, false);
  a.fixed = fixedwaits(true, 4, 1093);
  CliWrite b = cliwrite(blink, false);
  unsigned blinkwords = 0;  // the example's words that are not the erased value
  for (int i = 0; i < PUSED; ++i) blinkwords += PHELD[i] && (PMEM[i] & 0x3FFF) != 0x3FFF;
  for (int i = 0; i < IUSED; ++i) blinkwords += IHELD[i] && (IMEM[i] & 0x3FFF) != 0x3FFF;
  blinkwords += (CMEM[0] & 0x3FFF) != 0x3FFF;
  for (int i = 0; i < DUSED; ++i) blinkwords += DHELD[i] && (DMEM[i] & 0xFF) != 0xFF;
  b.fixed = fixedwaits(true, 4, blinkwords);
  CliWrite c = cliwrite(blink, true);
  CliWrite d = cliwrite(full, false);
  CliWrite e = cliwrite(full, true);
  std::printf("\n  full PIC16F84 image (1093 words)\n");
  std::printf("    fixed waits    %9.3f s\n", a.fixed);
  std::printf("    wall time      %9.3f s   ratio %.4f   (goal: at most 1.03)%s\n", a.wall, a.wall / a.fixed,
              a.status == 0 ? "" : "   RUN FAILED");
  std::printf("    CPU share      %9.1f %%   (goal: at most 10)\n", a.cpu / a.wall * 100);
  std::printf("  examples/blink.hex\n");
  std::printf("    write cycles   %9u     words not the erased value: %u%s\n", b.cycles, blinkwords,
              b.cycles == blinkwords && b.status == 0 ? "" : "   MISMATCH");
  std::printf("    wall time      %9.3f s   %.3f s of cycles, erase and mode entries: %+.1f %%   (goal: within 3)\n",
              b.wall, b.fixed, (b.wall / b.fixed - 1) * 100);
  std::printf("    --incremental  %9.3f s   %u write cycles\n", c.wall, c.cycles);
  std::printf("  --incremental re-write of the full image just written\n");
  std::printf("    wall time      %9.3f s   %u write cycles   %.1f %% of the full write's %.3f s   (goal: none, under 3)%s\n\n",
              e.wall, e.cycles, e.wall / d.wall * 100, d.wall, e.status == 0 ? "" : "   RUN FAILED");
  std::remove(full.c_str());
  CLILPT = nullptr;
}

// The parallel-port traffic of a command-line write of the full image (the
// erase, the write with its read-backs, the verify pass) on the simulated
// PC: on a real port every register write and status read is an ioctl.
// Once with every line operation's write sent, once with the writes that
// would change no register skipped.
void benchaccesses() {
  std::string full = "/tmp/velko-bench-full.hex";
  if (!writefullimage(full)) return;
  struct Count {
    size_t control = 0, data = 0, status = 0;
    double virt = 0;
    int result = -1;
    size_t total() const { return control + data + status; }
  } counts[2];
  std::printf("Port accesses of a command-line write of the full image (1093 words), simulated programmer\n");
  for (bool skip : {false, true}) {
    CliRun run;
    run.command = WRITECOMMAND;
    run.file = full;
    run.device = chiprow(2);
    run.quiet = true;
    std::string port = "1";
    run.port = port;
    skipunchanged(skip);
    Count& c = counts[skip];
    c.result = clicommand(run, [](const std::vector<platform::RunFile>&) {
      sim::startsim();
      sim::settrace(true);
    });
    for (const auto& a : sim::trace()) {
      if (!a.write) ++c.status;
      else if (a.reg == 2) ++c.control;
      else ++c.data;
    }
    c.virt = double(sim::now()) * 1e-9;
    sim::stopsim();
  }
  skipunchanged(true);
  std::remove(full.c_str());
  std::printf("  %-16s %16s %20s\n", "", "every write sent", "unchanged skipped");
  std::printf("  %-16s %16zu %20zu\n", "control writes", counts[0].control, counts[1].control);
  std::printf("  %-16s %16zu %20zu\n", "data writes", counts[0].data, counts[1].data);
  std::printf("  %-16s %16zu %20zu\n", "status reads", counts[0].status, counts[1].status);
  std::printf("  %-16s %16.1f %20.1f\n", "per word", counts[0].total() / 1093.0, counts[1].total() / 1093.0);
  std::printf("  %-16s %14.3f s %18.3f s%s\n\n", "virtual time", counts[0].virt, counts[1].virt,
              counts[0].result == 0 && counts[1].result == 0 ? "" : "   RUN FAILED");
}

void benchhexload() {
  // About 40 MB of 16-word records over program memory, again and again.
  std::string path = "/tmp/velko-bench-large.hex";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  size_t bytes = 0;
  for (int rep = 0; bytes < 40u << 20; ++rep) {
    for (int a = 0; a < 0x800; a += 32) {
      char line[96];
      int n = std::snprintf(line, sizeof line, ":20%04X00", a);
      unsigned sum = 0x20 + (a >> 8) + (a & 0xFF);
      for (int i = 0; i < 32; ++i) {
        unsigned b = (i & 1) ? ((rep + i) & 0x3F) : ((a + i) & 0xFF);
        n += std::snprintf(line + n, sizeof line - n, "%02X", b);
        sum += b;
      }
      n += std::snprintf(line + n, sizeof line - n, "%02X\r\n", (256 - sum % 256) % 256);
      std::fwrite(line, 1, size_t(n), f);
      bytes += size_t(n);
    }
  }
  std::fputs(":00000001FF\r\n", f);
  std::fclose(f);
  PSIZE = 1024;
  platform::ScriptedConsole console;
  double w0 = wall();
  platform::TextFile* file = platform::textopen(path.c_str());
  byte ok = loadhexfile(file);
  platform::textclose(file);
  double elapsed = wall() - w0;
  std::remove(path.c_str());
  std::printf("Loading a large HEX file\n");
  std::printf("  %.1f MB in %.3f s: %.1f MB/s%s\n\n", double(bytes) / 1e6, elapsed,
              double(bytes) / 1e6 / elapsed, ok && PUSED == 1024 ? "" : "   LOAD FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  utsname u;
  uname(&u);
  std::printf("velko benchmarks on %s %s, %ld CPUs\n\n", u.sysname, u.machine, sysconf(_SC_NPROCESSORS_ONLN));
  auto wanted = [&](const char* name) {
    if (argc == 1) return true;
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], name) == 0) return true;
    return false;
  };
  if (wanted("sim")) benchsim(false);
  if (wanted("simtrace")) benchsim(true);
  if (wanted("timer")) benchtimer();
  if (wanted("realwrite")) benchrealwrite();
  if (wanted("hexload")) benchhexload();
  if (wanted("cli")) benchcli();
  if (wanted("accesses")) benchaccesses();
  return 0;
}
