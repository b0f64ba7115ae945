// The line driver on the simulated PC: what each operation writes to the
// port, what the circuit does with it, the probe, and the lines at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hardware/delay.h"
#include "hardware/lines.h"
#include "platform/pc/io.h"
#include "platform/pc/iospace.h"
#include "platform/process/shutdown.h"
#include "sim/sim.h"

namespace {

using Accesses = std::vector<std::string>;

std::string describe(int reg, bool write, uint8_t value) {
  char text[16];
  if (write) std::snprintf(text, sizeof text, "W%d %02X", reg, value);
  else std::snprintf(text, sizeof text, "R%d", reg);
  return text;
}

// LPT1's accesses since the last call, as "W2 0F" (write of the control
// register), "W0 01" (data register), "R1" (status).
Accesses accesses() {
  Accesses out;
  for (const auto& a : sim::trace()) out.push_back(describe(a.reg, a.write, a.value));
  sim::cleartrace();
  return out;
}

// A port whose status register answers from a list (the last entry
// repeating), recording every access.
class FakePort : public platform::PortDevice {
 public:
  void write(int reg, uint8_t value) override { log.push_back(describe(reg, true, value)); }
  uint8_t read(int reg) override {
    log.push_back(describe(reg, false, 0));
    if (reg != 1 || status.empty()) return 0xFF;
    uint8_t s = status[next < status.size() ? next : status.size() - 1];
    ++next;
    return s;
  }
  std::vector<uint8_t> status;
  size_t next = 0;
  Accesses log;
};

constexpr word FAKEBASE = 0x3BC;

class Lines : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::startsim();
    sim::settrace(true);
    port.base = 0x378;
    // The simulated PC has no LPT3: the fake port stands there.
    platform::IO.base[2] = FAKEBASE;
    platform::IO.device[2] = &fake;
  }
  void TearDown() override { sim::stopsim(); }
  // Puts LPT1's control register (and its shadow) into a state, and the data
  // register into the sense of its voltage bit, through the driver, which
  // then knows what they hold.
  void setcontrol(byte value) {
    port.control = byte(value ^ VPPBIT);
    if (value & VPPBIT) vppoff(port);
    else vppon(port);
    sim::cleartrace();
  }
  FakePort fake;
  Port port;  // the line driver's, on LPT1
};

// A write that would leave its register as it is is not sent, so a repeat
// sends nothing.
TEST_F(Lines, EachOperationWritesTheWholeShadowAndOnlyItsBits) {
  struct Op {
    const char* name;
    void (*run)(Port&);
    byte set, clear;  // bits of the control register
    int datareg;      // value written to the data register, -1 none
    bool sim::Lines::*line;
    bool level;       // the circuit line after the operation
  } ops[] = {
      {"datawritable", datawritable, 0x0A, 0x00, -1, &sim::Lines::pcdrives, true},
      {"datareadable", datareadable, 0x00, 0x0A, -1, &sim::Lines::pcdrives, false},
      {"datadown", datadown, 0x02, 0x00, -1, &sim::Lines::data, false},
      {"dataup", dataup, 0x00, 0x02, -1, &sim::Lines::data, true},
      {"clockdown", clockdown, 0x01, 0x00, -1, &sim::Lines::clock, false},
      {"clockup", clockup, 0x00, 0x01, -1, &sim::Lines::clock, true},
      {"vppon", vppon, 0x00, 0x04, 0x00, &sim::Lines::vpp, true},
      {"vppoff", vppoff, 0x04, 0x00, 0x01, &sim::Lines::vpp, false},
  };
  for (const auto& op : ops) {
    for (byte start : {0x0F, 0x00, 0x05, 0x0A}) {
      setcontrol(start);
      byte control = byte((start | op.set) & ~op.clear);
      int data = start & VPPBIT ? DATAREG_VPPOFF : DATAREG_VPPON;
      Accesses once;
      if (control != start) once.push_back(describe(2, true, control));
      if (op.datareg >= 0 && op.datareg != data) once.push_back(describe(0, true, byte(op.datareg)));
      op.run(port);
      EXPECT_EQ(accesses(), once) << op.name << " from " << int(start);
      op.run(port);
      EXPECT_EQ(accesses(), Accesses{}) << op.name << " again from " << int(start);
      EXPECT_EQ(port.control, control) << op.name << " from " << int(start);
      if (op.line != &sim::Lines::data || control & DIRECTIONBIT) {  // data: only while the PC drives it
        EXPECT_EQ(sim::lines().*op.line, op.level) << op.name << " from " << int(start);
      }
    }
  }
}

