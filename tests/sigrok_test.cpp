// The protocol decoder (decoders/pic_icsp) as sigrok runs it: Debian's
// sigrok-cli reads velko's traces in sigrok's form (VKTRACEFORMAT=sigrok),
// and what the decoder makes of them must be what velko sent and the chip
// answered: the commands as the chip model took them, the words as the
// input HEX and the chip file hold them. The families velko cannot program
// yet are decoded from traces built here, frame by frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <linux/ppdev.h>

#include "hardware/lines.h"
#include "hardware/serial.h"
#include "operations/cycle.h"
#include "platform/pc/io.h"
#include "platform/pc/realpc.h"
#include "platform/process/shutdown.h"
#include "platform/trace/porttrace.h"
#include "sim/chip.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

// The decoder's family option for a chip, by its family as the simulator
// knows it.
std::string decoderfamily(const TestChip& t) {
  switch (sim::facts(t.sim).family) {
    case sim::Family::PIC16F84: return "16f84";
    case sim::Family::PIC16F62xA: return "16f628a";
    case sim::Family::PIC16F88: return "16f88";
    case sim::Family::PIC16F716: return "16f716";
    case sim::Family::PIC16F62x: return "16f84";
    case sim::Family::PIC16F87x: return "16f84";
  }
  return "";
}

