// Measures what the timing budgets promise: the simulated programmer's speed
// (and what the signal trace costs it), the real-clock timer's accuracy and
// CPU cost, a full write on the real clock, the HEX reader's throughput, the
// command line's writes of five chips at their documented cycle times, their
// port accesses and what a real port's would take, three ports written
// at once against one, a USB adapter's traffic and estimated time, and the
// GPIO lines' kernel calls with a Raspberry Pi's time estimated from them.
// Prints one table per measurement.
//
//   velko_bench [--quick] [--access-us=US[,US...]] [sim] [simtrace] [timer] [realwrite] [hexload] [cli]
//               [accesses] [ports] [adapter] [gpio]
//
// None named: all ten. --quick runs each on a small workload (a few
// words, one mode entry at least), for the test suite; the port accesses
// are counted on full images all the same. --access-us: what one access of
// a real port costs, for its estimate (1.5 us; scripts/vmtest measures one
// on the kernel's drivers). The exit status is 1
// when a run failed, a count missed its goal or a word did not take; time
// ratios are printed against their goals but never fail a run: a loaded
// machine makes them noisy.
#include <fcntl.h>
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
#include "hardware/delay.h"
#include "hardware/lines.h"
#include "hardware/serial.h"
#include "image/hexfile.h"
#include "image/intelhex.h"
#include "image/image.h"
#include "operations/cycle.h"
#include "operations/families.h"
#include "platform/console/scripted.h"
#include "platform/files/textfile.h"
#include "platform/gpio/gpiod.h"
#include "platform/gpio/wiring.h"
#include "platform/pc/iospace.h"
#include "platform/pc/realpc.h"
#include "platform/pc/timer.h"
#include "programmer/ftdi.h"
#include "shell/device.h"
#include "shell/load.h"
#include "shell/program.h"
#include "shell/state.h"
#include "sim/ft232r/usbsim.h"
#include "sim/chip.h"
#include "sim/circuit.h"
#include "sim/gpio.h"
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

// The interactive program's state, one for the whole run as the program
// has it.
MenuState& menustate() {
  static MenuState state;
  return state;
}

