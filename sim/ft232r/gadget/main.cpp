// velko-ft232r: emulated FT232Rs on Linux's own USB gadget stack. Each is a
// configfs gadget (0403:6001, bcdDevice 0x0600, one interface of class FF
// with bulk endpoints 0x81 and 0x02 of 64 bytes) whose function is served
// here through FunctionFS, bound to a UDC (dummy_hcd's, loaded with
// is_high_speed=0, gives full speed); the host side sees an FT232R, and
// ftdi_sio, libusb and libftdi drive it as they would a real one. Behind
// the pins: the simulator's circuit and chip (sim/ft232r/bench.h).
//
//   velko-ft232r [--wiring dbus|cbus:LINE=A.B,...] [--adapters N]
//                [--chip-type 16F84A] [--chip FILE] [--empty]
//                [--log FILE] [--dir DIR] [--udc NAME,...]
//
// Prints "ready" once every adapter is bound, and runs until SIGTERM or
// SIGINT: then it unbinds and removes its gadgets, saves the chip (--chip),
// and ends with status 1 if the chip model recorded a violation. SIGUSR1
// writes a marker into the log ("marker N"). The log (--log) has a line for each request,
// each change of what an adapter drives ("pins") and of the circuit's lines
// ("lines"), each bind, unbind, enable and disable, and at the end each
// violation. Unbinding a gadget from outside (writing "" into its UDC) is
// an unplug: that adapter's pins go loose until it is bound again.
//
// Needs root, configfs and functionfs (libcomposite, usb_f_fs).
#include <dirent.h>
#include <fcntl.h>
#include <linux/aio_abi.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/chipfile.h"
#include "sim/ft232r/bench.h"
#include "sim/ft232r/eeprom.h"
#include "sim/ft232r/ft232r.h"

namespace {

using namespace ft232r;

const char* const CONFIGFS = "/sys/kernel/config/usb_gadget";

FILE* LOG = nullptr;
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logf(const char* format, ...) {
  if (!LOG) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(LOG, format, ap);
  va_end(ap);
  std::fputc('\n', LOG);
  std::fflush(LOG);
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "velko-ft232r: %s\n", what.c_str());
  std::exit(2);
}
std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

uint64_t hostns() {
  static timespec start = [] {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
  }();
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec - start.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec) - uint64_t(start.tv_nsec);
}

void put(const std::string& path, const std::string& value) {
  int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) die(why(path));
  ssize_t n = write(fd, value.data(), value.size());
  int e = errno;
  close(fd);
  errno = e;
  if (n != ssize_t(value.size())) die(why("writing " + value + " into " + path));
}
void makedir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die(why(path));
}

// The kernel's AIO, which FunctionFS endpoints take and which lets a packet
// offered to the host be withdrawn (io_cancel dequeues its request).
long io_setup(unsigned n, aio_context_t* ctx) { return syscall(SYS_io_setup, n, ctx); }
long io_submit(aio_context_t ctx, long n, iocb** cbs) { return syscall(SYS_io_submit, ctx, n, cbs); }
long io_cancel(aio_context_t ctx, iocb* cb, io_event* result) { return syscall(SYS_io_cancel, ctx, cb, result); }
long io_getevents(aio_context_t ctx, long min, long max, io_event* events, timespec* timeout) {
  return syscall(SYS_io_getevents, ctx, min, max, events, timeout);
}

// The function's descriptors: full speed only, every control recipient.
struct Descriptors {
  usb_functionfs_descs_head_v2 header;
  uint32_t fscount;
  struct __attribute__((packed)) {
    usb_interface_descriptor intf;
    usb_endpoint_descriptor_no_audio in, out;
  } fs;
} __attribute__((packed));

const char INTERFACE_STRING[] = "FT232R USB UART";
struct Strings {
  usb_functionfs_strings_head header;
  uint16_t lang;
  char text[sizeof INTERFACE_STRING];
} __attribute__((packed));

