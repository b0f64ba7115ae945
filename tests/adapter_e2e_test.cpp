// The USB adapter as the command line finds and uses it, through the real
// binary on the simulated PC's emulated FT232Rs (VKSIMFTDI's chip files,
// serial numbers VK000001 on, at usb 1-1 on): which one -p names, what is
// said when none or several fit, and a run the bus fails in the middle;
// and the interactive program on the adapter VKLPT names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/hextext.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

const TestChip& F84A = testchip("16F84A");

std::string blinkpath() { return std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex"; }

TEST(Adapter, TheOneThePortNamesOrWhyNone) {
  struct Case {
    const char* what;
    std::vector<std::string> ports;  // -p's, or VKLPT's where "VKLPT=" begins it
    const char* adapters;            // VKSIMFTDI: the emulated adapters' chip files
    const char* faults;              // VKSIMUSB
    int status;
    std::vector<std::string> said;   // in standard error, each
    int written;                     // the adapter whose chip holds the file (1, 2), 0: none
  };
  const Case cases[] = {
      {"the only one", {"ftdi"}, "a.hex", "", 0, {}, 1},
      {"by VKLPT", {"VKLPT=ftdi"}, "a.hex", "", 0, {}, 1},
      {"by serial", {"ftdi:VK000002"}, "a.hex,b.hex", "", 0, {}, 2},
      {"by place", {"ftdi:usb:1-1"}, "a.hex,b.hex", "", 0, {}, 1},
      {"none", {"ftdi"}, "none", "", 3,
       {"velko: no se encontró ningún adaptador FTDI con bit-bang síncrono (FT232R, FT245R, FT2232C/D/H, FT232H)\n"}, 0},
      {"no such serial", {"ftdi:A1B2"}, "a.hex,b.hex", "", 3, {"velko: no se encontró el adaptador ftdi:A1B2\n"}, 0},
      {"several", {"ftdi"}, "a.hex,b.hex", "", 2,
       {"velko: ftdi: hay 2 adaptadores; elija uno con -p ftdi:SERIE o -p ftdi:usb:LUGAR:\n",
        "velko:   ftdi:VK000001          FT232R, FT232R USB UART, usb 1-1\n",
        "velko:   ftdi:VK000002          FT232R, FT232R USB UART, usb 1-2\n"},
       0},
      {"a place that is none", {"ftdi:usb:1-"}, "a.hex", "", 2, {"velko: puerto desconocido: ftdi:usb:1- ("}, 0},
      // Mid-run: status 3 and the cause, the voltage off (no violation of
      // the chip model, which would be said too).
      {"unplugged", {"ftdi"}, "a.hex", "unplug@20000", 3, {"velko: ftdi:VK000001: el adaptador se desconectó\n"}, 0},
      {"a sample lost", {"ftdi"}, "a.hex", "drop@3000", 3,
       {"velko: ftdi:VK000001: la muestra 3052 lee 21 en las patas que el adaptador maneja, no C0: se perdió la "
        "sincronía con el adaptador, o una de sus patas está en corto\n"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    RunOptions o;
    o.env["VKSIM"] = dir.path() + "/chip.hex";
    o.env["VKCHIP"] = F84A.name;
    std::string list = c.adapters;
    for (size_t at; (at = list.find("a.hex")) != std::string::npos || (at = list.find("b.hex")) != std::string::npos;)
      list.replace(at, 5, dir.path() + "/" + (list[at] == 'a' ? "A" : "B") + ".hex");
    o.env["VKSIMFTDI"] = list;
    o.env["VKSIMUSB"] = c.faults;
    std::vector<std::string> args = {"write", "-q", "-d", F84A.name, blinkpath()};
    for (const std::string& p : c.ports) {
      if (p.rfind("VKLPT=", 0) == 0) o.env["VKLPT"] = p.substr(6);
      else args.insert(args.begin() + 1, {"-p", p});
    }
    Ran r = runvelko(args, o);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.said.empty()) {
      EXPECT_EQ(r.err, "");
    }
    size_t at = 0;
    for (const std::string& line : c.said) {
      size_t found = r.err.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << " in\n" << r.err;
      if (found != std::string::npos) at = found + line.size();
    }
    // A whole line said alone.
    if (c.said.size() == 1 && c.said[0].back() == '\n') {
      EXPECT_EQ(r.err, c.said[0]);
    }
    if (!c.written) continue;
    std::map<unsigned, unsigned> words;
    std::string problem;
    ASSERT_TRUE(hexwords(readfile(blinkpath()), words, problem)) << problem;
    for (int n = 1; n <= 2; ++n) {
      std::string file = dir.path() + (n == 1 ? "/A.hex" : "/B.hex");
      ChipImage chip;
      if (access(file.c_str(), F_OK) != 0) {
        EXPECT_NE(n, c.written) << file;
        continue;
      }
      ASSERT_TRUE(readchip(file, F84A, chip, problem)) << problem;
      EXPECT_EQ(chip.program[0] == words.at(0), n == c.written) << file;
    }
  }
}

}  // namespace

namespace {

// A read on a noisy line (a status read in about a thousand wrong): on the
// adapter every word's three reads go out with the rest of its memory's,
// and a word whose three do not agree is read again from a new mode entry;
// the file is the chip's, as a read on the port gives it.
TEST(Adapter, ANoisyReadGivesWhatThePortReads) {
  const Bench b(F84A);
  b.setchip(junkchip(F84A, 0x3FF2));
  std::string onport = b.dir.path() + "/port.hex";
  ASSERT_EQ(b.run({"read", "-q", "-d", F84A.name, onport}).status, 0);
  for (const char* noise : {"noisy:1", "noisy:7"}) {
    SCOPED_TRACE(noise);
    RunOptions o;
    o.env["VKFAULT"] = noise;
    std::string onadapter = b.dir.path() + "/adapter.hex";
    Ran r = b.run({"read", "-q", "-p", "ftdi", "-d", F84A.name, onadapter}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readfile(onadapter), readfile(onport));
  }
}

}  // namespace

namespace {

// diagnose on the adapter: the causes name the connector's pins and, beside
// each, the adapter's pin wired to it.
TEST(Adapter, DiagnoseNamesTheAdaptersPinsBesideTheConnectors) {
  const Bench b(F84A);
  RunOptions o;
  o.env["VKFAULT"] = "clockopen";
  Ran port = b.run({"diagnose", "-d", F84A.name}, o);
  Ran adapter = b.run({"diagnose", "-p", "ftdi", "-d", F84A.name}, o);
  EXPECT_EQ(port.status, adapter.status);
  EXPECT_NE(port.out.find("con el conector (pata 1, Strobe).\n"), std::string::npos) << port.out;
  EXPECT_NE(adapter.out.find("con el conector (pata 1, Strobe; TXD del adaptador).\n"), std::string::npos)
      << adapter.out;
  EXPECT_NE(adapter.out.find("Adaptador ftdi:VK000001 (FT232R, usb 1-1): abierto y tomado"), std::string::npos)
      << adapter.out;
}

}  // namespace

namespace {

// The interactive program from its start: the example loaded, programmed
// and verified, and left. What the terminal received; empty when a screen
// did not come.
std::string programblink(PtySession& s) {
  if (!tomenu(s, 'F')) return "";
  s.type("c");
  if (!s.waitfor("Archivo a cargar: ") || !s.waitlinemode()) return "";
  s.type(blinkpath() + "\r");
  if (!s.waitfor("Presione una tecla para continuar...")) return "";
  s.type(" ");
  for (const char* command : {"p", "v"}) {
    if (!s.waitfor("Su Elección (C,E,B,P,V,A,S): ")) return "";
    s.type(command);
    if (!s.waitfor("Programación completa.") || !s.waitfor("Presione una tecla para continuar...")) return "";
    s.type(" ");
  }
  if (!s.waitfor("Su Elección (C,E,B,P,V,A,S): ") || leave(s) != 0) return "";
  return s.output();
}

// VKLPT naming an adapter, each form: the example programmed and verified
// through it, judged by its chip's model (no violation said, the chip file
// holding the file's words), on the very screens of a parallel port but
// for the header's port line.
TEST(AdapterMenu, ProgramsAndVerifiesThroughTheAdapterVklptNames) {
  std::map<unsigned, unsigned> words;
  std::string problem;
  ASSERT_TRUE(hexwords(readfile(blinkpath()), words, problem)) << problem;
  PtyOptions parallel;
  parallel.stderrfile = true;
  PtySession lpt(parallel);
  std::string screens = programblink(lpt);
  ASSERT_NE(screens, "") << lpt.output();
  const std::string header = "Usando LPT1 en 378H\n";
  size_t at = screens.find(header);
  ASSERT_NE(at, std::string::npos);
  for (; at != std::string::npos; at = screens.find(header)) screens.erase(at, header.size());

  struct Case {
    const char* vklpt;
    int adapters;  // emulated adapters, A.hex and B.hex; 0: VKSIMFTDI unset (LPT1's chip on one)
    int written;   // the adapter whose chip takes the file; 0: LPT1's chip file
  };
  const Case cases[] = {{"ftdi", 0, 0}, {"ftdi:VK000002", 2, 2}, {"ftdi:usb:1-1", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vklpt);
    TempDir dir;
    PtyOptions o;
    o.stderrfile = true;
    o.env["VKLPT"] = c.vklpt;
    if (c.adapters) o.env["VKSIMFTDI"] = dir.path() + "/A.hex," + dir.path() + "/B.hex";
    PtySession s(o);
    EXPECT_EQ(programblink(s), screens) << s.output();
    EXPECT_EQ(s.errors(), "");  // no violation, no failure of the bus
    std::string file = c.written == 0 ? s.chipfile() : dir.path() + (c.written == 1 ? "/A.hex" : "/B.hex");
    ChipImage chip;
    ASSERT_TRUE(readchip(file, F84A, chip, problem)) << problem;
    EXPECT_EQ(chipdiff(chip, programmed(words, 1024, 0x3FF3)), "");
  }
}

// An adapter that cannot be opened is a port that cannot be opened: the
// reason, then the warning of a circuit not found, where S ends the
// program.
TEST(AdapterMenu, OneThatCannotBeOpenedIsShownAsAPortThatCannotBe) {
  struct Case {
    const char* vklpt;
    const char* adapters;  // VKSIMFTDI, "A,B" for two
    const char* said;
  };
  const Case cases[] = {
      {"ftdi", "none", "no se encontró ningún adaptador FTDI con bit-bang síncrono"},
      {"ftdi", "A,B", "ftdi: hay 2 adaptadores; elija uno con -p ftdi:SERIE o -p ftdi:usb:LUGAR:\n"
                      "  ftdi:VK000001          FT232R, FT232R USB UART, usb 1-1\n"
                      "  ftdi:VK000002          FT232R, FT232R USB UART, usb 1-2\n"},
      {"ftdi:A1B2", "A", "no se encontró el adaptador ftdi:A1B2\n"},
      // Nothing of VKLPT reaches the terminal raw.
      {"ftdi:\x1b[2J", "A", "no se encontró el adaptador ftdi:\\x1b[2J\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vklpt);
    TempDir dir;
    std::string list = c.adapters;
    if (list != "none") list = dir.path() + "/A.hex" + (list == "A,B" ? "," + dir.path() + "/B.hex" : "");
    PtySession s(std::map<std::string, std::string>{{"VKLPT", c.vklpt}, {"VKSIMFTDI", list}});
    ASSERT_TRUE(s.waitfor(c.said)) << s.output();
    ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
    EXPECT_EQ(s.output().find("Usando LPT"), std::string::npos);
    s.type(" ");
    ASSERT_TRUE(s.waitfor("Cuidado: el hardware del VELKO no se encontró!")) << s.screen();
    ASSERT_TRUE(s.waitfor("Presione otra tecla para continuar..."));
    s.type("s");
    EXPECT_EQ(s.waitexit(), 0);
  }
}

// A termination request in the middle of programming on the adapter: the
// program ends by it with the adapter closed as on the command line, the
// voltage off at the end of the trace and no violation said.
TEST(AdapterMenu, ASignalMidProgrammingEndsWithTheVoltageOff) {
  TempDir dir;
  const std::string vcd = dir.path() + "/run.vcd";
  PtyOptions o;
  o.stderrfile = true;
  o.env["VKLPT"] = "ftdi";
  o.env["VKTRACE"] = vcd;
  o.env["VKSIGNAL"] = std::to_string(SIGTERM) + "@write:0x0004";
  PtySession s(o);
  ASSERT_TRUE(tomenu(s, 'F')) << s.output();
  s.type("c");
  ASSERT_TRUE(s.waitfor("Archivo a cargar: ") && s.waitlinemode());
  s.type(blinkpath() + "\r");
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  s.type("p");
  EXPECT_EQ(s.waitexit(), 128 + SIGTERM) << s.output();
  EXPECT_EQ(s.signalled(), SIGTERM);
  EXPECT_EQ(s.errors(), "");
  EXPECT_EQ(lastvalue(readfile(vcd), "socket", "pin4_vpp"), "0");
}

// Whether the socket's pin in the trace was ever high.
bool everhigh(const std::string& vcd, const std::string& wire) {
  std::string id;
  std::istringstream in(vcd);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first, type, width, code, name;
    words >> first;
    if (first == "$var" && (words >> type >> width >> code >> name) && name == wire) id = code;
    else if (!id.empty() && line == "1" + id) return true;
  }
  return false;
}

// The device menu's circuit test on the adapter's pins: at stage 2 the
// voltage is on, and a termination request there takes it off on the way
// out, with no violation of the chip in the socket.
TEST(AdapterMenu, TheCircuitTestSetsTheAdaptersPins) {
  TempDir dir;
  const std::string vcd = dir.path() + "/run.vcd";
  PtyOptions o;
  o.stderrfile = true;
  o.env["VKLPT"] = "ftdi";
  o.env["VKTRACE"] = vcd;
  PtySession s(o);
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar...")) << s.output();
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,F,3,P): ")) << s.output();
  s.type("p");
  for (const char* title : {"sin el PIC en el zócalo.", "PRUEBA 1\n", "PRUEBA 2\n"}) {
    ASSERT_TRUE(s.waitfor(title) && s.waitfor("Presione una tecla para continuar...")) << s.output();
    if (std::string(title) != "PRUEBA 2\n") s.type(" ");
  }
  s.signal(SIGTERM);
  EXPECT_EQ(s.waitexit(), 128 + SIGTERM);
  EXPECT_EQ(s.errors(), "");
  const std::string trace = readfile(vcd);
  EXPECT_TRUE(everhigh(trace, "pin4_vpp"));
  EXPECT_EQ(lastvalue(trace, "socket", "pin4_vpp"), "0");
}

}  // namespace
