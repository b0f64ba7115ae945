// The emulated FT232R's device side in process: its EEPROM, its requests,
// its buffers and packets, synchronous bit-bang, and the simulator's
// circuit and chip behind its pins judging what it clocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ft232r/bench.h"
#include "sim/ft232r/eeprom.h"
#include "sim/ft232r/ft232r.h"

namespace {

using namespace ft232r;

constexpr uint8_t OUT = 0x40, IN = 0xC0;
constexpr uint64_t MS = 1000000;

bool request(Adapter& a, uint8_t type, uint8_t req, uint16_t value, uint16_t index = 1, uint16_t length = 0,
             std::vector<uint8_t>* reply = nullptr, uint64_t hostns = 0) {
  std::vector<uint8_t> in;
  bool ok = a.control({type, req, value, index, length}, nullptr, in, hostns);
  if (reply) *reply = in;
  return ok;
}

// Everything the adapter has for the host, the status bytes stripped, as
// libftdi's ftdi_read_data takes it: packets until one of status alone.
std::vector<uint8_t> readall(Adapter& a, uint64_t& hostns) {
  std::vector<uint8_t> data, packet;
  for (;;) {
    if (!a.inpacket(hostns, packet)) {
      hostns = a.due();
      continue;
    }
    a.delivered(hostns);
    if (packet.size() == 2) return data;
    data.insert(data.end(), packet.begin() + 2, packet.end());
  }
}

// What libftdi sends before a write: the mode, and a purge of both buffers.
void syncbb(Adapter& a, uint8_t mask) {
  ASSERT_TRUE(request(a, OUT, 0x0B, uint16_t(0x0400 | mask)));
  ASSERT_TRUE(request(a, OUT, 0x00, 1));
  ASSERT_TRUE(request(a, OUT, 0x00, 2));
}

void write(Adapter& a, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size(); at += PACKET) {
    ASSERT_TRUE(a.takesout()) << "stalled at byte " << at;
    a.bulkout(bytes.data() + at, unsigned(std::min<size_t>(PACKET, bytes.size() - at)));
  }
}

// The pins alone, nothing on them: inputs read high.
struct Loose : Pins {
  void drive(Bus bus, uint8_t l, uint8_t o, uint64_t) override {
    if (bus == Bus::D) levels = l, outputs = o;
  }
  uint8_t sample(Bus bus, uint64_t) override { return bus == Bus::D ? uint8_t((levels & outputs) | ~outputs) : 0x0F; }
  uint8_t levels = 0, outputs = 0;
};

TEST(Ft232rEeprom, ReadsAsLibftdiDecodesIt) {
  EepromFields f;
  f.serial = "VK000042";
  Eeprom e = buildeeprom(f);
  EXPECT_EQ(e[1], 0x0403);
  EXPECT_EQ(e[2], 0x6001);
  EXPECT_EQ(e[3], 0x0600);
  EXPECT_EQ(e[CBUS_WORD], 0x1023);  // TXLED, RXLED, TXDEN, PWREN
  // Strings as ftdi_eeprom_decode finds them: pointer masked to the area,
  // length in bytes with the descriptor's header.
  auto text = [&](unsigned field) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(e.data());
    unsigned at = bytes[field] & 0x7F, length = bytes[field + 1];
    EXPECT_EQ(bytes[at], length);
    EXPECT_EQ(bytes[at + 1], 0x03);
    std::string s;
    for (unsigned j = 0; j + 1 < length / 2; ++j) s += char(bytes[at + 2 + 2 * j]);
    return s;
  };
  EXPECT_EQ(text(0x0E), "FTDI");
  EXPECT_EQ(text(0x10), "FT232R USB UART");
  EXPECT_EQ(text(0x12), "VK000042");
  // libftdi's check: the last word of the 128 bytes sums the others.
  uint16_t sum = 0xAAAA;
  for (unsigned w = 0; w < 0x3F; ++w) sum = uint16_t(((sum ^ e[w]) << 1) | ((sum ^ e[w]) >> 15));
  EXPECT_EQ(e[0x3F], sum);

  f.cbus = {IOMODE, IOMODE, IOMODE, IOMODE, SLEEP};
  Eeprom g = buildeeprom(f);
  EXPECT_EQ(g[CBUS_WORD], 0xAAAA);  // what makes ftdi_sio register its four lines
  EXPECT_EQ(g[0x3F], eepromchecksum(g));
  g[CBUS_WORD] = 0x1023;
  EXPECT_NE(g[0x3F], eepromchecksum(g));
}

