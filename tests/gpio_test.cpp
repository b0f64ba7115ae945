// The programmer on GPIO lines: the grammar that names them; whole chips
// written, verified, read, erased and checked blank through the real
// binary on the simulated PC's GPIO chips (the fake of libgpiod's calls,
// sim/gpio.h, with the circuit and the chip model behind the lines, which
// judge every edge); a signal in the middle of a write; and what opening
// the lines refuses, in process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/gpio/wiring.h"
#include "programmer/gpio.h"
#include "sim/gpio.h"
#include "sim/sim.h"
#include "support/simbench.h"
#include "support/state.h"
#include "support/pty.h"

namespace {

TEST(GpioWiring, TheGrammarTakesSixLinesOnOneOrTwoChips) {
  struct Case {
    const char* text;
    const char* full;  // as kept; "" when refused
    const char* problem;
  } cases[] = {
      {"gpio", platform::DEFAULTGPIO, ""},
      {"gpio:gpiochip4", "gpio:gpiochip4:clk=17,data=27,busy=23,dir=22,vpp=5,d0=6", ""},
      {"gpio:/dev/gpiochip1:d0=6,vpp=5,dir=4,busy=3,data=2,clk=1",
       "gpio:/dev/gpiochip1:clk=1,data=2,busy=3,dir=4,vpp=5,d0=6", ""},
      {"gpio:ftdi-cbus:clk=0,data=1,dir=2,busy=3+1:vpp=0,d0=1", "gpio:ftdi-cbus:clk=0,data=1,busy=3,dir=2+1:vpp=0,d0=1",
       ""},
      {"gpio:", "", "falta el chip GPIO"_cp},
      {"gpio:c:clk=1", "", "faltan las líneas data, busy, dir, vpp, d0"_cp},
      {"gpio:c:clk=1,data=2,busy=3,dir=4,vpp=5", "", "faltan las líneas d0"_cp},
      {"gpio:c:clk=x,data=2,busy=3,dir=4,vpp=5,d0=6", "", "clk necesita el número de su línea"_cp},
      {"gpio:c:clk=,data=2,busy=3,dir=4,vpp=5,d0=6", "", "clk necesita"_cp},
      {"gpio:c:clk=-1,data=2,busy=3,dir=4,vpp=5,d0=6", "", "clk necesita"_cp},
      {"gpio:c:clk=65536,data=2,busy=3,dir=4,vpp=5,d0=6", "", "de 0 a 65535"_cp},
      {"gpio:c:clk=1,clk=2,data=2,busy=3,dir=4,vpp=5,d0=6", "", "clk está nombrada dos veces"_cp},
      {"gpio:c:clk=1,data=1,busy=3,dir=4,vpp=5,d0=6", "", "la línea 1 de c es a la vez clk y data"_cp},
      {"gpio:c:clock=1", "", "'clock' no es una línea del circuito"_cp},
      {"gpio:c:clk=1,data=2,busy=3+c:dir=4,vpp=5,d0=6", "", "el chip c está nombrado dos veces"_cp},
      {"gpio:a:clk=1,data=2+b:busy=3,dir=4+c:vpp=5,d0=6", "", "a lo sumo dos chips"_cp},
      {"gpio:a+b:clk=1,data=2,busy=3,dir=4,vpp=5,d0=6", "", "faltan las líneas del chip a"_cp},
      {"gpio:a b:clk=1", "", "no es un nombre de chip GPIO"_cp},
      {"gpio:c:\x1b[2J=1", "", "'?[2J' no es una línea"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::GpioWiring wiring;
    std::string problem;
    bool taken = platform::parsegpiowiring(c.text, wiring, problem);
    EXPECT_EQ(taken, *c.full != 0) << problem;
    if (taken) EXPECT_EQ(wiring.text(), c.full);
    else EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

// Every cell of each chip through the GPIO lines: the chip file holds what
// was written, what was read is the chip, an erase leaves it blank, and the
// chip model saw no violation (it says so on stderr at exit). The default
// wiring at the chips' own times; the 16F84A also on two chips and at the
// interactive program's pace (--slow), the 16F88 on two chips.
TEST(GpioChips, EveryChipWrittenVerifiedReadAndErasedThroughTheLines) {
  const std::string twochips = "gpio:gpiochip1:clk=0,data=1,busy=2,dir=3+gpiochip0:vpp=5,d0=6";
  struct Run {
    const char* chip;
    std::string port, extra;
  };
  std::vector<Run> runs;
  for (const TestChip& t : chiptypes()) runs.push_back({t.name, "gpio", ""});
  runs.push_back({"16F84A", twochips, ""});
  runs.push_back({"16F88", twochips, ""});
  runs.push_back({"16F84A", "gpio", "--slow"});
  for (const Run& run : runs) {
    const TestChip* t = nullptr;
    for (const TestChip& c : chiptypes())
      if (std::string(c.name) == run.chip) t = &c;
    ASSERT_TRUE(t);
    SCOPED_TRACE(std::string(run.chip) + " " + run.port + " " + run.extra);
    Bench b(*t), lpt(*t);
    RunOptions o;
    if (run.port != "gpio") o.env["VKSIMGPIO"] = run.port;
    ChipImage fresh = everycell(*t);
    std::string hex = b.file("f.hex", chiptext(fresh));
    // Each command as on the parallel port, where it tells the user the
    // same; --slow for the commands that take it.
    auto both = [&](std::vector<std::string> a) {
      a.insert(a.end(), {"-q", "-d", t->name});
      if (!run.extra.empty() && (a[0] == "write" || a[0] == "erase")) a.push_back(run.extra);
      std::vector<std::string> onlpt = a;
      if (a[0] == "read") onlpt[1] = lpt.dir.path() + "/out.hex";
      onlpt.insert(onlpt.end(), {"-p", "1"});
      a.insert(a.end(), {"-p", run.port});
      Ran r = b.run(a, o), p = lpt.run(onlpt);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, p.err);  // the chip model's violations among it, none
      if (a[0] != "read") {
        EXPECT_EQ(r.out, p.out);  // a read names its own file
      }
    };
    both({"write", hex});
    EXPECT_EQ(chipdiff(b.chip(), fresh), "");
    both({"verify", hex});
    std::string out = b.dir.path() + "/out.hex";
    both({"read", out});
    ChipImage read;
    std::string problem;
    ASSERT_TRUE(readchip(out, *t, read, problem)) << problem;
    EXPECT_EQ(chipdiff(read, fresh), "");
    both({"erase"});
    EXPECT_EQ(chipdiff(b.chip(), erasedchip(*t)), "");
    both({"blank"});
  }
}

// Lines wired other than -p names them: the probe finds no circuit, and
// nothing is written.
TEST(GpioChips, LinesWiredElsewhereAnswerNoProbe) {
  Bench b(chiptypes()[3]);
  RunOptions o;
  o.env["VKSIMGPIO"] = "gpio:gpiochip0:clk=17,data=27,busy=24,dir=22,vpp=5,d0=6";
  Ran r = b.run({"write", "-q", "-d", "16F84A", "-p", "gpio", b.file("f.hex", chiptext(everycell(chiptypes()[3])))}, o);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("el hardware del VELKO no se encontró"), std::string::npos) << r.err;
  EXPECT_EQ(access(b.chipfile.c_str(), F_OK), -1);  // the chip untouched: no chip file made
}

// A termination signal as a cycle begins: the cycle runs its whole time,
// nothing after it is written, every line goes idle (the chip model would
// report the voltage left on, or cut short), on one chip and on two.
TEST(GpioChips, ASignalInTheMiddleOfAWriteLeavesTheLinesIdle) {
  const TestChip& t = chiptypes()[3];
  for (std::string port : {"gpio", "gpio:gpiochip1:clk=0,data=1,busy=2,dir=3+gpiochip0:vpp=5,d0=6"}) {
    SCOPED_TRACE(port);
    Bench b(t);
    RunOptions o;
    o.env["VKSIGNAL"] = "TERM@write:0x0100";
    if (port != "gpio") o.env["VKSIMGPIO"] = port;
    ChipImage fresh = everycell(t);
    Ran r = b.run({"write", "-q", "-d", t.name, "-p", port, b.file("f.hex", chiptext(fresh))}, o);
    EXPECT_TRUE(r.signalled);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(chipdiff(b.chip(), writtenthrough(fresh, erasedchip(t), 0x0100)), "");
  }
}

// A malformed wiring in -p or VKLPT is a usage error; a chip the PC does not
// have is status 3.
TEST(GpioChips, WhatTheCommandLineRefuses) {
  struct Case {
    std::vector<std::string> args;
    std::string vklpt;
    int status;
    std::string err;
  } cases[] = {
      {{"read", "-d", "16F84A", "-p", "gpio:gpiochip0:clk=17"}, "", 2, "-p gpio:gpiochip0:clk=17: faltan las líneas"},
      {{"read", "-d", "16F84A"}, "gpio:x:clk=1", 2, "VKLPT=gpio:x:clk=1: faltan"},
      {{"read", "-d", "16F84A", "-p", "1", "-p", "gpio"}, "", 2, "las líneas GPIO son el único puerto"},
      {{"read", "-d", "16F84A", "-p", "gpio:gpiochip7"}, "", 3, "No se encontró el chip GPIO gpiochip7"},
      {{"read", "-d", "16F84A", "-p", "gpio:gpiochip1"}, "", 3, "El chip GPIO gpiochip1 no tiene la línea 17 (clk)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.vklpt);
    Bench b(chiptypes()[3]);
    RunOptions o;
    if (!c.vklpt.empty()) o.env["VKLPT"] = c.vklpt;
    std::vector<std::string> args = c.args;
    args.push_back(b.dir.path() + "/out.hex");
    Ran r = b.run(args, o);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// The interactive program with VKLPT naming GPIO lines: the same screens,
// the example loaded, programmed and verified through the lines, and the
// chip file then holds it.
TEST(GpioMenu, TheInteractiveProgramProgramsThroughTheLines) {
  const std::string example = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";
  std::map<unsigned, unsigned> words;
  std::string problem;
  ASSERT_TRUE(hexwords(readfile(example), words, problem)) << problem;
  const std::string twochips = "gpio:gpiochip1:clk=0,data=1,busy=2,dir=3+gpiochip0:vpp=5,d0=6";
  PtySession s(std::map<std::string, std::string>{{"VKLPT", twochips}, {"VKSIMGPIO", twochips}});
  ASSERT_TRUE(tomenu(s, 'F')) << s.screen();
  s.type("c");
  ASSERT_TRUE(s.waitfor("Archivo a cargar: "));
  s.type(example + "\r");
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
  s.type(" ");
  for (const char* command : {"p", "v"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
    s.type(command);
    ASSERT_TRUE(s.waitfor("Programación completa.")) << s.screen();
    ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
    EXPECT_EQ(s.screen().find("Error en"), std::string::npos) << s.screen();
    s.type(" ");
  }
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  EXPECT_EQ(leave(s), 0);
  EXPECT_EQ(s.output().find("velko: "), std::string::npos) << s.output();  // no violation
  ChipImage chip;
  ASSERT_TRUE(readchip(s.chipfile(), 1024, chip, problem)) << problem;
  EXPECT_EQ(chipdiff(chip, programmed(words, 1024, 0x3FF3)), "");
}

// Lines wired elsewhere: the start-up's warning, as for a port without the
// circuit.
TEST(GpioMenu, LinesWithoutTheCircuitGetTheWarning) {
  PtySession s(std::map<std::string, std::string>{{"VKLPT", "gpio:gpiochip1:clk=0,data=1,busy=2,dir=3,vpp=4,d0=5"}});
  ASSERT_TRUE(s.waitfor("no coloque el PIC in el zócalo."));
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Cuidado: el hardware del VELKO no se encontró!")) << s.screen();
  ASSERT_TRUE(s.waitfor("Presione otra tecla para continuar..."));
  s.type("s");
  EXPECT_EQ(s.waitexit(), 0);
}

class GpioOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim::startsim({sim::ChipType::PIC16F84A}));
    platform::usegpiod(&sim::gpiod());
    std::string problem;
    ASSERT_TRUE(platform::parsegpiowiring(platform::DEFAULTGPIO, wiring, problem));
    ASSERT_TRUE(sim::wiregpio(wiring, problem));
  }
  void TearDown() override {
    platform::usegpiod(nullptr);
    sim::stopsim();
  }
  platform::GpioWiring wiring;
};

// Requested, every output is at its idle level at once (the voltage off);
// closed, every line is released and the voltage's lines are at their
// pull-ups.
TEST_F(GpioOpen, TheOutputsAreRequestedIdleAndReleasedAtTheEnd) {
  std::string problem;
  auto p = GpioProgrammer::open(wiring, problem);
  ASSERT_TRUE(p) << problem;
  EXPECT_EQ(p->shown(), "gpiochip0 (pinctrl-bcm2711)");
  EXPECT_EQ(sim::gpiocalls().sets, 0u);
  EXPECT_EQ(sim::gpiolevel(0, 17), 0);  // clk
  EXPECT_EQ(sim::gpiolevel(0, 27), 0);  // data
  EXPECT_EQ(sim::gpiolevel(0, 22), 0);  // dir: the data line driven
  EXPECT_EQ(sim::gpiolevel(0, 5), 1);   // vpp: off
  EXPECT_EQ(sim::gpiolevel(0, 6), 1);   // d0
  EXPECT_FALSE(sim::lines().vpp);
  p->enter({});
  EXPECT_TRUE(sim::lines().vpp);
  p->close();
  EXPECT_FALSE(sim::lines().vpp);
  for (unsigned offset : {17u, 27u, 22u, 23u, 5u, 6u}) EXPECT_EQ(sim::gpiolevel(0, offset), -1) << offset;
  EXPECT_TRUE(sim::chip().violations().empty());
}

// A line another program holds is named with its consumer, and what was
// requested before it is let go again.
TEST_F(GpioOpen, ALineAnotherProgramHoldsIsNamedWithItsConsumer) {
  struct Case {
    unsigned offset;
    std::string consumer, said;
  } cases[] = {
      {27, "pigpiod", "La línea 27 del chip GPIO gpiochip0 la tiene otro programa: pigpiod."_cp},
      {23, "", "La línea 23 del chip GPIO gpiochip0 la tiene otro programa."_cp},
      {5, "", "Una de las líneas 17, 27, 22, 5 o 6 del chip GPIO gpiochip0 la tiene otro programa."_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    SetUp();
    sim::holdgpioline("gpiochip0", c.offset, c.consumer);
    std::string problem;
    EXPECT_FALSE(GpioProgrammer::open(wiring, problem));
    EXPECT_EQ(problem, c.said);
    for (unsigned offset : {17u, 22u, 6u}) EXPECT_EQ(sim::gpiolevel(0, offset), -1) << offset;
  }
}

}  // namespace
