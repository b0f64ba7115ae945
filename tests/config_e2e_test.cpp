// The configuration word composed in the editor reaches the chip: the real
// program in a pseudo-terminal, on the simulated programmer, and the chip
// file read back with a reader of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty.h"

namespace {

// Intel HEX to bytes by address: data records, extended linear and segment
// addresses, the end record. Empty, with the reason, on any fault.
std::map<uint32_t, uint8_t> readhex(const std::string& path, std::string& problem) {
  std::map<uint32_t, uint8_t> bytes;
  std::ifstream in(path);
  if (!in) {
    problem = "cannot open " + path;
    return {};
  }
  std::string line;
  uint32_t upper = 0;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<unsigned> b;
    for (size_t i = 1; i + 1 < line.size(); i += 2) b.push_back(unsigned(std::stoul(line.substr(i, 2), nullptr, 16)));
    unsigned sum = 0;
    for (unsigned v : b) sum += v;
    if (line[0] != ':' || line.size() % 2 == 0 || b.size() < 5 || b.size() != b[0] + 5u || sum % 256 != 0) {
      problem = "line " + std::to_string(n) + ": not a good record";
      return {};
    }
    uint32_t address = (b[1] << 8) | b[2];
    switch (b[3]) {
      case 0:
        for (unsigned i = 0; i < b[0]; ++i) bytes[upper + address + i] = uint8_t(b[4 + i]);
        break;
      case 1:
        return bytes;
      case 2:
        upper = ((b[4] << 8) | b[5]) << 4;
        break;
      case 4:
        upper = ((b[4] << 8) | b[5]) << 16;
        break;
    }
  }
  problem = "no end record";
  return {};
}

// A device word stands at twice its address, low byte first.
std::map<uint32_t, unsigned> words(const std::map<uint32_t, uint8_t>& bytes) {
  std::map<uint32_t, unsigned> out;
  for (const auto& [a, v] : bytes) out[a / 2] |= a % 2 ? unsigned(v) << 8 : v;
  return out;
}

struct Outcome {
  int status = -1;
  std::string output;  // the terminal, stderr included
  std::map<uint32_t, unsigned> chip;
  std::string problem;
};

// Starts on a fresh erased chip of this type, chooses the device, composes
// a word from four answers, programs, and leaves; then reads the chip file.
Outcome composeandprogram(const char* chiptype, char device, const std::string& answers) {
  Outcome r;
  PtySession s(std::map<std::string, std::string>{{"VKCHIP", chiptype}});
  if (!tomenu(s, device)) {
    r.problem = "no main menu";
    return r;
  }
  const char* prompts[] = {"(X,L,R,H,V): ", "(A,D,V): ", "(A,D,V): ", "(A,D,V): "};
  s.type("a");
  for (size_t i = 0; i < 4; ++i) {
    if (!s.waitfor(prompts[i])) {
      r.problem = "no prompt for answer " + std::to_string(i + 1);
      return r;
    }
    s.type(std::string(1, answers[i]));
  }
  bool ok = s.waitfor("La configuración es: ") && s.waitfor("Presione una tecla para continuar...");
  s.type(" ");
  ok = ok && s.waitfor("(C,E,B,P,V,A,S): ");
  s.type("p");
  ok = ok && s.waitfor("Presione una tecla para continuar...");
  s.type(" ");
  ok = ok && s.waitfor("(C,E,B,P,V,A,S): ");
  s.type("s");
  ok = ok && s.waitfor("(S,N): ");
  s.type("s");
  ok = ok && s.waitfor("Saque el PIC del zócalo ahora.") && s.waitfor("Presione una tecla para continuar...");
  s.type(" ");
  r.status = s.waitexit();
  r.output = s.output();
  if (!ok) r.problem = "a screen did not come";
  else r.chip = words(readhex(s.chipfile(), r.problem));
  return r;
}

// Every cell but the configuration word as an erased chip holds it.
std::string othercells(const std::map<uint32_t, unsigned>& chip) {
  std::ostringstream bad;
  for (const auto& [a, v] : chip) {
    if (a == 0x2007) continue;
    unsigned erased = a >= 0x2100 ? 0x00FF : 0x3FFF;
    if (v != erased) bad << std::hex << a << "=" << v << " ";
  }
  return bad.str();
}

TEST(ConfigEndToEnd, TheComposedWordIsWrittenAtTheConfigurationAddress) {
  struct Case {
    const char* chiptype;
    char device;
    const char* answers;  // oscillator, watchdog, power-up timer, protection
    unsigned word;
  } cases[] = {
      // XT, watchdog off, power-up timer on (bit 3 clear), unprotected:
      // _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF.
      {"16F84", 'F', "xdad", 0x3FF1},
      // HS, watchdog on, power-up timer off (bit 3 clear here), unprotected.
      {"16C84", 'C', "hadd", 0x3FF6},
      // Protected: with no program in the image only the configuration word
      // is written and read back, which the chip allows.
      {"16F84", 'F', "xaaa", 0x0005},
  };
  for (const auto& c : cases) {
    Outcome r = composeandprogram(c.chiptype, c.device, c.answers);
    ASSERT_EQ(r.problem, "") << c.chiptype << "\n" << r.output;
    EXPECT_EQ(r.status, 0) << c.chiptype;
    // The program command writes the word alone and reads it back.
    EXPECT_NE(r.output.find("Memoria de Configuración: programando...\n2007\b\b\b\b"), std::string::npos)
        << c.chiptype << "\n" << r.output;
    EXPECT_NE(r.output.find("Programación completa."), std::string::npos) << c.chiptype;
    EXPECT_EQ(r.output.find("velko: "), std::string::npos) << c.chiptype << "\n" << r.output;
    ASSERT_EQ(r.chip.count(0x2007), 1u) << c.chiptype;
    EXPECT_EQ(r.chip.at(0x2007), c.word) << c.chiptype;
    EXPECT_EQ(othercells(r.chip), "") << c.chiptype;
  }
}

}  // namespace
