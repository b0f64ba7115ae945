// The virtual machine's client of the emulated FT232R (scripts/vmtest):
// Debian's libftdi1 1.5 and libgpiod 1.6 driving it through the guest's own
// kernel (usbfs, ftdi_sio, the GPIO character device), as a user's machine
// would. Each check prints "ok WHAT" or "FAILED WHAT: why" (and a figure
// worth seeing "note WHAT"); the status is 1 when one failed.
//
//   ft232r-client usb     descriptors, requests, EEPROM, the one-sample lag,
//                         a short read, a full buffer's stall, ftdi_sio's detach
//   ft232r-client hold    the voltage on, then transfers until the adapter is
//                         unplugged ("holding" once it is on, "transferring"
//                         once the first transfer went through)
//   ft232r-client gpio    the circuit on the CBUS lines of two adapters,
//                         through ftdi_sio's "ftdi-cbus" gpiochips
//   ft232r-client holdline SERIAL OFFSET
//                         a line of that adapter's gpiochip held as an input
//                         under the consumer name vmtest-holder ("holding"),
//                         until SIGTERM
//
// The wiring is the D pins' (sim/ft232r/bench.h): D0 clock, D1 data, D3
// busy (CTS#), D5 direction (DSR#, high = released), D6 the voltage (DCD#,
// high = off), D7 D0 (RI#); RTS# and DTR# not connected, read high as inputs.
#include <gpiod.h>
#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>
#include <signal.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what, const std::string& why = "") {
  if (ok)
    std::printf("ok %s\n", what.c_str());
  else
    std::printf("FAILED %s: %s\n", what.c_str(), why.c_str()), ++failures;
  std::fflush(stdout);
}

std::string hex(const std::vector<uint8_t>& v) {
  std::string s;
  char b[4];
  for (uint8_t x : v) std::snprintf(b, sizeof b, "%02x ", x), s += b;
  return s;
}

constexpr uint8_t CLOCK = 0x01, DATA = 0x02, BUSY = 0x08, RELEASED = 0x20, VPPOFF = 0x40, D0OFF = 0x80;
constexpr uint8_t MASK = CLOCK | DATA | RELEASED | VPPOFF | D0OFF;
constexpr uint8_t IDLE = VPPOFF | D0OFF | RELEASED | CLOCK;
constexpr uint8_t UNCONNECTED = 0x14;  // RTS#, DTR#: inputs in bit-bang, pulled up

// What the pins read after byte b, with no chip driving the data line: the
// outputs as driven, the loose inputs high, busy low while the data line
// is driven (D1) and high through the pull-up once it is released.
uint8_t after(uint8_t b) { return uint8_t((b & MASK) | UNCONNECTED | (b & RELEASED ? BUSY : 0)); }

const char* const SERIAL = "VK000001";

ftdi_context* openadapter() {
  ftdi_context* f = ftdi_new();
  int r = ftdi_usb_open_desc(f, 0x0403, 0x6001, nullptr, SERIAL);
  check(r == 0, "ftdi_usb_open_desc opens the adapter by its serial", std::to_string(r) + " " + ftdi_get_error_string(f));
  if (r != 0) std::exit(1);
  return f;
}

// Reads n samples, as many reads as it takes (each may come back short).
std::vector<uint8_t> readsamples(ftdi_context* f, size_t n) {
  std::vector<uint8_t> got;
  unsigned char buf[512];
  for (int tries = 0; got.size() < n && tries < 200; ++tries) {
    int r = ftdi_read_data(f, buf, int(std::min(sizeof buf, n - got.size())));
    if (r < 0) break;
    got.insert(got.end(), buf, buf + r);
  }
  return got;
}

// The safe start: bit-bang with the voltage's pins left inputs (pulled up)
// while the latch takes the idle byte, then the full mask.
bool safestart(ftdi_context* f) {
  unsigned char idle = IDLE, pins = 0;
  int step = 0;
  bool ok = ++step && ftdi_set_baudrate(f, 15625) == 0 && ++step &&
            ftdi_set_bitmode(f, MASK & ~(VPPOFF | D0OFF), BITMODE_SYNCBB) == 0 && ++step && ftdi_tcioflush(f) == 0 &&
            ++step && ftdi_write_data(f, &idle, 1) == 1 && ++step && readsamples(f, 1).size() == 1 && ++step &&
            ftdi_read_pins(f, &pins) == 0 && ++step && (pins & (VPPOFF | D0OFF)) == (VPPOFF | D0OFF) && ++step &&
            ftdi_set_bitmode(f, MASK, BITMODE_SYNCBB) == 0;
  if (!ok) std::fprintf(stderr, "safe start: step %d failed, pins %02x: %s\n", step, pins, ftdi_get_error_string(f));
  return ok;
}