TEST(Ft232rRequests, AnswersAsTheChipDoes) {
  Loose pins;
  Adapter a(pins, buildeeprom({}));
  std::vector<uint8_t> r;
  // The latency timer, set and got.
  EXPECT_TRUE(request(a, IN, 0x0A, 0, 1, 1, &r));
  EXPECT_EQ(r, std::vector<uint8_t>{16});
  EXPECT_TRUE(request(a, OUT, 0x09, 2));
  EXPECT_TRUE(request(a, IN, 0x0A, 0, 0, 1, &r));
  EXPECT_EQ(r, std::vector<uint8_t>{2});
  // EEPROM words by index, the chip ID's among them.
  EXPECT_TRUE(request(a, IN, 0x90, 0, 2, 2, &r));
  EXPECT_EQ(r, (std::vector<uint8_t>{0x01, 0x60}));
  EXPECT_TRUE(request(a, IN, 0x90, 0, 0x43, 2, &r));
  EXPECT_EQ(r.size(), 2u);
  // Modem status: nothing pulls the inputs low.
  EXPECT_TRUE(request(a, IN, 0x05, 0, 1, 2, &r));
  EXPECT_EQ(r, (std::vector<uint8_t>{0x01, 0x60}));
  // UART mode: TXD high, DTR and RTS off (their pins high) until set.
  EXPECT_EQ(pins.outputs, 0x15);
  EXPECT_EQ(pins.levels & 0x15, 0x15);
  EXPECT_TRUE(request(a, OUT, 0x01, 0x0101));  // DTR on
  EXPECT_EQ(pins.levels & 0x15, 0x05);
  EXPECT_TRUE(request(a, OUT, 0x01, 0x0202));  // RTS on
  EXPECT_EQ(pins.levels & 0x15, 0x01);
  // What the chip lacks stalls: MPSSE, the EEPROM erase, a standard request.
  EXPECT_FALSE(request(a, OUT, 0x0B, 0x0200));
  EXPECT_FALSE(request(a, OUT, 0x92, 0));
  EXPECT_FALSE(request(a, 0x80, 0x06, 0x0100, 0, 18));
  EXPECT_FALSE(request(a, OUT, 0x0A, 0));  // a get sent as a set
}

TEST(Ft232rRequests, BaudDivisorSetsTheBitbangClock) {
  Loose pins;
  Adapter a(pins, buildeeprom({}));
  struct Case {
    uint16_t value, index;
    double ns;  // a bit-bang byte: 1 / (16 x baud)
  } cases[] = {
      {0x0000, 0, 1000.0 / 48},      // 3 MBd
      {0x0001, 0, 1000.0 / 32},      // 2 MBd
      {0x4138, 0, 2500 * 1000.0 / 384},  // 312.5: libftdi's 9600
      {48, 0, 1000.0},               // 62500 Bd: a byte a microsecond
      {0x0064, 1, 803 * 1000.0 / 384},      // 100.375: code 4 of the eighths, its bit 2 in wIndex
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(request(a, OUT, 0x03, c.value, c.index));
    EXPECT_NEAR(a.periodns(), c.ns, 1e-6) << std::hex << c.value;
  }
}

TEST(Ft232rBitbang, EachByteReadsThePinsBeforeIt) {
  Loose pins;
  Adapter a(pins, buildeeprom({}));
  syncbb(a, 0xFF);
  uint64_t t = 0;
  write(a, {0xFF});
  (void)readall(a, t);
  write(a, {0x55, 0xAA});
  EXPECT_EQ(readall(a, t), (std::vector<uint8_t>{0xFF, 0x55}));
  // Entering the mode again keeps the latch; entering it from UART mode
  // starts it at 0, the pins of the mask low until the first byte.
  syncbb(a, 0x0F);
  EXPECT_EQ(pins.levels & pins.outputs, 0x0A);
  ASSERT_TRUE(request(a, OUT, 0x0B, 0x0000));
  EXPECT_EQ(pins.outputs, 0x15);
  syncbb(a, 0xF0);
  EXPECT_EQ(pins.levels & pins.outputs, 0x00);
}

