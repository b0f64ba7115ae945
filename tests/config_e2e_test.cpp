// The configuration word composed in the editor reaches the chip: the real
// program in a pseudo-terminal, on the simulated programmer, and the chip
// file read back with a reader of its own.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/e2e.h"
#include "support/pty.h"

namespace {

struct Outcome {
  int status = -1;
  std::string output;  // the terminal, stderr included
  ChipImage chip = erasedchip(1024);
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
  else readchip(s.chipfile(), 1024, r.chip, r.problem);
  return r;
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
    // Every other cell stays erased.
    ChipImage expected = erasedchip(1024);
    expected.config = c.word;
    EXPECT_EQ(chipdiff(r.chip, expected), "") << c.chiptype;
  }
}

}  // namespace
