/*
 * Runs the emulated adapters on a full-speed USB bus that exists only in simulated time, behind
 * the platform's USB interface. startusb builds one adapter per circuit and installs list and
 * open, and open hands out a Link. A Link queues bulk transfers and carries them out packet by
 * packet whenever a call lets time pass, moving the chip's clock and the simulator's together.
 * Finished transfers wait in a queue of their own until collect picks them up. Call startusb
 * before anything uses platform::USB.
 */
#include "sim/ft232r/usbsim.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/usb/adapters.h"
#include "sim/ft232r/bench.h"
#include "sim/ft232r/eeprom.h"
#include "sim/ft232r/ft232r.h"
#include "sim/sim.h"

namespace ft232r {

namespace {

constexpr uint64_t US = 1000, MS = 1000000;
constexpr double BITNS = 1e9 / 12e6;  // full speed
// A transaction's bits besides the data's: the token (35), the data
// packet's sync, PID, CRC and end (35), the handshake (19) and the gaps
// between them; and bit stuffing's few per cent.
constexpr double OVERHEADBITS = 101, STUFFING = 1.02;
constexpr uint64_t NAKNS = 62 * 1e9 / 12e6;  // a token and its NAK
// After a NAK the same direction waits this long, while the other may use the bus as soon as the
// NAK is over.
constexpr uint64_t RETRY = 20 * US;
constexpr uint64_t STARTMIN = 60 * US, STARTMAX = 1 * MS;
// The delay from a transfer's end on the bus until collect can report it.
constexpr uint64_t SEEN = 50 * US;
constexpr uint64_t CONTROL = 1 * MS;
constexpr uint64_t TIMEOUT = 5000 * MS;
constexpr uint8_t VENDOR_OUT = 0x40;

// A full 64-byte packet takes (512 + 101) bits * 83.3 ns * 1.02, about 52.1 us; the two status
// bytes alone take about 9.9 us.
uint64_t packetns(size_t bytes) { return uint64_t((double(bytes) * 8 + OVERHEADBITS) * BITNS * STUFFING); }

// Shared by all Links, though each Link counts its own bytes and samples from its opening. A field
// of 0 turns that fault off.
UsbFaults FAULTS;

// One emulated adapter with its circuit, the bus's view of it.
struct Emulated {
  Emulated(platform::PortDevice& circuit, size_t n)
      : bench(dbuswiring(), circuit), adapter(bench.pins(0), eeprom(n)) {
    adapter.followhost();
    info.serial = serialof(n);
    info.description = "FT232R USB UART";
    info.manufacturer = "FTDI";
    info.bus = 1;
    info.path = "1-" + std::to_string(n + 1);
    info.address = int(n) + 2;
    info.product = 0x6001;
    info.release = 0x0600;
    info.chip = "FT232R";
    info.syncbb = true;
  }
  static std::string serialof(size_t n) {
    char s[16];
    std::snprintf(s, sizeof s, "VK%06zu", n + 1);
    return s;
  }
  static Eeprom eeprom(size_t n) {
    EepromFields f;
    f.serial = serialof(n);
    return buildeeprom(f);
  }
  // Must stay declared before adapter, which is constructed from its pins.
  Bench bench;
  Adapter adapter;
  platform::FtdiDevice info;
  bool open = false;
};

// Held by pointer so that an Emulated stays put when the vector grows: a Link keeps a reference to
// its own, and so must not outlive the clear in startusb.
std::vector<std::unique_ptr<Emulated>> ADAPTERS;

// A generator of the transfers' delays: the same run, the same bus.
struct Jitter {
  // Must not be zero, since xorshift would then yield zero for ever. Each Link starts from this
  // same seed.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  // Both ends are included.
  uint64_t next(uint64_t lo, uint64_t hi) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return lo + state % (hi - lo + 1);
  }
};

class Link final : public platform::FtdiLink {
 public:
  explicit Link(Emulated& e) : e_(e) {
    e_.open = true;
    t_ = sim::now();
  }
  ~Link() override { close(); }

  const platform::FtdiDevice& device() const override { return e_.info; }
  unsigned packetsize() const override { return PACKET; }

  bool setbitmode(uint8_t mask, uint8_t mode) override {
    // Remembered because setbaudrate picks its divisor calculation by it: set the mode before the
    // rate.
    bitbang_ = mode != platform::BITMODE_RESET;
    return control(0x0B, uint16_t(mode << 8 | mask));
  }
  bool setbaudrate(int baud) override {
    platform::BitbangRate r = bitbang_ ? platform::bitbangrate(baud, false) : platform::baudrate(baud, false);
    return control(0x03, r.value, uint16_t(r.index | 1));
  }
  bool setlatency(uint8_t ms) override { return control(0x09, ms); }
  bool purge() override { return control(0x00, 1) && control(0x00, 2); }

