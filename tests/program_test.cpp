// The program and verify commands on the simulated programmer: what the chip
// holds afterwards, what it recorded as broken timing, and what the user saw.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "hardware/lines.h"
#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "shell/device.h"
#include "shell/program.h"
#include "sim/sim.h"
#include "support/samples.h"
#include "support/state.h"

namespace {

using sim::ChipType;

constexpr uint64_t MS = 1'000'000;

const std::string KEY = "\nPresione una tecla para continuar...\n";
const std::string COMPLETE = std::string("Programación completa.\n\n\n"_cp) +
                             "Para un trabajo de calidad, ahora debe verificar\n"
                             "el PIC y los valores maximos y minimos de Vcc.\n" +
                             KEY;

const TestChip& F84 = testchip("16F84");
const TestChip& F83 = testchip("16F83");

// What a screen shows below the header.
std::string body(const std::string& screen) {
  const std::string end = "---------------------------------\n\n";
  size_t at = screen.find(end);
  return at == std::string::npos ? screen : screen.substr(at + end.size());
}

// The running addresses of n words from base, each overwriting the last.
std::string addresses(unsigned base, unsigned n) {
  std::string s;
  char text[16];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, "%04X\b\b\b\b", (base + i) & 0xFFFF);
    s += text;
  }
  return s;
}

// The end of a long screen, for failure messages.
std::string tail(const std::string& s) { return s.size() > 300 ? s.substr(s.size() - 300) : s; }

struct Region {
  const char* label;
  unsigned base;
  unsigned words;  // addresses shown
};

// The lines of the regions run, in order, as the screen gets them.
std::string regions(const std::vector<Region>& run, const char* progress) {
  std::string s;
  for (const auto& r : run) s += std::string(r.label) + progress + "\n" + addresses(r.base, r.words);
  return s;
}

const char* const PROGRAM = "Memoria de Programa: ";
const char* const ID = "Memoria ID: ";
const char* const CONFIG = "Memoria de Configuración: "_cp;
const char* const DATA = "Memoria de datos: ";

// The chip's cells that differ, as "program[5] 1555 (expected 0105)"; empty
// when they all match.
std::string differences(const sim::Memory& got, const sim::Memory& want, unsigned programwords) {
  std::string s;
  char text[64];
  auto cell = [&](const char* name, unsigned i, unsigned g, unsigned w) {
    if (g == w) return;
    std::snprintf(text, sizeof text, "%s[%u] %04X (expected %04X) ", name, i, g, w);
    s += text;
  };
  for (unsigned i = 0; i < programwords; ++i) cell("program", i, got.program[i], want.program[i]);
  for (unsigned i = 0; i < 4; ++i) cell("id", i, got.id[i], want.id[i]);
  cell("config", 0, got.config, want.config);
  for (unsigned i = 0; i < 64; ++i) cell("eeprom", i, got.eeprom[i], want.eeprom[i]);
  return s;
}

// Programming cycles as the chip sees them: the clock held still for 10 ms
// or more between two of its edges, the programming voltage on throughout.
int cycles(const std::vector<sim::Access>& trace) {
  int n = 0;
  bool clock = false, edgeseen = false;
  uint64_t last = 0;
  for (const auto& a : trace) {
    if (!a.lines.vpp) {
      edgeseen = false;
    } else if (a.lines.clock != clock) {
      if (edgeseen && a.ns - last >= 10 * MS) ++n;
      edgeseen = true;
      last = a.ns;
    }
    clock = a.lines.clock;
  }
  return n;
}

