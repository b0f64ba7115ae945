// Measures what the timing budgets promise: the simulated programmer's speed
// (and what the signal trace costs it), the real-clock timer's accuracy and
// CPU cost, a full write on the real clock, the HEX reader's throughput, the
// command line's writes at each chip's documented cycle times and their port
// accesses, and three ports written at once against one. Prints one table
// per measurement.
//
//   velko_bench [--quick] [sim] [simtrace] [timer] [realwrite] [hexload] [cli] [accesses] [ports]
//
// None named: all eight. --quick runs each on a small workload (a few
// words, one mode entry at least), for the test suite. The exit status is 1
// when a run failed, a count missed its goal or a word did not take; time
// ratios are printed against their goals but never fail a run: a loaded
// machine makes them noisy.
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

#include "chips/chips.h"
#include "cli/cli.h"
#include "cli/production.h"
#include "device/device.h"
#include "globals.h"
#include "hardware/delay.h"
#include "hardware/lines.h"
#include "image/hexfile.h"
#include "image/intelhex.h"
#include "operations/cycle.h"
#include "operations/program.h"
#include "platform/console/scripted.h"
#include "platform/files/textfile.h"
#include "platform/pc/iospace.h"
#include "platform/pc/realpc.h"
#include "platform/pc/timer.h"
#include "sim/chip.h"
#include "sim/circuit.h"
#include "sim/sim.h"