// An image of the chip's program words (the first n), its ID words, the
// configuration word and EEPROM bytes (the first e), none of them the
// erased value. The full PIC16F84 image: 1024 + 4 + 1 + 64 = 1093 words.
void image(const ChipRow& row, word n, word e) {
  MenuState& s = menustate();
  choosedevice(s, row);
  for (int i = 0; i < n; ++i) s.PMEM[i] = word((i * 7 + 0x1234) & 0x3FFF);
  for (int i = 0; i < 4; ++i) s.IMEM[i] = word(i + 1);
  s.CMEM[0] = 0x3FF1;
  for (int i = 0; i < e; ++i) s.DMEM[i] = word(i ^ 0x5A);
  s.PUSED = n;
  s.IUSED = 4;
  s.CUSED = 1;
  s.DUSED = e;
  s.port.lpt = 1;
  s.port.base = 0x378;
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
  program(menustate(), 1);
  program(menustate(), 0);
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
  unsigned long controlwrites = 0;
  void write(int reg, uint8_t value) override {
    now = clock.now();
    controlwrites += reg == 2;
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
  program(menustate(), 1);
  double elapsed = wall() - w0, used = cpu() - c0;
  lpt1.chip.settle(lpt1.clock.now());
  bool ok = console.output().find("Programaci\xA2n completa.") != std::string::npos &&
            lpt1.chip.violations().empty() &&
            lpt1.chip.mem.program[programwords() - 1] == (menustate().PMEM[programwords() - 1] & 0x3FFF);
  // A cycle of 20000 units a word, and three mode entries: the device
  // ID's, then program memory and the configuration space, the EEPROM.
  double fixed = unitsseconds(imagewords() * 20000.0) + 3 * MODEENTRY;
  std::printf("Interactive write of a PIC16F84 image (%u words), chip model on the real clock\n", imagewords());
  std::printf("  fixed waits    %9.3f s\n", fixed);
  std::printf("  wall time      %9.3f s   ratio %.4f   (goal: at most 1.03)%s\n", elapsed, elapsed / fixed,
              verdict(ok));
  std::printf("  CPU share      %9.1f %%   (goal: at most 10)\n\n", used / elapsed * 100);
  platform::IO.device[0] = nullptr;
  platform::stoprealpc();
}

// ---- The command line's writes ----

// The chips the command line's figures are measured on, side by side.
struct BenchChip {
  const char* name;
  sim::ChipType type;
};
constexpr BenchChip CLICHIPS[] = {{"16F84", sim::ChipType::PIC16F84},
                                  {"16F84A", sim::ChipType::PIC16F84A},
                                  {"16F628A", sim::ChipType::PIC16F628A},
                                  {"16F88", sim::ChipType::PIC16F88},
                                  {"16F716", sim::ChipType::PIC16F716},
                                  {"16F628", sim::ChipType::PIC16F628},
                                  {"16F877", sim::ChipType::PIC16F877}};

// An image of every writable cell of the row (quick: its first 8 program
// words and 2 EEPROM bytes, with the ID and configuration words), none of
// them the erased value, the configuration words valid and unprotected; as
// a HEX file.
struct CliImage {
  std::string path;
  unsigned words = 0;
  ImageBuffer buffer;
  explicit CliImage(const ChipRow& row) : buffer(row) {}
};

bool makeimage(CliImage& out, const ChipRow& row) {
  Image& im = out.buffer.image();
  std::vector<HexRegion> regions;
  for (int k = 0; k < im.count; ++k) {
    Store& st = im.stores[k];
    const ChipMemory& m = *st.memory;
    word n = st.size;
    if (QUICK && m.kind == Kind::Program) n = 8;
    if (QUICK && m.kind == Kind::Eeprom) n = 2;
    for (word i = 0; i < n; ++i) {
      word v = word((i * 7 + 0x1234 + m.hexaddress) & m.mask);
      if (m.kind == Kind::Id) v = word(i + 1);
      if (m.kind == Kind::Config) v = word(defaultof(row, m) & ~1u & m.mask);
      if (v == erasedvalue(m)) v = word(v & ~2u);
      st.words[i] = v;
      st.held[i] = true;
    }
    *st.used = n;
    out.words += n;
    regions.push_back({m.hexaddress, st.words, n});
  }
  out.path = std::string("/tmp/velko-bench-") + row.name + ".hex";
  FILE* f = std::fopen(out.path.c_str(), "w");
  if (!f) return false;
  std::fputs(hexfiletext(INHX32, regions.data(), int(regions.size())).c_str(), f);
  return std::fclose(f) == 0;
}

// What the row's documents give a write of the image into an erased chip,
// and the fewest seconds it can take: its cycles (a latch row's words one
// cycle, each with the wait after end programming where the family has
// one) and the erase at the documented times (with --slow: 20000 units
// each), and the mode entries: the device ID's, the erase's, and one each
// for the write and the verify of program memory and the configuration
// space, and of the EEPROM.
struct Floor {
  unsigned cycles = 0;
  double seconds = 0;
};

Floor writefloor(const ChipRow& row, Image& image, bool slow) {
  const CycleTimes& t = row.times;
  auto wait = [&](unsigned us) { return slow ? unitsseconds(delayunits(PROGRAMWAIT)) : us * 1e-6; };
  Floor f;
  bool eeprom = false;
  for (int k = 0; k < image.count; ++k) {
    const Store& st = image.stores[k];
    const ChipMemory& m = *st.memory;
    unsigned cycles = (*st.used + m.latch - 1u) / m.latch;
    unsigned us = (row.programonly && m.kind != Kind::Eeprom ? t.programonly : m.cycle) + t.ending;
    f.cycles += cycles;
    f.seconds += cycles * wait(us);
    eeprom = eeprom || (m.kind == Kind::Eeprom && *st.used);
  }
  // The erase's phases: each a bulk erase of program memory or of the
  // whole chip (the protection disable's too), the last the EEPROM's where
  // the chip has one.
  int phases = familyops(row).erasephases;
  f.seconds += t.eeerase ? (phases - 1) * wait(t.erase) + wait(t.eeerase) : phases * wait(t.erase);
  f.seconds += (2 + (eeprom ? 4 : 2)) * MODEENTRY;
  return f;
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
  unsigned cycles = 0;         // write cycles the chip saw
  unsigned long controlwrites = 0;
  bool ok = false;             // status 0, no violation
};

// A write's notes on stderr (the PGM pin's pull-down) held back from the
// tables for as long as it lasts: the verdicts say what failed.
struct Unsaid {
  int saved = dup(2);
  Unsaid() {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2), close(null);
  }
  ~Unsaid() {
    if (saved >= 0) dup2(saved, 2), close(saved);
  }
};

