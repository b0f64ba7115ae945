#include "sim/ft232r/ft232r.h"

#include <algorithm>
#include <cstdint>

namespace ft232r {

namespace {

// bRequest values (libftdi1 1.5 src/ftdi.h, ftdi_sio.h).
enum Request : uint8_t {
  RESET = 0x00, MODEM_CTRL = 0x01, SET_FLOW_CTRL = 0x02, SET_BAUDRATE = 0x03, SET_DATA = 0x04,
  POLL_MODEM_STATUS = 0x05, SET_EVENT_CHAR = 0x06, SET_ERROR_CHAR = 0x07, SET_LATENCY_TIMER = 0x09,
  GET_LATENCY_TIMER = 0x0A, SET_BITMODE = 0x0B, READ_PINS = 0x0C, READ_EEPROM = 0x90, WRITE_EEPROM = 0x91,
};
constexpr uint8_t VENDOR_OUT = 0x40, VENDOR_IN = 0xC0;

// Bit modes the FT232R has (libftdi's enum ftdi_mpsse_mode; MPSSE, MCU,
// OPTO, the FIFO modes and FT1284 are other chips').
constexpr uint8_t BITMODE_RESET = 0x00, BITMODE_BITBANG = 0x01, BITMODE_SYNCBB = 0x04, BITMODE_CBUS = 0x20;

// The D pins.
constexpr uint8_t TXD = 0x01, RTSN = 0x04, CTSN = 0x08, DTRN = 0x10, DSRN = 0x20, DCDN = 0x40, RIN = 0x80;
constexpr uint8_t UART_OUTPUTS = TXD | RTSN | DTRN;

// Eighths of the divisor by the code in its bits 14-16 (the inverse of
// libftdi's frac_code).
constexpr uint32_t EIGHTHS[8] = {0, 4, 2, 1, 3, 5, 6, 7};

constexpr uint64_t MS = 1000000;

}  // namespace

Adapter::Adapter(Pins& pins, const Eeprom& eeprom) : pins_(pins), eeprom_(eeprom) { reset(0); }

void Adapter::reset(uint64_t hostns) {
  mode_ = Mode::Uart;
  mask_ = latch_ = 0;
  cbuslevels_ = cbusoutputs_ = 0;
  dtr_ = rts_ = brk_ = false;
  txd_ = true;
  line_ = 8;
  flow_ = eventchar_ = errorchar_ = 0;
  latency_ = 16;
  divisor8_ = 2500;
  rx_.clear();
  tx_.clear();
  inflight_ = 0;
  offered_ = purged_ = false;
  lastpacket_ = 0;
  drived();
  drivec(hostns);
}

void Adapter::unplug(uint64_t hostns) {
  powered_ = false;
  rx_.clear();
  tx_.clear();
  inflight_ = 0;
  offered_ = false;
  pins_.drive(Bus::D, 0, 0, clockns());
  pins_.drive(Bus::C, 0, 0, hostns);
}

void Adapter::plug(uint64_t hostns) {
  powered_ = true;
  reset(hostns);
}

void Adapter::drived() {
  if (!powered_) return;
  if (mode_ == Mode::Bitbang || mode_ == Mode::Syncbb) {
    pins_.drive(Bus::D, latch_, mask_, clockns());
  } else {
    uint8_t levels = uint8_t((txd_ && !brk_ ? TXD : 0) | (rts_ ? 0 : RTSN) | (dtr_ ? 0 : DTRN));
    pins_.drive(Bus::D, levels, UART_OUTPUTS, clockns());
  }
}

// CBUS lines drive only where the EEPROM makes them I/O lines; the others'
// functions (LEDs, TXDEN, the clocks) are not modelled and leave them loose.
void Adapter::drivec(uint64_t hostns) {
  if (!powered_) return;
  uint16_t config = eeprom_[CBUS_WORD];
  uint8_t io = 0;
  for (int i = 0; i < 4; ++i)
    if (((config >> (4 * i)) & 0xF) == IOMODE) io |= uint8_t(1 << i);
  pins_.drive(Bus::C, cbuslevels_ & io, cbusoutputs_ & io, hostns);
}

uint8_t Adapter::modemstatus() const {
  uint8_t pins = pins_.sample(Bus::D, clockns());
  uint8_t s = 0x01;
  if (!(pins & CTSN)) s |= 0x10;
  if (!(pins & DSRN)) s |= 0x20;
  if (!(pins & RIN)) s |= 0x40;
  if (!(pins & DCDN)) s |= 0x80;
  return s;
}

void Adapter::setbaud(uint16_t value, uint16_t index) {
  uint32_t encoded = value | (uint32_t(index & 1) << 16);
  if (encoded == 0)
    divisor8_ = 8;  // 3 MBd
  else if (encoded == 1)
    divisor8_ = 12;  // 2 MBd
  else
    divisor8_ = (encoded & 0x3FFF) * 8 + EIGHTHS[(encoded >> 14) & 7];
}

// One byte out of TXD in UART mode: a start bit, the data bits from the
// lowest, the parity bit, the stop bits (1, 1.5 or 2), each a bit time of
// 16 bit-bang ticks.
void Adapter::uartbyte(uint8_t byte) {
  unsigned bits = line_ & 0xFF;
  if (bits < 5 || bits > 8) bits = 8;
  unsigned parity = (line_ >> 8) & 7, stop = (line_ >> 11) & 3;
  uint64_t bit = uint64_t(divisor8_) * 16;
  auto send = [&](bool level, uint64_t length) {
    txd_ = level;
    drived();
    ticks_ += length;
  };
  send(false, bit);
  unsigned ones = 0;
  for (unsigned i = 0; i < bits; ++i) {
    bool b = (byte >> i) & 1;
    ones += b;
    send(b, bit);
  }
  if (parity == 1) send(ones % 2 == 0, bit);        // odd
  else if (parity == 2) send(ones % 2 == 1, bit);   // even
  else if (parity == 3) send(true, bit);            // mark
  else if (parity == 4) send(false, bit);           // space
  send(true, stop == 1 ? bit * 3 / 2 : stop == 2 ? 2 * bit : bit);
}

// The engine: what the receive buffer holds goes out, as the mode takes it.
void Adapter::run() {
  if (followhost_) return;
  while (!rx_.empty() && clockone()) {
  }
}

bool Adapter::clockone() {
  uint8_t byte = rx_.front();
  if (mode_ == Mode::Syncbb) {
    if (tx_.size() >= TXBUFFER) return false;  // stalled until the host reads
    tx_.push_back(pins_.sample(Bus::D, clockns()));
    latch_ = byte;
    drived();
    ticks_ += divisor8_;
  } else if (mode_ == Mode::Bitbang) {
    latch_ = byte;
    drived();
    ticks_ += divisor8_;
  } else {
    uartbyte(byte);
  }
  rx_.pop_front();
  return true;
}

void Adapter::advance(uint64_t hostns) {
  if (!followhost_ || !powered_) return;
  uint64_t until = hostns * TICKS_PER_US / 1000;
  while (!rx_.empty() && ticks_ <= until && clockone()) {
  }
  // Nothing to clock, or stalled: the pins hold while the time goes on.
  if (ticks_ < until && (rx_.empty() || tx_.size() >= TXBUFFER)) ticks_ = until;
}

void Adapter::bulkout(const uint8_t* data, unsigned n) {
  if (!powered_) return;
  n = std::min(n, rxroom());
  rx_.insert(rx_.end(), data, data + n);
  run();
}

bool Adapter::inpacket(uint64_t hostns, std::vector<uint8_t>& packet) {
  if (!powered_ || packetout()) return false;
  if (tx_.size() < PACKET - 2 && hostns - lastpacket_ < uint64_t(std::max<uint8_t>(latency_, 1)) * MS) return false;
  inflight_ = unsigned(std::min<size_t>(tx_.size(), PACKET - 2));
  offered_ = true;
  purged_ = false;
  packet.assign({modemstatus(), 0x60});
  packet.insert(packet.end(), tx_.begin(), tx_.begin() + inflight_);
  return true;
}

void Adapter::delivered(uint64_t hostns) {
  if (!offered_) return;
  tx_.erase(tx_.begin(), tx_.begin() + std::min<size_t>(inflight_, tx_.size()));
  inflight_ = 0;
  offered_ = false;
  lastpacket_ = hostns;
  run();
}

void Adapter::returned() {
  if (!offered_) return;
  // What a purge emptied while the packet was out does not come back.
  if (purged_) tx_.erase(tx_.begin(), tx_.begin() + std::min<size_t>(inflight_, tx_.size()));
  inflight_ = 0;
  offered_ = false;
  run();
}

uint64_t Adapter::due() const {
  if (!powered_ || packetout()) return UINT64_MAX;
  if (tx_.size() >= PACKET - 2) return 0;
  return lastpacket_ + uint64_t(std::max<uint8_t>(latency_, 1)) * MS;
}

bool Adapter::control(const Setup& s, const uint8_t* out, std::vector<uint8_t>& in, uint64_t hostns) {
  (void)out;
  in.clear();
  if (!powered_) return false;
  if (s.requesttype != VENDOR_OUT && s.requesttype != VENDOR_IN) return false;
  if (!vendor(s, in, hostns)) return false;
  if (in.size() > s.length) in.resize(s.length);
  return true;
}

// One case for each vendor request the FT232R answers, each with its
// direction and what it sets or returns: longer than a function should be,
// but each case is a few lines that read as the request they answer, and
// split across functions they would only be harder to hold against the
// request list.
bool Adapter::vendor(const Setup& s, std::vector<uint8_t>& in, uint64_t hostns) {
  bool isin = s.requesttype == VENDOR_IN;
  switch (s.request) {
    case RESET:
      if (isin) return false;
      if (s.value == 0 || s.value == 1) rx_.clear();
      if (s.value == 0 || s.value == 2) {
        tx_.erase(tx_.begin() + std::min<size_t>(inflight_, tx_.size()), tx_.end());
        purged_ = offered_;
      }
      run();
      return true;
    case MODEM_CTRL:
      if (isin) return false;
      if (s.value & 0x100) dtr_ = s.value & 1;
      if (s.value & 0x200) rts_ = s.value & 2;
      drived();
      return true;
    case SET_FLOW_CTRL:
      if (isin) return false;
      flow_ = s.index >> 8;
      return true;
    case SET_BAUDRATE:
      if (isin) return false;
      setbaud(s.value, s.index);
      return true;
    case SET_DATA:
      if (isin) return false;
      line_ = s.value;
      brk_ = s.value & 0x4000;
      drived();
      return true;
    case POLL_MODEM_STATUS:
      if (!isin) return false;
      in = {modemstatus(), 0x60};
      return true;
    case SET_EVENT_CHAR:
      if (isin) return false;
      eventchar_ = s.value;
      return true;
    case SET_ERROR_CHAR:
      if (isin) return false;
      errorchar_ = s.value;
      return true;
    case SET_LATENCY_TIMER:
      if (isin) return false;
      latency_ = uint8_t(s.value);
      return true;
    case GET_LATENCY_TIMER:
      if (!isin) return false;
      in = {latency_};
      return true;
    case SET_BITMODE: {
      if (isin) return false;
      uint8_t mode = uint8_t(s.value >> 8), mask = uint8_t(s.value);
      bool wasbitbang = mode_ == Mode::Bitbang || mode_ == Mode::Syncbb;
      switch (mode) {
        case BITMODE_RESET: mode_ = Mode::Uart; break;
        case BITMODE_BITBANG: mode_ = Mode::Bitbang; break;
        case BITMODE_SYNCBB: mode_ = Mode::Syncbb; break;
        case BITMODE_CBUS:
          mode_ = Mode::Cbus;
          cbuslevels_ = mask & 0x0F;
          cbusoutputs_ = mask >> 4;
          drivec(hostns);
          break;
        default: return false;
      }
      if (mode_ == Mode::Bitbang || mode_ == Mode::Syncbb) {
        if (!wasbitbang) latch_ = 0;
        mask_ = mask;
      }
      drived();
      run();
      return true;
    }
    case READ_PINS:
      if (!isin) return false;
      in = {mode_ == Mode::Cbus ? uint8_t(pins_.sample(Bus::C, hostns) & 0x0F) : pins_.sample(Bus::D, clockns())};
      return true;
    case READ_EEPROM:
      if (!isin) return false;
      {
        uint16_t w = eeprom_[s.index % ADDRESS_WORDS];
        in = {uint8_t(w), uint8_t(w >> 8)};
      }
      return true;
    case WRITE_EEPROM:
      if (isin) return false;
      if (s.index < EEPROM_WORDS) eeprom_[s.index] = s.value;
      return true;
    default:
      return false;
  }
}

}  // namespace ft232r