int usb() {
  // What libusb sees before anything opens the adapter.
  libusb_context* ctx = nullptr;
  libusb_init(&ctx);
  libusb_device** list;
  ssize_t n = libusb_get_device_list(ctx, &list);
  bool found = false;
  for (ssize_t i = 0; i < n && !found; ++i) {
    libusb_device_descriptor d;
    if (libusb_get_device_descriptor(list[i], &d) != 0 || d.idVendor != 0x0403 || d.idProduct != 0x6001) continue;
    found = true;
    check(d.bcdDevice == 0x0600 && d.bNumConfigurations == 1, "device descriptor: 0403:6001, bcdDevice 0600",
          std::to_string(d.bcdDevice));
    check(libusb_get_device_speed(list[i]) == LIBUSB_SPEED_FULL, "full speed",
          std::to_string(libusb_get_device_speed(list[i])));
    libusb_config_descriptor* c;
    if (libusb_get_config_descriptor(list[i], 0, &c) == 0) {
      const libusb_interface_descriptor& in = c->interface[0].altsetting[0];
      bool ok = c->bNumInterfaces == 1 && in.bInterfaceClass == 0xFF && in.bInterfaceSubClass == 0xFF &&
                in.bInterfaceProtocol == 0xFF && in.bNumEndpoints == 2 && in.endpoint[0].bEndpointAddress == 0x81 &&
                in.endpoint[1].bEndpointAddress == 0x02 && in.endpoint[0].wMaxPacketSize == 64 &&
                in.endpoint[1].wMaxPacketSize == 64 &&
                (in.endpoint[0].bmAttributes & 3) == LIBUSB_TRANSFER_TYPE_BULK &&
                (in.endpoint[1].bmAttributes & 3) == LIBUSB_TRANSFER_TYPE_BULK && c->bmAttributes == 0xA0 &&
                c->MaxPower == 45;
      check(ok, "one interface of class FF, bulk endpoints 0x81 and 0x02 of 64 bytes, bus powered, 90 mA",
            std::to_string(in.endpoint[0].bEndpointAddress) + " " + std::to_string(in.endpoint[1].bEndpointAddress));
      libusb_free_config_descriptor(c);
    }
  }
  check(found, "libusb finds 0403:6001");
  libusb_free_device_list(list, 1);
  libusb_exit(ctx);
  struct stat st;
  check(stat("/dev/ttyUSB0", &st) == 0, "ftdi_sio made ttyUSB0 before the open");

  ftdi_context* f = openadapter();
  check(f->type == TYPE_R && f->max_packet_size == 64, "libftdi takes it for an FT232R with 64-byte packets",
        std::to_string(f->type) + " " + std::to_string(f->max_packet_size));
  check(stat("/dev/ttyUSB0", &st) != 0, "ftdi_usb_open detached ftdi_sio: ttyUSB0 gone");

  int r = ftdi_read_eeprom(f);
  int decoded = r == 0 ? ftdi_eeprom_decode(f, 0) : r;
  char manufacturer[64] = "", product[64] = "", serial[64] = "";
  ftdi_eeprom_get_strings(f, manufacturer, sizeof manufacturer, product, sizeof product, serial, sizeof serial);
  check(decoded == 0, "the EEPROM reads whole and its checksum holds", ftdi_get_error_string(f));
  check(std::string(manufacturer) == "FTDI" && std::string(product) == "FT232R USB UART" && std::string(serial) == SERIAL,
        "the EEPROM's strings", std::string(manufacturer) + "/" + product + "/" + serial);
  unsigned int chipid = 0;
  check(ftdi_read_chipid(f, &chipid) == 0, "ftdi_read_chipid", ftdi_get_error_string(f));
  unsigned char latency = 0;
  check(ftdi_set_latency_timer(f, 1) == 0 && ftdi_get_latency_timer(f, &latency) == 0 && latency == 1,
        "the latency timer set to 1 ms and read back", std::to_string(latency));

  check(safestart(f), "synchronous bit-bang started with the voltage's pins at their pull-ups",
        ftdi_get_error_string(f));
  // The one-sample lag: each byte read is the pins just before the byte
  // written in its place is applied.
  std::vector<uint8_t> out = {IDLE, VPPOFF | D0OFF | CLOCK | DATA, VPPOFF | D0OFF | RELEASED};
  int w = ftdi_write_data(f, out.data(), int(out.size()));
  std::vector<uint8_t> got = readsamples(f, out.size());
  std::vector<uint8_t> want = {after(IDLE), after(out[0]), after(out[1])};
  check(w == 3 && got == want, "each byte reads back the pins as they were before it", hex(got) + "for " + hex(want));

  // A read of more than is there returns what is there: at most the 10
  // samples, the rest of them with the next reads, then nothing.
  std::vector<uint8_t> ten(10, IDLE);
  unsigned char buf[2048];
  w = ftdi_write_data(f, ten.data(), 10);
  std::string reads;
  int total = 0, first = -1;
  for (int i = 0; i < 20 && (r = ftdi_read_data(f, buf, 100)) >= 0 && (first < 0 || r > 0 || total < 10); ++i) {
    if (first < 0) first = r;
    total += r;
    reads += std::to_string(r) + " ";
  }
  check(w == 10 && first >= 0 && first <= 10 && total == 10, "a read of 100 bytes with 10 written comes back short",
        "reads of " + reads);
  std::printf("note the reads of 100 after the write of 10 returned %s\n", reads.c_str());

  // A writer that reads nothing: the chip takes 256 samples' worth and 128
  // bytes more, then NAKs until the write times out.
  std::vector<uint8_t> many(1024, IDLE);
  f->usb_write_timeout = 1000;
  w = ftdi_write_data(f, many.data(), int(many.size()));
  check(w < 0, "a 1024-byte write with nothing read times out", std::to_string(w));
  // What it took comes back: 256 samples, the 128 bytes that waited, and
  // at most one packet more, which dummy_hcd's FIFO may have taken.
  got = readsamples(f, 2048);
  check(got.size() >= 384 && got.size() <= 384 + 62, "what it took comes back: 256 samples and the 128 bytes that waited",
        std::to_string(got.size()));
  std::printf("note the stalled write left %zu samples to read\n", got.size());

  // BITMODE_RESET lets the voltage's pins go back to their pull-ups.
  unsigned char on = CLOCK | RELEASED, pins = 0;
  w = ftdi_write_data(f, &on, 1);
  (void)readsamples(f, 1);
  r = ftdi_set_bitmode(f, 0, BITMODE_RESET);
  check(w == 1 && r == 0 && ftdi_read_pins(f, &pins) == 0 && (pins & (VPPOFF | D0OFF)) == (VPPOFF | D0OFF),
        "BITMODE_RESET: the voltage off again through the pull-ups", std::to_string(pins));

  ftdi_usb_close(f);
  ftdi_free(f);
  check(stat("/dev/ttyUSB0", &st) != 0, "ftdi_usb_close leaves ftdi_sio detached");
  return failures ? 1 : 0;
}