TEST(Ft232rPackets, LatencyTimerFlushesWhatAFullPacketWouldNot) {
  Loose pins;
  Adapter a(pins, buildeeprom({}));
  syncbb(a, 0xFF);
  std::vector<uint8_t> p;
  uint64_t t = 100 * MS;
  // Nothing waits and the timer has run out: the status bytes alone (the
  // latch at 0 drives CTS#, DSR#, DCD# and RI# low: all four set).
  ASSERT_TRUE(a.inpacket(t, p));
  EXPECT_EQ(p, (std::vector<uint8_t>{0xF1, 0x60}));
  a.delivered(t);
  // Ten samples wait: no packet until the 16 ms run out.
  write(a, std::vector<uint8_t>(10, 0xFF));
  EXPECT_FALSE(a.inpacket(t + 15 * MS, p));
  EXPECT_EQ(a.due(), t + 16 * MS);
  ASSERT_TRUE(a.inpacket(t + 16 * MS, p));
  EXPECT_EQ(p.size(), 12u);
  a.delivered(t + 16 * MS);
  // 62 wait: a full packet at once, the rest after the timer.
  write(a, std::vector<uint8_t>(100, 0xFF));
  t += 17 * MS;
  ASSERT_TRUE(a.inpacket(t, p));
  EXPECT_EQ(p.size(), PACKET);
  EXPECT_FALSE(a.inpacket(t, p)) << "one packet out at a time";
  a.delivered(t);
  EXPECT_FALSE(a.inpacket(t, p));
  ASSERT_TRUE(a.inpacket(t + 16 * MS, p));
  EXPECT_EQ(p.size(), 2u + 38);
}

TEST(Ft232rPackets, WithdrawnPacketKeepsItsBytesUnlessPurged) {
  Loose pins;
  Adapter a(pins, buildeeprom({}));
  syncbb(a, 0xFF);
  write(a, {0x01, 0x02, 0x03});
  uint64_t t = 100 * MS;
  std::vector<uint8_t> p, q;
  ASSERT_TRUE(a.inpacket(t, p));
  write(a, {0x04});
  EXPECT_TRUE(a.morethanout());
  a.returned();
  ASSERT_TRUE(a.inpacket(t, q));
  EXPECT_EQ(q.size(), p.size() + 1);
  ASSERT_TRUE(request(a, OUT, 0x00, 2));  // purge the transmit buffer with it out
  a.returned();
  EXPECT_EQ(a.txbytes(), 0u);
}

TEST(Ft232rBuffers, WriterThatReadsNothingStalls) {
  Loose pins;
  Adapter a(pins, buildeeprom({}));
  syncbb(a, 0xFF);
  std::vector<uint8_t> chunk(PACKET, 0xFF);
  unsigned taken = 0;
  while (a.takesout()) {
    a.bulkout(chunk.data(), PACKET);
    taken += PACKET;
  }
  // 256 samples wait; 128 bytes more sit unclocked.
  EXPECT_EQ(taken, TXBUFFER + RXBUFFER);
  EXPECT_EQ(a.txbytes(), TXBUFFER);
  EXPECT_EQ(a.rxbytes(), RXBUFFER);
  uint64_t t = 100 * MS;
  EXPECT_EQ(readall(a, t).size(), TXBUFFER + RXBUFFER) << "reading lets the engine go on";
  EXPECT_TRUE(a.takesout());
  // Stalled again, a purge of the receive buffer drops what waited there.
  while (a.takesout()) a.bulkout(chunk.data(), PACKET);
  ASSERT_TRUE(request(a, OUT, 0x00, 1));
  EXPECT_EQ(a.rxbytes(), 0u);
  EXPECT_EQ(readall(a, t).size(), TXBUFFER);
}