CliRun writerun(const ChipRow& row, const std::string& file, bool incremental, bool slow) {
  CliRun run;
  run.command = WRITECOMMAND;
  run.file = file;
  run.device = &row;
  run.incremental = incremental;
  run.slow = slow;
  run.quiet = 2;
  run.port.push_back('1');  // LPT1
  return run;
}

CliWrite cliwrite(RealTimeCircuit& lpt1, const ChipRow& row, const std::string& file, bool incremental,
                  bool slow) {
  CLILPT = &lpt1;
  unsigned before = lpt1.chip.writecycles();
  unsigned long writes = lpt1.controlwrites;
  lpt1.chip.clearviolations();
  double w0 = wall(), c0 = cpu();
  int status;
  {
    Unsaid unsaid;
    status = clicommand(writerun(row, file, incremental, slow), startbenchpc);
  }
  allpinslow(menustate().port);  // as the command line does before it ends
  CliWrite r;
  r.wall = wall() - w0;
  r.cpu = cpu() - c0;
  lpt1.chip.settle(lpt1.clock.now());
  r.cycles = lpt1.chip.writecycles() - before;
  r.controlwrites = lpt1.controlwrites - writes;
  r.ok = status == 0 && lpt1.chip.violations().empty();
  platform::IO.device[0] = nullptr;
  platform::stoprealpc();
  CLILPT = nullptr;
  return r;
}

// A write of the image at documented speed (or --slow) on one chip, its
// wall time against its floor; then, with incremental, the same file again
// with --incremental on the chip just written.
void clirow(const char* label, const ChipRow& row, sim::ChipType type, bool slow, CliImage& image,
            bool incremental, double reference = 0) {
  RealTimeCircuit lpt1(type);
  CliWrite w = cliwrite(lpt1, row, image.path, false, slow);
  Floor floor = writefloor(row, image.buffer.image(), slow);
  std::printf("  %s (%u words)\n", label, image.words);
  std::printf("    write cycles   %9u     (goal: as documented, %u)%s\n", w.cycles, floor.cycles,
              verdict(w.cycles == floor.cycles, "MISMATCH"));
  std::printf("    floor          %9.3f s   cycles at %s, the erase, the mode entries\n", floor.seconds,
              slow ? "20 ms (--slow)" : "the documented times");
  std::printf("    wall time      %9.3f s   ratio %.4f   (goal: at most %s)%s\n", w.wall, w.wall / floor.seconds,
              slow ? "1.03" : "1.025", verdict(w.ok));
  // Every control write moves the clock, no sooner than half a bit after
  // the one before: what the pace itself costs at the least.
  if (!slow) {
    double bits = floor.seconds + w.controlwrites * paceof(row.serial).halfbit * 1e-9;
    std::printf("    with the bits  %9.3f s   the floor and %lu control writes half a bit apart: ratio %.4f\n", bits,
                w.controlwrites, w.wall / bits);
  }
  if (reference > 0)
    std::printf("    against        %9.3f s   before the documented times: %+.1f %%   (goal: within 3)\n", reference,
                (w.wall / reference - 1) * 100);
  std::printf("    CPU share      %9.1f %%   (goal: at most 10)\n", w.cpu / w.wall * 100);
  if (!incremental) return;
  CliWrite again = cliwrite(lpt1, row, image.path, true, false);
  std::printf("    --incremental  %9.3f s   %.1f %% of the full write   %u write cycles   (goal: under 3 %%, none)%s\n",
              again.wall, again.wall / w.wall * 100, again.cycles, verdict(again.ok && again.cycles == 0, "MISMATCH"));
}