// A command, the address counter after it, and the word of its data frame.
struct Step {
  int code = -1;
  unsigned address = 0;
  char direction = 0;  // '>' to the chip, '<' from it, 0: no data frame
  unsigned word = 0;
  bool operator==(const Step&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Step& s) {
  char text[40];
  std::snprintf(text, sizeof text, "%02X@%04X", unsigned(s.code), s.address);
  out << text;
  if (s.direction) {
    std::snprintf(text, sizeof text, "%c%04X", s.direction, s.word);
    out << text;
  }
  return out;
}

struct Decoded {
  std::vector<Step> steps;
  std::vector<std::string> warnings, devices;
  uint64_t last = 0;  // the sample where the last annotation ends
};

std::string shellword(const std::string& s) { return "'" + s + "'"; }

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// sigrok-cli with the decoder on the clock, data and (with vpp) voltage
// lines. Fails the test when sigrok-cli fails or says anything on stderr.
Decoded decode(const std::string& vcd, const std::string& family, bool vpp = true) {
  std::string out = vcd + ".decoded", err = vcd + ".errors";
  std::string decoder = "pic_icsp:family=" + family + ":clk=pin12_clock:data=pin13_data";
  if (vpp) decoder += ":vpp=pin4_vpp";
  EXPECT_FALSE(toolpath("sigrok-cli").empty()) << "sigrok-cli is not installed";
  int status = shell(sigrokenvironment() + "sigrok-cli -I vcd -i " + shellword(vcd) + " -P " + decoder +
                     " --protocol-decoder-samplenum -A pic_icsp=frames:addresses:modes:warnings >" + shellword(out) +
                     " 2>" + shellword(err));
  EXPECT_EQ(status, 0) << readfile(err);
  EXPECT_EQ(readfile(err), "");
  Decoded d;
  std::istringstream in(readfile(out));
  std::string text;
  const std::string to = "To chip: 0x", from = "From chip: 0x";
  while (std::getline(in, text)) {
    unsigned long long first, last;
    size_t at = text.find(" pic_icsp-1: ");
    if (at == std::string::npos || std::sscanf(text.c_str(), "%llu-%llu", &first, &last) != 2) {
      ADD_FAILURE() << "not an annotation: " << text;
      continue;
    }
    d.last = std::max<uint64_t>(d.last, last);
    std::string what = text.substr(at + 13);
    // "Load Data for Program Memory (0x02)", "Unknown command (0x3E)"
    bool command = what.size() > 6 && what.compare(what.size() - 6, 3, "(0x") == 0 && what.back() == ')';
    if (what.rfind("Address 0x", 0) == 0) {
      if (!d.steps.empty()) d.steps.back().address = unsigned(std::stoul(what.substr(10), nullptr, 16));
    } else if (what.rfind(to, 0) == 0 || what.rfind(from, 0) == 0) {
      if (d.steps.empty()) continue;
      d.steps.back().direction = what[0] == 'T' ? '>' : '<';
      d.steps.back().word = unsigned(std::stoul(what.substr(what.find("0x") + 2), nullptr, 16));
    } else if (command) {
      d.steps.push_back({int(std::stoul(what.substr(what.size() - 3, 2), nullptr, 16))});
    } else if (what.rfind("Device ID", 0) == 0 || what.rfind("Chip: ", 0) == 0) {
      d.devices.push_back(what);
    } else if (what.rfind("Program mode", 0) != 0) {
      d.warnings.push_back(what);
    }
  }
  return d;
}

// ---- velko's traces ----

// A trace's text signals in time order, by name ("command"), and the time
// of its last change.
struct Texts {
  std::vector<std::pair<std::string, std::string>> changes;  // name, value
  uint64_t last = 0;
  std::map<std::string, uint64_t> lastchange;  // of each signal
};
Texts readvcd(const std::string& path) {
  Texts t;
  std::map<std::string, std::string> names;
  std::istringstream in(readfile(path));
  std::string line;
  uint64_t now = 0;
  while (std::getline(in, line)) {
    if (line.rfind("$var ", 0) == 0) {
      std::istringstream f(line);
      std::string var, type, width, id, name;
      f >> var >> type >> width >> id >> name;
      names[id] = name;
    } else if (!line.empty() && line[0] == '#') {
      now = std::stoull(line.substr(1));
    } else if (!line.empty() && line[0] == 's') {
      size_t space = line.rfind(' ');
      t.changes.push_back({names[line.substr(space + 1)], line.substr(1, space - 1)});
    } else if (!line.empty() && (line[0] == '0' || line[0] == '1')) {
      t.last = now;
      t.lastchange[names[line.substr(1)]] = now;
    }
  }
  return t;
}

// The chip model's own account of a run in the full trace: each command it
// took ("load_program@0x0005", named as the model names its codes) and each
// data word ("to_chip:0x2805@0x0005").
std::vector<Step> modelsteps(const Texts& t, sim::ChipType type) {
  std::map<std::string, int> codes;
  for (int code = 0; code < 64; ++code) {
    const char* name = sim::commandname(type, unsigned(code));
    codes[name ? name : "unknown_" + std::to_string(code)] = code;
  }
  std::vector<Step> steps;
  for (const auto& [name, value] : t.changes) {
    size_t at = value.find('@');
    unsigned address = unsigned(std::stoul(value.substr(at + 3), nullptr, 16));
    if (name == "command") {
      EXPECT_TRUE(codes.count(value.substr(0, at))) << value;
      steps.push_back({codes[value.substr(0, at)], address});
    } else if (name == "data_word" && !steps.empty()) {
      steps.back().direction = value.rfind("to_chip:", 0) == 0 ? '>' : '<';
      steps.back().word = unsigned(std::stoul(value.substr(value.find(':') + 3, 4), nullptr, 16));
    }
  }
  return steps;
}

// The cell a data word went to or came from: the data commands reach the
// EEPROM, at 0x2100 in a HEX file, by the counter.
unsigned cellof(const Step& s, sim::ChipType type) {
  const char* name = sim::commandname(type, unsigned(s.code));
  std::string n = name ? name : "";
  return n == "load_data" || n == "read_data" ? EEBASE + s.address : s.address;
}

std::map<unsigned, unsigned> hexcells(const std::string& text) {
  std::map<unsigned, unsigned> words;
  std::string problem;
  EXPECT_TRUE(hexwords(text, words, problem)) << problem;
  return words;
}

class DecodedRun : public ::testing::TestWithParam<TestChip> {
 protected:
  // Runs velko on the simulated chip held in file, with the trace in the
  // given form; returns the trace's path.
  std::string run(const std::vector<std::string>& args, const std::string& file, const std::string& form) {
    std::string trace = dir.path() + "/" + args[0] + "-" + (form.empty() ? "full" : form) + ".vcd";
    RunOptions o;
    o.env = {{"VKSIM", file}, {"VKCHIP", GetParam().name}, {"VKTRACE", trace}, {"VKTRACEFORMAT", form}};
    Ran r = runvelko(args, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, args[0] == "write" ? pgmnote(GetParam()) : "");
    return trace;
  }