int hold() {
  ftdi_context* f = openadapter();
  check(safestart(f), "bit-bang started", ftdi_get_error_string(f));
  std::vector<uint8_t> on(64, CLOCK | RELEASED);
  unsigned char buf[64];
  if (ftdi_write_data(f, on.data(), 1) != 1 || readsamples(f, 1).size() != 1) check(false, "the voltage on");
  std::printf("holding\n");
  std::fflush(stdout);
  for (long i = 0; i < 100000; ++i) {
    int w = ftdi_write_data(f, on.data(), int(on.size()));
    int r = w < 0 ? w : ftdi_read_data(f, buf, sizeof buf);
    if (w < 0 || r < 0) {
      check(true, std::string("the unplug ends the transfer with an error: ") + ftdi_get_error_string(f));
      ftdi_free(f);
      return failures ? 1 : 0;
    }
    // The unplug waits for this: transfers are under way.
    if (i == 0) {
      std::printf("transferring\n");
      std::fflush(stdout);
    }
  }
  check(false, "the unplug ends the transfer", "100000 transfers went through");
  return 1;
}

// The gpiochip of the adapter with this serial: its parent is the USB
// interface, whose device has the serial.
gpiod_chip* cbuschip(const char* serial) {
  gpiod_chip_iter* it = gpiod_chip_iter_new();
  gpiod_chip* found = nullptr;
  for (gpiod_chip* c; it && (c = gpiod_chip_iter_next_noclose(it));) {
    char path[PATH_MAX], real[PATH_MAX];
    std::snprintf(path, sizeof path, "/sys/bus/gpio/devices/%s", gpiod_chip_name(c));
    std::string s;
    if (std::string(gpiod_chip_label(c)) == "ftdi-cbus" && realpath(path, real)) {
      std::string file = std::string(real) + "/../../serial";
      if (FILE* in = std::fopen(file.c_str(), "r")) {
        char text[64] = "";
        if (std::fgets(text, sizeof text, in)) s = text;
        std::fclose(in);
      }
    }
    if (!found && s.rfind(serial, 0) == 0)
      found = c;
    else
      gpiod_chip_close(c);
  }
  if (it) gpiod_chip_iter_free_noclose(it);
  return found;
}

