// The signal trace (VKTRACE), read back the way GTKWave reads it: converted
// to FST by vcd2fst and back by fst2vcd, both of which GTKWave ships.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/ppdev.h>

#include "hardware/lines.h"
#include "hardware/serial.h"
#include "operations/cycle.h"
#include "platform/pc/io.h"
#include "platform/trace/porttrace.h"
#include "platform/trace/vcd.h"
#include "platform/pc/realpc.h"
#include "platform/console/scripted.h"
#include "platform/process/shutdown.h"
#include "shell/program.h"
#include "sim/sim.h"
#include "start/pc.h"
#include "support/e2e.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/state.h"
#include "support/tempdir.h"

namespace {

struct Change {
  uint64_t t;
  std::string value;
};

// A trace as the viewer has it: each signal ("socket.command") with its
// changes in time order.
struct Trace {
  std::map<std::string, std::vector<Change>> signals;

  std::vector<std::string> values(const std::string& name) const {
    std::vector<std::string> out;
    for (const Change& c : signals.at(name)) out.push_back(c.value);
    return out;
  }
  // The signal's value at time t: its last change at or before t.
  std::string at(const std::string& name, uint64_t t) const {
    std::string v = "x";
    for (const Change& c : signals.at(name))
      if (c.t <= t) v = c.value;
    return v;
  }
  std::set<uint64_t> times() const {
    std::set<uint64_t> out;
    for (const auto& [name, changes] : signals)
      for (const Change& c : changes) out.insert(c.t);
    return out;
  }
};

int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a VCD file through vcd2fst and fst2vcd. False, with the problem, when
// a tool is missing, fails or says anything on stderr.
bool readtrace(const std::string& path, Trace& trace, std::string& problem) {
  std::string fst = path + ".fst", back = path + ".back", errors = path + ".errors";
  if (run("vcd2fst '" + path + "' '" + fst + "' >/dev/null 2>'" + errors + "'") != 0 ||
      run("fst2vcd '" + fst + "' >'" + back + "' 2>>'" + errors + "'") != 0) {
    problem = "vcd2fst or fst2vcd failed (gtkwave installed?): " + readfile(errors);
    return false;
  }
  if (!readfile(errors).empty()) {
    problem = "complaints: " + readfile(errors);
    return false;
  }
  std::istringstream in(readfile(back));
  std::string line, scope;
  std::map<std::string, std::string> names;  // by id
  uint64_t t = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "$scope") {
      fields >> word >> scope;
    } else if (word == "$var") {
      std::string type, width, id, name;
      fields >> type >> width >> id >> name;
      names[id] = scope + "." + name;
      trace.signals[scope + "." + name];
    } else if (!line.empty() && line[0] == '#') {
      t = std::stoull(line.substr(1));
    } else if (!line.empty() && std::string("01xzbs").find(line[0]) != std::string::npos) {
      size_t space = line.rfind(' ');
      std::string value = space == std::string::npos ? line.substr(0, 1) : line.substr(0, space);
      std::string id = space == std::string::npos ? line.substr(1) : line.substr(space + 1);
      if (value[0] == 's' || value[0] == 'b') value = value.substr(1);
      if (!names.count(id)) {
        problem = "a change of no declared signal: " + line;
        return false;
      }
      trace.signals[names[id]].push_back({t, value});
    }
  }
  return true;
}

std::vector<std::string> names(const Trace& trace, const std::string& scope) {
  std::vector<std::string> out;
  for (const auto& [name, changes] : trace.signals)
    if (name.rfind(scope + ".", 0) == 0) out.push_back(name.substr(scope.size() + 1));
  return out;
}

const std::vector<std::string> LPT_SIGNALS = {
    "pin10_ack",   "pin11_busy",     "pin12_paperout", "pin13_select", "pin14_autofeed", "pin15_error",
    "pin16_init",  "pin17_selectin", "pin1_strobe",    "pins9_2_data", "status_read"};

class SimTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    state->port.lpt = 1;
    state->port.base = 0x378;
    ASSERT_TRUE(sim::startsim({sim::ChipType::PIC16F84}));
    std::string problem;
    ASSERT_TRUE(sim::starttrace(path, problem, portpins())) << problem;
  }
  void TearDown() override { sim::stopsim(); }
  // Ends the run (the trace is closed) and reads the trace back.
  Trace finish() {
    sim::stopsim();
    Trace t;
    std::string problem;
    EXPECT_TRUE(readtrace(path, t, problem)) << problem;
    return t;
  }
  TempDir dir;
  std::string path = dir.path() + "/run.vcd";
  FreshState state;
};