void benchcli() {
  std::printf("Command-line write, chip model on the real clock\n");
  for (const BenchChip& c : CLICHIPS) {
    const ChipRow& row = *chipnamed(c.name);
    CliImage image(row);
    if (!makeimage(image, row)) return;
    clirow(row.name, row, c.type, false, image, true);
    if (c.type == sim::ChipType::PIC16F84)
      // Measured before the command line waited the documented times: 22.76 s.
      clirow("the same PIC16F84 with --slow", row, c.type, true, image, false, QUICK ? 0 : 22.76);
    std::remove(image.path.c_str());
  }

  // The example: a cycle for each word that is not the erased value.
  std::string blink = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";
  RealTimeCircuit lpt1(sim::ChipType::PIC16F84);
  CliWrite b = cliwrite(lpt1, F84, blink, false, false);
  ImageBuffer example(F84);
  platform::TextFile* f = platform::textopen(blink.c_str());
  readhexfile(f, screendiagnostics(), example.image());
  platform::textclose(f);
  // Only the words that are not the erased value take a cycle.
  Image& im = example.image();
  for (int m = 0; m < im.count; ++m) {
    const Store& st = im.stores[m];
    word n = 0;
    for (word i = 0; i < *st.used; ++i)
      if (st.held[i] && (st.words[i] & st.memory->mask) != st.memory->mask) st.words[n++] = st.words[i];
    *st.used = n;
  }
  Floor floor = writefloor(F84, im, false);
  CliWrite again = cliwrite(lpt1, F84, blink, true, false);
  std::printf("  examples/blink.hex on a PIC16F84\n");
  std::printf("    write cycles   %9u     words not the erased value: %u%s\n", b.cycles, floor.cycles,
              verdict(b.cycles == floor.cycles && b.ok, "MISMATCH"));
  std::printf("    wall time      %9.3f s   %.3f s of cycles, erase and mode entries: ratio %.4f   (goal: at most "
              "1.03)\n",
              b.wall, floor.seconds, b.wall / floor.seconds);
  std::printf("    --incremental  %9.3f s   %u write cycles   (goal: none)%s\n\n", again.wall, again.cycles,
              verdict(again.cycles == 0 && again.ok, "MISMATCH"));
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
  CliRun run = writerun(*chipnamed("16F84A"), file, false, false);
  run.port = ports[0];
  if (ports.size() > 1) run.ports = ports;
  double w0 = wall();
  // One port through the production run's own path for one chip.
  status = ports.size() > 1 ? runproduction(run, startportpc) : runone(run, startportpc, Production());
  return wall() - w0;
}

void benchports() {
  CliImage image(*chipnamed("16F84A"));
  if (!makeimage(image, *chipnamed("16F84A"))) return;
  int one = -1, three = -1;
  double single = portswrite(image.path, {"1"}, one);
  double all = portswrite(image.path, {"1", "2", "3"}, three);
  std::remove(image.path.c_str());
  std::printf("Command-line write of a %sPIC16F84A image, chip model on the real clock, one port and three at once\n",
              QUICK ? "" : "full ");
  std::printf("  one port       %9.3f s%s\n", single, verdict(one == 0));
  std::printf("  three ports    %9.3f s   ratio %.4f   (goal: at most 1.05)%s\n\n", all, all / single,
              verdict(three == 0));
}

// ---- The command line's port accesses ----

// The parallel-port traffic of a command-line write of a full image (the
// device ID, the erase, the write with its read-backs, the verify pass) on
// the simulated PC, where every register write and status read is counted;
// on a real port each is an ioctl. Even with --quick: the count a word only
// holds for a whole image, and the simulated PC takes a fraction of a
// second for one. Then the same write with each access taking as long as
// one does on a real port: the estimate of its time there.
sim::ChipType SIMTYPE = sim::ChipType::PIC16F84;
uint64_t BUSCYCLE = 1000;  // ns

struct Count {
  size_t control = 0, data = 0, status = 0;
  double virt = 0;
  bool ok = false;
  size_t total() const { return control + data + status; }
};

Count simwrite(const ChipRow& row, const std::string& file, sim::ChipType type, uint64_t buscycle, bool skip) {
  SIMTYPE = type;
  BUSCYCLE = buscycle;
  skipunchanged(skip);
  Count c;
  Unsaid unsaid;
  int status = clicommand(writerun(row, file, false, false), [](const std::vector<platform::RunFile>&, int) {
    sim::startsim({SIMTYPE});
    sim::settrace(true);
    platform::IO.buscycle = BUSCYCLE;
  });
  allpinslow(menustate().port);
  for (const auto& a : sim::trace()) {
    if (!a.write) ++c.status;
    else if (a.reg == 2) ++c.control;
    else ++c.data;
  }
  c.virt = double(sim::now()) * 1e-9;
  c.ok = status == 0 && sim::chip().violations().empty();
  sim::stopsim();
  skipunchanged(true);
  return c;
}