// UART mode: what the host writes goes out of TXD, the circuit's clock
// line, as serial frames at the baud rate.
TEST(Ft232rUart, WrittenBytesLeaveTxdAsFrames) {
  struct Txd : Pins {
    void drive(Bus bus, uint8_t l, uint8_t, uint64_t ns) override {
      if (bus == Bus::D && (levels.empty() || (levels.back() & 1) != (l & 1))) levels.push_back(l & 1), at.push_back(ns);
    }
    uint8_t sample(Bus, uint64_t) override { return 0xFF; }
    std::vector<int> levels;
    std::vector<uint64_t> at;
  } pins;
  Adapter a(pins, buildeeprom({}));
  ASSERT_TRUE(request(a, OUT, 0x03, 0x4138));  // 9600 Bd
  ASSERT_TRUE(request(a, OUT, 0x04, 0x0008));  // 8N1
  uint8_t byte = 0x55;
  a.bulkout(&byte, 1);
  // Idle high, the start bit, 0x55 from its lowest bit, the stop bit.
  EXPECT_EQ(pins.levels, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_NEAR(double(pins.at.back() - pins.at[1]), 9 * 1e9 / 9600, 1000.0);
  EXPECT_NEAR(double(a.clockns()), 10 * 1e9 / 9600, 1000.0);
}

// The circuit behind the D pins, on the default wiring (bench.h).
constexpr uint8_t CLOCK = 0x01, DATA = 0x02, BUSY = 0x08, RELEASED = 0x20, VPPOFF = 0x40, D0OFF = 0x80;
constexpr uint8_t MASK = CLOCK | DATA | RELEASED | VPPOFF | D0OFF;
constexpr uint8_t IDLE = VPPOFF | D0OFF | RELEASED | CLOCK;

struct Rig {
  explicit Rig(sim::ChipType type = sim::ChipType::PIC16F84A) : bench(dbuswiring(), type), a(bench.pins(0), buildeeprom({})) {
    bench.changed = [this](uint64_t, const Levels&) { ++changes; };
  }
  // The safe start: the voltage's pins left to their pull-ups while the
  // latch takes the idle byte, then the full mask; a byte a microsecond.
  void open() {
    ASSERT_TRUE(request(a, OUT, 0x03, 48));
    syncbb(a, MASK & ~(VPPOFF | D0OFF));
    write(a, {IDLE});
    ASSERT_TRUE(request(a, OUT, 0x0B, 0x0400 | MASK));
    uint64_t t = 0;
    (void)readall(a, t);
  }
  std::vector<uint8_t> bytes;
  uint8_t state = IDLE;
  void put(uint8_t b, int times = 1) {
    for (int i = 0; i < times; ++i) bytes.push_back(b);
    state = b;
  }
  // A frame of n bits from the lowest, two bytes a bit: the data with the
  // clock's rise, the clock's fall after it; then two bytes of gap.
  void frame(unsigned bits, int n, bool chipdrives = false) {
    uint8_t base = uint8_t((state & (VPPOFF | D0OFF)) | (chipdrives ? RELEASED : 0));
    for (int i = 0; i < n; ++i) {
      uint8_t d = !chipdrives && ((bits >> i) & 1) ? DATA : 0;
      put(base | d | CLOCK);
      put(base | d);
    }
    put(base, 2);
  }
  // Sends what was put and returns the samples.
  std::vector<uint8_t> run() {
    std::vector<uint8_t> got;
    uint64_t t = 1000 * MS;
    for (size_t at = 0; at < bytes.size();) {
      while (a.takesout() && at < bytes.size()) {
        unsigned n = unsigned(std::min<size_t>(PACKET, bytes.size() - at));
        a.bulkout(bytes.data() + at, n);
        at += n;
      }
      std::vector<uint8_t> more = readall(a, t);
      got.insert(got.end(), more.begin(), more.end());
    }
    std::vector<uint8_t> rest = readall(a, t);
    got.insert(got.end(), rest.begin(), rest.end());
    bytes.clear();
    return got;
  }
  Bench bench;
  Adapter a;
  int changes = 0;
};

TEST(Ft232rBench, WritesAndReadsAnEepromByteJudgedByTheChip) {
  Rig r;
  r.open();
  // Voltage on with clock and data low, the PC driving; 10 us to the first edge.
  r.put(VPPOFF | D0OFF);
  r.put(0, 10);
  r.frame(3, 6);                     // load data for data memory
  r.frame(0x5A << 1, 16);            // start bit, the byte, stop bit
  r.frame(8, 6);                     // begin programming
  r.put(0, 10000);                   // the 16F84A's 10 ms
  r.frame(5, 6);                     // read data from data memory
  size_t first = r.bytes.size();
  r.put(RELEASED);                   // the line let go before the chip drives it
  r.frame(0, 16, true);
  r.put(VPPOFF | D0OFF | RELEASED);  // voltage off
  std::vector<uint8_t> s = r.run();
  ASSERT_EQ(s.size(), first + 1 + 34 + 1);
  // Each bit's level in the sample of the byte after its fall.
  unsigned word = 0;
  for (int i = 0; i < 16; ++i)
    if (s[first + 1 + 2 * i + 2] & BUSY) word |= 1u << i;
  EXPECT_EQ((word >> 1) & 0xFF, 0x5Au);
  r.bench.chip().settle(r.bench.now());
  EXPECT_EQ(r.bench.chip().mem.eeprom[0], 0x5A);
  EXPECT_TRUE(r.bench.chip().violations().empty()) << r.bench.chip().violations().front().what;
  EXPECT_FALSE(r.bench.levels().lines.vpp);
}

TEST(Ft232rBench, ChipJudgesTheAdaptersTime) {
  Rig r;
  r.open();
  r.put(VPPOFF | D0OFF);
  r.put(0, 2);  // 2 us: the voltage needs 5 before the first edge
  r.frame(6, 6);
  r.put(VPPOFF | D0OFF);
  (void)r.run();
  const auto& v = r.bench.chip().violations();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.front().kind, sim::ViolationKind::VppSetup);
}