TEST_F(SimTrace, AnEraseShowsThePinsAndTheCommandsTheChipTook) {
  fillchip(sim::chip(), 0x0123);
  {
    platform::ScriptedConsole con{" "};
    erase(*state);
  }
  Trace t = finish();
  EXPECT_EQ(names(t, "lpt1"), LPT_SIGNALS);
  EXPECT_EQ(names(t, "socket"), (std::vector<std::string>{"command", "data_by_chip", "data_by_pc", "data_word",
                                                          "pc_drives_data", "pin12_clock", "pin13_data",
                                                          "pin4_vpp", "violation"}));
  // First the device ID, in a mode entry of its own, three reads that
  // agree; then the erase.
  std::vector<std::string> commands = {"load_config@0x2000"};
  for (int a = 1; a <= 6; ++a) commands.push_back("increment_address@0x200" + std::to_string(a));
  for (int r = 0; r < 3; ++r) commands.push_back("read_program@0x2006");
  commands.push_back("load_config@0x2000");
  for (int a = 1; a <= 7; ++a) commands.push_back("increment_address@0x200" + std::to_string(a));
  for (const char* c : {"cp_disable_1", "cp_disable_7", "begin_programming", "cp_disable_1", "cp_disable_7",
                        "load_program", "erase_program", "begin_programming", "load_data", "erase_data",
                        "begin_programming"})
    commands.push_back(std::string(c) + "@0x2007");
  EXPECT_EQ(t.values("socket.command"), commands);
  EXPECT_EQ(t.values("socket.data_word"),
            (std::vector<std::string>{"to_chip:0x3FFF@0x2000", "from_chip:0x3FFF@0x2006", "from_chip:0x3FFF@0x2006",
                                      "from_chip:0x3FFF@0x2006", "to_chip:0x3FFF@0x2000", "to_chip:0x3FFF@0x2007",
                                      "to_chip:0x3FFF@0x2007"}));
  EXPECT_TRUE(t.values("socket.violation").empty());
  EXPECT_EQ(t.values("socket.pin4_vpp"), (std::vector<std::string>{"x", "0", "1", "0", "1", "0"}));
  // The mode entry and three cycles of about 20 ms: 110 ms and more.
  EXPECT_GT(*t.times().rbegin(), 110'000'000u);
  // The connector pins drive the socket: Strobe is the clock, Initialize
  // low switches the voltage on, Select In low lets the PC drive the data.
  for (uint64_t at : t.times()) {
    if (at == 0) continue;
    EXPECT_EQ(t.at("lpt1.pin1_strobe", at), t.at("socket.pin12_clock", at)) << at;
    EXPECT_NE(t.at("lpt1.pin16_init", at), t.at("socket.pin4_vpp", at)) << at;
    EXPECT_NE(t.at("lpt1.pin17_selectin", at), t.at("socket.pc_drives_data", at)) << at;
  }
}

TEST_F(SimTrace, WordsBothWaysTheLineTheChipDrivesAndAViolation) {
  sim::chip().mem.program[0] = 0x2805;
  Port& port = state->port;
  vppreset(port);
  sendcmd(port, icsp::READPROGRAM);
  EXPECT_EQ(recvdata(port), 0x2805);
  sendcmd(port, 62);
  allpinslow(port);
  Trace t = finish();
  EXPECT_EQ(t.values("socket.command"), (std::vector<std::string>{"read_program@0x0000", "unknown_62@0x0000"}));
  EXPECT_EQ(t.values("socket.data_word"), std::vector<std::string>{"from_chip:0x2805@0x0000"});
  EXPECT_EQ(t.values("socket.violation"), std::vector<std::string>{"unknown_command@0x0000"});
  // While the chip drives the line the PC has let it go; the PC samples it
  // after each falling clock edge, and Busy shows it.
  std::string bits;
  for (const Change& c : t.signals.at("socket.pin12_clock")) {
    if (c.value != "0" || t.at("socket.data_by_chip", c.t) == "z") continue;
    EXPECT_EQ(t.at("socket.data_by_pc", c.t), "z");
    bits += t.at("socket.pin13_data", c.t);
  }
  EXPECT_EQ(bits, "10100000000101");  // 0x2805, bit 0 first
  const auto& reads = t.signals.at("lpt1.status_read");
  EXPECT_GE(reads.size(), 16u);
  for (const Change& r : reads) {
    if (t.at("socket.pc_drives_data", r.t) == "0") {
      EXPECT_EQ(t.at("lpt1.pin11_busy", r.t), t.at("socket.pin13_data", r.t)) << r.t;
    }
  }
}

