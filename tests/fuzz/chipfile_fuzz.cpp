// Fuzzes the simulated chip file's reader: whatever the text, it ends with
// a chip or a problem; a chip read is one a chip file can hold, and what
// the writer makes of it reads back as the same chip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/chip.h"
#include "sim/chipfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& types = sim::alltypes();
  sim::ChipType type = types[data[0] % types.size()].type;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  sim::Memory mem;
  std::string problem;
  if (!sim::parsechiphex(text, type, mem, problem)) {
    if (problem.empty()) std::abort();
    return 0;
  }
  for (unsigned i = 0; i < sim::programsize(type); ++i)
    if (mem.program[i] > 0x3FFF) std::abort();
  for (uint16_t w : mem.id)
    if (w > 0x3FFF) std::abort();
  if (mem.config > 0x3FFF || mem.config2 > 0x3FFF) std::abort();
  sim::Memory again;
  if (!sim::parsechiphex(sim::chiphex(type, mem), type, again, problem)) std::abort();
  if (std::memcmp(mem.program, again.program, sim::programsize(type) * sizeof(uint16_t)) ||
      std::memcmp(mem.id, again.id, sizeof mem.id) || mem.config != again.config || mem.config2 != again.config2 ||
      std::memcmp(mem.eeprom, again.eeprom, sizeof mem.eeprom))
    std::abort();
  return 0;
}
