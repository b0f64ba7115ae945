#include "programmer/gpio.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "hardware/delay.h"
#include "hardware/serial.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/outfile.h"
#include "platform/pc/io.h"
#include "platform/process/shutdown.h"

using platform::GPIOBUSY;
using platform::GPIOCLOCK;
using platform::GPIOD0;
using platform::GPIODATA;
using platform::GPIODIRECTION;
using platform::GPIOLINES;
using platform::GPIOVPP;

namespace {

constexpr const char* CONSUMER = "velko";

// What each output line carries, at the levels of a step. Busy is no
// output.
int valueof(int line, const Levels& l) {
  switch (line) {
    case GPIOCLOCK: return l.clock;
    case GPIODATA: return l.data;
    case GPIODIRECTION: return !l.drives;
    default: return !l.vpp;  // vpp and d0: high while the voltage is off
  }
}

// Clock and data low, the data line driven, the voltage off.
constexpr Levels IDLELEVELS = {0, 0, 1, 0};

std::vector<GpioProgrammer*> OPEN;

void closeall() {
  while (!OPEN.empty()) OPEN.back()->close();
}

uint64_t units(int n) { return uint64_t(n * DELAYUNITNS + 0.5); }

}  // namespace

std::unique_ptr<GpioProgrammer> GpioProgrammer::open(const platform::GpioWiring& wiring, std::string& problem) {
  std::unique_ptr<GpioProgrammer> p(new GpioProgrammer(wiring));
  if (!p->request(problem)) {
    p->close();
    return nullptr;
  }
  return p;
}

// Every chip opened and its offsets checked before any line is requested;
// then, chip by chip, its outputs at their idle levels and busy as an
// input.
bool GpioProgrammer::request(std::string& problem) {
  const platform::Gpiod& g = platform::gpiod();
  count_ = int(wiring_.chips.size());
  for (int c = 0; c < count_; ++c) {
    const std::string& name = wiring_.chips[c];
    Chip& chip = chips_[c];
    std::fill(std::begin(chip.index), std::end(chip.index), -1);
    errno = 0;
    chip.handle = g.chip_open_lookup(name.c_str());
    if (!chip.handle) {
      int error = errno;
      if (error == ENOENT || error == ENODEV || error == 0)
        problem = "No se encontró el chip GPIO "_cp + name + " (gpiodetect nombra los que hay)."_cp;
      else if (error == EACCES || error == EPERM)
        problem = "El chip GPIO " + name + ": sin permiso para abrirlo.\n" +
                  "Dé a su usuario el grupo de /dev/gpiochip* (gpio en Raspberry Pi OS): sudo adduser $USER gpio, "
                  "y entre de nuevo."_cp;
      else
        problem = "El chip GPIO " + name + ": " + platform::systemreason(error);
      return false;
    }
    std::string label = g.chip_label(chip.handle) ? g.chip_label(chip.handle) : "";
    shown_ += (c ? " + " : "") + std::string(g.chip_name(chip.handle)) + (label.empty() ? "" : " (" + label + ")");
    unsigned lines = g.chip_num_lines(chip.handle);
    for (int l = 0; l < GPIOLINES; ++l)
      if (wiring_.lines[l].chip == c && wiring_.lines[l].offset >= lines) {
        problem = "El chip GPIO " + name + " no tiene la línea "_cp + std::to_string(wiring_.lines[l].offset) + " (" +
                  platform::GPIOLINENAMES[l] + "): tiene las líneas 0 a "_cp + std::to_string(lines - 1) + ".";
        return false;
      }
  }
  // The chip of the voltage's lines first: whatever comes after, the
  // voltage is held off.
  std::vector<int> order;
  for (int c = 0; c < count_; ++c) order.push_back(c);
  if (count_ == 2 && wiring_.lines[GPIOVPP].chip == 1) std::swap(order[0], order[1]);
  for (int c : order) {
    Chip& chip = chips_[c];
    int values[GPIOLINES] = {};
    gpiod_line_bulk_init(&chip.outputs);
    gpiod_line_bulk_init(&chip.busy);
    unsigned offsets[GPIOLINES] = {}, busyoffset = 0;  // each bulk's lines' offsets, in its order
    for (int l = 0; l < GPIOLINES; ++l) {
      if (wiring_.lines[l].chip != c) continue;
      gpiod_line* line = g.chip_get_line(chip.handle, wiring_.lines[l].offset);
      if (!line) {
        problem = "El chip GPIO " + wiring_.chips[c] + ": la línea "_cp + std::to_string(wiring_.lines[l].offset) + ": " +
                  platform::systemreason(errno);
        return false;
      }
      if (l == GPIOBUSY) {
        gpiod_line_bulk_add(&chip.busy, line);
        busyoffset = wiring_.lines[l].offset;
        continue;
      }
      chip.index[l] = int(chip.outputs.num_lines);
      offsets[chip.outputs.num_lines] = wiring_.lines[l].offset;
      values[chip.outputs.num_lines] = valueof(l, IDLELEVELS);
      gpiod_line_bulk_add(&chip.outputs, line);
    }
    auto held = [&](gpiod_line_bulk& bulk, bool output) {
      const unsigned* at = output ? offsets : &busyoffset;
      gpiod_line_request_config config = {CONSUMER,
                                          output ? GPIOD_LINE_REQUEST_DIRECTION_OUTPUT : GPIOD_LINE_REQUEST_DIRECTION_INPUT, 0};
      if (!bulk.num_lines || g.line_request_bulk(&bulk, &config, output ? values : nullptr) == 0) return false;
      int error = errno;
      if (error != EBUSY) {
        problem = "El chip GPIO " + wiring_.chips[c] + ": no se pudieron tomar sus líneas: "_cp + platform::systemreason(error);
        return true;
      }
      // The first line that names who holds it; where none does (a holder
      // that gave no name), one of the request's.
      std::string offsets;
      for (unsigned i = 0; i < bulk.num_lines; ++i) {
        gpiod_line* line = bulk.lines[i];
        g.line_update(line);
        if (const char* consumer = g.line_consumer(line)) {
          problem = "La línea "_cp + std::to_string(at[i]) + " del chip GPIO " + wiring_.chips[c] +
                    " la tiene otro programa: " + consumer + ".";
          return true;
        }
        offsets += (i ? (i + 1 == bulk.num_lines ? " o " : ", ") : "") + std::to_string(at[i]);
      }
      problem = (bulk.num_lines == 1 ? "La línea "_cp : "Una de las líneas "_cp) + offsets + " del chip GPIO " +
                wiring_.chips[c] + " la tiene otro programa.";
      return true;
    };
    if (held(chip.outputs, true)) return false;
    chip.requested = chip.outputs.num_lines > 0;
    for (int i = 0; i < int(chip.outputs.num_lines); ++i) chip.held[i] = values[i];
    if (held(chip.busy, false)) return false;
  }
  now_ = IDLELEVELS;
  open_ = true;
  OPEN.push_back(this);
  platform::atshutdown(platform::Hook::LinesIdle, closeall);
  edgedone_ = platform::pctime();
  return true;
}

