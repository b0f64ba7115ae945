// The real program in a terminal on the simulated programmer: load the
// example, program, verify, leave; the chip file then holds the example.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/e2e.h"
#include "support/pty.h"

namespace {

const std::string EXAMPLE = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";

TEST(OperationsEndToEnd, LoadProgramVerifyAndLeave) {
  std::map<unsigned, unsigned> example;
  std::string problem;
  ASSERT_TRUE(hexwords(readfile(EXAMPLE), example, problem)) << problem;

  PtySession s;
  ASSERT_TRUE(tomenu(s, 'F'));
  s.type("c");
  ASSERT_TRUE(s.waitfor("Archivo a cargar: "));
  s.type(EXAMPLE + "\r");
  ASSERT_TRUE(s.waitfor("Carga completa."));
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
  s.type(" ");
  for (const char* command : {"p", "v"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
    s.type(command);
    ASSERT_TRUE(s.waitfor(*command == 'p' ? "programando..." : "verificando..."));
    ASSERT_TRUE(s.waitfor("Programación completa.")) << s.screen();
    ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
    EXPECT_EQ(s.screen().find("Error en"), std::string::npos) << s.screen();
    s.type(" ");
  }
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  EXPECT_EQ(leave(s), 0);
  // The simulated chip reports broken timing on stderr at exit.
  EXPECT_EQ(s.output().find("velko: "), std::string::npos) << s.output();

  // Each region from its first word through the highest the example sets;
  // the gaps between its records hold 0 in the image and are written so.
  ChipImage chip;
  ASSERT_TRUE(readchip(s.chipfile(), 1024, chip, problem)) << problem;
  ChipImage expected = programmed(example, 1024, 0x3FF3);
  EXPECT_EQ(chipdiff(chip, expected), "");
  EXPECT_EQ(expected.program[0x16], example.at(0x16));  // the example's last program word
  EXPECT_EQ(expected.program[0x17], 0x3FFFu);
  EXPECT_EQ(chip.config, 0x3FF1u);
}

}  // namespace