TEST(Ft232rBench, VoltageGoesOffWheneverTheAdapterLetsGo) {
  for (int how = 0; how < 2; ++how) {
    Rig r;
    r.open();
    r.put(CLOCK | RELEASED);  // voltage on
    (void)r.run();
    ASSERT_TRUE(r.bench.levels().lines.vpp);
    if (how == 0)
      ASSERT_TRUE(request(r.a, OUT, 0x0B, 0x0000));  // BITMODE_RESET
    else
      r.a.unplug(0);
    EXPECT_FALSE(r.bench.levels().lines.vpp) << how;
    EXPECT_TRUE(r.bench.levels().d0) << how;
  }
}

TEST(Ft232rBench, DtrAndRtsReachNoLineOfTheCircuit) {
  Rig r;
  int before = r.changes;
  for (uint16_t v : {0x0303, 0x0300, 0x0101, 0x0202, 0x0300}) ASSERT_TRUE(request(r.a, OUT, 0x01, v));
  EXPECT_EQ(r.changes, before);
}

TEST(Ft232rBench, CbusLinesCarryTheCircuitWhereTheEepromMakesThemIo) {
  Wiring w;
  std::string problem;
  ASSERT_TRUE(parsewiring("cbus:clock=0.0,data=0.1,direction=0.2,busy=0.3,vpp=1.0,d0=1.1", w, problem)) << problem;
  Bench bench(w, sim::ChipType::PIC16F84A);
  EepromFields f;
  f.cbus = {IOMODE, IOMODE, IOMODE, IOMODE, SLEEP};
  Adapter a0(bench.pins(0), buildeeprom(f)), a1(bench.pins(1), buildeeprom(f));
  std::vector<uint8_t> r;
  // Direction writable, clock high: the junction low (D1); then released: high.
  ASSERT_TRUE(request(a0, OUT, 0x0B, 0x2000 | 0x70 | 0x01, 0, 0, nullptr, 1000));
  EXPECT_TRUE(bench.levels().lines.clock);
  EXPECT_TRUE(bench.levels().lines.pcdrives);
  ASSERT_TRUE(request(a0, IN, 0x0C, 0, 0, 1, &r, 2000));
  EXPECT_EQ(r[0] & 0x08, 0);
  ASSERT_TRUE(request(a0, OUT, 0x0B, 0x2000 | 0x70 | 0x05, 0, 0, nullptr, 3000));
  ASSERT_TRUE(request(a0, IN, 0x0C, 0, 0, 1, &r, 4000));
  EXPECT_EQ(r[0] & 0x08, 0x08);
  // The voltage through the second adapter, off again as it lets go.
  ASSERT_TRUE(request(a1, OUT, 0x0B, 0x2000 | 0x30 | 0x00, 0, 0, nullptr, 5000));
  EXPECT_TRUE(bench.levels().lines.vpp);
  ASSERT_TRUE(request(a1, OUT, 0x0B, 0x2000 | 0x00, 0, 0, nullptr, 6000));
  EXPECT_FALSE(bench.levels().lines.vpp);
  // Lines the EEPROM does not make I/O lines do not drive.
  Bench other(w, sim::ChipType::PIC16F84A);
  Adapter plain(other.pins(1), buildeeprom({}));
  ASSERT_TRUE(request(plain, OUT, 0x0B, 0x2000 | 0x30, 0, 0, nullptr, 1000));
  EXPECT_FALSE(other.levels().lines.vpp);
}

TEST(Ft232rBench, WiringTextIsCheckedWhole) {
  Wiring w;
  std::string problem;
  EXPECT_TRUE(parsewiring("dbus", w, problem));
  EXPECT_EQ(w.lines[VPP].bit, 6);
  for (const char* bad : {"cbus:", "cbus:clock=0.4", "cbus:clock=0.0,clock=0.1", "cbus:clock=0.0,data=0.0",
                          "cbus:reset=0.0", "cbus:clock=a.b", "cbus:clock=0.1x", "usb"})
    EXPECT_FALSE(parsewiring(bad, w, problem)) << bad;
}

}  // namespace