std::vector<double> ACCESSUS = {1.5};

// ---- The USB adapter ----

// A command-line write of a full image through -p ftdi, on the simulated
// PC's emulated FT232R with the bus between them modelled (sim/ft232r/usbsim.h):
// per word, the bytes each way, the USB transfers and the blocking waits
// (points where the host sent nothing until samples it needed had come
// back). A real adapter's time estimated from them: each blocking wait a
// round trip of 1 ms, the bytes at the bit-bang rate; against the floor.
// Also with --quick: the counts hold for a whole image alone, and a whole
// image takes the simulated PC a fraction of a second.
std::string ADAPTERCHIP = "/tmp/velko-bench-adapter.hex";

// One command-line run on the simulated PC's one adapter, whose chip the
// file ADAPTERCHIP keeps between runs: whether it ended with status 0 and no
// violation, its figures and the emulation's virtual time.
bool adapterrun(const CliRun& run, FtdiProgrammer::Figures& f, double& emulated) {
  FtdiProgrammer::closedfigures() = {};
  int status;
  {
    Unsaid unsaid;
    status = clicommand(run, [](const std::vector<platform::RunFile>&, int) {
      sim::Options o{SIMTYPE};
      o.lpt1 = false;
      o.adapters = {ADAPTERCHIP};
      sim::startsim(o);
      ft232r::startusb();
    });
  }
  bool ok = status == 0 && sim::chip().violations().empty();
  emulated = double(sim::now()) * 1e-9;
  sim::stopsim();
  f = FtdiProgrammer::closedfigures();
  return ok;
}

void benchadapter() {
  bool quick = QUICK;
  QUICK = false;
  std::printf("A command-line write of a full image on a USB adapter (FT232R, in-process emulation)\n");
  std::printf("  %-9s %6s %9s %9s %9s %7s %8s %7s %9s %9s %10s %7s\n", "", "words", "bytes out", "samples",
              "transfers", "waits", "blocking", "allowed", "floor", "estimate", "emulated", "ratio");
  struct Reads {
    const char* name;
    unsigned words;
    FtdiProgrammer::Figures verify, read;
    bool ok;
  };
  std::vector<Reads> reads;
  for (const BenchChip& c : CLICHIPS) {
    const ChipRow& row = *chipnamed(c.name);
    CliImage image(row);
    if (!makeimage(image, row)) break;
    Floor floor = writefloor(row, image.buffer.image(), false);
    SIMTYPE = c.type;
    std::remove(ADAPTERCHIP.c_str());
    CliRun run = writerun(row, image.path, false, false);
    run.port = "ftdi";
    FtdiProgrammer::Figures f;
    double emulated;
    bool ok = adapterrun(run, f, emulated);
    // A byte every 1.953 us (programmer/ftdi.cpp's rate), each blocking
    // wait a millisecond's round trip.
    double estimate = double(f.bytesout) * 1.953125e-6 + double(f.blocking) * 1e-3;
    // One per latch row written (the write's cycles) and per 32 words read
    // back by the verify.
    uint64_t allowed = floor.cycles + (image.words + 31) / 32;
    double ratio = estimate / floor.seconds;
    // The estimate is a count's, not a clock's: its goal fails a run.
    bool bounded = std::strcmp(c.name, "16F84A") == 0 || std::strcmp(c.name, "16F628A") == 0;
    std::printf("  %-9s %6u %9.1f %9.1f %9.2f %7llu %8llu %7llu %7.3f s %7.3f s %8.3f s %7.4f   (goal: blocking at "
                "most allowed%s)%s\n",
                row.name, image.words, double(f.bytesout) / image.words, double(f.samplesin) / image.words,
                double(f.transfersout + f.transfersin) / image.words, (unsigned long long)f.waits,
                (unsigned long long)f.blocking, (unsigned long long)allowed, floor.seconds, estimate, emulated, ratio,
                bounded ? ", ratio at most 1.10" : "",
                verdict(ok && f.blocking <= allowed && (!bounded || ratio <= 1.10), "MISSED"));
    // The same image verified, and the whole chip read, on the chip just
    // written.
    Reads r{row.name, image.words, {}, {}, ok};
    run.command = VERIFYCOMMAND;
    r.ok = adapterrun(run, r.verify, emulated) && r.ok;
    run.command = READCOMMAND;
    run.file = "/tmp/velko-bench-adapter-read.hex";
    r.ok = adapterrun(run, r.read, emulated) && r.ok;
    reads.push_back(r);
    std::remove(run.file.c_str());
    std::remove(image.path.c_str());
  }
  std::remove(ADAPTERCHIP.c_str());
  std::printf("\n  The same image verified, and the chip read whole, on the adapter\n");
  std::printf("  %-9s %6s %14s %14s %7s\n", "", "words", "verify: waits", "read: waits", "allowed");
  for (const Reads& r : reads) {
    // The device ID's reads, then one per 32 words.
    uint64_t allowed = 1 + (r.words + 31) / 32;
    std::printf("  %-9s %6u %6llu, %2llu blocking %6llu, %2llu blocking %4llu   (goal: blocking at most allowed)%s\n",
                r.name, r.words, (unsigned long long)r.verify.waits, (unsigned long long)r.verify.blocking,
                (unsigned long long)r.read.waits, (unsigned long long)r.read.blocking, (unsigned long long)allowed,
                verdict(r.ok && r.verify.blocking <= allowed && r.read.blocking <= allowed, "MISSED"));
  }
  std::printf("\n");
  QUICK = quick;
}