// The pin map and the simulated circuit's own statement of the wiring
// agree: for every control value, each pin's level as the map gives it (the
// trace shows these) is what the circuit makes of it at the socket, and
// Busy reads the junction as the map says.
TEST_F(Lines, ThePinMapAgreesWithTheSimulatedCircuit) {
  auto level = [](int pin, byte value) {
    const platform::PortPin& p = PINMAP[pin].port;
    return bool(value & p.bit) != p.inverted;
  };
  EXPECT_EQ(PINMAP[CLOCKPIN].socketpin, 12);
  EXPECT_EQ(PINMAP[DATAPIN].socketpin, 13);
  EXPECT_EQ(PINMAP[VPPPIN].socketpin, 4);
  for (int value = 0; value < 16; ++value) {
    SCOPED_TRACE(value);
    outportb(word(port.base + 2), byte(value));
    sim::Lines l = sim::lines();
    EXPECT_EQ(l.clock, level(CLOCKPIN, byte(value)));
    EXPECT_EQ(l.vpp, !level(VPPPIN, byte(value)));
    EXPECT_EQ(l.pcdrives, !level(DIRECTIONPIN, byte(value)));
    if (l.pcdrives) {
      EXPECT_EQ(l.data, level(DATAPIN, byte(value)));
    }
    byte status = inportb(word(port.base + 1));
    EXPECT_EQ(bool(status & BUSYBIT) != PINMAP[BUSYPIN].port.inverted, l.junction);
  }
  for (const CircuitPin& pin : PINMAP) {
    if (pin.port.reg == 1 && pin.port.bit != BUSYBIT) {
      EXPECT_TRUE(inportb(word(port.base + 1)) & pin.port.bit) << pin.port.name;  // left open: high
    }
  }
}

TEST_F(Lines, WritableDrivesTheDataLowAndReadableReleasesIt) {
  setcontrol(IDLE);
  dataup(port);
  datawritable(port);
  EXPECT_FALSE(sim::lines().data);
  EXPECT_TRUE(sim::lines().pcdrives);
  datadown(port);
  datareadable(port);
  EXPECT_EQ(port.control & (DATABIT | DIRECTIONBIT), 0);
  EXPECT_FALSE(sim::lines().pcdrives);
  EXPECT_TRUE(sim::lines().data);  // released: pulled up
}

TEST_F(Lines, AllPinsLowSwitchesTheVoltageOffFirstFromAnyState) {
  struct Case {
    byte start;
    Accesses writes;  // control with the voltage off, data 01, control 0F: those that change something
  } cases[] = {
      {0x00, {"W2 04", "W0 01", "W2 0F"}}, {0x01, {"W2 05", "W0 01", "W2 0F"}},
      {0x02, {"W2 06", "W0 01", "W2 0F"}}, {0x08, {"W2 0C", "W0 01", "W2 0F"}},
      {0x0A, {"W2 0E", "W0 01", "W2 0F"}}, {0x0B, {"W2 0F", "W0 01"}},
      {0x05, {"W2 0F"}},                   {0x0F, {}},
  };
  for (const auto& c : cases) {
    byte start = c.start;
    setcontrol(start);
    sim::Lines before = sim::lines();
    allpinslow(port);
    const auto& t = sim::trace();
    if (before.vpp) {
      ASSERT_FALSE(t.empty());
      EXPECT_FALSE(t[0].lines.vpp) << int(start);  // the voltage is off before any other line moves
      EXPECT_EQ(t[0].lines.clock, before.clock) << int(start);
      EXPECT_EQ(t[0].lines.pcdrives, before.pcdrives) << int(start);
    }
    EXPECT_EQ(accesses(), c.writes) << int(start);
    EXPECT_EQ(port.control, 0x0F);
    sim::Lines idle = sim::lines();
    EXPECT_FALSE(idle.vpp);
    EXPECT_FALSE(idle.clock);
    EXPECT_FALSE(idle.data);
    EXPECT_TRUE(idle.pcdrives);
  }
}

TEST_F(Lines, DataInIsTheBusyLineUninverted) {
  port.base = FAKEBASE;
  for (int s = 0; s < 256; ++s) {
    fake.status = {uint8_t(s)};
    fake.next = 0;
    fake.log.clear();
    EXPECT_EQ(datain(port), s < 0x80 ? 1 : 0) << s;
    EXPECT_EQ(fake.log, Accesses{"R1"});
  }
}

