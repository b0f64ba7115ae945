// An FT232R on the device side of USB: its vendor requests, its two bulk
// endpoints with their buffers, its UART and bit-bang engines and its pins,
// without any USB stack. A glue layer (gadget/, on the kernel's FunctionFS;
// or a test, in process) hands it the host's control requests, OUT data and
// IN tokens, and the pins go to whatever hangs on them (bench.h).
//
// Facts, and where they come from:
//   - Requests, bmRequestType 0x40 (out) and 0xC0 (in), any wIndex (the
//     chip has one interface; libftdi sends 1, ftdi_sio 0): libftdi1 1.5
//     src/ftdi.c and src/ftdi.h, Linux 6.1 drivers/usb/serial/ftdi_sio.[ch].
//     A request the chip does not know stalls (no source says what a real
//     one answers).
//   - Every IN packet, at most 64 bytes at full speed, starts with the
//     modem status (bit 0 always 1, CTS bit 4, DSR 5, RI 6, DCD 7, each 1
//     when its pin is low) and the line status (0x60: the transmitter
//     empty): ftdi_sio.h. Data goes up when 62 bytes wait or the latency
//     timer has run out since the last packet; with nothing to send the
//     chip then sends the two status bytes alone (ftdi_sio.h, "FTDI_SIO_GET
//     _LATENCY_TIMER"), which ends libftdi's ftdi_read_data.
//   - 128 bytes of receive buffer (host to chip), 256 of transmit buffer
//     (chip to host): pyftdi pyftdi/ftdi.py FIFO_SIZES for bcdDevice
//     0x0600. In synchronous bit-bang each byte clocked puts a sample into
//     the transmit buffer; with it full the engine stops, the receive buffer
//     fills and the chip NAKs further OUT packets: a host that writes much
//     and reads nothing times out (avrdude src/ft245r.c keeps at most 128
//     bytes unread, FT245R_MIN_FIFO_SIZE).
//   - Synchronous bit-bang: each byte written is put on the pins at the
//     bit-bang clock, and the byte read back for it is the pins sampled
//     just before it is applied (FTDI's note on the mode: pins FF, write
//     55 AA, read FF 55).
//   - The bit-bang clock is 16 times the baud rate the divisor gives
//     (FTDI AN232R-01 as pyftdi applies it: BITBANG_BAUDRATE_RATIO_BASE,
//     pyftdi/ftdi.py). libftdi and avrdude read it otherwise (libftdi
//     multiplies a bit-bang rate by 4 before it computes the divisor,
//     avrdude src/ft245r.c takes the result as bytes a second); the faster
//     reading is taken, so that a wait counted in bytes is never judged
//     longer than a real chip may make it.
//   - The divisor: 3 MHz over an integer and eighths, codes 0 and 1 for
//     3 and 2 MBd (libftdi ftdi_to_clkbits, the TYPE_R/BM branch).
//   - Entering bit-bang, the pins of the mask drive the output latch,
//     which holds 0 until the first byte is written (peers report the pins
//     going low; the value is not documented): so does this model, the
//     unsafest.
//   - UART mode: TXD an output idling high, RTS# and DTR# outputs (high
//     while RTS and DTR are off), the other pins inputs. BITMODE_RESET
//     returns there. CBUS bit-bang leaves the D pins in UART mode; leaving
//     it keeps the CBUS pins as they are ("Exiting CBUS-mode does not
//     reset pin states", ftdi_sio.c ftdi_gpio_remove).
//   - Purge values: 1 empties the receive buffer (host to chip), 2 the
//     transmit buffer (libftdi1 1.5 src/ftdi.h, SIO_TCOFLUSH/SIO_TCIFLUSH).
//
// Time: the D pins move on the adapter's own clock, the bytes it clocks
// times their period (and the UART's bits at the baud rate); nothing else
// moves it, so the chip model behind the pins judges every edge and every
// wait in the adapter's time, and a pause between two USB transfers counts
// for nothing. The latency timer and the CBUS pins, which follow the
// host's requests, run on the host's clock, which the glue passes in.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "sim/ft232r/eeprom.h"

namespace ft232r {

constexpr unsigned PACKET = 64;     // full-speed bulk packets
constexpr unsigned RXBUFFER = 128;  // host to chip
constexpr unsigned TXBUFFER = 256;  // chip to host

// The two groups of pins: the eight of the UART and bit-bang modes (D0
// TXD, D1 RXD, D2 RTS#, D3 CTS#, D4 DTR#, D5 DSR#, D6 DCD#, D7 RI#) and
// the four CBUS lines of CBUS bit-bang.
enum class Bus { D, C };

// What hangs on an adapter's pins.
class Pins {
 public:
  virtual ~Pins() = default;
  // The adapter drives the bits of outputs with the bits of levels and
  // releases the others; ns on the bus's clock (see above).
  virtual void drive(Bus bus, uint8_t levels, uint8_t outputs, uint64_t ns) = 0;
  // The levels at the pins.
  virtual uint8_t sample(Bus bus, uint64_t ns) = 0;
};

struct Setup {
  uint8_t requesttype;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;
};

enum class Mode { Uart, Bitbang, Syncbb, Cbus };

class Adapter {
 public:
  // Powered: the pins in UART mode at once.
  Adapter(Pins& pins, const Eeprom& eeprom);