void benchaccesses() {
  bool quick = QUICK;
  QUICK = false;  // full images
  std::printf("Port accesses of a command-line write of a full image (device ID, erase, write, verify), simulated "
              "programmer\n");
  std::printf("  %-12s %7s %15s %13s %13s %12s\n", "", "words", "control writes", "data writes", "status reads",
              "per word");
  struct Chip {
    const ChipRow* row;
    sim::ChipType type;
    double perword;
    Floor floor;
  };
  std::vector<Chip> chips;
  for (const BenchChip& c : CLICHIPS) {
    const ChipRow& row = *chipnamed(c.name);
    CliImage image(row);
    if (!makeimage(image, row)) break;
    Count n = simwrite(row, image.path, c.type, 1000, true);
    double perword = double(n.total()) / image.words;
    std::printf("  %-12s %7u %15zu %13zu %13zu %12.1f   (goal: at most 205)%s\n", row.name, image.words, n.control,
                n.data, n.status, perword, verdict(n.ok && perword <= 205, "MISSED"));
    if (c.type == sim::ChipType::PIC16F84) {
      Count every = simwrite(row, image.path, c.type, 1000, false);
      std::printf("  %-12s %7s %15zu %13zu %13zu %12.1f   with every line change's write sent%s\n", "", "",
                  every.control, every.data, every.status, double(every.total()) / image.words,
                  verdict(every.ok && every.total() >= n.total()));
    }
    chips.push_back({&row, c.type, perword, writefloor(row, image.buffer.image(), false)});
    std::remove(image.path.c_str());
  }
  std::printf("\n");
  for (double us : ACCESSUS) {
    std::printf("A real port: the same writes with every port access taking %.2f us (scripts/vmtest measures one)\n",
                us);
    std::printf("  %-12s %12s %12s %12s %8s\n", "", "per word", "floor", "estimate", "ratio");
    for (const Chip& c : chips) {
      CliImage image(*c.row);
      if (!makeimage(image, *c.row)) break;
      Count n = simwrite(*c.row, image.path, c.type, uint64_t(us * 1000 + 0.5), true);
      std::printf("  %-12s %12.1f %10.3f s %10.3f s %8.4f   (goal: at most 1.03)%s\n", c.row->name, c.perword,
                  c.floor.seconds, n.virt, n.virt / c.floor.seconds, verdict(n.ok));
      std::remove(image.path.c_str());
    }
    std::printf("\n");
  }
  QUICK = quick;
}

// ---- The GPIO lines' kernel calls ----