  bool submitout(const uint8_t* data, size_t n) override {
    if (gone_) return fail("el adaptador se desconectó"_cp);
    // Catches up first, so that the start delay counts from the present.
    run(sim::now());
    out_.push_back({std::vector<uint8_t>(data, data + n), 0, t_ + jitter_.next(STARTMIN, STARTMAX)});
    return true;
  }
  bool submitin(size_t length) override {
    if (gone_) return fail("el adaptador se desconectó"_cp);
    run(sim::now());
    in_.push_back({length, {}, t_ + jitter_.next(STARTMIN, STARTMAX)});
    return true;
  }
  bool collect(std::vector<platform::UsbDone>& done, bool block) override;
  unsigned outstanding() const override { return unsigned(out_.size() + in_.size() + ended_.size()); }
  std::string failure() const override { return failure_; }
  bool gone() const override { return gone_; }
  // Does nothing the second time, so the destructor may follow an explicit call. The queues are
  // emptied first, so that no bulk packet goes out while control lets time pass for the reset of
  // the bit mode.
  void close() override {
    if (!e_.open) return;
    out_.clear();
    in_.clear();
    ended_.clear();
    if (!gone_) control(0x0B, 0);
    e_.open = false;
  }

 private:
  struct Out {
    std::vector<uint8_t> data;
    size_t sent;
    uint64_t start;
  };
  struct In {
    size_t length;
    std::vector<uint8_t> got;
    uint64_t start;
  };
  struct Ending {
    platform::UsbDone done;
    uint64_t at;
  };

  bool fail(const std::string& why) {
    failure_ = why;
    return false;
  }
  // The time moved on to at: the chip's engine first, then the PC's.
  void settime(uint64_t at) {
    if (at < t_) at = t_;
    e_.adapter.advance(at);
    sim::advanceto(at);
    t_ = at;
  }
  // The earliest time for the next OUT packet: the bus free, the transfer started and any wait
  // after a NAK over. An empty queue gives UINT64_MAX, which drops out of nextaction's minimum.
  uint64_t outready() const { return out_.empty() ? UINT64_MAX : std::max({busy_, out_.front().start, outretry_}); }
  uint64_t inready() const { return in_.empty() ? UINT64_MAX : std::max({busy_, in_.front().start, inretry_}); }
  uint64_t nextaction() const { return std::min(outready(), inready()); }
  void end(bool in, std::vector<uint8_t> data, uint64_t at, bool ok = true) {
    platform::UsbDone d;
    d.in = in;
    d.ok = ok;
    d.data = std::move(data);
    ended_.push_back({std::move(d), at + SEEN});
  }
  void act(uint64_t at);
  // Ends because each act either pushes busy_ forward or removes a transfer.
  void run(uint64_t until) {
    for (uint64_t at; (at = nextaction()) <= until;) act(at);
    settime(until);
  }
  bool control(uint8_t request, uint16_t value, uint16_t index = 1);
  void unplug();

