// The USB adapter as the command line finds and uses it, through the real
// binary on the simulated PC's emulated FT232Rs (VKSIMFTDI's chip files,
// serial numbers VK000001 on, at usb 1-1 on): which one -p names, what is
// said when none or several fit, and a run the bus fails in the middle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/hextext.h"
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