namespace {

bool QUICK = false;
int FAILURES = 0;

// A count that missed its goal, or a run that failed: the run fails.
const char* verdict(bool ok, const char* what = "RUN FAILED") {
  if (ok) return "";
  ++FAILURES;
  static std::string text;
  text = std::string("   ") + what;
  return text.c_str();
}

double seconds(clockid_t id) {
  timespec t;
  clock_gettime(id, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double wall() { return seconds(CLOCK_MONOTONIC); }
double cpu() { return seconds(CLOCK_PROCESS_CPUTIME_ID); }

double unitsseconds(double units) { return units * 1.2 / double(platform::PIT_HZ); }
// A mode entry: 25000 units with the voltage off, 25000 after it rose.
const double MODEENTRY = unitsseconds(2 * 25000);

// An image of the chip's program words (the first n), its ID words, the
// configuration word and EEPROM bytes (the first e), none of them the
// erased value. The full PIC16F84 image: 1024 + 4 + 1 + 64 = 1093 words.
void image(const ChipRow& row, word n, word e) {
  choosedevice(row);
  for (int i = 0; i < n; ++i) PMEM[i] = word((i * 7 + 0x1234) & 0x3FFF);
  for (int i = 0; i < 4; ++i) IMEM[i] = word(i + 1);
  CMEM[0] = 0x3FF1;
  for (int i = 0; i < e; ++i) DMEM[i] = word(i ^ 0x5A);
  PUSED = n;
  IUSED = 4;
  CUSED = 1;
  DUSED = e;
  LPT = 1;
  PORT = 0x378;
}
const ChipRow& F84 = *chiprow(2);
word programwords() { return QUICK ? 8 : 1024; }
word eepromwords() { return QUICK ? 2 : 64; }
unsigned imagewords() { return programwords() + 4u + 1u + eepromwords(); }

// With trace, the same with the signal trace written to a temporary file.
void benchsim(bool trace) {
  sim::startsim();
  std::string path = "/tmp/velko-bench-XXXXXX";
  bool traced = true;
  if (trace) {
    int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    std::string problem;
    traced = fd >= 0 && sim::starttrace(path, problem, portpins());
    if (!traced) std::printf("  no trace: %s\n", problem.c_str());
  }
  image(F84, programwords(), eepromwords());
  platform::ScriptedConsole console{" ", " "};
  double w0 = wall();
  uint64_t v0 = sim::now();
  program(1);
  program(0);
  bool ok = traced && console.output().find("Programaci\xA2n completa.") != std::string::npos &&
            sim::chip().violations().empty();
  double virt = double(sim::now() - v0) * 1e-9;
  sim::stopsim();  // the trace is written out
  double real = wall() - w0;
  std::printf("Program + verify, PIC16F84 image (%u words), simulated programmer%s\n", imagewords(),
              trace ? ", with the signal trace" : "");
  std::printf("  virtual time   %9.3f s\n", virt);
  std::printf("  real time      %9.3f s\n", real);
  std::printf("  speed-up       %9.1f x real time   (goal: at least 25)%s\n", virt / real, verdict(ok));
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
  bool neverbelow = true;
  for (int k : {1, 2, 10, 20000, 25000}) {
    int calls = QUICK ? (k >= 20000 ? 3 : 50) : (k >= 20000 ? 150 : 2000);
    double nominal = unitsseconds(k);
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
    neverbelow = neverbelow && ratios.front() >= 1;
    std::printf("  %6d %6d %9.4f %9.4f %9.4f %10.1f us %8.1f %%\n", k, calls, ratios.front(), median,
                ratios.back(), (median - 1) * nominal * 1e6, share * 100);
  }
  // A wait shorter than asked for is a broken timing minimum, not noise.
  std::printf("  goals: never below 1%s; median overshoot of a 20000-unit wait at most 200 us;\n"
              "         CPU share of the 20000-unit waits at most 5 %%\n\n",
              verdict(neverbelow, "A WAIT CAME SHORT"));
  platform::stoprealpc();
}

// The chip model on the circuit, with the timer and the chip both on the
// real clock: a write as the real hardware would take it.
struct RealTimeCircuit : platform::PortDevice {
  explicit RealTimeCircuit(sim::ChipType type) : chip(type) {}
  platform::MonotonicClock clock;
  uint64_t now = 0;
  sim::Chip chip;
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
  RealTimeCircuit lpt1(sim::ChipType::PIC16F84);
  platform::IO.base[0] = 0x378;
  platform::IO.device[0] = &lpt1;
  image(F84, programwords(), eepromwords());
  platform::ScriptedConsole console{" "};
  double w0 = wall(), c0 = cpu();
  program(1);
  double elapsed = wall() - w0, used = cpu() - c0;
  lpt1.chip.settle(lpt1.clock.now());
  bool ok = console.output().find("Programaci\xA2n completa.") != std::string::npos &&
            lpt1.chip.violations().empty() &&
            lpt1.chip.mem.program[programwords() - 1] == (PMEM[programwords() - 1] & 0x3FFF);
  // A cycle of 20000 units a word, and two mode entries.
  double fixed = unitsseconds(imagewords() * 20000.0) + 2 * MODEENTRY;
  std::printf("Interactive write of a PIC16F84 image (%u words), chip model on the real clock\n", imagewords());
  std::printf("  fixed waits    %9.3f s\n", fixed);
  std::printf("  wall time      %9.3f s   ratio %.4f   (goal: at most 1.03)%s\n", elapsed, elapsed / fixed,
              verdict(ok));
  std::printf("  CPU share      %9.1f %%   (goal: at most 10)\n\n", used / elapsed * 100);
  platform::IO.device[0] = nullptr;
  platform::stoprealpc();
}

// The command line's write on the chip model with the real clock.
RealTimeCircuit* CLILPT = nullptr;

void startbenchpc(const std::vector<platform::RunFile>&, int) {
  platform::startrealpc("/nonexistent", platform::systemppdev(), REST);
  platform::IO.present[0] = true;
  platform::IO.base[0] = 0x378;
  platform::IO.device[0] = CLILPT;
  platform::IO.open = [](int n, std::string&) { return n == 1; };
}

struct CliWrite {
  double wall = 0, cpu = 0;
  unsigned cycles = 0;  // write cycles the chip saw
  bool ok = false;      // status 0, no violation
};

CliWrite cliwrite(RealTimeCircuit& lpt1, const ChipRow& row, const std::string& file, bool incremental,
                  bool slow) {
  CliRun run;
  run.command = WRITECOMMAND;
  run.file = file;
  run.device = &row;
  run.incremental = incremental;
  run.slow = slow;
  run.quiet = true;
  run.port = "1";
  CLILPT = &lpt1;
  unsigned before = lpt1.chip.writecycles();
  lpt1.chip.clearviolations();
  double w0 = wall(), c0 = cpu();
  int status = clicommand(run, startbenchpc);
  allpinslow();  // as the command line does before it ends
  CliWrite r;
  r.wall = wall() - w0;
  r.cpu = cpu() - c0;
  lpt1.chip.settle(lpt1.clock.now());
  r.cycles = lpt1.chip.writecycles() - before;
  r.ok = status == 0 && lpt1.chip.violations().empty();
  platform::IO.device[0] = nullptr;
  platform::stoprealpc();
  CLILPT = nullptr;
  return r;
}

// The fewest seconds a command-line write can take: the device ID's check
// on a chip that has one (a mode entry), the erase (a mode entry and three
// cycles), the write and the verify pass (a mode entry each, and one more
// each for the EEPROM), and a cycle per word written, each as long as the
// chip's makers document (with --slow: the interactive 20000 units).
double writefloor(const ChipRow& row, bool slow, unsigned programcycles, unsigned eepromcycles) {
  const CycleTimes& t = row.times;
  auto wait = [&](unsigned us) { return slow ? unitsseconds(PROGRAMWAIT) : us * 1e-6; };
  unsigned onlyus = row.programonly ? t.programonly : memoryof(row, Kind::Program)->cycle;
  int entries = (row.id.address ? 1 : 0) + 1 + (eepromcycles ? 4 : 2);
  return entries * MODEENTRY + 2 * wait(t.erase) + wait(t.eeerase) + programcycles * wait(onlyus) +
         eepromcycles * wait(memoryof(row, Kind::Eeprom)->cycle);
}

// The image as a HEX file at path.
bool writeimage(const std::string& path) {
  const HexRegion regions[] = {{0x0000, PMEM, PUSED}, {0x2000, IMEM, 4}, {0x2007, CMEM, 1}, {0x2100, DMEM, DUSED}};
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fputs(hexfiletext(INHX32, regions, 4).c_str(), f);
  return std::fclose(f) == 0;
}

// A write of the image at documented speed on one chip type: its wall time
// against the floor, in one run.
void clirow(const char* label, const ChipRow& row, sim::ChipType type, bool slow, const std::string& file,
            unsigned programcycles, unsigned eepromcycles, double reference = 0) {
  RealTimeCircuit lpt1(type);
  CliWrite w = cliwrite(lpt1, row, file, false, slow);
  double floor = writefloor(row, slow, programcycles, eepromcycles);
  std::printf("  %s\n", label);
  std::printf("    write cycles   %9u     (goal: one a word, %u)%s\n", w.cycles, programcycles + eepromcycles,
              verdict(w.cycles == programcycles + eepromcycles, "MISMATCH"));
  std::printf("    floor          %9.3f s   cycles at %s, the erase, the mode entries\n", floor,
              slow ? "20 ms (--slow)" : "the documented times");
  std::printf("    wall time      %9.3f s   ratio %.4f   (goal: at most 1.03)%s\n", w.wall, w.wall / floor,
              verdict(w.ok));
  if (reference > 0)
    std::printf("    against        %9.3f s   before the documented times: %+.1f %%   (goal: within 3)\n", reference,
                (w.wall / reference - 1) * 100);
  std::printf("    CPU share      %9.1f %%   (goal: at most 10)\n", w.cpu / w.wall * 100);
}

void benchcli() {
  std::string file = "/tmp/velko-bench-image.hex";
  image(F84, programwords(), eepromwords());
  if (!writeimage(file)) return;
  const unsigned p = programwords() + 5, e = eepromwords();
  const ChipRow& f84a = *chipnamed("16F84A");
  std::printf("Command-line write, chip model on the real clock\n");
  clirow(QUICK ? "PIC16F84 image" : "full PIC16F84 image (1093 words)", F84, sim::ChipType::PIC16F84, false, file, p, e);
  clirow(QUICK ? "PIC16F84A image" : "full PIC16F84A image (1093 words)", f84a, sim::ChipType::PIC16F84A, false, file,
         p, e);
  // Measured before the command line waited the documented times: 22.76 s.
  clirow("the same on a PIC16F84 with --slow", F84, sim::ChipType::PIC16F84, true, file, p, e, QUICK ? 0 : 22.76);

  // The example: a cycle for each word that is not the erased value.
  std::string blink = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";
  {
    RealTimeCircuit lpt1(sim::ChipType::PIC16F84);
    CliWrite b = cliwrite(lpt1, F84, blink, false, false);
    unsigned program = 0, eeprom = 0;  // the example's words that are not the erased value
    ImageBuffer example(F84);
    platform::TextFile* f = platform::textopen(blink.c_str());
    readhexfile(f, screendiagnostics(), example.image());
    platform::textclose(f);
    for (int m = 0; m < example.image().count; ++m) {
      const Store& s = example.image().stores[m];
      for (word i = 0; i < *s.used; ++i)
        (s.memory->kind == Kind::Eeprom ? eeprom : program) += s.held[i] && (s.words[i] & s.memory->mask) != s.memory->mask;
    }
    double floor = writefloor(F84, false, program, eeprom);
    CliWrite again = cliwrite(lpt1, F84, blink, true, false);
    std::printf("  examples/blink.hex on a PIC16F84\n");
    std::printf("    write cycles   %9u     words not the erased value: %u%s\n", b.cycles, program + eeprom,
                verdict(b.cycles == program + eeprom && b.ok, "MISMATCH"));
    std::printf("    wall time      %9.3f s   %.3f s of cycles, erase and mode entries: %+.1f %%   (goal: within 3)\n",
                b.wall, floor, (b.wall / floor - 1) * 100);
    std::printf("    --incremental  %9.3f s   %u write cycles   (goal: none)%s\n", again.wall, again.cycles,
                verdict(again.cycles == 0 && again.ok, "MISMATCH"));
  }

  // Rewriting what is there already costs reads, no cycle.
  {
    RealTimeCircuit lpt1(sim::ChipType::PIC16F84);
    CliWrite full = cliwrite(lpt1, F84, file, false, false);
    CliWrite again = cliwrite(lpt1, F84, file, true, false);
    std::printf("  --incremental re-write of the image just written\n");
    std::printf("    wall time      %9.3f s   %u write cycles   %.1f %% of the full write's %.3f s   (goal: none, under 3)%s\n\n",
                again.wall, again.cycles, again.wall / full.wall * 100, full.wall,
                verdict(full.ok && again.ok && again.cycles == 0, "MISMATCH"));
  }
  std::remove(file.c_str());
}

// Several ports at once: each port's process starts a PC of its own with a
// PIC16F84A on the real clock on its port.
void startportpc(const std::vector<platform::RunFile>&, int lpt) {
  static RealTimeCircuit* circuit = nullptr;
  circuit = new RealTimeCircuit(sim::ChipType::PIC16F84A);  // the process's own, for its run
  platform::startrealpc("/nonexistent", platform::systemppdev(), REST);
  platform::IO.present[lpt - 1] = true;
  platform::IO.base[lpt - 1] = word(0x378 - 0x100 * (lpt - 1));
  platform::IO.device[lpt - 1] = circuit;
  platform::IO.open = [](int n, std::string&) { return platform::IO.present[n - 1]; };
}

double portswrite(const std::string& file, const std::vector<std::string>& ports, int& status) {
  CliRun run;
  run.command = WRITECOMMAND;
  run.file = file;
  run.device = chipnamed("16F84A");
  run.quiet = 2;
  run.port = ports[0];
  if (ports.size() > 1) run.ports = ports;
  double w0 = wall();
  // One port through the production run's own path for one chip.
  status = ports.size() > 1 ? runproduction(run, startportpc) : runone(run, startportpc, Production());
  return wall() - w0;
}

void benchports() {
  std::string file = "/tmp/velko-bench-ports.hex";
  image(F84, programwords(), eepromwords());
  if (!writeimage(file)) return;
  int one = -1, three = -1;
  double single = portswrite(file, {"1"}, one);
  double all = portswrite(file, {"1", "2", "3"}, three);
  std::remove(file.c_str());
  std::printf("Command-line write of a %sPIC16F84A image, chip model on the real clock, one port and three at once\n",
              QUICK ? "" : "full ");
  std::printf("  one port       %9.3f s%s\n", single, verdict(one == 0));
  std::printf("  three ports    %9.3f s   ratio %.4f   (goal: at most 1.05)%s\n\n", all, all / single,
              verdict(three == 0));
}

// The parallel-port traffic of a command-line write of the image (the
// erase, the write with its read-backs, the verify pass) on the simulated
// PC: on a real port every register write and status read is an ioctl.
// Once with every line operation's write sent, once with the writes that
// would change no register skipped.
void benchaccesses() {
  std::string file = "/tmp/velko-bench-image.hex";
  image(F84, programwords(), eepromwords());
  if (!writeimage(file)) return;
  struct Count {
    size_t control = 0, data = 0, status = 0;
    double virt = 0;
    int result = -1;
    bool clean = false;
    size_t total() const { return control + data + status; }
  } counts[2];
  std::printf("Port accesses of a command-line write of the image (%u words), simulated programmer\n", imagewords());
  for (bool skip : {false, true}) {
    CliRun run;
    run.command = WRITECOMMAND;
    run.file = file;
    run.device = &F84;
    run.quiet = true;
    run.port = "1";
    skipunchanged(skip);
    Count& c = counts[skip];
    c.result = clicommand(run, [](const std::vector<platform::RunFile>&, int) {
      sim::startsim();
      sim::settrace(true);
    });
    allpinslow();
    for (const auto& a : sim::trace()) {
      if (!a.write) ++c.status;
      else if (a.reg == 2) ++c.control;
      else ++c.data;
    }
    c.virt = double(sim::now()) * 1e-9;
    c.clean = sim::chip().violations().empty();
    sim::stopsim();
  }
  skipunchanged(true);
  std::remove(file.c_str());
  bool ok = counts[0].result == 0 && counts[1].result == 0 && counts[0].clean && counts[1].clean;
  std::printf("  %-16s %16s %20s\n", "", "every write sent", "unchanged skipped");
  std::printf("  %-16s %16zu %20zu\n", "control writes", counts[0].control, counts[1].control);
  std::printf("  %-16s %16zu %20zu\n", "data writes", counts[0].data, counts[1].data);
  std::printf("  %-16s %16zu %20zu\n", "status reads", counts[0].status, counts[1].status);
  std::printf("  %-16s %16.1f %20.1f\n", "per word", double(counts[0].total()) / imagewords(),
              double(counts[1].total()) / imagewords());
  std::printf("  %-16s %14.3f s %18.3f s%s\n\n", "virtual time", counts[0].virt, counts[1].virt,
              verdict(ok && counts[1].total() < counts[0].total()));
}

void benchhexload() {
  // About 40 MB (1 MB quick) of 16-word records over program memory, again
  // and again.
  std::string path = "/tmp/velko-bench-large.hex";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  size_t bytes = 0, goal = QUICK ? 1u << 20 : 40u << 20;
  for (int rep = 0; bytes < goal; ++rep) {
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
  byte ok = file && loadhexfile(file);
  if (file) platform::textclose(file);
  double elapsed = wall() - w0;
  std::remove(path.c_str());
  std::printf("Loading a large HEX file\n");
  std::printf("  %.1f MB in %.3f s: %.1f MB/s%s\n\n", double(bytes) / 1e6, elapsed, double(bytes) / 1e6 / elapsed,
              verdict(ok && PUSED == 1024, "LOAD FAILED"));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) QUICK = true;
    else names.push_back(argv[i]);
  }
  utsname u;
  uname(&u);
  std::printf("velko benchmarks%s on %s %s, %ld CPUs\n\n", QUICK ? " (quick: small workloads)" : "", u.sysname,
              u.machine, sysconf(_SC_NPROCESSORS_ONLN));
  auto wanted = [&](const char* name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
  };
  if (wanted("sim")) benchsim(false);
  if (wanted("simtrace")) benchsim(true);
  if (wanted("timer")) benchtimer();
  if (wanted("realwrite")) benchrealwrite();
  if (wanted("hexload")) benchhexload();
  if (wanted("cli")) benchcli();
  if (wanted("accesses")) benchaccesses();
  if (wanted("ports")) benchports();
  if (FAILURES) std::printf("%d failed\n", FAILURES);
  return FAILURES ? 1 : 0;
}
