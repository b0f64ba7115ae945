// The circuit between the port's registers and the socket.
#include <gtest/gtest.h>

#include "sim/circuit.h"

namespace {

using sim::Chip;
using sim::Circuit;

int VPPOFF = 0;
void countvppoff() { ++VPPOFF; }

// Control values as the line driver builds them.
constexpr uint8_t CLOCKLOW = 0x01, DATALOW = 0x02, VPPOFF_BIT = 0x04, WRITABLE = 0x08;

struct Bench {
  explicit Bench(bool withchip = true) : circuit(withchip ? &chip : nullptr, t, countvppoff) {}
  uint64_t t = 0;
  Chip chip{sim::ChipType::PIC16F84};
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

}  // namespace