bool vppeveron(const std::vector<sim::Access>& trace) {
  for (const auto& a : trace)
    if (a.lines.vpp) return true;
  return false;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    s->port.lpt = 1;
    s->port.base = 0x378;
    choose(F84);
  }
  void TearDown() override { sim::stopsim(); }

  // The device as the device menu sets it, and a fresh, erased chip of that
  // type in the socket.
  void choose(const TestChip& type, sim::Fault fault = {}) {
    const ChipRow* row = chiprow(type.device);
    s->DEVICE = row->code;
    s->PSIZE = cellsof(*row, Kind::Program);
    s->CMASK = memoryof(*row, Kind::Config)->mask;
    s->DEFAULTCONFIG = row->defaultconfig;
    sim::stopsim();
    ASSERT_TRUE(sim::startsim({type.sim, "", fault}));
  }

  // Runs the command (1 program, 0 verify) and returns what it showed below
  // the header.
  std::string run(int mode) {
    platform::ScriptedConsole con{" "};
    program(*s, mode);
    return body(con.screen());
  }

  // The chip as it should be after the image has been written into it:
  // every used word under its mask, the rest as before.
  sim::Memory written(sim::Memory m) const {
    for (unsigned i = 0; i < s->PUSED; ++i) m.program[i] = s->PMEM[i] & 0x3FFF;
    for (unsigned i = 0; i < s->IUSED; ++i) m.id[i] = s->IMEM[i] & 0x3FFF;
    if (s->CUSED) m.config = s->CMEM[0] & s->CMASK;
    for (unsigned i = 0; i < s->DUSED; ++i) m.eeprom[i] = uint8_t(s->DMEM[i]);
    return m;
  }

  // A small image: 8 program words, 4 ID words, an unprotecting
  // configuration word, 8 EEPROM bytes.
  void smallimage() {
    for (word i = 0; i < 8; ++i) {
      s->PMEM[i] = word(0x0100 + i);
      s->DMEM[i] = word(0x0040 + i);
    }
    for (word i = 0; i < 4; ++i) s->IMEM[i] = word(0x0A00 + i);
    s->CMEM[0] = 0x3FF1;
    s->PUSED = 8, s->IUSED = 4, s->CUSED = 1, s->DUSED = 8;
  }

  FreshState s;
};

TEST_F(Program, ProgramThenVerifyAFullImageOnEachDevice) {
  for (const auto& type : menuchips()) {
    SCOPED_TRACE(type.name);
    choose(type);
    // Bits above each region's mask are set in the image: they must not
    // reach the chip. The chip holds other data, so every cell is written.
    for (word i = 0; i < s->PSIZE; ++i) s->PMEM[i] = word(0xC000 | ((i * 0x2F1B + 0x0155) & 0x3FFF));
    const word ids[4] = {0xC123, 0x4000, 0x3FFF, 0x8ABC};
    std::memcpy(s->IMEM, ids, sizeof ids);
    s->CMEM[0] = 0xFFF1;  // XT, watchdog off, not protected on any of the three
    for (word i = 0; i < 64; ++i) s->DMEM[i] = word(0x3F00 | ((i * 37 + 11) & 0xFF));
    s->PUSED = s->PSIZE, s->IUSED = 4, s->CUSED = 1, s->DUSED = 64;
    fillchip(sim::chip(), 0x1555);
    sim::Memory want = written(sim::chip().mem);

    uint64_t start = sim::now();
    std::string shown = run(1);
    uint64_t took = sim::now() - start;
    EXPECT_EQ(differences(sim::chip().mem, want, s->PSIZE), "");
    EXPECT_EQ(sim::chip().mem.config, 0x3FF1);
    EXPECT_TRUE(sim::chip().violations().empty()) << sim::chip().violations()[0].what;
    EXPECT_TRUE(shown.ends_with(addresses(0x2100, 64) + COMPLETE)) << tail(shown);
    // The fixed waits alone: about 20.1 ms per word, 25.1 ms twice in each
    // of the two mode entries (22.1 s for a 1024-word chip).
    unsigned words = s->PSIZE + 4 + 1 + 64;
    EXPECT_GE(took, words * 20'100'000ull + 4 * 25'100'000ull);
    EXPECT_FALSE(sim::lines().vpp);

    sim::chip().clearchanged();
    shown = run(0);
    EXPECT_TRUE(shown.ends_with(addresses(0x2100, 64) + COMPLETE));
    EXPECT_EQ(shown.find("Error"), std::string::npos);
    EXPECT_FALSE(sim::chip().changed());
    EXPECT_EQ(differences(sim::chip().mem, want, s->PSIZE), "");
    EXPECT_TRUE(sim::chip().violations().empty());
  }
}

