// The real PC's FTDI adapters: listed from the kernel's sysfs and libusb,
// opened, set up and closed with libftdi1, the bulk streams driven through
// libusb's asynchronous transfers on the handle libftdi opened (libftdi's
// own reads and writes wait for each transfer, which would cost a round
// trip of the bus for every block of samples).
#include "platform/usb/libftdi.h"

#include <fcntl.h>
#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <vector>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/files/outfile.h"
#include "platform/files/records.h"
#include "platform/usb/adapters.h"
#include "platform/usb/holders.h"

namespace platform {

namespace {

constexpr uint16_t FTDI_VENDOR = 0x0403;
// A transfer that does not end in this long has met an adapter that no
// longer answers (an IN transfer ends at the latency timer, 1 ms, at the
// latest; an OUT one as soon as the chip's buffer takes it).
constexpr unsigned TRANSFER_TIMEOUT_MS = 5000;

// The chips by bcdDevice (libftdi1 1.5 src/ftdi.c, ftdi_usb_open_dev),
// those with synchronous bit-bang marked: the FT232R and FT245R share
// 0x0600 and are told apart by their product strings alone.
struct Chip {
  uint16_t release;
  const char* name;
  bool syncbb, highspeed;
};
constexpr Chip CHIPS[] = {
    {0x0200, "FT232AM", false, false}, {0x0400, "FT232BM", false, false}, {0x0500, "FT2232C", true, false},
    {0x0600, "FT232R", true, false},   {0x0700, "FT2232H", true, true},   {0x0800, "FT4232H", false, true},
    {0x0900, "FT232H", true, true},    {0x1000, "FT-X", false, false},
};

std::string sysfsline(const std::string& path) {
  std::string text;
  if (readwhole(path, text) != 0) return "";
  return text.substr(0, text.find('\n'));
}

std::string nodeof(const FtdiDevice& d) {
  char node[64];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", d.bus, d.address);
  return node;
}

std::string usbreason(int code) {
  switch (code) {
    case LIBUSB_ERROR_NO_DEVICE: return "el adaptador se desconectó"_cp;
    case LIBUSB_ERROR_ACCESS: return "permiso denegado";
    case LIBUSB_ERROR_BUSY: return "lo tiene otro programa";
    case LIBUSB_ERROR_TIMEOUT: return "el adaptador no contestó a tiempo"_cp;
    case LIBUSB_ERROR_PIPE: return "el adaptador rechazó la orden"_cp;
    default: return std::string("error de USB: ") + libusb_error_name(code);
  }
}

class LibftdiLink final : public FtdiLink {
 public:
  LibftdiLink(ftdi_context* f, const FtdiDevice& d, int lock) : f_(f), device_(d), lock_(lock) {}
  ~LibftdiLink() override { close(); }

  const FtdiDevice& device() const override { return device_; }
  unsigned packetsize() const override { return f_ && f_->max_packet_size ? f_->max_packet_size : 64; }

  bool setbitmode(uint8_t mask, uint8_t mode) override { return done(ftdi_set_bitmode(f_, mask, mode)); }
  bool setbaudrate(int baud) override { return done(ftdi_set_baudrate(f_, baud)); }
  bool setlatency(uint8_t ms) override { return done(ftdi_set_latency_timer(f_, ms)); }
  bool purge() override { return done(ftdi_tcioflush(f_)); }

  bool submitout(const uint8_t* data, size_t n) override { return submit(false, data, n); }
  bool submitin(size_t length) override { return submit(true, nullptr, length); }
  bool collect(std::vector<UsbDone>& done, bool block) override;
  unsigned outstanding() const override { return unsigned(flying_); }
  std::string failure() const override { return failure_; }
  bool gone() const override { return gone_; }
  void close() override;

 private:
  struct Transfer {
    LibftdiLink* link;
    bool in;
    std::vector<uint8_t> buffer;
  };
  static void LIBUSB_CALL ended(libusb_transfer* t);
  bool submit(bool in, const uint8_t* data, size_t n);
  bool done(int r) {
    if (r >= 0) return true;
    failure_ = ftdi_get_error_string(f_);
    return false;
  }