GpioProgrammer::~GpioProgrammer() { close(); }

void GpioProgrammer::close() {
  const platform::Gpiod& g = platform::gpiod();
  if (open_) idle();
  open_ = false;
  OPEN.erase(std::remove(OPEN.begin(), OPEN.end(), this), OPEN.end());
  for (Chip& chip : chips_) {
    if (chip.requested) g.line_release_bulk(&chip.outputs);
    if (chip.busy.num_lines) g.line_release_bulk(&chip.busy);
    chip.requested = false;
    chip.busy.num_lines = 0;
    if (chip.handle) g.chip_close(chip.handle);
    chip.handle = nullptr;
  }
}

// A call that fails leaves the lines where they are: the run ends there,
// and its end sets every line it can idle.
void GpioProgrammer::setchip(Chip& chip, const int* values) {
  platform::checksignals();
  if (platform::gpiod().line_set_value_bulk(&chip.outputs, values) != 0) {
    int error = errno;
    platform::error("%s", ("las líneas GPIO de "_cp + std::string(platform::gpiod().chip_name(chip.handle)) +
                           " no responden: " + platform::systemreason(error))
                              .c_str());
    platform::exitprogram(3);
  }
  std::copy(values, values + chip.outputs.num_lines, chip.held);
}

void GpioProgrammer::set(const Levels& to, bool edge) {
  if (edge && pace_.halfbit) platform::pcwaituntil(due_);
  struct Change {
    int chip, rank;
    int values[GPIOLINES];
  };
  Change changes[2];
  int n = 0;
  for (int c = 0; c < count_; ++c) {
    Chip& chip = chips_[c];
    Change ch{c, 0, {}};
    std::copy(chip.held, chip.held + GPIOLINES, ch.values);
    bool differs = false;
    for (int l = 0; l < GPIOLINES; ++l) {
      if (chip.index[l] < 0) continue;
      int v = valueof(l, to);
      if (v == ch.values[chip.index[l]]) continue;
      differs = true;
      ch.values[chip.index[l]] = v;
      if (l == GPIOVPP || l == GPIOD0) ch.rank += to.vpp ? 2 : -2;
      if (l == GPIOCLOCK) ch.rank += to.clock ? 1 : -1;
    }
    if (differs) changes[n++] = ch;
  }
  if (n == 2 && changes[1].rank < changes[0].rank) std::swap(changes[0], changes[1]);
  for (int i = 0; i < n; ++i) setchip(chips_[changes[i].chip], changes[i].values);
  now_ = to;
  if (n) edgedone_ = platform::pctime();
  if (edge && pace_.halfbit) due_ = edgedone_ + pace_.halfbit;
}

