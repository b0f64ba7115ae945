#include "sim/sim.h"

#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <strings.h>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/console.h"
#include "platform/console/streams.h"
#include "platform/files/records.h"
#include "platform/pc/iospace.h"
#include "platform/process/shutdown.h"
#include "sim/chipfile.h"
#include "sim/chipstore.h"
#include "sim/gpio.h"
#include "sim/numbers.h"
#include "sim/signals.h"
#include "sim/trace.h"

namespace sim {

namespace {

// A socket with its circuit, on one port. What is in it is the chip file:
// one replaced from outside while the programming voltage is off is another
// chip put in its place (a batch's next chip), read at the next write to
// the port; its type is the one its file FILE.type names, where there is
// one, else VKCHIP's.
struct Socket : platform::PortDevice {
  Socket(const Options& o, ChipType t, std::string f, const uint64_t& clock, SignalPlan& plan)
      : options(o), type(t), file(std::move(f)), clock_(clock), plan_(plan) {
    make();
  }
  void make() {
    chip = std::make_unique<Chip>(type);
    chip->listen(&plan_);
    chip->fault = options.fault;
    chip->revision = options.revision;
    chip->pgmfloats = options.pgmfloats;
    circuit = std::make_unique<Circuit>(options.emptysocket ? nullptr : chip.get(), clock_, onvppoff, options.circuit);
    front = circuit.get();
  }
  void write(int reg, uint8_t value) override {
    plan_.reached(clock_);
    if (!circuit->lines().vpp) swapped();
    if (reg < 3) last[reg] = value;
    front->write(reg, value);
  }
  uint8_t read(int reg) override {
    plan_.reached(clock_);
    return front->read(reg);
  }