  ftdi_context* f_;
  FtdiDevice device_;
  int lock_;
  int flying_ = 0;
  std::vector<libusb_transfer*> under_;  // submitted, not yet ended
  std::deque<UsbDone> ended_;
  std::string failure_;
  bool gone_ = false;
};

void LIBUSB_CALL LibftdiLink::ended(libusb_transfer* t) {
  auto* x = static_cast<Transfer*>(t->user_data);
  LibftdiLink& link = *x->link;
  UsbDone d;
  d.in = x->in;
  d.ok = t->status == LIBUSB_TRANSFER_COMPLETED;
  if (d.in && d.ok) d.data.assign(x->buffer.begin(), x->buffer.begin() + t->actual_length);
  if (!d.ok) {
    link.gone_ = link.gone_ || t->status == LIBUSB_TRANSFER_NO_DEVICE;
    link.failure_ = usbreason(t->status == LIBUSB_TRANSFER_NO_DEVICE ? LIBUSB_ERROR_NO_DEVICE
                              : t->status == LIBUSB_TRANSFER_TIMED_OUT ? LIBUSB_ERROR_TIMEOUT
                              : t->status == LIBUSB_TRANSFER_STALL     ? LIBUSB_ERROR_PIPE
                                                                       : LIBUSB_ERROR_IO);
  }
  link.ended_.push_back(std::move(d));
  --link.flying_;
  std::erase(link.under_, t);
  delete x;
  libusb_free_transfer(t);
}

bool LibftdiLink::submit(bool in, const uint8_t* data, size_t n) {
  if (!f_ || gone_) return false;
  auto* x = new Transfer{this, in, {}};
  if (in) x->buffer.assign(n, 0);
  else x->buffer.assign(data, data + n);
  libusb_transfer* t = libusb_alloc_transfer(0);
  libusb_fill_bulk_transfer(t, f_->usb_dev, uint8_t(in ? f_->out_ep : f_->in_ep), x->buffer.data(), int(n), ended, x,
                            TRANSFER_TIMEOUT_MS);
  int r = libusb_submit_transfer(t);
  if (r != 0) {
    gone_ = gone_ || r == LIBUSB_ERROR_NO_DEVICE;
    failure_ = usbreason(r);
    delete x;
    libusb_free_transfer(t);
    return false;
  }
  ++flying_;
  under_.push_back(t);
  return true;
}

bool LibftdiLink::collect(std::vector<UsbDone>& done, bool block) {
  if (!f_) return false;
  timeval none = {0, 0};
  int r = libusb_handle_events_timeout_completed(f_->usb_ctx, &none, nullptr);
  // A signal's EINTR only ends one wait early.
  while (r == 0 || r == LIBUSB_ERROR_INTERRUPTED) {
    if (!block || !ended_.empty() || flying_ == 0) break;
    timeval some = {1, 0};
    r = libusb_handle_events_timeout_completed(f_->usb_ctx, &some, nullptr);
  }
  while (!ended_.empty()) {
    done.push_back(std::move(ended_.front()));
    ended_.pop_front();
  }
  if (r != 0 && r != LIBUSB_ERROR_INTERRUPTED) {
    failure_ = usbreason(r);
    return false;
  }
  return true;
}

void LibftdiLink::close() {
  if (!f_) return;
  // What is still under way is cancelled, and its end waited for (a
  // transfer's memory belongs to libusb until its callback has run).
  // Nothing is left to cancel on the closing paths but after a failure.
  for (libusb_transfer* t : under_) libusb_cancel_transfer(t);
  for (int tries = 0; flying_ > 0 && tries < 50; ++tries) {
    timeval some = {0, 100000};
    libusb_handle_events_timeout_completed(f_->usb_ctx, &some, nullptr);
  }
  if (!gone_) ftdi_set_bitmode(f_, 0, BITMODE_RESET);
  // With AUTO_DETACH_REATACH_SIO_MODULE, libusb gives the interface back
  // to ftdi_sio as libftdi releases it.
  ftdi_usb_close(f_);
  if (flying_ == 0) ftdi_free(f_);  // else leaked: a transfer that never ended still points into it
  f_ = nullptr;
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

bool listlibftdi(std::vector<FtdiDevice>& found, std::string& reason) {
  libusb_context* ctx = nullptr;
  if (int r = libusb_init(&ctx); r != 0) {
    reason = "no se puede leer el bus USB: " + usbreason(r);
    return false;
  }
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(ctx, &list);
  if (n < 0) {
    reason = "no se puede leer el bus USB: " + usbreason(int(n));
    libusb_exit(ctx);
    return false;
  }
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor desc;
    if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != FTDI_VENDOR) continue;
    FtdiDevice d;
    d.bus = libusb_get_bus_number(list[i]);
    d.address = libusb_get_device_address(list[i]);
    d.product = desc.idProduct;
    d.release = desc.bcdDevice;
    uint8_t ports[8];
    int depth = libusb_get_port_numbers(list[i], ports, sizeof ports);
    d.path = std::to_string(d.bus);
    for (int k = 0; k < depth; ++k) d.path += (k == 0 ? "-" : ".") + std::to_string(ports[k]);
    // The strings as the kernel read them at enumeration: no need to open
    // the device, which may not be the user's to open.
    std::string sys = "/sys/bus/usb/devices/" + d.path + "/";
    d.serial = sysfsline(sys + "serial");
    d.description = sysfsline(sys + "product");
    d.manufacturer = sysfsline(sys + "manufacturer");
    for (const Chip& c : CHIPS)
      if (c.release == d.release) d.chip = c.name, d.syncbb = c.syncbb, d.highspeed = c.highspeed;
    if (d.release == 0x0600 && d.description.find("245") != std::string::npos) d.chip = "FT245R";
    found.push_back(d);
  }
  libusb_free_device_list(list, 1);
  libusb_exit(ctx);
  return true;
}

// What stands in the way of opening it, said as its reason; "" for
// nothing. The adapter is held, by a lock on its device file, for this run
// alone from here on.
std::string claimable(const FtdiDevice& d, int& lock) {
  std::string node = nodeof(d);
  lock = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock < 0) return "no se puede abrir " + node + ": " + systemreason(errno);
  if (flock(lock, LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? "lo usa otra ejecución de velko"_cp : systemreason(errno);
  if (access(node.c_str(), R_OK | W_OK) != 0)
    return node + ": " + systemreason(errno) +
           "\nDé a su usuario el adaptador: una regla de udev (MODE=\"0660\", GROUP=\"plugdev\") y el grupo "
           "plugdev"_cp;
  std::string tty = usbtty(d.path);
  if (tty.empty()) return "";
  std::vector<Holder> held = holders(tty);
  if (held.empty()) return "";
  std::string who;
  for (const Holder& h : held) who += (who.empty() ? "" : ", ") + localetocp437(h.command.c_str()) + " (proceso " + std::to_string(h.pid) + ")";
  return tty + " lo tiene abierto " + who + ": ciérrelo, o detenga ese programa"_cp;
}

std::unique_ptr<FtdiLink> openlibftdi(const FtdiDevice& d, std::string& reason) {
  int lock = -1;
  if (std::string why = claimable(d, lock); !why.empty()) {
    if (lock >= 0) ::close(lock);
    reason = why;
    return nullptr;
  }
  ftdi_context* f = ftdi_new();
  if (!f) {
    ::close(lock);
    reason = "no se puede usar libftdi";
    return nullptr;
  }
  // ftdi_sio comes back when the interface is released.
  f->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  ftdi_set_interface(f, INTERFACE_A);
  ftdi_device_list* list = nullptr;
  int n = ftdi_usb_find_all(f, &list, FTDI_VENDOR, d.product);
  libusb_device* dev = nullptr;
  for (ftdi_device_list* l = list; n > 0 && l; l = l->next)
    if (libusb_get_bus_number(l->dev) == d.bus && libusb_get_device_address(l->dev) == d.address) dev = l->dev;
  int r = dev ? ftdi_usb_open_dev(f, dev) : -1;
  if (r < 0) {
    reason = !dev ? "el adaptador ya no está en el bus"_cp
                  : r == -5 ? "lo tiene otro programa (no se pudo tomar su interfaz)"
                            : std::string(ftdi_get_error_string(f));
    ftdi_list_free(&list);
    ftdi_free(f);
    ::close(lock);
    return nullptr;
  }
  ftdi_list_free(&list);
  return std::make_unique<LibftdiLink>(f, d, lock);
}

}  // namespace

void startrealusb() {
  USB.list = listlibftdi;
  USB.open = openlibftdi;
}

}  // namespace platform