TEST_F(Lines, TheProbeFindsTheCircuitOnLpt1WithTheSocketEmpty) {
  for (bool empty : {false, true}) {
    sim::startsim({sim::ChipType::PIC16F84, "", {}, empty});
    sim::settrace(true);
    port.control = IDLE;
    EXPECT_EQ(detecthardware(port), 1) << empty;
    const auto& t = sim::trace();
    ASSERT_EQ(t.size(), 5u);
    // The read-backs come after the settling time of 10 units.
    EXPECT_GE(t[2].ns - t[1].ns, 10057u);
    EXPECT_GE(t[4].ns - t[3].ns, 10057u);
    EXPECT_EQ(t[2].value & BUSYBIT, BUSYBIT);  // driven high by the PC: the junction reads low
    EXPECT_EQ(t[4].value & BUSYBIT, 0);        // released: pulled up
    // The port was just opened: its first write goes out whatever it holds.
    // The second dataup would change nothing and is not sent.
    EXPECT_EQ(accesses(), (Accesses{"W2 0F", "W2 0D", "R1", "W2 05", "R1"}));
    EXPECT_EQ(port.control, 0x05);  // clock low and voltage off as they were; the line released
    EXPECT_TRUE(sim::chip().violations().empty());
  }
}

TEST_F(Lines, TheProbeFindsNothingOnLpt2) {
  port.base = 0x278;
  EXPECT_EQ(detecthardware(port), 0);
  EXPECT_EQ(port.control, 0x0D);  // the first read-back was high: the line was never released
  EXPECT_TRUE(sim::trace().empty());
}

TEST_F(Lines, TheProbeReadsTheLineOnceWhenItFollowsThePc) {
  struct Case {
    std::vector<uint8_t> status;
    byte found;
    Accesses log;
  } cases[] = {
      {{0x7F}, 0, {"W2 0F", "W2 0D", "R1"}},
      {{0x00}, 0, {"W2 0F", "W2 0D", "R1"}},
      {{0x80, 0x80}, 0, {"W2 0F", "W2 0D", "R1", "W2 05", "R1"}},
      {{0xFF, 0x7F}, 1, {"W2 0F", "W2 0D", "R1", "W2 05", "R1"}},
  };
  port.base = FAKEBASE;
  for (const auto& c : cases) {
    port.control = IDLE;
    fake.status = c.status;
    fake.next = 0;
    fake.log.clear();
    EXPECT_EQ(detecthardware(port), c.found) << int(c.status[0]);
    EXPECT_EQ(fake.log, c.log) << int(c.status[0]);
  }
  // The probe keeps the clock and voltage bits as it finds them.
  port.control = 0x0A;
  fake.status = {0x80, 0x00};
  fake.next = 0;
  EXPECT_EQ(detecthardware(port), 1);
  EXPECT_EQ(port.control, 0x00);
}

TEST_F(Lines, WithPortZeroNothingReachesAnyPort) {
  port.base = 0;
  uint64_t start = sim::now();
  using Change = void (*)(Port&);
  for (Change op : {Change(datawritable), Change(datareadable), Change(datadown), Change(dataup), Change(clockdown),
                    Change(clockup), Change(vppon), Change(vppoff), Change(allpinslow)})
    op(port);
  EXPECT_EQ(datain(port), 0);
  EXPECT_EQ(sim::now(), start);  // not one bus cycle
  EXPECT_EQ(detecthardware(port), 0);
  EXPECT_TRUE(sim::trace().empty());
  EXPECT_TRUE(fake.log.empty());
}

// The lines as the first later stage of the shutdown finds them.
void showlinesatexit() {
  sim::Lines l = sim::lines();
  const auto& t = sim::trace();
  std::string last;
  for (size_t i = t.size() >= 3 ? t.size() - 3 : 0; i < t.size(); ++i)
    last += describe(t[i].reg, t[i].write, t[i].value) + ",";
  std::fprintf(stderr, "vpp=%d clock=%d data=%d pcdrives=%d last=%s\n", l.vpp, l.clock, l.data, l.pcdrives,
               last.c_str());
}

TEST_F(Lines, FromTheFirstPortAccessOnAnExitDrivesTheLinesIdleFirst) {
  // A fresh process, so that this run's first port access is the one below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::atshutdown(platform::Hook::SaveChip, showlinesatexit);
        allpinslow(port);  // the port as the BIOS left it: clock and data high
        vppon(port);
        delay(25000);
        dataup(port);
        platform::exitprogram(0);
      },
      // Nothing else on stderr: the chip saw no violation, the voltage was
      // not on when the chip was saved.
      ::testing::ExitedWithCode(0), "^vpp=0 clock=0 data=0 pcdrives=1 last=W2 0D,W0 01,W2 0F,\n$");
}

}  // namespace