  // The file as it stands now, to tell a replaced one.
  std::string identity() const {
    struct ::stat st;
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return "";
    return platform::format("%llu:%llu:%lld:%lld.%09ld:%lld.%09ld", (unsigned long long)st.st_dev,
                            (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
                            st.st_mtim.tv_nsec, (long long)st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  }
  void swapped();
  static void onvppoff();

  const Options& options;
  ChipType type;
  std::string file;  // empty: the chip is kept in no file
  std::unique_ptr<Chip> chip;
  std::unique_ptr<Circuit> circuit;
  platform::PortDevice* front = nullptr;  // the circuit, or the trace that stands for it
  bool traced = false;
  ChipLock lock;         // on the chip file, for the whole run
  std::string failing;   // why the last save failed; empty when it worked
  bool lost = false;     // the chip could not be saved at the end
  std::string seen;      // the file's identity as last read or saved
  uint8_t last[3] = {0, 0, 0x0C};
  std::vector<Violation> past;  // of the chips taken out of it
 private:
  const uint64_t& clock_;
  SignalPlan& plan_;
};

// The virtual clock with the run's signals (sim/signals.h): one that is due
// is raised when the time is looked at (the timer read) or when a wait runs
// past it.
class SimClock : public platform::VirtualClock {
 public:
  explicit SimClock(SignalPlan& plan) : plan_(plan) {}
  uint64_t now() override {
    plan_.reached(ns);
    return ns;
  }
  uint64_t waituntil(uint64_t until) override {
    for (uint64_t due; (due = plan_.nextdue()) <= until;) {
      if (due > ns) ns = due;
      plan_.reached(ns);
      // As on the real clock, whose sleep the signal interrupts (EINTR):
      // the program acts on it at its own time, within the wait.
      platform::checksignals();
    }
    return VirtualClock::waituntil(until);
  }

 private:
  SignalPlan& plan_;
};

struct SimPc {
  explicit SimPc(const Options& o) : options(o) { plan.set(o.signals); }
  std::shared_ptr<platform::VcdWriter> vcd;
  std::unique_ptr<SocketTrace> trace;  // stands for a socket's circuit in the I/O space while it runs
  Options options;
  SignalPlan plan;
  SimClock clock{plan};
  platform::Pit timer{clock};
  std::unique_ptr<Socket> sockets[3];  // null: nothing attached there
  std::vector<std::unique_ptr<Socket>> adapters;  // the USB adapters' circuits
  // What an adapter's pins reach of its socket (adaptercircuit).
  struct AdapterSide : platform::PortDevice {
    explicit AdapterSide(Socket& s) : socket(s) {}
    void write(int reg, uint8_t value) override { socket.write(reg, value); }
    uint8_t read(int reg) override { return socket.circuit->read(reg); }
    Socket& socket;
  };
  std::vector<std::unique_ptr<AdapterSide>> sides;
  OpenPort open[2];                    // LPT1 and LPT2 without a socket
  Socket* first = nullptr;             // the one the tests and the trace see
  // Where no port has a circuit (a run on a port with nothing attached), a
  // socket on no port for the trace: its lines stay idle all the run.
  std::unique_ptr<Socket> unattached;
};
std::unique_ptr<SimPc> PC;

// Every socket of the PC: the ports', then the adapters'.
std::vector<Socket*> allsockets() {
  std::vector<Socket*> all;
  if (!PC) return all;
  for (auto& s : PC->sockets)
    if (s) all.push_back(s.get());
  for (auto& s : PC->adapters) all.push_back(s.get());
  return all;
}

SimPc& pc() {
  if (!PC) {
    platform::error("%s", "el PC simulado no está en marcha"_cp);
    std::abort();
  }
  return *PC;
}

// A save that fails is said on stderr at once, while the run goes on and
// the next save tries again; so is the first save that works after it.
bool save(Socket& s) {
  s.chip->settle(PC->clock.ns);
  if (s.file.empty() || !s.chip->changed()) return true;
  std::string why;
  if (!writechipfile(s.file, s.type, s.chip->mem, why, &s.lock)) {
    if (why != s.failing) platform::error("%s", why.c_str());
    s.failing = why;
    return false;
  }
  if (!s.failing.empty()) platform::error("%s: %s", chipfileof(s.file).c_str(), "se guardó de nuevo"_cp);
  s.failing.clear();
  s.chip->clearchanged();
  s.seen = s.identity();
  return true;
}

void Socket::onvppoff() {
  for (Socket* s : allsockets()) save(*s);
}

// Another chip in the socket: its file read as the chip, its type changed
// where its FILE.type names another (not while the trace watches this
// chip: it follows the one it began with).
void Socket::swapped() {
  if (file.empty()) return;
  // A file gone (its folder removed: a save failing) takes no chip out.
  std::string now = identity();
  if (now.empty() || now == seen) return;
  seen = now;
  ChipType next = options.type;
  std::string named;
  if (platform::readwhole(file + ".type", named) == 0) {
    named = named.substr(0, named.find_first_of("\r\n"));
    if (!parsechiptype(named.c_str(), next)) {
      platform::error("%s.type: %s: no es un tipo de PIC", chipfileof(file).c_str(), platform::shownname(named).c_str());
      return;
    }
  }
  if (next != type && traced) {
    platform::error("%s: con VKTRACE el PIC del zócalo sigue siendo un %s"_cp, chipfileof(file).c_str(), chipname(type));
    return;
  }
  Memory mem;
  std::string why;
  if (!readchipfile(file, next, mem, why)) {
    platform::error("%s", why.c_str());
    return;
  }
  chip->settle(clock_);
  past.insert(past.end(), chip->violations().begin(), chip->violations().end());
  if (next != type) {
    type = next;
    make();
    // The new circuit takes the lines as they stand, the voltage off.
    circuit->write(0, last[0]);
    circuit->write(2, last[2]);
  } else {
    chip->clearviolations();
  }
  chip->mem = mem;
  chip->clearchanged();
  // A file renamed over the old one: the lock goes with the chip.
  std::string problem;
  if (lock.take(file, problem)) return;
  platform::error("%s", problem.c_str());
}

// Shutdown: the lines have gone idle (or should have), now keep the chip.
// A chip that could not be kept fails the run.
void shutdownsave() {
  for (Socket* s : allsockets()) {
    if (s->circuit->lines().vpp)
      s->chip->violation(PC->clock.ns, ViolationKind::VppLeftOn,
                         "tensión de programación todavía encendida al terminar el programa"_cp);
    if (!save(*s)) {
      s->lost = true;
      platform::failexit(2);
    }
    s->lock.release();  // the process may end by a signal: no destructor runs
  }
}

void shutdownreport() {
  if (!PC) return;
  for (const auto& line : reportlines()) platform::error("%s", line.c_str());
}

std::string absolutepath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

bool opensim(int n, std::string& reason) {
  if (n >= 1 && n <= 3 && platform::IO.present[n - 1]) return true;
  reason = platform::openfailure(n - 1, ENOENT);
  return false;
}

void shutdowntrace() {
  if (PC && PC->vcd) PC->vcd->close();
}

}  // namespace

bool startsim(const Options& options, std::string* problem) {
  stopsim();  // its lock on a chip file goes with it
  auto next = std::make_unique<SimPc>(options);
  const std::string files[3] = {options.chipfile, options.chipfiles[0], options.chipfiles[1]};
  // A chip that could not be kept, or that another run uses, would let a
  // run look successful and lose what it wrote: refuse it before the first
  // screen.
  auto make = [&](const std::string& file) -> std::unique_ptr<Socket> {
    auto socket = std::make_unique<Socket>(next->options, options.type, file, next->clock.ns, next->plan);
    if (!file.empty()) {
      std::string why;
      if (!socket->lock.take(file, why) || !readchipfile(file, options.type, socket->chip->mem, why) ||
          !canwritechipfile(file, why)) {
        if (problem) *problem = why;
        return nullptr;
      }
      socket->seen = socket->identity();
    }
    if (!next->first) next->first = socket.get();
    return socket;
  };
  for (int n = 0; n < 3; ++n) {
    if (n == 0 ? !options.lpt1 : files[n].empty()) continue;
    if (!(next->sockets[n] = make(files[n]))) return false;
  }
  for (const std::string& file : options.adapters) {
    auto socket = make(file);
    if (!socket) return false;
    next->sides.push_back(std::make_unique<SimPc::AdapterSide>(*socket));
    next->adapters.push_back(std::move(socket));
  }
  platform::cleariospace();
  PC = std::move(next);
  resetgpio();
  auto& io = platform::IO;
  const uint16_t bases[3] = {0x378, 0x278, 0x3BC};
  for (int n = 0; n < 3; ++n) {
    Socket* s = PC->sockets[n].get();
    // A port with a circuit is its chip file; LPT1 and LPT2 are there without
    // one, with nothing on them; LPT3 only with one.
    io.present[n] = s || n < 2;
    io.base[n] = io.present[n] ? bases[n] : 0;
    io.device[n] = s ? static_cast<platform::PortDevice*>(s) : n < 2 ? &PC->open[n] : nullptr;
    io.name[n] = "simulado:" + (s ? s->file.empty() ? std::string() : absolutepath(s->file) : "LPT" + std::to_string(n + 1));
  }
  io.timer = &PC->timer;
  io.bustime = &PC->clock.ns;
  io.open = opensim;
  platform::atshutdown(platform::Hook::SaveChip, shutdownsave);
  platform::atshutdown(platform::Hook::Report, shutdownreport);
  return true;
}

void stopsim() {
  if (PC && platform::IO.bustime == &PC->clock.ns) platform::cleariospace();
  PC.reset();
}

bool simrunning() { return PC != nullptr; }

platform::PortDevice* adaptercircuit(size_t n) {
  if (!PC || n >= PC->sides.size()) return nullptr;
  return PC->sides[n].get();
}

void advanceto(uint64_t ns) {
  SimPc& p = pc();
  if (ns > p.clock.ns) p.clock.ns = ns;
  p.plan.reached(p.clock.ns);
}

bool starttrace(const std::string& path, std::string& problem, platform::PortPins pins,
                const std::vector<platform::RunFile>& others, platform::TraceFormat format) {
  SimPc& p = pc();
  if (!p.first) {
    p.unattached = std::make_unique<Socket>(p.options, p.options.type, std::string(), p.clock.ns, p.plan);
    p.first = p.unattached.get();
  }
  Socket& s = *p.first;
  std::vector<platform::RunFile> files = others;
  for (Socket* socket : allsockets())
    if (!socket->file.empty()) files.push_back({socket->file, "el archivo del chip"});
  std::shared_ptr<platform::VcdWriter> vcd = platform::VcdWriter::create(path, files, problem, format);
  if (!vcd) return false;
  auto trace = std::make_unique<SocketTrace>(*s.circuit, *s.chip, p.clock, vcd, pins);
  if (!trace->start(problem)) return false;
  p.vcd = vcd;
  p.trace = std::move(trace);
  s.front = p.trace.get();
  s.traced = true;
  platform::atshutdown(platform::Hook::Report, shutdowntrace);
  return true;
}

Chip& chip() {
  SimPc& p = pc();
  p.first->chip->settle(p.clock.ns);
  return *p.first->chip;
}

uint64_t now() { return pc().clock.ns; }
const std::vector<Raised>& raisedsignals() { return pc().plan.raised(); }
Lines lines() { return pc().first->circuit->lines(); }

void settrace(bool on) { pc().first->circuit->tracing = on; }
const std::vector<Access>& trace() { return pc().first->circuit->trace; }
void cleartrace() { pc().first->circuit->trace.clear(); }


bool parsefaults(const std::string& text, Options& options, std::string& problem) {
  CircuitFaults& c = options.circuit;
  struct Flag {
    const char* name;
    bool CircuitFaults::*on;
  };
  static const Flag FLAGS[] = {{"novdd", &CircuitFaults::novdd},         {"novpp", &CircuitFaults::novpp},
                               {"clockopen", &CircuitFaults::clockopen}, {"dataopen", &CircuitFaults::dataopen},
                               {"datalow", &CircuitFaults::datalow},     {"datahigh", &CircuitFaults::datahigh}};
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = trimmed(text.substr(pos, comma - pos));
    pos = comma + 1;
    const std::string shown = platform::shownname(item);
    if (item.empty()) {
      problem = "falla vacía en la lista"_cp;
      return false;
    }
    const Flag* flag = nullptr;
    for (const Flag& f : FLAGS)
      if (strcasecmp(item.c_str(), f.name) == 0) flag = &f;
    size_t sign = item.find_first_of("=:");
    std::string name = item.substr(0, sign), value = sign == std::string::npos ? "" : item.substr(sign + 1);
    uint64_t number = 0;
    if (flag) {
      c.*(flag->on) = true;
    } else if (strcasecmp(name.c_str(), "weakcell") == 0 && sign != std::string::npos && item[sign] == '=') {
      unsigned words = programsize(options.type);
      if (!parsenumber(value, number) || number >= words) {
        char range[80];
        std::snprintf(range, sizeof range, " del %s (0 a 0x%X)", chipname(options.type), words - 1);
        problem = shown + ": no es una dirección de la memoria de programa"_cp + range;
        return false;
      }
      if (options.fault.weakcell >= 0 && options.fault.weakcell != int(number)) {
        problem = shown + ": una sola celda débil (weakcell) a la vez"_cp;
        return false;
      }
      options.fault.weakcell = int(number);
    } else if (strcasecmp(name.c_str(), "noisy") == 0 && (sign == std::string::npos || item[sign] == ':')) {
      if (sign != std::string::npos) {
        if (value.find_first_not_of("0123456789") != std::string::npos || !parsenumber(value, number)) {
          problem = shown + ": la semilla no es un número (noisy:semilla)"_cp;
          return false;
        }
        c.seed = number;
      }
      c.noisy = true;
    } else {
      problem = shown +
                ": no es una falla del circuito (novdd, novpp, clockopen, dataopen, datalow, datahigh, "
                "weakcell=dirección o noisy[:semilla])"_cp;
      return false;
    }
  }
  if (c.datalow && c.datahigh) {
    problem = "datalow y datahigh: la línea de datos no puede estar a la vez a masa y a Vdd"_cp;
    return false;
  }
  return true;
}

std::vector<std::string> reportlines() {
  std::vector<std::string> out;
  if (!PC) return out;
  char head[64];
  for (Socket* s : allsockets()) {
    std::vector<Violation> all = s->past;
    all.insert(all.end(), s->chip->violations().begin(), s->chip->violations().end());
    for (const auto& v : all) {
      std::snprintf(head, sizeof head, "PIC simulado, a los %llu.%06llu s: ",
                    (unsigned long long)(v.ns / 1000000000), (unsigned long long)(v.ns / 1000 % 1000000));
      out.push_back(head + v.what);
    }
    if (s->lost) out.push_back(s->failing + "; se pierden los últimos cambios del PIC"_cp);
  }
  return out;
}

}  // namespace sim
