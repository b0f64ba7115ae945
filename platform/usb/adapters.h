// platform/usb: FTDI USB adapters, as the program sees them: a list of the
// chips on the bus, and one opened adapter's control requests and bulk
// transfers. The real PC reaches them through libftdi1 and libusb
// (platform/usb/libftdi.cpp); the simulated PC through its emulated FT232Rs
// on a bus of its own (sim/ft232r/usbsim.h). Either fills in USB.
//
// What goes over the bulk endpoints is left to the caller: bytes written
// out, and what comes in as the bus brought it, each packet starting with
// the chip's two modem-status bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One FTDI chip on the bus.
struct FtdiDevice {
  std::string serial;        // "" when it has none
  std::string description;   // its product string, "FT232R USB UART"; "" when it could not be read
  std::string manufacturer;
  int bus = 0;               // the USB bus number
  std::string path;          // where it is plugged, as Linux names it: "1-4.2" (bus 1, port 4, then port 2)
  int address = 0;           // its address on the bus, while it stays plugged in
  uint16_t product = 0;      // idProduct
  uint16_t release = 0;      // bcdDevice: the chip's kind
  const char* chip = "";     // "FT232R", from bcdDevice
  bool syncbb = false;       // a chip with synchronous bit-bang
  bool highspeed = false;    // an H chip: its baud clock is 12 MHz, not 3
};

// A bulk transfer that ended: IN or OUT, with what came in.
struct UsbDone {
  bool in = false;
  bool ok = true;             // false: it failed, and failure() says why
  std::vector<uint8_t> data;  // IN: the packets as they came, each with its two status bytes
};

// The synchronous bit-bang mode and the reset to UART mode (libftdi1's
// BITMODE_SYNCBB and BITMODE_RESET).
inline constexpr uint8_t BITMODE_RESET = 0x00, BITMODE_SYNCBB = 0x04;

// One adapter, opened and claimed for the program alone.
class FtdiLink {
 public:
  virtual ~FtdiLink() = default;
  virtual const FtdiDevice& device() const = 0;
  // The bulk endpoints' packet size (64 at full speed).
  virtual unsigned packetsize() const = 0;

  // Control requests, each done when it returns. False with failure().
  virtual bool setbitmode(uint8_t mask, uint8_t mode) = 0;
  // The baud rate as libftdi1's ftdi_set_baudrate takes it: in a bit-bang
  // mode libftdi multiplies it by 4 before it finds the divisor.
  virtual bool setbaudrate(int baud) = 0;
  virtual bool setlatency(uint8_t ms) = 0;
  // Both of the chip's buffers emptied.
  virtual bool purge() = 0;

  // A bulk OUT transfer of the bytes, and a bulk IN transfer of up to
  // length bytes (whole packets), each queued behind those of its
  // direction; each direction's transfers end in the order queued.
  virtual bool submitout(const uint8_t* data, size_t n) = 0;
  virtual bool submitin(size_t length) = 0;
  // Takes the transfers that have ended, in the order they ended. With
  // block, waits until at least one has (unless none is under way). False
  // where the wait itself failed.
  virtual bool collect(std::vector<UsbDone>& done, bool block) = 0;
  // Transfers queued and not yet ended.
  virtual unsigned outstanding() const = 0;

  // Why the last request or transfer failed, in Spanish (CP437).
  virtual std::string failure() const = 0;
  // Whether the adapter is gone from the bus (unplugged).
  virtual bool gone() const = 0;

  // Every transfer under way given up, the mode reset to UART
  // (BITMODE_RESET: the pins the pull-ups hold), the interface released
  // and the kernel's serial driver attached again where it can be. The
  // link does nothing more afterwards.
  virtual void close() = 0;
};

// The adapters the program can reach.
struct UsbSpace {
  // Every FTDI chip on the bus; false with a reason when the bus cannot
  // be read.
  bool (*list)(std::vector<FtdiDevice>& found, std::string& reason) = nullptr;
  // Opens and claims one of them. Null with the reason (CP437, lines
  // separated by '\n').
  std::unique_ptr<FtdiLink> (*open)(const FtdiDevice& device, std::string& reason) = nullptr;
};
inline UsbSpace USB;

// The bit-bang byte rate the baud rate gives (libftdi's baud, before its
// multiplication by 4) on a chip, and the divisor libftdi sends for it:
// ftdi_convert_baudrate of libftdi1 1.5 (src/ftdi.c), 3 MHz over the
// divisor on the FT232R and FT2232C/D, 12 MHz on the H chips. The byte
// rate is taken as 16 times the baud rate the divisor gives (FTDI's
// AN232R-01, as pyftdi applies it, pyftdi/ftdi.py): the fastest of the
// readings peers give, so that a wait counted in bytes is never shorter.
struct BitbangRate {
  uint16_t value = 0, index = 0;  // the SET_BAUDRATE request's
  uint32_t eighths = 0;           // the divisor in eighths
  double bytens = 0;              // ns a byte
};
BitbangRate bitbangrate(int baud, bool highspeed);
// The divisor for a baud rate as it is (UART mode: no multiplication).
BitbangRate baudrate(int baud, bool highspeed);

}  // namespace platform
