// The golden outputs' own form: a compact trace that any change to the
// trace still changes, at the line of the frame where it happens, however
// it folds; and masks that hide what varies between runs and nothing
// beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "golden/golden.h"

namespace {

// A trace of ten increments at addresses 1 to 10, each a clock pulse that
// the chip takes on its fall; edit changes frame n's: when the clock
// rises (ns after the frame before), when it falls (ns after the rise),
// the falling edge's line (another value, one more, none).
struct Edit {
  int frame = -1;
  int rises = 2000;
  int falls = 1000;
  std::string line = "0,";
  std::string version = "velko";
};

std::string trace(const Edit& e = {}) {
  std::string t = "$version " + e.version +
                  " $end\n$timescale 1ns $end\n$scope module socket $end\n$var wire 1 , pin12_clock $end\n"
                  "$var wire 1 0 pin4_vpp $end\n$var string 1 2 command $end\n$upscope $end\n"
                  "$enddefinitions $end\n#0\n$dumpvars\nx,\nx0\n$end\n0,\n00\n#5000\n10\n";
  unsigned long ns = 10000;
  for (int n = 1; n <= 10; ++n) {
    char address[8];
    std::snprintf(address, sizeof address, "%04X", n);
    int rises = n == e.frame ? e.rises : 2000, falls = n == e.frame ? e.falls : 1000;
    t += "#" + std::to_string(ns + unsigned(rises)) + "\n1,\n";
    ns += unsigned(rises + falls);
    t += "#" + std::to_string(ns) + "\n" + (n == e.frame ? e.line : "0,") + "\n";
    t += "sincrement_address@0x" + std::string(address) + " 2\n";
  }
  return t + "#" + std::to_string(ns) + "\n00\n";
}

std::vector<std::string> compact(const std::string& vcd) {
  golden::Scenario s;
  s.args = {"blank"};
  golden::Outcome o;
  o.status = 0;
  o.chip = "\x01none";
  o.trace = vcd;
  return golden::render(s, o, false).lines;
}

TEST(GoldenForm, EveryChangeToATraceChangesTheLineOfItsFrame) {
  const std::vector<std::string> base = compact(trace());
  // Alike frames fold: the ten increments take a few lines.
  size_t framelines = 0;
  for (const std::string& l : base) framelines += l.find("increment_address") != std::string::npos;
  EXPECT_LT(framelines, 3u);

  struct Case {
    const char* what;
    Edit edit;
    bool atframe;  // frame 5 gets a line of its own, unlike any before
  } cases[] = {
      {"an edge inside the frame one nanosecond later", {5, 2001, 999}, true},
      {"the frame's last edge one nanosecond later", {5, 2000, 1001}, true},
      {"an edge of another value", {5, 2000, 1000, "1,"}, true},
      {"an edge more", {5, 2000, 1000, "0,\n00"}, true},
      {"an edge fewer", {5, 2000, 1000, ""}, true},
      {"a header of its own", {-1, 2000, 1000, "0,", "velko 2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> edited = compact(trace(c.edit));
    ASSERT_NE(edited, base);
    std::string own, digest;
    for (const std::string& l : edited) {
      if (l.find("@0x0005") != std::string::npos) own = l;
      if (l.find("sha256") != std::string::npos) digest = l;
    }
    EXPECT_EQ(!own.empty(), c.atframe);
    for (const std::string& l : base) EXPECT_NE(l, own);
    EXPECT_EQ(std::find(base.begin(), base.end(), digest), base.end());
  }
}

TEST(GoldenForm, MasksHideWhatVariesAndNothingElse) {
  struct Case {
    const char* text;
    const char* masked;
  } cases[] = {
      {"Version of Jan  3 2026 13:21:09\n", "Version of <build stamp>\n"},
      {"velko 1.0 (Dec 25 2026 01:02:03)\n", "velko 1.0 (<build stamp>)\n"},
      {"Escribiendo: 31 de 31 palabras, 12.3 s\n", "Escribiendo: 31 de 31 palabras, T s\n"},
      {"LPT2: Borrando: 3 de 3 fases, 0.0 s\n", "LPT2: Borrando: 3 de 3 fases, T s\n"},
      {"{\"time\":\"2026-12-25T01:39:50.486Z\",\"port\":\"LPT1\",\"duration_s\":9.65}\n",
       "{\"time\":\"T\",\"port\":\"LPT1\",\"duration_s\":T}\n"},
      {"/tmp/velkoAB12/state/velko/16F628A-eeprom-20261225T013950-4242.hex\n",
       "$DIR/state/velko/16F628A-eeprom-<time>-<pid>.hex\n"},
      // What the program or the chip model says of its own virtual time stays.
      {"velko: PIC simulado, a los 0.000061 s: flanco de reloj 2.000 µs después\n",
       "velko: PIC simulado, a los 0.000061 s: flanco de reloj 2.000 µs después\n"},
      {"Error en 0012: Esperando 2805, encontrado 0000.\n", "Error en 0012: Esperando 2805, encontrado 0000.\n"},
      {"{\"serial\":1000,\"words_written\":33}\n", "{\"serial\":1000,\"words_written\":33}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(golden::masked(c.text, "/tmp/velkoAB12"), c.masked) << c.text;
}

}  // namespace