bit GpioProgrammer::readbusy() {
  platform::checksignals();
  for (int c = 0; c < count_; ++c)
    if (chips_[c].busy.num_lines) {
      int v = platform::gpiod().line_get_value(chips_[c].busy.lines[0]);
      if (v < 0) {
        int error = errno;
        platform::error("%s", ("la línea busy de "_cp + wiring_.chips[c] + " no responde: " + platform::systemreason(error)).c_str());
        platform::exitprogram(3);
      }
      return bit(v);
    }
  return 0;
}

void GpioProgrammer::waitfromedge(uint64_t ns) { platform::pcwaituntil(edgedone_ + ns); }

// A frame's steps, a call for each chip a change moves: a paced edge at its
// deadline, a change of the interactive pace at once and its delay counted
// from it; busy read where a step says so.
void GpioProgrammer::runframe(const Frame& frame, bit* reads) {
  int n = 0;
  for (int i = 0; i < frame.count; ++i) {
    const Step& s = frame.steps[i];
    if (s.change) set(s.levels, s.edge);
    if (s.sample) reads[n++] = readbusy();
    if (s.delay) waitfromedge(units(s.delay));
  }
  if (frame.paced) due_ = std::max(due_, edgedone_ + pace_.framegap);
}

// As the parallel port's: the voltage off no sooner than the next clock
// edge could come, clock and data low, the settling time, the voltage on
// (the edge the waits after a mode entry count from), the settling time.
void GpioProgrammer::enter(const Entry& entry) {
  pace_ = entry.deadlines ? paceof(*entry.deadlines) : Pace{};
  Levels off = now_;
  off.vpp = 0;
  set(off, true);
  set(IDLELEVELS, false);
  waitfromedge(units(VPPSETTLE));
  Levels on = IDLELEVELS;
  on.vpp = 1;
  set(on, true);
  waitfromedge(units(VPPSETTLE));
}

void GpioProgrammer::leave() {
  if (pace_.halfbit) platform::pcwaituntil(due_);
  idle();
}

// From the values each chip holds (a signal that ends the program between
// two chips' calls leaves the step half made, and its other half must not
// go out with the voltage's fall): the voltage's lines off, then every
// line idle.
void GpioProgrammer::idle() {
  for (int pass = 0; pass < 2; ++pass)
    for (int c = 0; c < count_; ++c) {
      Chip& chip = chips_[c];
      if (!chip.requested) continue;
      int values[GPIOLINES];
      std::copy(chip.held, chip.held + GPIOLINES, values);
      for (int l = 0; l < GPIOLINES; ++l)
        if (chip.index[l] >= 0 && (pass == 1 || l == GPIOVPP || l == GPIOD0)) values[chip.index[l]] = valueof(l, IDLELEVELS);
      if (!std::equal(values, values + chip.outputs.num_lines, chip.held) &&
          platform::gpiod().line_set_value_bulk(&chip.outputs, values) == 0)
        std::copy(values, values + chip.outputs.num_lines, chip.held);
    }
  now_ = IDLELEVELS;
  edgedone_ = platform::pctime();
}

void GpioProgrammer::command(byte command) { runframe(commandframe(now_, command, pace_), nullptr); }

void GpioProgrammer::command(byte command, word data) {
  runframe(commandframe(now_, command, pace_), nullptr);
  runframe(dataframe(now_, data, pace_), nullptr);
}

void GpioProgrammer::read(byte command, Reading& reading) {
  asked(reading);
  runframe(commandframe(now_, command, pace_), nullptr);
  Frame frame = readframe(now_, pace_);
  bit reads[Frame::MAXSTEPS];
  runframe(frame, reads);
  answered(reading, wordof(frame, reads));
}

// Paced, from the last frame's last edge; at the interactive pace in the
// fewest delay units that make it, counted from the last change as well.
void GpioProgrammer::wait(unsigned us) {
  if (pace_.halfbit) waitfromedge(us * 1000ull);
  else waitfromedge(units(delayunits(us)));
}

// The parallel port's probe: the data line driven high reads low (D1),
// released it reads high (the pull-up), each read 10 delay units after the
// change.
bool GpioProgrammer::answers() {
  set({now_.clock, 1, 1, now_.vpp}, false);
  waitfromedge(units(10));
  if (readbusy() == 1) return false;
  set({now_.clock, 1, 0, now_.vpp}, false);
  waitfromedge(units(10));
  return readbusy() == 1;
}

LineReads GpioProgrammer::readline() {
  LineReads r;
  set({now_.clock, 1, 1, now_.vpp}, false);
  waitfromedge(units(10));
  r.drivenhigh = readbusy();
  set({now_.clock, 0, 1, now_.vpp}, false);
  waitfromedge(units(10));
  r.drivenlow = readbusy();
  set({now_.clock, 1, 0, now_.vpp}, false);
  waitfromedge(units(10));
  r.released = readbusy();
  idle();
  return r;
}
