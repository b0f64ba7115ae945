// The real program in a terminal on the simulated programmer: load the
// example, program, verify, leave; the chip file then holds the example.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/pty.h"

namespace {

const std::string EXAMPLE = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";

// The bytes of an Intel HEX file by address: data records (00) and
// extended linear address records (04), up to the end-of-file record (01).
// Checks every record's checksum; false for anything else.
bool readhex(const std::string& path, std::map<uint32_t, uint8_t>& bytes) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  uint32_t upper = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return false;
    std::vector<uint8_t> r;
    for (size_t i = 1; i < line.size(); i += 2) r.push_back(uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
    if (r.size() != size_t(r[0]) + 5) return false;
    uint8_t sum = 0;
    for (uint8_t b : r) sum = uint8_t(sum + b);
    if (sum != 0) return false;
    uint32_t address = uint32_t(r[1] << 8 | r[2]);
    switch (r[3]) {
      case 0:
        for (size_t i = 0; i < r[0]; ++i) bytes[upper + address + uint32_t(i)] = r[4 + i];
        break;
      case 1:
        return true;
      case 4:
        upper = uint32_t(r[4] << 8 | r[5]) << 16;
        break;
      default:
        return false;
    }
  }
  return false;
}

// The word at a device address: two bytes at twice it, low byte first;
// fallback when the file has neither byte.
int wordat(const std::map<uint32_t, uint8_t>& bytes, uint32_t address, int fallback) {
  auto lo = bytes.find(2 * address), hi = bytes.find(2 * address + 1);
  if (lo == bytes.end() && hi == bytes.end()) return fallback;
  return (lo == bytes.end() ? 0 : lo->second) | (hi == bytes.end() ? 0 : hi->second) << 8;
}

TEST(OperationsEndToEnd, LoadProgramVerifyAndLeave) {
  std::map<uint32_t, uint8_t> example, chip;
  ASSERT_TRUE(readhex(EXAMPLE, example));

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
  s.type("s");
  ASSERT_TRUE(s.waitfor("Su Elección (S,N): "));
  s.type("s");
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar..."));
  s.type(" ");
  EXPECT_EQ(s.waitexit(), 0);
  // The simulated chip reports broken timing on stderr at exit.
  EXPECT_EQ(s.output().find("velko: "), std::string::npos) << s.output();

  ASSERT_TRUE(readhex(s.chipfile(), chip));
  // Program words up to the highest one the example sets; the gaps between
  // its records hold 0 in the image, and are written as such.
  uint32_t top = 0;
  for (const auto& [address, value] : example)
    if (address < 0x4000) top = address / 2 + 1;
  ASSERT_EQ(top, 0x17u);
  for (uint32_t w = 0; w < 1024; ++w)
    EXPECT_EQ(wordat(chip, w, 0x3FFF), w < top ? wordat(example, w, 0) : 0x3FFF) << "word " << w;
  for (uint32_t w = 0x2000; w < 0x2004; ++w)
    EXPECT_EQ(wordat(chip, w, 0x3FFF), wordat(example, w, 0x3FFF)) << "ID word " << w;
  EXPECT_EQ(wordat(chip, 0x2007, 0x3FFF), 0x3FF1);
  EXPECT_EQ(wordat(example, 0x2007, -1), 0x3FF1);
  for (uint32_t w = 0x2100; w < 0x2140; ++w)
    EXPECT_EQ(wordat(chip, w, 0x00FF), wordat(example, w, 0x00FF)) << "EEPROM byte " << w;
}

}  // namespace
