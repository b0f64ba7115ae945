// The circuit between the port's registers and the socket.
#include <gtest/gtest.h>

#include <vector>

#include "sim/circuit.h"

namespace {

using sim::Chip;
using sim::Circuit;

int VPPOFF = 0;
void countvppoff() { ++VPPOFF; }

// Control values as the line driver builds them.
constexpr uint8_t CLOCKLOW = 0x01, DATALOW = 0x02, VPPOFF_BIT = 0x04, WRITABLE = 0x08;

struct Bench {
  explicit Bench(bool withchip = true, sim::ChipType type = sim::ChipType::PIC16F84, sim::CircuitFaults faults = {})
      : chip(type), circuit(withchip ? &chip : nullptr, t, countvppoff, faults) {}
  uint64_t t = 0;
  Chip chip;
  Circuit circuit;
  void control(uint8_t value) {
    circuit.write(2, value);
    t += 1000;
  }
  bool busyset() { return circuit.read(1) & 0x80; }
  // Voltage on with clock and data low, then a command, the PC driving.
  void command(unsigned code) {
    control(WRITABLE | DATALOW | CLOCKLOW | VPPOFF_BIT);
    control(WRITABLE | DATALOW | CLOCKLOW);
    t += 10000;
    for (int i = 0; i < 6; ++i) {
      uint8_t d = (code >> i) & 1 ? 0 : DATALOW;
      control(WRITABLE | d | CLOCKLOW);
      control(WRITABLE | d);
      control(WRITABLE | d | CLOCKLOW);
    }
  }
};

// The probe, as the program runs it with the socket empty: the line driven
// high reads low at the junction (D1), released it reads high (the pull-up).
bool probe(Bench& b) {
  b.control(WRITABLE | VPPOFF_BIT | CLOCKLOW);
  bool driven = b.busyset();
  b.control(VPPOFF_BIT | CLOCKLOW);
  return driven && !b.busyset();
}

// Word 0 read through the port: the read command, the line let go, 16
// clocks each sampled after its fall; then the voltage off.
uint16_t readword(Bench& b) {
  b.command(4);
  b.control(CLOCKLOW);
  uint16_t w = 0;
  for (int i = 0; i < 16; ++i) {
    b.control(0);
    b.control(CLOCKLOW);
    if (i >= 1 && i <= 14 && !b.busyset()) w |= uint16_t(1 << (i - 1));
  }
  b.control(WRITABLE | DATALOW | CLOCKLOW | VPPOFF_BIT);
  return w;
}

TEST(Circuit, ControlBitsDriveTheSocketPins) {
  struct Case {
    uint8_t control;
    bool clock, data, vpp, pcdrives, busyset;
  } cases[] = {
      {0x0F, false, false, false, true, true},   // idle
      {0x08, true, true, true, true, true},      // all up, voltage on
      {0x0D, false, true, false, true, true},    // the probe's first state
      {0x05, false, true, false, false, false},  // released: pulled up, the probe's second
      {0x07, false, true, false, false, false},  // released whatever bit 1 says
      {0x0E, true, false, false, true, true},
  };
  for (bool withchip : {true, false}) {
    for (const auto& c : cases) {
      Bench b(withchip);
      b.control(c.control);
      sim::Lines l = b.circuit.lines();
      EXPECT_EQ(l.clock, c.clock) << int(c.control);
      EXPECT_EQ(l.data, c.data) << int(c.control);
      EXPECT_EQ(l.vpp, c.vpp) << int(c.control);
      EXPECT_EQ(l.pcdrives, c.pcdrives) << int(c.control);
      EXPECT_FALSE(l.chipdrives);
      EXPECT_EQ(b.busyset(), c.busyset) << int(c.control);
      EXPECT_EQ(b.circuit.read(1) & 0x7F, 0x7F);  // unconnected inputs float high
      EXPECT_EQ(b.circuit.read(2), c.control);
    }
  }
}

TEST(Circuit, StatusFollowsTheChipOnlyWhileTheLineIsReleased) {
  Bench b;
  b.chip.mem.program[0] = 0x0002;  // bit 0 low, bit 1 high
  b.command(4);
  b.control(WRITABLE | CLOCKLOW);  // the PC drives the line high: junction low all the same
  EXPECT_TRUE(b.busyset());
  b.control(CLOCKLOW);             // released, nothing driving it yet: high
  EXPECT_FALSE(b.busyset());
  b.control(0);
  b.control(CLOCKLOW);
  b.control(0);                    // 2nd rising edge: the chip drives bit 0, low
  EXPECT_TRUE(b.circuit.lines().chipdrives);
  EXPECT_FALSE(b.circuit.lines().data);
  EXPECT_TRUE(b.busyset());
  b.control(CLOCKLOW);
  EXPECT_TRUE(b.busyset());
  b.control(0);                    // bit 1, high
  EXPECT_FALSE(b.busyset());
  EXPECT_TRUE(b.chip.violations().empty());
}

TEST(Circuit, AnEmptySocketReadsOne) {
  Bench b(false);
  b.command(4);
  b.control(CLOCKLOW);
  for (int i = 0; i < 16; ++i) {
    b.control(0);
    b.control(CLOCKLOW);
    EXPECT_FALSE(b.busyset());  // Busy high: the read-back is 1
  }
  sim::OpenPort nothing;
  EXPECT_EQ(nothing.read(1), 0x7F);  // a port with nothing attached reads 1 too
}

TEST(Circuit, TellsWhenTheVoltageGoesOff) {
  Bench b;
  VPPOFF = 0;
  b.control(0x0F);
  b.control(0x0F);
  EXPECT_EQ(VPPOFF, 0);
  b.control(0x0B);
  b.circuit.write(0, 0x00);  // the data register switches nothing
  EXPECT_TRUE(b.circuit.lines().vpp);
  b.control(0x0F);
  b.control(0x0F);
  EXPECT_EQ(VPPOFF, 1);
}

TEST(Circuit, TraceRecordsEachAccessWithTheLinesAfterIt) {
  Bench b;
  b.circuit.tracing = true;
  b.control(0x0F);
  b.circuit.write(0, 0x01);
  b.circuit.read(1);
  ASSERT_EQ(b.circuit.trace.size(), 3u);
  const sim::Access& a = b.circuit.trace[0];
  EXPECT_EQ(a.ns, 0u);
  EXPECT_EQ(a.reg, 2);
  EXPECT_TRUE(a.write);
  EXPECT_EQ(a.value, 0x0F);
  EXPECT_TRUE(a.lines.pcdrives);
  EXPECT_FALSE(a.lines.junction);
  EXPECT_EQ(b.circuit.trace[1].reg, 0);
  EXPECT_EQ(b.circuit.trace[2].reg, 1);
  EXPECT_FALSE(b.circuit.trace[2].write);
  EXPECT_EQ(b.circuit.trace[2].value, 0xFF);
}

// Each fault through the same pins as the real broken circuit: what the
// probe and a read of word 0 (0x2805 in the chip) see, alone and with the
// chip's own states.
TEST(Circuit, FaultsShowThroughTheProbeAndTheWordsRead) {
  enum State { Good, Empty, Protected, Other, Floating };
  struct Case {
    const char* name;
    sim::CircuitFaults faults;
    State state;
    bool probes;
    uint16_t word;
  } cases[] = {
      {"none", {}, Good, true, 0x2805},
      {"novdd", {.novdd = true}, Good, false, 0x0000},
      {"novpp", {.novpp = true}, Good, true, 0x3FFF},
      {"clockopen", {.clockopen = true}, Good, true, 0x3FFF},
      {"dataopen", {.dataopen = true}, Good, true, 0x3FFF},
      {"datalow", {.datalow = true}, Good, false, 0x0000},
      {"datahigh", {.datahigh = true}, Good, true, 0x3FFF},  // the probe cannot see it
      {"novpp and datalow", {.novpp = true, .datalow = true}, Good, false, 0x0000},
      {"clockopen and dataopen", {.clockopen = true, .dataopen = true}, Good, true, 0x3FFF},
      {"an empty socket", {}, Empty, true, 0x3FFF},
      {"an empty socket, datalow", {.datalow = true}, Empty, false, 0x0000},
      {"a protected chip", {}, Protected, true, 0x0000},
      {"a protected chip, dataopen", {.dataopen = true}, Protected, true, 0x3FFF},
      {"a 16F628A", {}, Other, true, 0x2805},
      {"a 16F628A, novpp", {.novpp = true}, Other, true, 0x3FFF},
      {"PGM floating", {}, Floating, true, 0x17FA},  // misread: the complement
      {"PGM floating, novdd", {.novdd = true}, Floating, false, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool other = c.state == Other || c.state == Floating;
    Bench b(c.state != Empty, other ? sim::ChipType::PIC16F628A : sim::ChipType::PIC16F84, c.faults);
    b.chip.mem.program[0] = 0x2805;
    if (c.state == Protected) b.chip.mem.config = 0x000F;
    b.chip.pgmfloats = c.state == Floating;
    EXPECT_EQ(probe(b), c.probes);
    EXPECT_EQ(readword(b), c.word);
    EXPECT_FALSE(b.circuit.lines().vpp);
    // The chip reports only what it saw: the floating PGM pin, when the
    // voltage reached it.
    std::vector<sim::ViolationKind> kinds;
    for (const auto& v : b.chip.violations()) kinds.push_back(v.kind);
    bool reached = !c.faults.novdd && !c.faults.novpp && !c.faults.datalow && !c.faults.datahigh && !c.faults.dataopen;
    EXPECT_EQ(kinds, c.state == Floating && reached ? std::vector<sim::ViolationKind>{sim::ViolationKind::PgmFloating}
                                                    : std::vector<sim::ViolationKind>{});
    EXPECT_EQ(b.chip.mem.program[0], 0x2805);
  }
}

TEST(Circuit, NoiseFlipsAReadBitNowAndThenAndRepeatsWithItsSeed) {
  auto words = [](sim::CircuitFaults faults) {
    Bench b(true, sim::ChipType::PIC16F84, faults);
    b.chip.mem.program[0] = 0x2805;
    std::vector<uint16_t> out;
    for (int i = 0; i < 200; ++i) out.push_back(readword(b));
    return out;
  };
  std::vector<uint16_t> clean = words({}), noisy = words({.noisy = true, .seed = 7});
  int wrong = 0;
  for (size_t i = 0; i < noisy.size(); ++i) {
    EXPECT_EQ(clean[i], 0x2805);
    if (noisy[i] != 0x2805) {
      ++wrong;
      EXPECT_EQ(__builtin_popcount(noisy[i] ^ 0x2805), 1);  // one bit of a word
    }
  }
  // 3200 bits read: about 3 wrong, seldom more than one in a word.
  EXPECT_GE(wrong, 1);
  EXPECT_LE(wrong, 10);
  EXPECT_EQ(words({.noisy = true, .seed = 7}), noisy);
  EXPECT_NE(words({.noisy = true, .seed = 8}), noisy);
}

}  // namespace