  Emulated& e_;
  uint64_t t_ = 0;
  std::deque<Out> out_;
  std::deque<In> in_;
  std::deque<Ending> ended_;
  uint64_t busy_ = 0, outretry_ = 0, inretry_ = 0;
  bool turn_ = false;
  bool bitbang_ = false, gone_ = false;
  uint64_t bytesout_ = 0, samplesin_ = 0;
  Jitter jitter_;
  std::string failure_;
};

void Link::unplug() {
  gone_ = true;
  e_.adapter.unplug(t_);
  failure_ = "el adaptador se desconectó"_cp;
  for (Out& o : out_) (void)o, end(false, {}, t_, false);
  for (In& i : in_) (void)i, end(true, {}, t_, false);
  out_.clear();
  in_.clear();
}

void Link::act(uint64_t at) {
  // The timeout counts from the start drawn at submission, so time spent queued behind other
  // transfers counts too.
  settime(at);
  // A transfer that has not ended by its timeout fails.
  if (!out_.empty() && at > out_.front().start + TIMEOUT) {
    failure_ = "el adaptador no contestó a tiempo"_cp;
    out_.pop_front();
    end(false, {}, at, false);
    return;
  }
  // Since at comes from nextaction, at least one direction is ready; when both are, turn_
  // alternates between them. Without doout, in_ therefore has a front.
  bool outnow = outready() <= at, innow = inready() <= at;
  bool doout = outnow && (!innow || turn_);
  turn_ = !turn_;
  if (doout) {
    Out& o = out_.front();
    if (!e_.adapter.takesout()) {
      busy_ = at + NAKNS;
      outretry_ = at + RETRY;
      return;
    }
    size_t n = std::min<size_t>(PACKET, o.data.size() - o.sent);
    e_.adapter.bulkout(o.data.data() + o.sent, unsigned(n));
    o.sent += n;
    bytesout_ += n;
    busy_ = at + packetns(n);
    outretry_ = 0;
    if (o.sent == o.data.size()) {
      end(false, {}, busy_);
      out_.pop_front();
    }
    // Checked after whole packets: with unplugafter at 100 and full packets, the unplug comes at
    // 128 bytes. A transfer completed by that very packet has already ended well and is not failed
    // by unplug.
    if (FAULTS.unplugafter && bytesout_ >= FAULTS.unplugafter) unplug();
    return;
  }
  In& i = in_.front();
  std::vector<uint8_t> packet;
  if (!e_.adapter.inpacket(at, packet)) {
    busy_ = at + NAKNS;
    inretry_ = at + RETRY;
    return;
  }
  busy_ = at + packetns(packet.size());
  // The chip is told the time the packet ends, not when it began, so busy_ has to be set first.
  e_.adapter.delivered(busy_);
  inretry_ = 0;
  // Taken before a sample is dropped; otherwise a full packet one byte short would look like a
  // short one and end the transfer early.
  size_t full = packet.size();
  // Skips the two status bytes, which are not samples. The k-- makes the loop look again at the
  // index where the next byte has moved in.
  for (size_t k = 2; k < packet.size(); ++k)
    if (FAULTS.dropsample && ++samplesin_ == FAULTS.dropsample) packet.erase(packet.begin() + long(k--));
  i.got.insert(i.got.end(), packet.begin(), packet.end());
  // The length is a threshold, not a cap: asking for 100 bytes with full packets arriving returns
  // 128.
  if (full < PACKET || i.got.size() >= i.length) {
    end(true, std::move(i.got), busy_);
    in_.pop_front();
  }
}

// Returns true even for failed transfers; their ok flag and failure() tell. With block, simulated
// time jumps from event to event until something can be reported, but a done that is not empty on
// entry ends the wait at once.
bool Link::collect(std::vector<platform::UsbDone>& done, bool block) {
  run(sim::now());
  for (;;) {
    while (!ended_.empty() && ended_.front().at <= t_) {
      done.push_back(std::move(ended_.front().done));
      ended_.pop_front();
    }
    if (!block || !done.empty()) return true;
    uint64_t next = std::min(nextaction(), ended_.empty() ? UINT64_MAX : ended_.front().at);
    if (next == UINT64_MAX) return true;  // nothing under way
    run(next);
  }
}

bool Link::control(uint8_t request, uint16_t value, uint16_t index) {
  if (gone_) return fail("el adaptador se desconectó"_cp);
  // Queued bulk packets go on during the millisecond the request takes, and the chip gets the
  // request at its end.
  run(sim::now() + CONTROL);
  std::vector<uint8_t> reply;
  if (!e_.adapter.control({VENDOR_OUT, request, value, index, 0}, nullptr, reply, t_))
    return fail("el adaptador rechazó la orden"_cp);
  return true;
}

bool list(std::vector<platform::FtdiDevice>& found, std::string&) {
  for (const auto& e : ADAPTERS) found.push_back(e->info);
  return true;
}

std::unique_ptr<platform::FtdiLink> open(const platform::FtdiDevice& d, std::string& reason) {
  // Adapters are matched by path, and one Link at a time may hold each.
  for (const auto& e : ADAPTERS)
    if (e->info.path == d.path) {
      if (e->open) {
        reason = "lo usa otra ejecución de velko"_cp;
        return nullptr;
      }
      return std::make_unique<Link>(*e);
    }
  reason = "el adaptador ya no está en el bus"_cp;
  return nullptr;
}

}  // namespace

bool parseusbfaults(const std::string& text, UsbFaults& faults, std::string& problem) {
  for (size_t at = 0; at <= text.size();) {
    size_t end = std::min(text.find(',', at), text.size());
    std::string item = text.substr(at, end - at);
    size_t sign = item.find('@');
    std::string name = item.substr(0, sign);
    char* stop = nullptr;
    unsigned long long n = sign == std::string::npos ? 0 : std::strtoull(item.c_str() + sign + 1, &stop, 10);
    // Without an @, stop is still null, but n is 0 and the test ends before reading it. An empty
    // item, as after a trailing comma, is refused likewise; items before the bad one have already
    // been stored.
    if (n == 0 || *stop || (name != "unplug" && name != "drop")) {
      problem = "no es una falla del bus USB (unplug@BYTES o drop@MUESTRA): " + item;
      return false;
    }
    (name == "unplug" ? faults.unplugafter : faults.dropsample) = n;
    at = end + 1;
  }
  return true;
}

void startusb(const UsbFaults& faults) {
  FAULTS = faults;
  ADAPTERS.clear();
  for (size_t n = 0; platform::PortDevice* circuit = sim::adaptercircuit(n); ++n)
    ADAPTERS.push_back(std::make_unique<Emulated>(*circuit, n));
  platform::USB.list = list;
  platform::USB.open = open;
}

}  // namespace ft232r