int gpio() {
  // The wiring: adapter 1's CBUS0-3 clock, data, direction, busy; adapter
  // 2's CBUS0-1 the voltage and D0.
  gpiod_chip* a = cbuschip("VK000001");
  gpiod_chip* b = cbuschip("VK000002");
  check(a && b, "two ftdi-cbus gpiochips, one for each adapter");
  if (!a || !b) return 1;
  check(gpiod_chip_num_lines(a) == 4, "four lines each", std::to_string(gpiod_chip_num_lines(a)));
  gpiod_line_bulk outs, volt;
  gpiod_line_bulk_init(&outs);
  gpiod_line_bulk_init(&volt);
  for (unsigned i = 0; i < 3; ++i) gpiod_line_bulk_add(&outs, gpiod_chip_get_line(a, i));
  for (unsigned i = 0; i < 2; ++i) gpiod_line_bulk_add(&volt, gpiod_chip_get_line(b, i));
  gpiod_line* busy = gpiod_chip_get_line(a, 3);
  int idle[3] = {1, 0, 1}, off[2] = {1, 1};
  bool requested = gpiod_line_request_bulk_output(&volt, "velko", off) == 0 &&
                   gpiod_line_request_bulk_output(&outs, "velko", idle) == 0 &&
                   gpiod_line_request_input(busy, "velko") == 0;
  check(requested, "the lines requested through libgpiod, outputs at their idle levels");
  if (!requested) return 1;
  check(gpiod_line_get_value(busy) == 1, "busy reads high with the data line released");
  // Lines requested together are set together: libgpiod 1.6 sets a bulk
  // request's lines from the first, whichever line of it is named.
  int driven[3] = {1, 0, 0};
  check(gpiod_line_set_value_bulk(&outs, driven) == 0 && gpiod_line_get_value(busy) == 0,
        "busy reads low with the data line driven");
  int on[2] = {0, 0}, values[2] = {-1, -1};
  check(gpiod_line_set_value_bulk(&volt, on) == 0 && gpiod_line_get_value_bulk(&volt, values) == 0 && values[0] == 0 &&
            values[1] == 0,
        "the voltage on through the second adapter, its lines read back low");
  check(gpiod_line_set_value_bulk(&volt, off) == 0 && gpiod_line_get_value_bulk(&volt, values) == 0 &&
            values[0] == 1 && values[1] == 1,
        "and off again");
  gpiod_line_set_value_bulk(&outs, idle);
  gpiod_line_release_bulk(&outs);
  gpiod_line_release_bulk(&volt);
  gpiod_line_release(busy);
  gpiod_chip_close(a);
  gpiod_chip_close(b);
  return failures ? 1 : 0;
}

// Holds line offset of the adapter's gpiochip, an input, under the
// consumer name vmtest-holder, until SIGTERM.
int holdline(const char* serial, unsigned offset) {
  gpiod_chip* chip = cbuschip(serial);
  gpiod_line* line = chip ? gpiod_chip_get_line(chip, offset) : nullptr;
  if (!line || gpiod_line_request_input(line, "vmtest-holder") != 0) {
    std::printf("FAILED the line could not be held\n");
    return 1;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  int sig = 0;
  sigwait(&set, &sig);
  gpiod_line_release(line);
  gpiod_chip_close(chip);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "usb") return usb();
  if (mode == "hold") return hold();
  if (mode == "gpio") return gpio();
  if (mode == "holdline" && argc == 4) return holdline(argv[2], unsigned(std::atoi(argv[3])));
  std::fprintf(stderr, "usage: ft232r-client usb|hold|gpio|holdline SERIAL OFFSET\n");
  return 2;
}