Descriptors descriptors() {
  Descriptors d{};
  d.header.magic = FUNCTIONFS_DESCRIPTORS_MAGIC_V2;
  d.header.length = sizeof d;
  d.header.flags = FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_ALL_CTRL_RECIP;
  d.fscount = 3;
  d.fs.intf = {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0, 2, 0xFF, 0xFF, 0xFF, 1};
  // IN first: dummy_hcd's first bulk endpoints are ep1in and ep2out, which
  // gives the FT232R's own addresses, 0x81 and 0x02.
  d.fs.in = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, USB_DIR_IN | 1, USB_ENDPOINT_XFER_BULK, PACKET, 0};
  d.fs.out = {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, USB_DIR_OUT | 2, USB_ENDPOINT_XFER_BULK, PACKET, 0};
  return d;
}

struct Gadget {
  int n = 0;
  std::string name, dir, mount, udc;
  int ep0 = -1, epin = -1, epout = -1;
  std::unique_ptr<Adapter> adapter;
  bool enabled = false;
  bool inpending = false, outpending = false;
  bool incancel = false;
  bool inshort = false;  // the packet out is short: withdrawn if more data comes
  iocb incb{}, outcb{};
  std::vector<uint8_t> packet;
  uint8_t outbuf[PACKET];
};

void teardown(Gadget& g);

void setup(Gadget& g, const EepromFields& f) {
  std::string d = g.dir;
  struct stat st;
  if (stat(d.c_str(), &st) == 0) teardown(g);  // left by a run that was killed
  makedir(d);
  put(d + "/idVendor", "0x0403");
  put(d + "/idProduct", "0x6001");
  put(d + "/bcdDevice", "0x0600");
  put(d + "/bcdUSB", "0x0200");
  makedir(d + "/strings/0x409");
  put(d + "/strings/0x409/manufacturer", f.manufacturer);
  put(d + "/strings/0x409/product", f.description);
  put(d + "/strings/0x409/serialnumber", f.serial);
  makedir(d + "/configs/c.1");
  put(d + "/configs/c.1/MaxPower", std::to_string(f.maxpower));
  put(d + "/configs/c.1/bmAttributes", "0xa0");
  std::string function = "ffs." + g.name;
  makedir(d + "/functions/" + function);
  if (symlink((d + "/functions/" + function).c_str(), (d + "/configs/c.1/" + function).c_str()) != 0 &&
      errno != EEXIST)
    die(why("linking " + function));
  makedir(g.mount);
  if (::mount(g.name.c_str(), g.mount.c_str(), "functionfs", 0, nullptr) != 0) die(why("mounting " + g.mount));
  g.ep0 = open((g.mount + "/ep0").c_str(), O_RDWR);
  if (g.ep0 < 0) die(why(g.mount + "/ep0"));
  Descriptors desc = descriptors();
  if (write(g.ep0, &desc, sizeof desc) != ssize_t(sizeof desc)) die(why("descriptors into " + g.mount));
  Strings s{};
  s.header = {FUNCTIONFS_STRINGS_MAGIC, sizeof s, 1, 1};
  s.lang = 0x0409;
  std::memcpy(s.text, INTERFACE_STRING, sizeof INTERFACE_STRING);
  if (write(g.ep0, &s, sizeof s) != ssize_t(sizeof s)) die(why("strings into " + g.mount));
  // Without O_NONBLOCK a request submitted while the endpoint is disabled
  // (an unplug) would wait in io_submit for it to come back, and the loop
  // would miss the events in between.
  g.epin = open((g.mount + "/ep1").c_str(), O_RDWR | O_NONBLOCK);
  g.epout = open((g.mount + "/ep2").c_str(), O_RDWR | O_NONBLOCK);
  if (g.epin < 0 || g.epout < 0) die(why(g.mount + "/ep1, ep2"));
}

void bind(Gadget& g) { put(g.dir + "/UDC", g.udc); }

void teardown(Gadget& g) {
  int fd = open((g.dir + "/UDC").c_str(), O_WRONLY);
  if (fd >= 0) {
    if (write(fd, "\n", 1) < 0) { /* not bound */ }
    close(fd);
  }
  for (int* f : {&g.epin, &g.epout, &g.ep0})
    if (*f >= 0) close(*f), *f = -1;
  umount(g.mount.c_str());
  rmdir(g.mount.c_str());
  std::string function = "ffs." + g.name;
  unlink((g.dir + "/configs/c.1/" + function).c_str());
  rmdir((g.dir + "/configs/c.1").c_str());
  rmdir((g.dir + "/functions/" + function).c_str());
  rmdir((g.dir + "/strings/0x409").c_str());
  rmdir(g.dir.c_str());
}