// GTKWave itself opens a trace with the save file (under a virtual X
// server): it shows every signal of the trace, each in its group, and
// drops none for a name the trace lacks.
TEST_F(SimTrace, TheGtkwaveSaveFileShowsEverySignalInItsGroup) {
  sendcmd(state->port, icsp::INCREMENTADDRESS);
  Trace t = finish();
  std::string script = dir.write("list.tcl",
                                 "set n [gtkwave::getTotalNumTraces]\n"
                                 "for {set i 0} {$i < $n} {incr i} { puts \"row [gtkwave::getTraceNameFromIndex $i]\" }\n"
                                 "puts \"shown [gtkwave::getDisplayedSignals]\"\n"
                                 "gtkwave::/File/Quit\n");
  std::string out = dir.path() + "/gtkwave.out";
  ASSERT_EQ(run("timeout 60 " VELKO_SOURCE_DIR "/tests/support/xvfb gtkwave -S '" + script + "' '" + path + "' '" VELKO_SOURCE_DIR
                "/gtkwave/velko.gtkw' >'" + out + "' 2>&1"),
            0)
      << readfile(out);
  std::istringstream in(readfile(out));
  std::string line;
  std::vector<std::string> groups;
  std::set<std::string> shown;
  while (std::getline(in, line)) {
    if (line.rfind("shown ", 0) == 0) {
      std::istringstream names(line.substr(6));
      for (std::string name; names >> name;) shown.insert(name.substr(0, name.find('[')));
    } else if (line == "row Connector pins (LPT1)" || line == "row Socket pins" || line == "row Decoded") {
      groups.push_back(line.substr(4));
    }
  }
  std::set<std::string> all;
  for (const auto& [name, changes] : t.signals) all.insert(name);
  EXPECT_EQ(shown, all) << readfile(out);
  // Each group opens and closes around its own signals.
  EXPECT_EQ(groups, (std::vector<std::string>{"Connector pins (LPT1)", "Connector pins (LPT1)", "Socket pins",
                                              "Socket pins", "Decoded", "Decoded"}));
}