  // One command run twice from the same chip, with each trace; the
  // decoder's account of the sigrok one must be the model's of the other,
  // with and without the voltage line, flag nothing and reach the trace's
  // last change. Returns the decoded steps.
  std::vector<Step> check(const std::vector<std::string>& args) {
    std::string full = dir.path() + "/full.hex", sigrok = dir.path() + "/sigrok.hex";
    if (std::filesystem::exists(chip)) {
      std::filesystem::copy_file(chip, full, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(chip, sigrok, std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<Step> want = modelsteps(readvcd(run(args, full, "")), GetParam().sim);
    std::string trace = run(args, sigrok, "sigrok");
    EXPECT_EQ(readfile(sigrok), readfile(full));
    std::filesystem::copy_file(sigrok, chip, std::filesystem::copy_options::overwrite_existing);

    const std::string family = decoderfamily(GetParam());
    Decoded d = decode(trace, family);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(d.steps, want) << args[0];
    EXPECT_EQ(d.warnings, std::vector<std::string>{}) << args[0];
    // The voltage going off at the end is the trace's last change.
    Texts t = readvcd(trace);
    EXPECT_EQ(t.lastchange.at("pin4_vpp"), t.last);
    EXPECT_EQ(d.last, t.last) << args[0] << ": the decoding stops before the trace's end";
    // Without the voltage line, the idle gaps stand for the mode entries.
    Decoded novpp = decode(trace, family, false);
    EXPECT_EQ(novpp.steps, want) << args[0] << ", without vpp";
    EXPECT_EQ(novpp.warnings, std::vector<std::string>{}) << args[0] << ", without vpp";

    // Every word read is what the chip file holds after the run.
    std::map<unsigned, unsigned> cells = hexcells(readfile(chip)), read;
    for (const Step& s : d.steps)
      if (s.direction == '<') read[cellof(s, GetParam().sim)] = s.word;
    for (const auto& [cell, word] : read)
      if (cells.count(cell)) {
        EXPECT_EQ(word, cells[cell]) << args[0] << " at " << std::hex << cell;
      }
    return d.steps;
  }

  TempDir dir;
  std::string chip = dir.path() + "/chip.hex";
};

TEST_P(DecodedRun, AWriteAReadAndAnEraseDecodeAsVelkoSentThemAndTheChipAnswered) {
  const TestChip& type = GetParam();
  std::map<unsigned, unsigned> words = sample(type, type.defaultconfig);
  std::string input = dir.write("in.hex", hexfile(words));

  // The write: the last word each cell was programmed with (a word loaded
  // into the latches a begin programming then programs: one, or a row of
  // four) is the file's, and every word of the file was read back.
  std::vector<Step> steps = check({"write", "-d", type.name, input});
  std::map<unsigned, unsigned> sent, read;
  std::vector<const Step*> latched;
  for (const Step& s : steps) {
    const char* name = sim::commandname(type.sim, unsigned(s.code));
    if (s.direction == '>') latched.push_back(&s);
    if (s.direction == '<') read[cellof(s, type.sim)] = s.word;
    if (name && std::string(name).rfind("begin_programming", 0) == 0) {
      for (const Step* load : latched) sent[cellof(*load, type.sim)] = load->word;
      latched.clear();
    }
  }
  for (const auto& [cell, word] : words) {
    bool erased = word == (cell >= EEBASE ? 0xFFu : 0x3FFFu);
    if (!erased) {
      EXPECT_EQ(sent[cell], word) << "sent to " << std::hex << cell;
    }
    EXPECT_TRUE(read.count(cell)) << "not read back: " << std::hex << cell;
  }
  EXPECT_EQ(hexcells(readfile(chip)).at(CONFIGADDR), type.defaultconfig);

  // The read reads every cell the write wrote; the erase leaves the chip
  // erased, as its reads show.
  steps = check({"read", "-d", type.name, dir.path() + "/out.hex"});
  size_t reads = 0;
  for (const Step& s : steps) reads += s.direction == '<';
  EXPECT_GE(reads, words.size());
  check({"erase", "-d", type.name});
  ChipImage erased = erasedchip(type);
  for (const auto& [cell, word] : hexcells(readfile(chip)))
    EXPECT_EQ(word, cell >= EEBASE ? 0xFFu : cell == CONFIGADDR + 1 ? erased.config2 : 0x3FFFu) << std::hex << cell;
}

INSTANTIATE_TEST_SUITE_P(EveryChip, DecodedRun, ::testing::ValuesIn(chiptypes()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A real port ----

// The fake ppdev behind the real PC's port: a chip that answers a read with
// WORD, driving bit k-2 from the k-th rising clock edge on while the PC has
// let the data line go, as Busy reads it back.
constexpr unsigned WORD = 0x2805;
uint8_t CONTROL = IDLE;
int RISES = 0;

int fakeopen(const char*, int) { return 7; }
int fakeioctl(int, unsigned long request, void* arg) {
  auto* bits = static_cast<uint8_t*>(arg);  // null for the claim and the release
  if (request == PPWCONTROL) {
    uint8_t value = *bits;
    bool released = !(value & DIRECTIONBIT), rising = (CONTROL & CLOCKBIT) && !(value & CLOCKBIT);
    RISES = released ? RISES + rising : 0;
    CONTROL = value;
  } else if (request == PPRSTATUS) {
    bool high = RISES < 2 || RISES > 15 || ((WORD >> (RISES - 2)) & 1);
    *bits = uint8_t((high ? 0 : BUSYBIT) | 0x78);  // the open inputs float high
  }
  return 0;
}
int fakeclose(int) { return 0; }
constexpr platform::PpdevOps FAKE = {fakeopen, fakeioctl, fakeclose};

// The socket's lines come from the pins as driven and as read: the decoder
// reads a word the chip sent through Busy.
TEST(RealPortTrace, TheSocketLinesFromThePinsDecodeAsTheChipAnswered) {
  TempDir dir;
  std::string root = dir.path() + "/proc", path = dir.path() + "/real.vcd";
  std::filesystem::create_directories(root + "/sys/dev/parport/parport0");
  std::ofstream(root + "/sys/dev/parport/parport0/base-addr") << "888\t0\n";
  EXPECT_EXIT(
      {
        platform::startrealpc(root, FAKE, REST);
        std::string problem;
        if (!platform::tracerealpc(path, problem, portpins(), {}, platform::TraceFormat::Sigrok)) std::exit(3);
        if (!platform::openport(1, problem)) std::exit(4);
        Port port(0x378);
        vppreset(port);
        sendcmd(port, icsp::READPROGRAM);
        if (recvdata(port) != WORD) std::exit(5);
        sendcmd(port, icsp::INCREMENTADDRESS);
        allpinslow(port);
        platform::exitprogram(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  Decoded d = decode(path, "16f84");
  EXPECT_EQ(d.steps, (std::vector<Step>{{icsp::READPROGRAM, 0, '<', WORD}, {icsp::INCREMENTADDRESS, 1}}));
  EXPECT_EQ(d.warnings, std::vector<std::string>{});
}

// ---- Traces built here ----

// A trace in sigrok's form, built frame by frame as a programmer drives the
// lines: each bit 4 µs (data set, clock up a microsecond later for 2 µs),
// 10 µs between frames.
class Builder {
 public:
  Builder() {
    text_ = "$timescale 1us $end\n$scope module socket $end\n$var wire 1 c pin12_clock $end\n"
            "$var wire 1 d pin13_data $end\n$var wire 1 v pin4_vpp $end\n$upscope $end\n"
            "$enddefinitions $end\n#0\n0c\n0d\n0v\n";
  }
  Builder& vpp(bool on, bool clock = false) {
    at(t_ += 10);
    text_ += on ? "1v\n" : "0v\n";
    if (clock) text_ += "1c\n";
    t_ += 100;
    return *this;
  }
  Builder& command(unsigned code) {
    for (int i = 0; i < 6; ++i) bit((code >> i) & 1);
    return gap();
  }
  // A data frame: a start bit 0, 14 bits, a stop bit 0; the chip's from a
  // rising edge on.
  Builder& data(unsigned word, bool fromchip = false) {
    for (int i = 0; i < 16; ++i) bit(i == 0 || i == 15 ? 0 : (word >> (i - 1)) & 1, fromchip);
    return gap();
  }
  Builder& wait(unsigned us) {
    t_ += us;
    return *this;
  }
  std::string write(const TempDir& dir, const std::string& name) {
    at(t_ + 10);
    text_ += "0d\n";
    at(t_ + 20);
    return dir.write(name, text_);
  }

 private:
  void at(uint64_t t) { text_ += "#" + std::to_string(t) + "\n"; }
  void bit(unsigned b, bool fromchip = false) {
    if (!fromchip) at(t_), text_ += b ? "1d\n" : "0d\n";
    at(t_ + 1);
    text_ += "1c\n";
    if (fromchip) text_ += b ? "1d\n" : "0d\n";
    at(t_ + 3);
    text_ += "0c\n";
    t_ += 4;
  }
  Builder& gap() {
    t_ += 10;
    return *this;
  }
  std::string text_;
  uint64_t t_ = 0;
};

struct FamilyCase {
  const char* family;
  Builder trace;
  std::vector<Step> steps;
  std::vector<std::string> warnings;  // each the start of one
  std::vector<std::string> devices;
};

TEST(DecodedTrace, EachFamilysCommandsWordsCountersAndFlags) {
  TempDir dir;
  const std::string cut = "Cycle cut short: ", unknown = "Unknown command 0x";
  FamilyCase cases[] = {
      // Begin programming self-timed: 4 ms for a word, 6 ms for an EEPROM
      // byte and each bulk erase. No begin programming only (24).
      {"16f628a",
       Builder().vpp(true).command(0x02).data(0x1234).command(0x08).wait(4000).command(0x06).command(0x03)
           .data(0x0055).command(0x08).wait(3000).command(0x09).wait(6000).command(0x04).data(0x2805, true)
           .command(0x18).vpp(false),
       {{0x02, 0, '>', 0x1234}, {0x08, 0}, {0x06, 1}, {0x03, 1, '>', 0x0055}, {0x08, 1}, {0x09, 1},
        {0x04, 1, '<', 0x2805}, {0x18, 1}},
       {cut, unknown + std::string("18")}, {}},
      // The device ID names a PIC16F88: its chip erase takes 10 ms. Begin
      // programming only and begin erase end with End Programming (0x17);
      // a bulk erase begun by begin erase runs until it.
      {"16f88",
       Builder().vpp(true).command(0x00).data(0x3FFF).command(0x06).command(0x06).command(0x06).command(0x06)
           .command(0x06).command(0x06).command(0x04).data(0x0763, true).command(0x02).data(0x2000)
           .command(0x18).wait(1000).command(0x17).command(0x1F).wait(9000).command(0x09).command(0x08)
           .wait(10000).command(0x17).vpp(false),
       {{0x00, 0x2000, '>', 0x3FFF}, {0x06, 0x2001}, {0x06, 0x2002}, {0x06, 0x2003}, {0x06, 0x2004},
        {0x06, 0x2005}, {0x06, 0x2006}, {0x04, 0x2006, '<', 0x0763}, {0x02, 0x2006, '>', 0x2000},
        {0x18, 0x2006}, {0x17, 0x2006}, {0x1F, 0x2006}, {0x09, 0x2006}, {0x08, 0x2006}, {0x17, 0x2006}},
       {cut}, {"Device ID 0x0763: PIC16F88, revision 3"}},
      // Begin programming (24) ends with End Programming (0x0E) after at
      // least 2 ms; there is no EEPROM, so no 3; 16 clocks where a command
      // is due are a data frame.
      {"16f716",
       Builder().vpp(true).command(0x02).data(0x0ABC).command(0x18).wait(1000).command(0x0E).command(0x09)
           .wait(6000).command(0x03).command(0x06).data(0x1111).vpp(false),
       {{0x02, 0, '>', 0x0ABC}, {0x18, 0}, {0x0E, 0}, {0x09, 0}, {0x03, 0}, {0x06, 1}},
       {cut, unknown + std::string("03"), "Data frame without its command: 0x1111"}, {}},
      // The voltage going off cuts a cycle short; it rising with the clock
      // high enters no mode, so nothing is decoded until it rises again
      // properly, at address 0. Begin programming only leaves the chips
      // that have it, the PIC16F84A, 16F627, 16F628 and 16F870-877: none is
      // named.
      {"16f84",
       Builder().vpp(true).command(0x06).command(0x03).data(0x00AA).command(0x08).wait(5000).vpp(false)
           .vpp(true, true).command(0x06).vpp(false).vpp(true).command(0x02).data(0x3FFE).command(0x18)
           .wait(8000).command(0x06).vpp(false),
       {{0x06, 1}, {0x03, 1, '>', 0x00AA}, {0x08, 1}, {0x02, 0, '>', 0x3FFE}, {0x18, 0}, {0x06, 1}},
       {cut, "Voltage rose with the clock or data high"}, {}},
  };
  for (FamilyCase& c : cases) {
    Decoded d = decode(c.trace.write(dir, std::string(c.family) + ".vcd"), c.family);
    EXPECT_EQ(d.steps, c.steps) << c.family;
    EXPECT_EQ(d.devices, c.devices) << c.family;
    ASSERT_EQ(d.warnings.size(), c.warnings.size()) << c.family << ": " << ::testing::PrintToString(d.warnings);
    for (size_t i = 0; i < c.warnings.size(); ++i)
      EXPECT_EQ(d.warnings[i].rfind(c.warnings[i], 0), 0u) << c.family << ": " << d.warnings[i];
  }
}

// The least time a cut-short cycle is held to: the family's, the shortest
// of its chips' where they differ, until a device ID read names the chip.
TEST(DecodedTrace, ACycleIsHeldToTheTimeOfTheChipsStillInQuestion) {
  TempDir dir;
  auto erase = [](Builder b) { return b.command(0x1F).wait(9000).command(0x06).vpp(false); };
  auto withid = [](unsigned id) {
    Builder b;
    b.vpp(true).command(0x00).data(0x3FFF);
    for (int i = 0; i < 6; ++i) b.command(0x06);
    return b.command(0x04).data(id, true);
  };
  struct {
    Builder trace;
    const char* flag;  // "" for none
  } cases[] = {
      {erase(Builder().vpp(true)), ""},                                   // 8 ms would do on a 16F818
      {erase(withid(0x04C2)), ""},                                        // a PIC16F818: 8 ms
      {erase(withid(0x0721)), "Cycle cut short: 9.0"},                    // a PIC16F87: 10 ms
  };
  int n = 0;
  for (auto& c : cases) {
    Decoded d = decode(c.trace.write(dir, "case" + std::to_string(n++) + ".vcd"), "16f88");
    if (!*c.flag) {
      EXPECT_EQ(d.warnings, std::vector<std::string>{}) << n;
    } else {
      ASSERT_EQ(d.warnings.size(), 1u) << n;
      EXPECT_EQ(d.warnings[0].rfind(c.flag, 0), 0u) << d.warnings[0];
      EXPECT_NE(d.warnings[0].find("at least 10.000 ms"), std::string::npos) << d.warnings[0];
    }
  }
}

}  // namespace