std::vector<std::string> udcs() {
  std::vector<std::string> names;
  if (DIR* d = opendir("/sys/class/udc")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

aio_context_t CTX = 0;
int EVENTS = -1;

void submit(Gadget& g, bool in) {
  iocb& cb = in ? g.incb : g.outcb;
  cb = {};
  cb.aio_data = uint64_t(g.n) * 2 + (in ? 0 : 1);
  cb.aio_lio_opcode = in ? IOCB_CMD_PWRITE : IOCB_CMD_PREAD;
  cb.aio_fildes = uint32_t(in ? g.epin : g.epout);
  cb.aio_buf = uint64_t(in ? reinterpret_cast<uintptr_t>(g.packet.data()) : reinterpret_cast<uintptr_t>(g.outbuf));
  cb.aio_nbytes = in ? g.packet.size() : PACKET;
  cb.aio_flags = IOCB_FLAG_RESFD;
  cb.aio_resfd = uint32_t(EVENTS);
  iocb* list[1] = {&cb};
  if (io_submit(CTX, 1, list) != 1) {
    if (errno != EAGAIN && errno != ESHUTDOWN)
      logf("submit adapter=%d %s failed: %s", g.n, in ? "in" : "out", std::strerror(errno));
    else
      g.enabled = false;  // the endpoint is gone; ENABLE brings it back
    if (in) g.adapter->returned();
    return;
  }
  (in ? g.inpending : g.outpending) = true;
}

void control(Gadget& g, const usb_ctrlrequest& c) {
  Setup s{c.bRequestType, c.bRequest, c.wValue, c.wIndex, c.wLength};
  std::vector<uint8_t> reply;
  bool in = c.bRequestType & USB_DIR_IN;
  bool ok = !(!in && c.wLength > 0) && g.adapter->control(s, nullptr, reply, hostns());
  logf("request adapter=%d %02x %02x %04x %04x %u %s", g.n, c.bRequestType, c.bRequest, c.wValue, c.wIndex,
       c.wLength, ok ? "ok" : "stall");
  // The wrong direction's I/O on ep0 is how FunctionFS stalls.
  uint8_t none = 0;
  if (in) {
    if (ok ? write(g.ep0, reply.data(), reply.size()) < 0 : read(g.ep0, &none, 0) < 0) { /* the host gave up */ }
  } else {
    if (ok ? read(g.ep0, &none, 0) < 0 : write(g.ep0, &none, 0) < 0) { /* likewise */ }
  }
}

void ep0event(Gadget& g) {
  usb_functionfs_event events[4];
  ssize_t n = read(g.ep0, events, sizeof events);
  if (n < 0) return;
  for (ssize_t i = 0; i < n / ssize_t(sizeof events[0]); ++i) {
    const usb_functionfs_event& e = events[i];
    switch (e.type) {
      case FUNCTIONFS_BIND:
        logf("event adapter=%d bind", g.n);
        // FunctionFS keeps only the last of BIND, UNBIND, ENABLE and
        // DISABLE not yet read: a BIND to a powered adapter means an
        // UNBIND was missed.
        if (g.adapter->powered()) g.adapter->unplug(hostns());
        g.adapter->plug(hostns());
        break;
      case FUNCTIONFS_UNBIND:
        logf("event adapter=%d unbind", g.n);
        g.enabled = false;
        g.adapter->unplug(hostns());
        break;
      case FUNCTIONFS_ENABLE:
        logf("event adapter=%d enable", g.n);
        g.enabled = true;
        break;
      case FUNCTIONFS_DISABLE:
        logf("event adapter=%d disable", g.n);
        g.enabled = false;
        break;
      case FUNCTIONFS_SETUP: control(g, e.u.setup); break;
      default: break;
    }
  }
}

void completed(std::vector<Gadget>& gadgets, const io_event& e) {
  Gadget& g = gadgets[e.data / 2];
  if (e.res == -ESHUTDOWN) g.enabled = false;  // the endpoint was disabled
  if (e.data % 2 == 0) {
    g.inpending = g.incancel = false;
    if (e.res == long(g.packet.size()))
      g.adapter->delivered(hostns());
    else
      g.adapter->returned();
  } else {
    g.outpending = false;
    if (e.res > 0 && g.adapter->powered()) g.adapter->bulkout(g.outbuf, unsigned(e.res));
  }
}

// What each adapter's endpoints should have queued now, and the time to
// look again in ms for poll (-1: none).
//
// A real chip puts a packet together when the host's IN token comes; here
// it is queued beforehand: a full one (62 bytes) at once, a short one (the
// latency timer's flush, or the status bytes alone) once the timer has run
// out. A short one still waiting for the host when more data has come is
// withdrawn and offered again with it. dummy_hcd, though, loads the first
// packet queued on an idle IN endpoint into a FIFO of its own and reports
// it sent at once: that one cannot be withdrawn, and the host gets it as it
// was, so a read after a pause may come back short where a real chip would
// have had the data (as real chips do now and then: hosts must read again).
int service(std::vector<Gadget>& gadgets) {
  uint64_t now = hostns(), next = UINT64_MAX;
  for (Gadget& g : gadgets) {
    if (!g.enabled) continue;
    Adapter& a = *g.adapter;
    if (!g.outpending && a.takesout()) submit(g, false);
    if (!g.inpending && !a.packetout()) {
      if (a.inpacket(now, g.packet)) {
        g.inshort = g.packet.size() < PACKET;
        submit(g, true);
      } else {
        next = std::min(next, a.due());
      }
    }
    if (g.inpending && g.inshort && !g.incancel && a.morethanout()) {
      io_event result;
      io_cancel(CTX, &g.incb, &result);
      g.incancel = true;
    }
  }
  if (next == UINT64_MAX) return -1;
  return next <= now ? 0 : int((next - now + 999999) / 1000000);
}

struct Options {
  std::string wiring = "dbus", log, dir = "/tmp/velko-ft232r", chip, chiptype = "16F84A";
  std::vector<std::string> udc;
  int adapters = 0;
  bool empty = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die(a + " needs a value");
      return argv[++i];
    };
    if (a == "--wiring") o.wiring = value();
    else if (a == "--adapters") o.adapters = std::atoi(value().c_str());
    else if (a == "--chip-type") o.chiptype = value();
    else if (a == "--chip") o.chip = value();
    else if (a == "--empty") o.empty = true;
    else if (a == "--log") o.log = value();
    else if (a == "--dir") o.dir = value();
    else if (a == "--udc") {
      std::string v = value();
      for (size_t at = 0; at <= v.size();) {
        size_t end = v.find(',', at) == std::string::npos ? v.size() : v.find(',', at);
        o.udc.push_back(v.substr(at, end - at));
        at = end + 1;
      }
    } else
      die("unknown option " + a);
  }
  return o;
}

}  // namespace