// sigrok's form: the 1-bit wires alone, in whole microseconds, a change
// that would share its microsecond with the wire's last one a microsecond
// later, and a last time after the last change.
TEST(SigrokForm, OneBitWiresAloneInMicrosecondsAndNoEdgeLost) {
  TempDir dir;
  std::string path = dir.path() + "/s.vcd", problem;
  auto vcd = platform::VcdWriter::create(path, {}, problem, platform::TraceFormat::Sigrok);
  ASSERT_TRUE(vcd) << problem;
  int clock = vcd->wire("socket", "pin12_clock");
  EXPECT_EQ(vcd->wire("lpt1", "pins9_2_data", 8), -1);
  EXPECT_EQ(vcd->text("socket", "command"), -1);
  EXPECT_EQ(vcd->event("lpt1", "status_read"), -1);
  ASSERT_TRUE(vcd->start(problem)) << problem;
  vcd->level(1'500, clock, '1');
  vcd->level(1'700, clock, '0');
  vcd->level(1'900, clock, '1');
  vcd->level(5'000, clock, '0');
  vcd->settext(5'000, -1, "load_program");
  vcd->vector(5'000, -1, 3);
  EXPECT_TRUE(vcd->close());
  EXPECT_EQ(readfile(path),
            "$version velko $end\n$timescale 1us $end\n$scope module socket $end\n"
            "$var wire 1 ! pin12_clock $end\n$upscope $end\n$enddefinitions $end\n"
            "#0\n#1\n1!\n#2\n0!\n#3\n1!\n#5\n0!\n#6\n");
}

// ---- The real PC, its ppdev calls replaced ----

unsigned char STATUS = 0x5F;

int fakeopen(const char*, int) { return 7; }
int fakeioctl(int, unsigned long request, void* arg) {
  if (request == PPRSTATUS) *static_cast<unsigned char*>(arg) = STATUS;
  return 0;
}
int fakeclose(int) { return 0; }
constexpr platform::PpdevOps FAKE = {fakeopen, fakeioctl, fakeclose};

TEST(RealTrace, RegisterWritesAsPinLevelsAndEveryStatusReadInRealTime) {
  TempDir dir;
  std::string root = dir.path() + "/proc", path = dir.path() + "/bench.vcd";
  std::filesystem::create_directories(root + "/sys/dev/parport/parport0");
  std::ofstream(root + "/sys/dev/parport/parport0/base-addr") << "888\t0\n";
  EXPECT_EXIT(
      {
        platform::startrealpc(root, FAKE, REST);
        std::string problem;
        if (!platform::tracerealpc(path, problem, portpins())) std::exit(3);
        if (!platform::openport(1, problem)) std::exit(4);
        outportb(0x37A, 0x0B);  // Strobe, Auto Feed, Select In set: pins low; Initialize low
        outportb(0x378, 0x00);
        STATUS = 0xDF;
        inportb(0x379);
        inportb(0x379);  // the same value again: a read all the same
        outportb(0x37A, 0x0F);
        platform::exitprogram(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  Trace t;
  std::string problem;
  ASSERT_TRUE(readtrace(path, t, problem)) << problem;
  EXPECT_EQ(names(t, "lpt1"), LPT_SIGNALS);
  EXPECT_TRUE(names(t, "lpt2").empty());  // the kernel has no parport1
  // From the claim on, which puts the port at rest (control 0x0F, data 0x01).
  EXPECT_EQ(t.values("lpt1.pin1_strobe"), (std::vector<std::string>{"x", "0"}));
  EXPECT_EQ(t.values("lpt1.pin16_init"), (std::vector<std::string>{"x", "1", "0", "1"}));
  EXPECT_EQ(t.values("lpt1.pin17_selectin"), (std::vector<std::string>{"x", "0"}));
  EXPECT_EQ(t.values("lpt1.pins9_2_data"), (std::vector<std::string>{"xxxxxxxx", "00000001", "00000000", "00000001"}));
  EXPECT_EQ(t.values("lpt1.pin11_busy"), (std::vector<std::string>{"x", "0"}));  // bit 7 set: pin low
  EXPECT_EQ(t.values("lpt1.pin15_error"), (std::vector<std::string>{"x", "1"}));
  const auto& reads = t.signals.at("lpt1.status_read");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_GE(reads[1].t, reads[0].t);  // real time, in ns
  EXPECT_GT(t.signals.at("lpt1.pin16_init").back().t, reads[1].t);
}

// ---- Start-up ----

TEST(TraceStart, AFileThatCannotBeWrittenEndsTheProgramBeforeItsFirstScreen) {
  TempDir dir;
  std::string chipfile = dir.path() + "/chip.hex", lost = dir.path() + "/missing/run.vcd";
  std::string newchip = dir.path() + "/new.hex", input = dir.write("in.hex", ":00000001FF\n");
  std::string fifo = dir.path() + "/fifo", hardlink = dir.path() + "/in-too.hex";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(link(input.c_str(), hardlink.c_str()), 0);
  const std::string chip = ":00000001FF\n";
  dir.write("chip.hex", chip);
  const std::vector<platform::RunFile> files = {{input, "el archivo de entrada"}};
  struct Case {
    std::string vksim, vktrace, message;
  } cases[] = {
      {"", lost, "archivo de traza " + lost + ": no se puede escribir: no existe"},
      {chipfile, lost, "archivo de traza " + lost + ": no se puede escribir: no existe"},
      // Never opened: a FIFO's open would wait for a reader.
      {chipfile, "/dev/full", "archivo de traza /dev/full: no es un archivo regular"},
      {chipfile, fifo, "archivo de traza " + fifo + ": no es un archivo regular"},
      {"", fifo, "archivo de traza " + fifo + ": no es un archivo regular"},
      {chipfile, chipfile, "archivo de traza " + chipfile + ": es el archivo del chip"},
      {newchip, dir.path() + "/./new.hex", "archivo de traza " + dir.path() + "/./new.hex: es el archivo del chip"},
      {chipfile, hardlink, "archivo de traza " + hardlink + ": es el archivo de entrada"},
      {"", input, "archivo de traza " + input + ": es el archivo de entrada"},
      // GTKWave's view beside the trace is held to the same rules.
      {dir.path() + "/run.gtkw", dir.path() + "/run.vcd", "vista de GTKWave " + dir.path() + "/run.gtkw: es el archivo del chip"},
      {chipfile, input + ".vcd", "vista de GTKWave " + input + ".gtkw: es el archivo de entrada"},
      {chipfile, fifo + ".vcd", "vista de GTKWave " + fifo + ".gtkw: no es un archivo regular"},
  };
  ASSERT_EQ(mkfifo((fifo + ".gtkw").c_str(), 0600), 0);
  ASSERT_EQ(link(input.c_str(), (input + ".gtkw").c_str()), 0);
  for (const auto& c : cases) {
    setenv("VKSIM", c.vksim.c_str(), 1);
    setenv("VKTRACE", c.vktrace.c_str(), 1);
    EXPECT_EXIT(startpc(files), ::testing::ExitedWithCode(2), "^velko: " + c.message + "\n$") << c.vktrace;
  }
  EXPECT_EQ(readfile(chipfile), chip);
  EXPECT_EQ(readfile(input), ":00000001FF\n");
  struct stat st;
  EXPECT_NE(stat(newchip.c_str(), &st), 0);
  // No trace begun where its view may not be written.
  for (const std::string& trace : {dir.path() + "/run.vcd", input + ".vcd", fifo + ".vcd"})
    EXPECT_NE(stat(trace.c_str(), &st), 0) << trace;
  unsetenv("VKSIM");
  unsetenv("VKTRACE");
}

TEST(TraceStart, ATraceFormatOtherThanSigrokEndsTheProgramTraceOrNot) {
  TempDir dir;
  for (const char* trace : {"", "run.vcd"}) {
    setenv("VKSIM", (dir.path() + "/chip.hex").c_str(), 1);
    setenv("VKTRACE", trace, 1);
    setenv("VKTRACEFORMAT", "gtkwave", 1);
    EXPECT_EXIT(startpc({}), ::testing::ExitedWithCode(2),
                "^velko: VKTRACEFORMAT=gtkwave: no es un formato de traza \\(sigrok\\)\n$");
  }
  unsetenv("VKSIM");
  unsetenv("VKTRACE");
  unsetenv("VKTRACEFORMAT");
}

// ---- GTKWave's view ----

// What GTKWave shows of a view once its window is up, polled by its own
// timer-driven script until the wave pane has its width: the window's
// start and end, the run's end, and the trace it loaded. Run from /, so
// that only the paths in the view lead to the trace.
struct Shown {
  uint64_t start = 0, end = 0, last = 0;
  std::string dumpfile, out;
};
Shown gtkwaveshows(const TempDir& dir, const std::string& view) {
  std::string script = dir.write("poll.tcl",
                                 "if {[gtkwave::getWaveWidth] > 100} {\n"
                                 "  puts \"window [gtkwave::getWindowStartTime] [gtkwave::getWindowEndTime] "
                                 "[gtkwave::getMaxTime] [gtkwave::getDumpFileName]\"\n"
                                 "  flush stdout\n"
                                 "  gtkwave::/File/Quit\n"
                                 "}\n");
  std::string out = dir.path() + "/gtkwave.out";
  Shown shown;
  int status = run("cd / && timeout " + std::to_string(patience(60000) / 1000) + " " VELKO_SOURCE_DIR "/tests/support/xvfb gtkwave -R '" +
                   script + "' -P 50 '" + view + "' >'" + out + "' 2>&1");
  shown.out = readfile(out);
  EXPECT_EQ(status, 0) << shown.out;
  std::istringstream in(shown.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("window ", 0) != 0) continue;
    std::istringstream f(line.substr(7));
    f >> shown.start >> shown.end >> shown.last >> shown.dumpfile;
  }
  return shown;
}

// A full trace's view opens on the whole run, from its first change to its
// last, whatever the run's length, and loads the trace beside it.
TEST(TraceView, GtkwaveOpensTheViewOnTheWholeRunOfEachLength) {
  TempDir dir;
  const std::string chip = dir.path() + "/chip.hex", trace = dir.path() + "/run.vcd";
  const std::string input = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"blank", "-d", "16F84"}, {"write", "-d", "16F84", input}}) {
    RunOptions o;
    o.env = {{"VKSIM", chip}, {"VKTRACE", trace}};
    Ran r = runvelko(args, o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readfile(dir.path() + "/run.gtkw").rfind(platform::VcdWriter::VIEWMARK, 0), 0u);
    Shown shown = gtkwaveshows(dir, dir.path() + "/run.gtkw");
    EXPECT_EQ(shown.dumpfile, trace) << shown.out;
    EXPECT_EQ(shown.start, 0u) << args[0];
    EXPECT_GE(shown.end, shown.last) << args[0] << ": the run's end is out of the window";
    EXPECT_LE(shown.end, shown.last + shown.last / 4) << args[0] << ": the run fills less than 80% of the window";
    EXPECT_GT(shown.last, 1'000'000u) << args[0];
  }
}

// A save file velko did not write is the user's: left as it is, and said;
// velko's own is replaced, and sigrok's form has none.
TEST(TraceView, AViewVelkoDidNotWriteIsLeftAndSigroksFormWritesNone) {
  TempDir dir;
  const std::string chip = dir.path() + "/chip.hex", view = dir.write("run.gtkw", "[*] mine\n");
  RunOptions o;
  // A chip with a device ID, so that nothing else is said.
  o.env = {{"VKSIM", chip}, {"VKCHIP", "16F84A"}, {"VKTRACE", dir.path() + "/run.vcd"}};
  Ran r = runvelko({"blank", "-d", "16F84A"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "velko: vista de GTKWave " + view + ": no la escribió velko: se deja como está\n");
  EXPECT_EQ(readfile(view), "[*] mine\n");
  EXPECT_NE(readfile(dir.path() + "/run.vcd"), "");

  o.env["VKTRACE"] = dir.path() + "/trace";
  runvelko({"blank", "-d", "16F84A"}, o);
  std::string first = readfile(dir.path() + "/trace.gtkw");
  runvelko({"erase", "-d", "16F84A"}, o);
  std::string second = readfile(dir.path() + "/trace.gtkw");
  EXPECT_EQ(second.rfind(platform::VcdWriter::VIEWMARK, 0), 0u);
  EXPECT_NE(second, first) << "a longer run, another zoom";

  o.env = {{"VKSIM", chip}, {"VKCHIP", "16F84A"}, {"VKTRACE", dir.path() + "/sigrok.vcd"}, {"VKTRACEFORMAT", "sigrok"}};
  EXPECT_EQ(runvelko({"blank", "-d", "16F84A"}, o).err, "");
  struct stat st;
  EXPECT_NE(stat((dir.path() + "/sigrok.gtkw").c_str(), &st), 0);
}

// ---- The program in a terminal ----

TEST(TraceEndToEnd, AKilledRunLeavesAReadablePrefixAndAWholeRunAWholeTrace) {
  TempDir dir;
  std::string killed = dir.path() + "/killed.vcd", whole = dir.path() + "/whole.vcd";
  {
    PtySession s({{"VKTRACE", killed}});
    ASSERT_TRUE(tomenu(s, 'F'));
    s.type("b");
    ASSERT_TRUE(s.waitfor("Terminado."));
    // The trace's own thread writes what came up to the last pause, the
    // erase's last cycle, while the program waits for a key.
    ASSERT_TRUE(eventually([&] { return readfile(killed).find("erase_data@0x2007") != std::string::npos; }));
    s.signal(SIGKILL);
    EXPECT_EQ(s.waitexit(), 128 + SIGKILL);
  }
  Trace t;
  std::string problem;
  ASSERT_TRUE(readtrace(killed, t, problem)) << problem;
  std::vector<std::string> commands = t.values("socket.command");
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[commands.size() - 2], "erase_data@0x2007");

  PtySession s({{"VKTRACE", whole}});
  ASSERT_TRUE(tomenu(s, 'F'));
  s.type("b");
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
  s.type(" ");
  ASSERT_TRUE(s.waitfor("(C,E,B,P,V,A,S): "));
  EXPECT_EQ(leave(s), 0);
  EXPECT_EQ(s.output().find("velko: "), std::string::npos) << s.output();
  Trace w;
  ASSERT_TRUE(readtrace(whole, w, problem)) << problem;
  EXPECT_EQ(w.values("socket.command").size(), commands.size());
  EXPECT_EQ(w.values("socket.pin4_vpp").back(), "0");
  EXPECT_EQ(w.values("lpt1.pin16_init").back(), "1");
}

}  // namespace