  // A control request at host time hostns, with its OUT data; the reply of
  // an IN request into in (at most s.length bytes). False: the chip stalls.
  bool control(const Setup& s, const uint8_t* out, std::vector<uint8_t>& in, uint64_t hostns);

  // Room in the receive buffer: the chip takes an OUT packet only when a
  // whole one fits.
  unsigned rxroom() const { return RXBUFFER - unsigned(rx_.size()); }
  bool takesout() const { return rxroom() >= PACKET; }
  // An OUT packet's bytes (at most rxroom()).
  void bulkout(const uint8_t* data, unsigned n);

  // The host's IN token at hostns: a packet to send (true) or a NAK. The
  // packet stays the chip's until delivered() or returned(); no second one
  // is offered before.
  bool inpacket(uint64_t hostns, std::vector<uint8_t>& packet);
  // The host took it, at hostns.
  void delivered(uint64_t hostns);
  // It was not taken (the glue withdrew it): its bytes stay first in line.
  void returned();
  // The host time from which an IN token gets a packet, as things stand;
  // UINT64_MAX while one is out.
  uint64_t due() const;
  bool packetout() const { return offered_; }
  // Whether bytes wait that the packet out does not carry.
  bool morethanout() const { return tx_.size() > inflight_; }

  // In process (sim/ft232r/usbsim.h), the chip on the host's clock: each
  // byte it takes is clocked at its own time as advance() brings the
  // host's time on, the engine stalling while its transmit buffer is full;
  // idle, its clock follows the host's, so that a pause of the host is a
  // pause of the pins too. Otherwise (the FunctionFS gadget) the bytes are
  // clocked as they come, on the adapter's clock alone.
  void followhost() { followhost_ = true; }
  void advance(uint64_t hostns);

  // Unplugged at hostns: the pins go loose, everything the chip held is
  // lost (its EEPROM stays).
  void unplug(uint64_t hostns);
  // Plugged in again: as at power-up.
  void plug(uint64_t hostns);
  bool powered() const { return powered_; }

  Mode mode() const { return mode_; }
  uint8_t latency() const { return latency_; }
  uint64_t clockns() const { return ticks_ * 1000 / TICKS_PER_US; }
  // The bit-bang clock's period now, in ns (fractional).
  double periodns() const { return double(divisor8_) * 1000.0 / TICKS_PER_US; }
  const Eeprom& eeprom() const { return eeprom_; }
  unsigned rxbytes() const { return unsigned(rx_.size()); }
  unsigned txbytes() const { return unsigned(tx_.size()); }
  uint8_t modemstatus() const;

  // Time in ticks of 384 MHz: a bit-bang byte is divisor8 ticks (16 times
  // the baud rate of 24 MHz over divisor8), a UART bit 16 times that.
  static constexpr uint64_t TICKS_PER_US = 384;

 private:
  void reset(uint64_t hostns);
  void run();
  bool clockone();  // the first byte of the receive buffer; false: stalled
  void uartbyte(uint8_t byte);
  void drived();
  void drivec(uint64_t hostns);
  void setbaud(uint16_t value, uint16_t index);
  bool vendor(const Setup& s, std::vector<uint8_t>& in, uint64_t hostns);

  Pins& pins_;
  Eeprom eeprom_;
  bool powered_ = true;
  Mode mode_ = Mode::Uart;
  uint8_t mask_ = 0, latch_ = 0;
  uint8_t cbuslevels_ = 0, cbusoutputs_ = 0;
  bool dtr_ = false, rts_ = false, txd_ = true, brk_ = false;
  uint16_t line_ = 8, flow_ = 0, eventchar_ = 0, errorchar_ = 0;
  uint8_t latency_ = 16;
  uint32_t divisor8_ = 2500;  // 9600 Bd
  uint64_t ticks_ = 0;
  std::deque<uint8_t> rx_, tx_;
  unsigned inflight_ = 0;  // bytes at the head of tx_ in the packet out
  bool offered_ = false;   // a packet is out (perhaps of status alone)
  bool purged_ = false;    // the transmit buffer was purged while it was out
  uint64_t lastpacket_ = 0;
  bool followhost_ = false;
};

}  // namespace ft232r