// The same full writes on the simulated PC's GPIO chips (sim/gpio.h),
// every line set and every read of Busy counted: on a real chip each is
// an ioctl of the GPIO character device. Goal: no more a word than the
// parallel port's accesses on that chip. The virtual time, with each set
// at 2.1 us and each read at 1.4 us (a Raspberry Pi 4's, go-gpiocdev's
// figures, not ours), estimates a Pi's time.
struct GpioCount {
  sim::GpioCalls calls;
  double virt = 0;
  bool ok = false;
};

GpioCount gpiowrite(const ChipRow& row, const std::string& file, sim::ChipType type) {
  SIMTYPE = type;
  GpioCount c;
  CliRun run = writerun(row, file, false, false);
  run.port = "gpio";
  Unsaid unsaid;
  int status = clicommand(run, [](const std::vector<platform::RunFile>&, int) {
    sim::startsim({SIMTYPE});
    platform::GpioWiring wiring;
    std::string problem;
    platform::parsegpiowiring(platform::DEFAULTGPIO, wiring, problem);
    sim::wiregpio(wiring, problem);
    platform::usegpiod(&sim::gpiod());
  });
  c.calls = sim::gpiocalls();
  c.virt = double(sim::now()) * 1e-9;
  c.ok = status == 0 && sim::chip().violations().empty() && !sim::lines().vpp;
  platform::usegpiod(nullptr);
  sim::stopsim();
  return c;
}

void benchgpio() {
  bool quick = QUICK;
  QUICK = false;  // full images
  std::printf("GPIO calls of a command-line write of a full image (device ID, erase, write, verify), on the simulated "
              "PC's GPIO chips; a Raspberry Pi's time estimated at 2.1 us a set and 1.4 us a read (a Pi 4's, "
              "go-gpiocdev's figures)\n");
  std::printf("  %-12s %7s %10s %10s %9s %15s %10s %10s %7s\n", "", "words", "sets", "reads", "per word",
              "port per word", "floor", "estimate", "ratio");
  for (const BenchChip& c : CLICHIPS) {
    const ChipRow& row = *chipnamed(c.name);
    CliImage image(row);
    if (!makeimage(image, row)) break;
    Count port = simwrite(row, image.path, c.type, 1000, true);
    GpioCount g = gpiowrite(row, image.path, c.type);
    double perword = double(g.calls.sets + g.calls.gets) / image.words;
    double portword = double(port.total()) / image.words;
    Floor floor = writefloor(row, image.buffer.image(), false);
    std::printf("  %-12s %7u %10llu %10llu %9.1f %15.1f %8.3f s %8.3f s %7.4f   (goal: at most the port's)%s\n",
                row.name, image.words, (unsigned long long)g.calls.sets, (unsigned long long)g.calls.gets, perword,
                portword, floor.seconds, g.virt, g.virt / floor.seconds,
                verdict(g.ok && port.ok && perword <= portword, "MISSED"));
    std::remove(image.path.c_str());
  }
  std::printf("\n");
  QUICK = quick;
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
  MenuState& state = menustate();
  state.PSIZE = 1024;
  platform::ScriptedConsole console;
  double w0 = wall();
  platform::TextFile* file = platform::textopen(path.c_str());
  byte ok = file && loadhexfile(state, file);
  if (file) platform::textclose(file);
  double elapsed = wall() - w0;
  std::remove(path.c_str());
  std::printf("Loading a large HEX file\n");
  std::printf("  %.1f MB in %.3f s: %.1f MB/s%s\n\n", double(bytes) / 1e6, elapsed, double(bytes) / 1e6 / elapsed,
              verdict(ok && state.PUSED == 1024, "LOAD FAILED"));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      QUICK = true;
    } else if (std::strncmp(argv[i], "--access-us=", 12) == 0) {
      ACCESSUS.clear();
      for (const char* p = argv[i] + 12; *p;) {
        char* end;
        double us = std::strtod(p, &end);
        if (end == p || us <= 0) {
          std::fprintf(stderr, "velko_bench: %s: not a list of microseconds\n", argv[i]);
          return 2;
        }
        ACCESSUS.push_back(us);
        p = *end == ',' ? end + 1 : end;
      }
    } else {
      names.push_back(argv[i]);
    }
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
  if (wanted("adapter")) benchadapter();
  if (wanted("gpio")) benchgpio();
  if (FAILURES) std::printf("%d failed\n", FAILURES);
  return FAILURES ? 1 : 0;
}