TEST_F(Program, TheScreenOfACompleteRun) {
  smallimage();
  s->PUSED = 2, s->IUSED = 1, s->DUSED = 3;
  struct Mode {
    int mode;
    const char* progress;
  } modes[] = {{1, "programando..."}, {0, "verificando..."}};
  for (const auto& m : modes) {
    EXPECT_EQ(run(m.mode), regions({{PROGRAM, 0x0000, 2}, {ID, 0x2000, 1}, {CONFIG, 0x2007, 1},
                                    {DATA, 0x2100, 3}},
                                   m.progress) +
                               COMPLETE)
        << m.mode;
  }
  EXPECT_TRUE(sim::chip().violations().empty());
}

TEST_F(Program, AMismatchEndsTheCommandAtTheFailingWord) {
  struct Case {
    const char* what;
    sim::Fault fault;
    std::vector<Region> shown;  // the last one fails at its last address
    const char* message;
  };
  auto dead = [](int address) {
    sim::Fault f;
    f.deadcell = address;
    return f;
  };
  sim::Fault bit0;
  bit0.stuckzero = 0x0001;
  const Case cases[] = {
      {"dead program word", dead(0x0005), {{PROGRAM, 0x0000, 6}},
       "Error en 0005: Esperando 0105, encontrado 1555.\n"},
      {"bit 0 reads as 0", bit0, {{PROGRAM, 0x0000, 2}},
       "Error en 0001: Esperando 0101, encontrado 0100.\n"},
      {"dead ID word", dead(0x2002), {{PROGRAM, 0x0000, 8}, {ID, 0x2000, 3}},
       "Error en 2002: Esperando 0A02, encontrado 1555.\n"},
      {"dead configuration word", dead(0x2007),
       {{PROGRAM, 0x0000, 8}, {ID, 0x2000, 4}, {CONFIG, 0x2007, 1}},
       "Error en 2007: Esperando 3FF1, encontrado 3FFF.\n"},
      {"dead EEPROM byte", dead(0x2103),
       {{PROGRAM, 0x0000, 8}, {ID, 0x2000, 4}, {CONFIG, 0x2007, 1}, {DATA, 0x2100, 4}},
       "Error en 2103: Esperando 0043, encontrado 0055.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    choose(F84, c.fault);
    smallimage();
    fillchip(sim::chip(), 0x1555);
    sim::Memory before = sim::chip().mem;

    EXPECT_EQ(run(1), regions(c.shown, "programando...") + c.message + KEY);

    // Everything up to the failing word went through its cycle, nothing after it.
    sim::Memory want = before;
    const Region& last = c.shown.back();
    unsigned upto = last.base + last.words;  // one past the failing word
    for (unsigned i = 0; i < 8 && i < upto; ++i) want.program[i] = s->PMEM[i];
    if (last.base >= 0x2000)
      for (unsigned i = 0; i < 4 && 0x2000 + i < upto; ++i) want.id[i] = s->IMEM[i];
    if (last.base >= 0x2007) want.config = s->CMEM[0];
    if (last.base >= 0x2100)
      for (unsigned i = 0; i < 8 && 0x2100 + i < upto; ++i) want.eeprom[i] = uint8_t(s->DMEM[i]);
    // The dead cell kept its old value; a stuck bit only changes what is read.
    if (c.fault.deadcell == 0x0005) want.program[5] = before.program[5];
    if (c.fault.deadcell == 0x2002) want.id[2] = before.id[2];
    if (c.fault.deadcell == 0x2007) want.config = before.config;
    if (c.fault.deadcell == 0x2103) want.eeprom[3] = before.eeprom[3];
    EXPECT_EQ(differences(sim::chip().mem, want, 1024), "");
    EXPECT_TRUE(sim::chip().violations().empty());
    EXPECT_FALSE(sim::lines().vpp);
  }
}

TEST_F(Program, VerifyReportsAChipThatHoldsOtherData) {
  smallimage();
  // An erased chip: the first program word differs.
  EXPECT_EQ(run(0), regions({{PROGRAM, 0x0000, 1}}, "verificando...") +
                        "Error en 0000: Esperando 0100, encontrado 3FFF.\n" + KEY);

  // The image, but for one EEPROM byte.
  sim::chip().mem = written(sim::chip().mem);
  sim::chip().mem.eeprom[2] = 0x99;
  sim::Memory before = sim::chip().mem;
  sim::chip().clearchanged();
  EXPECT_EQ(run(0), regions({{PROGRAM, 0x0000, 8}, {ID, 0x2000, 4}, {CONFIG, 0x2007, 1},
                             {DATA, 0x2100, 3}},
                            "verificando...") +
                        "Error en 2102: Esperando 0042, encontrado 0099.\n" + KEY);
  EXPECT_FALSE(sim::chip().changed());
  EXPECT_EQ(differences(sim::chip().mem, before, 1024), "");
  EXPECT_TRUE(sim::chip().violations().empty());
}

TEST_F(Program, VerifySendsNoProgrammingCycle) {
  smallimage();
  sim::chip().mem = written(sim::chip().mem);
  sim::chip().clearchanged();
  sim::settrace(true);
  EXPECT_TRUE(run(0).ends_with(COMPLETE));
  EXPECT_EQ(cycles(sim::trace()), 0);
  EXPECT_FALSE(sim::chip().changed());
  EXPECT_TRUE(sim::chip().violations().empty());

  // Programming the same image: one cycle per word, 8 + 4 + 1 + 8.
  sim::cleartrace();
  EXPECT_TRUE(run(1).ends_with(COMPLETE));
  EXPECT_EQ(cycles(sim::trace()), 21);
  EXPECT_TRUE(sim::chip().changed());
}

TEST_F(Program, ACodeProtectedChipFailsAtWord0UntilErased) {
  for (const auto& type : menuchips()) {
    SCOPED_TRACE(type.name);
    choose(type);
    smallimage();
    fillchip(sim::chip(), 0x0123);
    sim::chip().mem.config = type.protectedconfig;
    ASSERT_TRUE(sim::chip().codeprotected());
    sim::Memory before = sim::chip().mem;

    EXPECT_EQ(run(1), regions({{PROGRAM, 0x0000, 1}}, "programando...") +
                          "Error en 0000: Esperando 0100, encontrado 0000.\n" + KEY);
    EXPECT_EQ(differences(sim::chip().mem, before, 1024), "");  // protected words are not written

    {
      platform::ScriptedConsole con{" "};
      erase(*s);
    }
    EXPECT_TRUE(run(1).ends_with(COMPLETE));
    sim::Memory erased = sim::Chip(type.sim).mem;
    EXPECT_EQ(differences(sim::chip().mem, written(erased), 1024), "");
    EXPECT_TRUE(sim::chip().violations().empty());
  }
}

TEST_F(Program, EveryWordOfTheConfigurationEditorProgramsVerifiesAndErases) {
  for (const auto& type : menuchips()) {
    SCOPED_TRACE(type.name);
    choose(type);
    for (char osc : std::string("XLRH"))
      for (char watchdog : std::string("AD"))
        for (char powerup : std::string("AD"))
          for (char protection : std::string("AD")) {
            {
              platform::ScriptedConsole con{{osc}, {watchdog}, {powerup}, {protection}, " "};
              config_menu(*s);
            }
            ASSERT_EQ(s->CUSED, 1);
            EXPECT_TRUE(run(1).ends_with(COMPLETE)) << s->CMEM[0];
            EXPECT_EQ(sim::chip().mem.config, s->CMEM[0]);
            EXPECT_EQ(sim::chip().codeprotected(), protection == 'A') << s->CMEM[0];
            EXPECT_TRUE(run(0).ends_with(COMPLETE)) << s->CMEM[0];
            platform::ScriptedConsole con{" "};
            erase(*s);
            EXPECT_EQ(differences(sim::chip().mem, sim::Chip(type.sim).mem, 1024), "") << s->CMEM[0];
          }
    for (const auto& v : sim::chip().violations()) ADD_FAILURE() << v.what;
  }
}

TEST_F(Program, TheConfigurationWordLandsAt2007WhateverTheIdCount) {
  // 7 - IUSED increments bring the counter from 0x2000 + IUSED to 0x2007;
  // a wrong count would leave the word elsewhere and fail its read-back.
  for (word ids : {0, 2, 4}) {
    SCOPED_TRACE(ids);
    choose(F84);
    for (word i = 0; i < 4; ++i) s->IMEM[i] = word(0x0A00 + i);
    s->CMEM[0] = 0x3FF1;
    s->PUSED = 0, s->IUSED = ids, s->CUSED = 1, s->DUSED = 0;
    std::string shown = run(1);
    EXPECT_TRUE(shown.ends_with(COMPLETE)) << shown;
    EXPECT_EQ(differences(sim::chip().mem, written(sim::Chip(ChipType::PIC16F84).mem), 1024), "");
    EXPECT_EQ(sim::chip().mem.config, 0x3FF1);
    EXPECT_TRUE(sim::chip().violations().empty());
  }
}

TEST_F(Program, AnEepromOnlyImage) {
  const word bytes[5] = {0x11, 0x22, 0x133, 0x44, 0x55};
  std::memcpy(s->DMEM, bytes, sizeof bytes);
  s->DUSED = 5;
  EXPECT_EQ(run(1), regions({{PROGRAM, 0x0000, 0}, {ID, 0x2000, 0}, {CONFIG, 0x2007, 1},
                             {DATA, 0x2100, 5}},
                            "programando...") +
                        COMPLETE);
  // From the chip's data address 0: the second mode entry reset the counter.
  sim::Memory want = written(sim::Chip(ChipType::PIC16F84).mem);
  want.config = 0x3FF3;  // no word in the image: the device's default
  EXPECT_EQ(differences(sim::chip().mem, want, 1024), "");
  EXPECT_EQ(sim::chip().mem.eeprom[2], 0x33);
  EXPECT_TRUE(sim::chip().violations().empty());
}

TEST_F(Program, AConfigurationOnlyImage) {
  // What the configuration editor leaves with no file loaded.
  s->CMEM[0] = 0x3FF2;
  s->CUSED = 1;
  fillchip(sim::chip(), 0x0777);
  sim::Memory want = sim::chip().mem;
  want.config = 0x3FF2;
  EXPECT_EQ(run(1), regions({{PROGRAM, 0x0000, 0}, {ID, 0x2000, 0}, {CONFIG, 0x2007, 1},
                             {DATA, 0x2100, 0}},
                            "programando...") +
                        COMPLETE);
  EXPECT_EQ(differences(sim::chip().mem, want, 1024), "");
  EXPECT_TRUE(sim::chip().violations().empty());
}

TEST_F(Program, NothingLoadedLeavesTheChipUntouched) {
  s->CMEM[0] = 0x3FF1;  // an old word, with CUSED 0 after a failed load
  fillchip(sim::chip(), 0x0777);
  sim::Memory before = sim::chip().mem;
  sim::settrace(true);
  for (int mode : {1, 0}) {
    EXPECT_EQ(run(mode), "Cargue un archivo primero.\n" + KEY) << mode;
  }
  EXPECT_FALSE(vppeveron(sim::trace()));
  EXPECT_FALSE(sim::chip().changed());
  EXPECT_EQ(differences(sim::chip().mem, before, 1024), "");
  EXPECT_EQ(s->port.control, 0x0F);
}

TEST_F(Program, AnImageLargerThanTheChosenDeviceIsNotSent) {
  // Loaded while a 1024-word device was chosen, then PIC16F83 (512 words).
  for (word i = 0; i < 1024; ++i) s->PMEM[i] = word(i);
  s->PUSED = 1024;
  choose(F83);
  fillchip(sim::chip(), 0x0777);
  sim::Memory before = sim::chip().mem;
  sim::settrace(true);
  for (int mode : {1, 0}) {
    EXPECT_EQ(run(mode), std::string("Dirección inválida: 03FFH\n"_cp) + KEY) << mode;
  }
  EXPECT_FALSE(vppeveron(sim::trace()));
  EXPECT_EQ(differences(sim::chip().mem, before, 512), "");

  // What fits is written as usual.
  s->PUSED = 512;
  EXPECT_TRUE(run(1).ends_with(COMPLETE));
  EXPECT_EQ(sim::chip().mem.program[511], 511);
}

TEST_F(Program, WithoutAConfigurationWordTheDevicesDefaultIsWrittenAndVerified) {
  for (const auto& type : menuchips()) {
    SCOPED_TRACE(type.name);
    choose(type);
    smallimage();
    s->CUSED = 0;
    s->CMEM[0] = 0x000F;  // an old word that the image no longer holds
    EXPECT_TRUE(run(1).ends_with(COMPLETE));
    EXPECT_EQ(sim::chip().mem.config, s->DEFAULTCONFIG);
    EXPECT_FALSE(sim::chip().codeprotected());

    sim::chip().mem.config = 0x3FF1;
    std::string shown = run(0);
    char message[64];
    std::snprintf(message, sizeof message, "Error en 2007: Esperando %04X, encontrado 3FF1.\n",
                  s->DEFAULTCONFIG);
    EXPECT_TRUE(shown.ends_with(addresses(0x2007, 1) + message + KEY)) << shown;
  }
}

// The lines the chip sees at each change, and what each status read found,
// in their order and without their times: "c1 d0 v1 pc1", "D01" (the data
// register), "read 1".
std::vector<std::string> edges(const std::vector<sim::Access>& trace) {
  std::vector<std::string> out;
  std::string last, lastdata;
  char text[32];
  for (const auto& a : trace) {
    if (!a.write) {
      out.push_back(a.value & 0x80 ? "read 0" : "read 1");
      continue;
    }
    if (a.reg == 0) {
      std::snprintf(text, sizeof text, "D%02X", a.value);
      if (text != lastdata) out.push_back(lastdata = text);
      continue;
    }
    const sim::Lines& l = a.lines;
    std::snprintf(text, sizeof text, "c%d d%d v%d pc%d", l.clock, l.data, l.vpp, l.pcdrives);
    if (text != last) out.push_back(last = text);
  }
  return out;
}

// A write that would change no register is not sent: the chip sees the
// same edges and gives the same answers, with fewer accesses, in less time,
// and with no violation. A delay the protocol needs is a delay of its own,
// never a port access.
TEST_F(Program, WritesThatChangeNothingAreNotSentAndTheChipSeesTheSameEdges) {
  struct Run {
    std::vector<std::string> edges;
    size_t writes = 0;
    uint64_t ns = 0;
    sim::Memory programmed, erased;
  } runs[2];
  for (bool skip : {false, true}) {
    Run& r = runs[skip];
    choose(F84);
    skipunchanged(skip);
    smallimage();
    fillchip(sim::chip(), 0x1555);
    sim::settrace(true);
    uint64_t start = sim::now();
    EXPECT_TRUE(run(1).ends_with(COMPLETE)) << skip;
    EXPECT_TRUE(run(0).ends_with(COMPLETE)) << skip;
    r.programmed = sim::chip().mem;
    {
      platform::ScriptedConsole con{" "};
      erase(*s);
    }
    r.ns = sim::now() - start;
    r.erased = sim::chip().mem;
    r.edges = edges(sim::trace());
    for (const auto& a : sim::trace()) r.writes += a.write;
    EXPECT_TRUE(sim::chip().violations().empty()) << skip << ": " << sim::chip().violations()[0].what;
  }
  skipunchanged(true);
  EXPECT_EQ(runs[1].edges, runs[0].edges);
  EXPECT_EQ(differences(runs[1].programmed, runs[0].programmed, 1024), "");
  EXPECT_EQ(differences(runs[1].erased, runs[0].erased, 1024), "");
  EXPECT_LT(runs[1].writes, runs[0].writes * 4 / 5);
  EXPECT_LT(runs[1].ns, runs[0].ns);
}

}  // namespace
