#include "sim/sim.h"

#include <cctype>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <strings.h>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/pc/iospace.h"
#include "platform/process/shutdown.h"
#include "sim/chipfile.h"
#include "sim/chipstore.h"
#include "sim/trace.h"

namespace sim {

namespace {

struct SimPc {
  explicit SimPc(const Options& o) : options(o), chip(o.type) {}
  std::shared_ptr<platform::VcdWriter> vcd;
  std::unique_ptr<SocketTrace> trace;  // stands for lpt1 in the I/O space while it runs
  Options options;
  platform::VirtualClock clock;
  platform::Pit timer{clock};
  Chip chip;
  std::unique_ptr<Circuit> lpt1;
  OpenPort lpt2;
  ChipLock lock;         // on the chip file, for the whole run
  std::string failing;   // why the last save failed; empty when it worked
  bool lost = false;     // the chip could not be saved at the end
};
std::unique_ptr<SimPc> PC;

SimPc& pc() {
  if (!PC) {
    platform::error("%s", "el PC simulado no está en marcha"_cp);
    std::abort();
  }
  return *PC;
}

// A save that fails is said on stderr at once, while the run goes on and
// the next save tries again; so is the first save that works after it.
bool save(SimPc& p) {
  p.chip.settle(p.clock.ns);
  if (p.options.chipfile.empty() || !p.chip.changed()) return true;
  std::string why;
  if (!writechipfile(p.options.chipfile, p.options.type, p.chip.mem, why, &p.lock)) {
    if (why != p.failing) platform::error("%s", why.c_str());
    p.failing = why;
    return false;
  }
  if (!p.failing.empty())
    platform::error("%s: %s", chipfileof(p.options.chipfile).c_str(), "se guardó de nuevo"_cp);
  p.failing.clear();
  p.chip.clearchanged();
  return true;
}

void onvppoff() {
  if (PC) save(*PC);
}

// Shutdown: the lines have gone idle (or should have), now keep the chip.
// A chip that could not be kept fails the run.
void shutdownsave() {
  if (!PC) return;
  if (PC->lpt1->lines().vpp)
    PC->chip.violation(PC->clock.ns, ViolationKind::VppLeftOn, "tensión de programación todavía encendida al terminar el programa"_cp);
  if (!save(*PC)) {
    PC->lost = true;
    platform::failexit(2);
  }
  PC->lock.release();  // the process may end by a signal: no destructor runs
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
  if (n == 1 || n == 2) return true;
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
  if (!options.chipfile.empty()) {
    std::string why;
    // A chip that could not be kept, or that another run uses, would let a
    // run look successful and lose what it wrote: refuse it before the
    // first screen.
    if (!next->lock.take(options.chipfile, why) ||
        !readchipfile(options.chipfile, options.type, next->chip.mem, why) ||
        !canwritechipfile(options.chipfile, why)) {
      if (problem) *problem = why;
      return false;
    }
  }
  next->chip.fault = options.fault;
  next->chip.revision = options.revision;
  next->chip.pgmfloats = options.pgmfloats;
  next->lpt1 = std::make_unique<Circuit>(options.emptysocket ? nullptr : &next->chip, next->clock.ns, onvppoff,
                                         options.circuit);
  platform::cleariospace();
  PC = std::move(next);
  auto& io = platform::IO;
  io.base[0] = 0x378;
  io.base[1] = 0x278;
  // The circuit with its chip is the chip file; LPT2 has nothing on it.
  io.name[0] = "simulado:" + (options.chipfile.empty() ? std::string() : absolutepath(options.chipfile));
  io.name[1] = "simulado:LPT2";
  io.present[0] = io.present[1] = true;
  io.device[0] = PC->lpt1.get();
  io.device[1] = &PC->lpt2;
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

bool starttrace(const std::string& path, std::string& problem, platform::PortPins pins,
                const std::vector<platform::RunFile>& others, platform::TraceFormat format) {
  SimPc& p = pc();
  std::vector<platform::RunFile> files = others;
  if (!p.options.chipfile.empty()) files.push_back({p.options.chipfile, "el archivo del chip"});
  std::shared_ptr<platform::VcdWriter> vcd = platform::VcdWriter::create(path, files, problem, format);
  if (!vcd) return false;
  auto trace = std::make_unique<SocketTrace>(*p.lpt1, p.chip, p.clock, vcd, pins);
  if (!trace->start(problem)) return false;
  p.vcd = vcd;
  p.trace = std::move(trace);
  platform::IO.device[0] = p.trace.get();
  platform::atshutdown(platform::Hook::Report, shutdowntrace);
  return true;
}

Chip& chip() {
  SimPc& p = pc();
  p.chip.settle(p.clock.ns);
  return p.chip;
}

uint64_t now() { return pc().clock.ns; }
Lines lines() { return pc().lpt1->lines(); }

void settrace(bool on) { pc().lpt1->tracing = on; }
const std::vector<Access>& trace() { return pc().lpt1->trace; }
void cleartrace() { pc().lpt1->trace.clear(); }


namespace {

// A number in decimal, or in hexadecimal with 0x before it or H after it
// (as the program writes addresses).
bool parsenumber(const std::string& text, uint64_t& value) {
  std::string digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    base = 16;
  } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
    digits.pop_back();
    base = 16;
  }
  if (digits.empty() || digits.size() > 16) return false;
  for (char c : digits)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
  errno = 0;
  value = std::strtoull(digits.c_str(), nullptr, base);
  return errno == 0;
}

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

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
  for (const auto& v : PC->chip.violations()) {
    std::snprintf(head, sizeof head, "PIC simulado, a los %llu.%06llu s: ",
                  (unsigned long long)(v.ns / 1000000000), (unsigned long long)(v.ns / 1000 % 1000000));
    out.push_back(head + v.what);
  }
  if (PC->lost) out.push_back(PC->failing + "; se pierden los últimos cambios del PIC"_cp);
  return out;
}

}  // namespace sim