// One gadget for each adapter, each on a UDC of its own, bound: the
// adapters as the host sees them, their EEPROMs with a serial number each.
std::vector<Gadget> makegadgets(int count, const std::vector<std::string>& names, const Options& o,
                                const Wiring& wiring, Bench& bench) {
  if (io_setup(64, &CTX) != 0) die(why("io_setup"));
  EVENTS = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::vector<Gadget> gadgets(count);
  makedir(o.dir);
  for (int i = 0; i < count; ++i) {
    Gadget& g = gadgets[i];
    g.n = i;
    g.name = "velko" + std::to_string(i);
    g.dir = std::string(CONFIGFS) + "/" + g.name;
    g.mount = o.dir + "/" + g.name;
    g.udc = names[i];
    EepromFields f;
    char serial[16];
    std::snprintf(serial, sizeof serial, "VK%06d", i + 1);
    f.serial = serial;
    if (wiring.bus == Bus::C) f.cbus = {IOMODE, IOMODE, IOMODE, IOMODE, SLEEP};
    g.adapter = std::make_unique<Adapter>(bench.pins(i), buildeeprom(f));
    setup(g, f);
  }
  for (Gadget& g : gadgets) bind(g);
  for (const Gadget& g : gadgets) logf("bound adapter=%d udc=%s", g.n, g.udc.c_str());
  return gadgets;
}

