#include "sim/gpio.h"

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/pc/io.h"
#include "platform/pc/iospace.h"

// libgpiod's handles, as the simulated chips keep them: a chip opened is
// a handle of its own, with a line object for each line it was asked for.
struct gpiod_line {
  gpiod_chip* chip;
  unsigned offset;
  std::string consumer;  // as the last update found it
};
struct gpiod_chip {
  int index;
  std::vector<std::unique_ptr<gpiod_line>> lines;
};

namespace sim {

namespace {

struct ChipFacts {
  const char* name;
  const char* label;
  unsigned lines;
};
constexpr ChipFacts CHIPS[] = {{"gpiochip0", "pinctrl-bcm2711", 58}, {"gpiochip1", "sim-expander", 8}};
constexpr int NCHIPS = sizeof CHIPS / sizeof CHIPS[0];

constexpr uint64_t SETNS = 2100, GETNS = 1400;

struct LineState {
  int request = 0;  // 0: released; -1 another program's
  std::string consumer;
  bool output = false;
  int value = 0;
};

struct State {
  bool fresh = false;  // set up for the PC started last
  std::vector<LineState> lines[NCHIPS];
  int requests = 0;
  std::map<int, std::vector<LineState*>> requested;  // each request's lines, in the order it took them
  GpioCalls calls;
  platform::GpioWiring wiring;
  int wired[platform::GPIOLINES][2];  // chip index, offset
  int control = -1, data = -1;        // as last written to the circuit
};
State S;

void wiredefault();

// A fresh state for a PC started since: every line released, the calls
// counted from 0, the wiring kept.
State& state() {
  if (!S.fresh) {
    platform::GpioWiring wiring = S.wiring;
    bool wired = !wiring.chips.empty();
    S = State{};
    S.fresh = true;
    for (int c = 0; c < NCHIPS; ++c) S.lines[c].assign(CHIPS[c].lines, {});
    std::string problem;
    if (!wired || !wiregpio(wiring, problem)) wiredefault();
  }
  return S;
}

void wiredefault() {
  platform::GpioWiring wiring;
  std::string problem;
  platform::parsegpiowiring(platform::DEFAULTGPIO, wiring, problem);
  wiregpio(wiring, problem);
}

int chipindex(const std::string& name) {
  for (int c = 0; c < NCHIPS; ++c)
    if (name == CHIPS[c].name || name == std::string("/dev/") + CHIPS[c].name || name == CHIPS[c].label ||
        name == std::to_string(c))
      return c;
  return -1;
}

void spend(uint64_t ns) {
  if (platform::IO.bustime) *platform::IO.bustime += ns;
}

// A line's level: driven, else its pull.
bool level(int chip, unsigned offset, bool pulledup) {
  const LineState& l = S.lines[chip][offset];
  if (l.request && l.output) return l.value != 0;
  return pulledup || (chip == 0 && offset <= 8);
}

bool circuitline(int line) {
  bool pulledup = line == platform::GPIOVPP || line == platform::GPIOD0;
  return level(S.wired[line][0], unsigned(S.wired[line][1]), pulledup);
}

// The circuit's lines into LPT1's registers, as the simulator's circuit
// takes them: Strobe, Auto Feed and Select In are inverted between
// register and pin, Initialize is not.
void apply() {
  platform::PortDevice* circuit = platform::IO.device[0];
  if (!circuit) return;
  int data = circuitline(platform::GPIOD0) ? 1 : 0;
  int control = (circuitline(platform::GPIOCLOCK) ? 0 : 0x01) | (circuitline(platform::GPIODATA) ? 0 : 0x02) |
                (circuitline(platform::GPIOVPP) ? 0x04 : 0) | (circuitline(platform::GPIODIRECTION) ? 0 : 0x08);
  // The control lines first, D0 after them, as the parallel port writes
  // them.
  if (control != S.control) circuit->write(2, uint8_t(control));
  if (data != S.data) circuit->write(0, uint8_t(data));
  S.data = data;
  S.control = control;
}

LineState& stateof(gpiod_line* line) { return state().lines[line->chip->index][line->offset]; }

int line_update(gpiod_line* line) {
  line->consumer = stateof(line).consumer;
  return 0;
}

gpiod_chip* chip_open_lookup(const char* descr) {
  state();
  int c = descr ? chipindex(descr) : -1;
  if (c < 0) {
    errno = ENOENT;
    return nullptr;
  }
  apply();  // the circuit sees the lines' pulls from the start
  gpiod_chip* chip = new gpiod_chip{c, {}};
  chip->lines.resize(CHIPS[c].lines);
  return chip;
}

void chip_close(gpiod_chip* chip) { delete chip; }
const char* chip_name(gpiod_chip* chip) { return CHIPS[chip->index].name; }
const char* chip_label(gpiod_chip* chip) { return CHIPS[chip->index].label; }
unsigned chip_num_lines(gpiod_chip* chip) { return CHIPS[chip->index].lines; }

gpiod_line* chip_get_line(gpiod_chip* chip, unsigned offset) {
  if (offset >= CHIPS[chip->index].lines) {
    errno = EINVAL;
    return nullptr;
  }
  auto& line = chip->lines[offset];
  if (!line) line = std::make_unique<gpiod_line>(gpiod_line{chip, offset, {}});
  line_update(line.get());
  return line.get();
}

int line_request_bulk(gpiod_line_bulk* bulk, const gpiod_line_request_config* config, const int* values) {
  State& s = state();
  if (!bulk->num_lines) {
    errno = EINVAL;
    return -1;
  }
  for (unsigned i = 0; i < bulk->num_lines; ++i)
    if (bulk->lines[i]->chip != bulk->lines[0]->chip) {
      errno = EINVAL;
      return -1;
    }
  for (unsigned i = 0; i < bulk->num_lines; ++i)
    if (stateof(bulk->lines[i]).request) {
      errno = EBUSY;
      return -1;
    }
  int id = ++s.requests;
  bool output = config->request_type == GPIOD_LINE_REQUEST_DIRECTION_OUTPUT;
  for (unsigned i = 0; i < bulk->num_lines; ++i) {
    LineState& l = stateof(bulk->lines[i]);
    l = {id, config->consumer ? config->consumer : "", output, output && values ? values[i] != 0 : 0};
    bulk->lines[i]->consumer = l.consumer;
    s.requested[id].push_back(&l);
  }
  ++s.calls.requests;
  apply();
  return 0;
}

// Released, a line is an input again: the circuit sees its pull.
void line_release_bulk(gpiod_line_bulk* bulk) {
  state();
  for (unsigned i = 0; i < bulk->num_lines; ++i) {
    LineState& l = stateof(bulk->lines[i]);
    if (l.request > 0) {
      state().requested.erase(l.request);
      l = {};
    }
  }
  apply();
}

const char* line_consumer(gpiod_line* line) { return line->consumer.empty() ? nullptr : line->consumer.c_str(); }

int line_set_value_bulk(gpiod_line_bulk* bulk, const int* values) {
  State& s = state();
  if (!bulk->num_lines) {
    errno = EINVAL;
    return -1;
  }
  LineState& first = stateof(bulk->lines[0]);
  if (first.request <= 0 || !first.output) {
    errno = EPERM;
    return -1;
  }
  spend(SETNS);
  ++s.calls.sets;
  // One ioctl for the request: a value for each of its lines, the bulk's
  // from the first, 0 for the lines past the bulk's count.
  std::vector<LineState*>& lines = s.requested[first.request];
  for (size_t i = 0; i < lines.size(); ++i) lines[i]->value = i < bulk->num_lines && values[i] != 0;
  apply();
  return 0;
}

int line_get_value(gpiod_line* line) {
  State& s = state();
  LineState& l = stateof(line);
  if (l.request <= 0) {
    errno = EPERM;
    return -1;
  }
  spend(GETNS);
  ++s.calls.gets;
  if (l.output) return l.value;
  int chip = line->chip->index;
  if (S.wired[platform::GPIOBUSY][0] == chip && unsigned(S.wired[platform::GPIOBUSY][1]) == line->offset &&
      platform::IO.device[0])
    return (platform::IO.device[0]->read(1) & 0x80) ? 0 : 1;  // Busy is inverted in the status register
  return level(chip, line->offset, false);
}

const platform::Gpiod CALLS = {chip_open_lookup,  chip_close,        chip_name,   chip_label,
                               chip_num_lines,    chip_get_line,     line_request_bulk,
                               line_release_bulk, line_update,       line_consumer,
                               line_set_value_bulk, line_get_value};

}  // namespace

const platform::Gpiod& gpiod() { return CALLS; }

void resetgpio() { S.fresh = false; }

bool wiregpio(const platform::GpioWiring& wiring, std::string& problem) {
  int wired[platform::GPIOLINES][2];
  for (int l = 0; l < platform::GPIOLINES; ++l) {
    const std::string& name = wiring.chips[wiring.lines[l].chip];
    int c = chipindex(name);
    if (c < 0 || wiring.lines[l].offset >= CHIPS[c].lines) {
      problem = c < 0 ? "el PC simulado no tiene el chip GPIO " + name + " (gpiochip0 o gpiochip1)"
                      : "el chip GPIO " + name + " del PC simulado no tiene la línea "_cp + std::to_string(wiring.lines[l].offset);
      return false;
    }
    wired[l][0] = c;
    wired[l][1] = int(wiring.lines[l].offset);
  }
  state();
  S.wiring = wiring;
  for (int l = 0; l < platform::GPIOLINES; ++l) {
    S.wired[l][0] = wired[l][0];
    S.wired[l][1] = wired[l][1];
  }
  return true;
}

void holdgpioline(const std::string& chip, unsigned offset, const std::string& consumer) {
  int c = chipindex(chip);
  if (c < 0 || offset >= CHIPS[c].lines) return;
  state().lines[c][offset] = {-1, consumer, false, 0};
}

GpioCalls gpiocalls() { return state().calls; }

int gpiolevel(int chip, unsigned offset) {
  const LineState& l = state().lines[chip][offset];
  return l.request && l.output ? l.value : -1;
}

}  // namespace sim