// Serves the host's requests and transfers until a signal other than
// SIGUSR1 (a marker in the log) ends it.
void serve(std::vector<Gadget>& gadgets, int sigfd) {
  std::printf("ready\n");
  std::fflush(stdout);

  int marks = 0;
  for (bool running = true; running;) {
    int timeout = service(gadgets);
    std::vector<pollfd> fds = {{EVENTS, POLLIN, 0}, {sigfd, POLLIN, 0}};
    for (Gadget& g : gadgets) fds.push_back({g.ep0, POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) die(why("poll"));
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo si;
      if (read(sigfd, &si, sizeof si) == ssize_t(sizeof si)) {
        if (si.ssi_signo == SIGUSR1)
          logf("marker %d", ++marks);
        else
          running = false;
      }
    }
    if (fds[0].revents & POLLIN) {
      uint64_t n;
      if (read(EVENTS, &n, sizeof n) < 0) { /* nothing */ }
      io_event events[16];
      timespec zero = {0, 0};
      long got;
      while ((got = io_getevents(CTX, 0, 16, events, &zero)) > 0)
        for (long i = 0; i < got; ++i) completed(gadgets, events[i]);
    }
    for (size_t i = 0; i < gadgets.size(); ++i)
      if (fds[2 + i].revents & POLLIN) ep0event(gadgets[i]);
  }

}

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  Wiring wiring;
  std::string problem;
  if (!parsewiring(o.wiring, wiring, problem)) die(problem);
  sim::ChipType type;
  if (!sim::parsechiptype(o.chiptype.c_str(), type)) die("unknown chip type " + o.chiptype);
  if (!o.log.empty() && !(LOG = std::fopen(o.log.c_str(), "a"))) die(why(o.log));
  int count = std::max(o.adapters, wiring.adapters());
  std::vector<std::string> names = o.udc.empty() ? udcs() : o.udc;
  if (int(names.size()) < count) die("needs " + std::to_string(count) + " UDCs, found " + std::to_string(names.size()));

  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&signals, s);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  int sigfd = signalfd(-1, &signals, SFD_CLOEXEC);

  Bench bench(wiring, type, o.empty);
  if (!o.chip.empty() && !sim::readchipfile(o.chip, type, bench.chip().mem, problem)) die(problem);
  bench.changed = [](uint64_t ns, const Levels& l) {
    logf("lines t=%llu clock=%d data=%d vpp=%d pcdrives=%d chipdrives=%d junction=%d d0=%d", (unsigned long long)ns,
         l.lines.clock, l.lines.data, l.lines.vpp, l.lines.pcdrives, l.lines.chipdrives, l.lines.junction, l.d0);
  };
  bench.driven = [](int adapter, Bus bus, uint8_t levels, uint8_t outputs, uint64_t ns) {
    logf("pins adapter=%d bus=%c levels=%02x outputs=%02x t=%llu", adapter, bus == Bus::D ? 'D' : 'C', levels,
         outputs, (unsigned long long)ns);
  };

  std::vector<Gadget> gadgets = makegadgets(count, names, o, wiring, bench);
  serve(gadgets, sigfd);
  for (Gadget& g : gadgets) teardown(g);
  sim::Chip& chip = bench.chip();
  chip.settle(bench.now());
  if (bench.levels().lines.vpp)
    chip.violation(bench.now(), sim::ViolationKind::VppLeftOn, "programming voltage still on at the end");
  for (const sim::Violation& v : chip.violations())
    logf("violation t=%llu kind=%s %s", (unsigned long long)v.ns, sim::kindname(v.kind), v.what.c_str());
  logf("end t=%llu violations=%zu", (unsigned long long)bench.now(), chip.violations().size());
  if (!o.chip.empty() && !sim::writechipfile(o.chip, type, chip.mem, problem)) die(problem);
  return chip.violations().empty() ? 0 : 1;
}
