#include "sim/chip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "platform/console/cp437.h"
#include "sim/protocol.h"

namespace sim {

namespace {

// Minimums of the serial programming mode, from the PIC16F84's programming
// document. The successors' documents were not to be had; no source gives
// their figures, so the model holds them to the same (unconfirmed):
constexpr uint64_t VPP_SETUP = 5 * US;   // programming voltage up to the first clock edge
constexpr uint64_t FRAME_GAP = 1 * US;   // last clock of a frame to the first of the next
constexpr uint64_t DATA_SETUP = 100;     // data steady before the falling edge that takes it
constexpr uint64_t DATA_HOLD = 100;      // and after it
constexpr uint64_t DATA_VALID = 80;      // a rising edge to the chip's bit valid on the line

const FamilyDef& definition(Family family) {
  switch (family) {
    case Family::PIC16F84: return f84family();
    case Family::PIC16F62xA: return f62xafamily();
    case Family::PIC16F88: return f88family();
    case Family::PIC16F716: return f716family();
  }
  return f84family();
}

constexpr Family FAMILIES[] = {Family::PIC16F84, Family::PIC16F62xA, Family::PIC16F88, Family::PIC16F716};

// Each type's map from its facts; every type has four ID words and the
// configuration word at 0x2007.
std::array<Area, 5> mapof(const TypeFacts& f) {
  return {{{Region::Program, 0x0000, f.programwords, 0x3FFF},
           {Region::Id, 0x2000, 4, 0x3FFF},
           {Region::Config, CONFIGWORD, 1, 0x3FFF},
           {Region::Config2, 0x2008, uint16_t(f.config2 ? 1 : 0), 0x3FFF},
           {Region::Eeprom, 0x2100, f.eeprombytes, 0x00FF}}};
}

struct Tables {
  std::vector<TypeFacts> types;
  std::vector<std::array<Area, 5>> maps;
};
const Tables& tables() {
  static const Tables t = [] {
    Tables t;
    for (Family family : FAMILIES) {
      const FamilyDef& d = definition(family);
      t.types.insert(t.types.end(), d.types, d.types + d.ntypes);
    }
    std::sort(t.types.begin(), t.types.end(),
              [](const TypeFacts& a, const TypeFacts& b) { return a.type < b.type; });
    for (const TypeFacts& f : t.types) t.maps.push_back(mapof(f));
    return t;
  }();
  return t;
}

// Configuration word: the internal oscillator (FOSC 100 or 101) with MCLR
// tied to Vdd inside. On this circuit Vdd is always on, so such a chip runs
// its own program, driving its pins, before the programming voltage rises;
// the model takes the worst case: it never enters the mode.
bool runsownprogram(uint16_t config) {
  uint16_t fosc = config & FOSCBITS;
  return (fosc == 0x0010 || fosc == 0x0011) && !(config & MCLREBIT);
}

}  // namespace

std::string duration(uint64_t ns) {
  char text[40];
  if (ns >= MS) std::snprintf(text, sizeof text, "%.3f ms", double(ns) / double(MS));
  else std::snprintf(text, sizeof text, "%.3f %s", double(ns) / double(US), "µs"_cp);
  return text;
}

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
  return text;
}

const TypeFacts& facts(ChipType type) { return tables().types[size_t(type)]; }
const std::vector<TypeFacts>& alltypes() { return tables().types; }
const FamilyDef& familyof(ChipType type) { return definition(facts(type).family); }

bool parsechiptype(const char* text, ChipType& type) {
  for (const TypeFacts& t : alltypes())
    if (strcasecmp(text, t.name) == 0 || strcasecmp(text, t.name + 3) == 0) {
      type = t.type;
      return true;
    }
  return false;
}

const char* chipname(ChipType type) { return facts(type).name; }

std::string typenames() {
  const auto& types = alltypes();
  std::string names;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i > 0) names += i + 1 == types.size() ? " o " : ", ";
    names += types[i].name + 3;
  }
  return names;
}

const std::array<Area, 5>& addressmap(ChipType type) { return tables().maps[size_t(type)]; }
const Area& area(ChipType type, Region region) { return addressmap(type)[int(region)]; }
uint16_t programsize(ChipType type) { return area(type, Region::Program).cells; }

bool findcell(ChipType type, unsigned address, Cell& cell) {
  for (const Area& a : addressmap(type))
    if (address >= a.first && address < unsigned(a.first + a.cells)) {
      cell = {a.region, address - a.first};
      return true;
    }
  return false;
}

uint16_t cellvalue(const Memory& mem, Cell cell) {
  switch (cell.region) {
    case Region::Program: return mem.program[cell.index];
    case Region::Id: return mem.id[cell.index];
    case Region::Config: return mem.config;
    case Region::Config2: return mem.config2;
    case Region::Eeprom: return mem.eeprom[cell.index];
  }
  return 0x3FFF;
}

void setcell(Memory& mem, Cell cell, uint16_t value) {
  switch (cell.region) {
    case Region::Program: mem.program[cell.index] = value & 0x3FFF; break;
    case Region::Id: mem.id[cell.index] = value & 0x3FFF; break;
    case Region::Config: mem.config = value & 0x3FFF; break;
    case Region::Config2: mem.config2 = value & 0x3FFF; break;
    case Region::Eeprom: mem.eeprom[cell.index] = uint8_t(value); break;
  }
}

bool cellat(ChipType type, uint16_t counter, bool data, Cell& cell) {
  if (data) {
    unsigned cells = area(type, Region::Eeprom).cells;
    cell = {Region::Eeprom, counter & (cells - 1u)};
    return cells > 0;
  }
  if (counter < CONFIGSPACE) {
    cell = {Region::Program, counter & (programsize(type) - 1u)};
    return true;
  }
  return findcell(type, counter, cell) && cell.region != Region::Eeprom;
}

const CommandSpec* commandspec(ChipType type, unsigned code) {
  const FamilyDef& d = familyof(type);
  for (size_t i = 0; i < d.ncommands; ++i)
    if (d.commands[i].code == code)
      return d.commands[i].programonly && !facts(type).programonly ? nullptr : &d.commands[i];
  return nullptr;
}

const char* commandname(ChipType type, unsigned code) {
  const CommandSpec* spec = commandspec(type, code);
  return spec ? spec->name : nullptr;
}

const char* kindname(ViolationKind kind) {
  switch (kind) {
    case ViolationKind::VppSetup: return "vpp_setup";
    case ViolationKind::FrameGap: return "frame_gap";
    case ViolationKind::CycleCutShort: return "cycle_cut_short";
    case ViolationKind::DataOnFallingEdge: return "data_on_falling_edge";
    case ViolationKind::Contention: return "contention";
    case ViolationKind::UnknownCommand: return "unknown_command";
    case ViolationKind::ErasePreload: return "erase_without_preload";
    case ViolationKind::VppLeftOn: return "vpp_left_on";
    case ViolationKind::DataSetup: return "data_setup";
    case ViolationKind::DataHold: return "data_hold";
    case ViolationKind::TurnAround: return "turnaround";
    case ViolationKind::EarlySample: return "early_sample";
    case ViolationKind::EndMissing: return "end_programming_missing";
    case ViolationKind::EraseNotBegun: return "erase_not_begun";
    case ViolationKind::EntryWait: return "erase_too_soon_after_entry";
    case ViolationKind::ConfigByLoadConfig: return "config_by_load_config";
    case ViolationKind::IdsInOneCycle: return "ids_in_one_cycle";
    case ViolationKind::ConfigNotPassed: return "config_not_passed";
    case ViolationKind::PgmFloating: return "pgm_floating";
    case ViolationKind::RunsOwnProgram: return "runs_own_program";
  }
  return "?";
}

Chip::Chip(ChipType type) : type_(type), protocol_(familyof(type).make(*this)) { erase(); }

Chip::~Chip() = default;

void Chip::erase() {
  for (auto& w : mem.program) w = 0x3FFF;
  for (auto& w : mem.id) w = 0x3FFF;
  mem.config = 0x3FFF;
  const TypeFacts& f = facts(type_);
  mem.config2 = f.config2 ? f.config2bits : 0x3FFF;
  std::memset(mem.eeprom, 0xFF, sizeof mem.eeprom);
}

// Configuration word: the protection bits, 0 protects. A 16F8x with its
// protection bits set unevenly is taken as protected.
bool Chip::codeprotected() const {
  uint16_t bits = facts(type_).protection;
  return (mem.config & bits) != bits;
}

bool Chip::dataprotected() const {
  uint16_t bit = facts(type_).dataprotection;
  return bit && !(mem.config & bit);
}

void Chip::violation(uint64_t ns, ViolationKind kind, std::string what) {
  breach(ns, kind, counter_, std::move(what));
}

void Chip::breach(uint64_t ns, ViolationKind kind, uint16_t address, std::string what) {
  violations_.push_back({ns, kind, address, std::move(what)});
  if (watcher_) watcher_->violation(violations_.back());
}

void Chip::drive(uint64_t ns, const Pins& pins) {
  settle(ns);
  Pins old = pins_;
  bool before = dataline(old, out_, outbit_);
  bool wasout = out_;
  pins_ = pins;
  if (pins.vpp != old.vpp) {
    if (!pins.vpp) {
      if (mode_) leavemode(ns);
    } else if (!pins.clock && !dataline(pins, false, false)) {
      entermode(ns);
    } else {
      note("programming voltage rose with the clock or data line high: not in program/verify mode");
    }
  }
  bool fell = mode_ && old.clock && !pins.clock;
  if (mode_ && pins.clock != old.clock) {
    if (pins.clock) rising(ns);
    else falling(ns, before != dataline(pins, out_, outbit_));
  }
  bool after = dataline(pins_, out_, outbit_);
  if (mode_) {
    // The chip's driver comes on at the rising edge: the host must have let
    // go of the line in an earlier write, or both drive it for a moment.
    if (out_ && !wasout && old.pcdrives && !pins.pcdrives)
      breach(ns, ViolationKind::TurnAround, counter_,
             "el PC soltó la línea de datos en la misma escritura en que el PIC empieza a manejarla"_cp);
    if (before != after && !fell && sampled_ && ns - sampledat_ < DATA_HOLD)
      breach(ns, ViolationKind::DataHold, counter_,
             "la línea de datos cambió "_cp + duration(ns - sampledat_) +
                 " después del flanco de bajada que tomó el bit (al menos 100 ns)"_cp);
  }
  if (before != after) linechange_ = ns;
  bool clash = mode_ && pins.pcdrives && out_;
  if (clash && !contention_)
    breach(ns, ViolationKind::Contention, counter_, "contención: el PC y el PIC manejan a la vez la línea de datos"_cp);
  contention_ = clash;
}

void Chip::sampled(uint64_t ns) {
  if (mode_ && frame_ == Frame::Read && out_ && ns - outchange_ < DATA_VALID)
    breach(ns, ViolationKind::EarlySample, counter_,
           "lectura del bit " + duration(ns - outchange_) +
               " después del flanco de subida que lo saca (al menos 80 ns)"_cp);
}

void Chip::entermode(uint64_t ns) {
  const TypeFacts& f = facts(type_);
  if (f.internaloscillator && runsownprogram(mem.config)) {
    char what[200];
    std::snprintf(what, sizeof what,
                  "la configuración %s elige el oscilador interno con MCLR desactivado (FOSC=%d%d%d, MCLRE=0): "
                  "con Vdd siempre encendida el PIC ejecuta su programa y no entra en el modo de programación"_cp,
                  hex4(mem.config).c_str(), (mem.config >> 4) & 1, (mem.config >> 1) & 1, mem.config & 1);
    breach(ns, ViolationKind::RunsOwnProgram, counter_, what);
    return;
  }
  mode_ = true;
  counter_ = 0;
  frame_ = Frame::Command;
  bits_ = 0;
  shift_ = 0;
  vpprise_ = ns;
  firstedge_ = true;
  framegap_ = false;
  sampled_ = false;
  misreads_ = false;
  if (f.pgmpin && pgmfloats && (mem.config & LVPBIT)) {
    misreads_ = true;
    char what[200];
    std::snprintf(what, sizeof what,
                  "la pata %d (%s/PGM) está al aire y el bit LVP (7) de la configuración está en 1: el PIC lee mal la "
                  "entrada al modo de programación; ponga una resistencia de 10 kΩ de la pata %d a masa"_cp,
                  f.pgmpin, f.pgmname, f.pgmpin);
    breach(ns, ViolationKind::PgmFloating, counter_, what);
  }
  protocol_->entered();
  if (events_) events_->entered(ns);
}

void Chip::leavemode(uint64_t ns) {
  if (cycle_.active) {
    const char* cause = "tensión de programación apagada"_cp;
    if (edgesallowed(ns)) unended(ns, cause);
    else cutshort(ns, cause);
  }
  protocol_->leaving(ns);
  if (bits_ > 0) note("frame cut short by the programming voltage falling");
  mode_ = false;
  out_ = false;
  frame_ = Frame::Command;
  bits_ = 0;
  shift_ = 0;
  firstedge_ = framegap_ = contention_ = false;
}

void Chip::edge(uint64_t ns) {
  if (firstedge_) {
    firstedge_ = false;
    if (ns - vpprise_ < VPP_SETUP)
      breach(ns, ViolationKind::VppSetup, counter_,
             "flanco de reloj " + duration(ns - vpprise_) + " después de subir la tensión de programación (al menos 5 µs)"_cp);
  }
  if (cycle_.active && !edgesallowed(ns)) cutshort(ns, "flanco de reloj");
}

void Chip::rising(uint64_t ns) {
  edge(ns);
  if (framegap_) {
    framegap_ = false;
    if (ns - frameend_ < FRAME_GAP)
      breach(ns, ViolationKind::FrameGap, counter_,
             "trama siguiente " + duration(ns - frameend_) + " después de la anterior (al menos 1 µs)"_cp);
  }
  if (frame_ == Frame::Read && !mute_) {
    // Bit 0 goes out on the frame's 2nd rising edge, bit 13 on its 15th;
    // the 16th releases the line, so the host samples after each falling edge.
    int k = bits_ + 1;
    if (k >= 2 && k <= 15) {
      out_ = true;
      outbit_ = (outword_ >> (k - 2)) & 1;
      outchange_ = ns;
    } else if (k >= 16) {
      out_ = false;
    }
  }
}

void Chip::falling(uint64_t ns, bool datachanged) {
  edge(ns);
  if (datachanged)
    breach(ns, ViolationKind::DataOnFallingEdge, counter_,
           "la línea de datos cambió en la misma escritura que un flanco de bajada del reloj"_cp);
  else if (frame_ != Frame::Read && ns - linechange_ < DATA_SETUP)
    breach(ns, ViolationKind::DataSetup, counter_,
           "la línea de datos cambió "_cp + duration(ns - linechange_) +
               " antes del flanco de bajada que toma el bit (al menos 100 ns)"_cp);
  bool b = dataline(pins_, out_, outbit_);
  if (frame_ != Frame::Read) {
    sampled_ = true;
    sampledat_ = ns;
  }
  switch (frame_) {
    case Frame::Command:
      shift_ |= uint32_t(b) << bits_;
      if (++bits_ == 6) {
        unsigned command = shift_;
        endframe(ns);
        execute(ns, command);
      }
      break;
    case Frame::Load:
      shift_ |= uint32_t(b) << bits_;
      if (++bits_ == 16) {
        // A start bit, 14 data bits, a stop bit.
        uint16_t w = uint16_t((shift_ >> 1) & 0x3FFF);
        endframe(ns);
        protocol_->loaded(loadcode_, w);
        if (watcher_) watcher_->dataword(ns, w, counter_, false);
      }
      break;
    case Frame::Read:
      if (++bits_ == 16) {
        out_ = false;
        endframe(ns);
        if (watcher_) watcher_->dataword(ns, outword_, counter_, true);
      }
      break;
  }
}

void Chip::endframe(uint64_t ns) {
  frame_ = Frame::Command;
  bits_ = 0;
  shift_ = 0;
  frameend_ = ns;
  framegap_ = true;
}

// A code the documents do not list starts no frame: the clocks that follow
// it are read as the next command.
void Chip::execute(uint64_t ns, unsigned command) {
  const FamilyDef& d = familyof(type_);
  if (cycle_.active && cycle_.external && !cycle_.ending) {
    if (int(command) == d.endcommand) {
      endcycle(ns);
      if (watcher_) watcher_->command(ns, command, counter_);
      return;
    }
    unended(ns, "orden " + std::to_string(command));
  } else if (int(command) == d.endcommand) {
    note("end programming with no cycle running");
  }
  const CommandSpec* spec = commandspec(type_, command);
  if (!spec) {
    breach(ns, ViolationKind::UnknownCommand, counter_,
           "orden desconocida " + std::to_string(command) + " en " + hex4(counter_));
    protocol_->unknown();
    if (watcher_) watcher_->command(ns, command, counter_);
    return;
  }
  frame_ = spec->frame == Takes::DataIn ? Frame::Load : spec->frame == Takes::DataOut ? Frame::Read : Frame::Command;
  loadcode_ = command;
  protocol_->execute(ns, command);
  if (spec->frame == Takes::DataOut) {
    uint16_t w = protocol_->readword(command);
    // A misread entry: the chip answers, but not with its cells.
    if (misreads_) w = uint16_t(~w & 0x3FFF);
    outword_ = w & ~fault.stuckzero;
  }
  if (watcher_) watcher_->command(ns, command, counter_);
}

void Chip::startcycle(const Cycle& c) {
  cycle_ = c;
  cycle_.active = true;
  if (events_) events_->cyclebegun(cycle_, type_);
}

void Chip::endcycle(uint64_t ns) {
  cycle_.ending = true;
  cycle_.endat = ns;
}

// An externally timed cycle past its minimum takes clock edges: the end
// programming command's.
bool Chip::edgesallowed(uint64_t ns) const {
  return cycle_.external && !cycle_.ending && ns >= cycle_.start + cycle_.minimum;
}

void Chip::settle(uint64_t ns) {
  if (!cycle_.active) return;
  if (cycle_.ending ? ns >= cycle_.endat + cycle_.discharge : !cycle_.external && ns >= cycle_.start + cycle_.minimum)
    finish(false);
}

namespace {

// What a cycle changes, for the messages: "palabra 0x0005", "memoria de
// programa, ID y configuración", "nada".
std::string describe(const Cycle& c, ChipType type) {
  std::vector<std::string> parts;
  if (c.nputs == 1) {
    const Cycle::Put& p = c.puts[0];
    bool eeprom = p.found && p.cell.region == Region::Eeprom;
    parts.push_back(eeprom ? "byte de EEPROM " + hex4(area(type, Region::Eeprom).first + p.cell.index)
                           : "palabra " + hex4(p.address));
  } else if (c.nputs > 1) {
    parts.push_back("palabras " + hex4(c.puts[0].address) + " a " + hex4(c.puts[c.nputs - 1].address));
  }
  if (c.program) parts.push_back("memoria de programa");
  if (c.ids) parts.push_back("ID");
  if (c.config) parts.push_back("configuración"_cp);
  if (c.eeprom) parts.push_back("EEPROM");
  if (c.rowwords)
    parts.push_back("fila " + hex4(c.rowfirst) + " a " + hex4(c.rowfirst + c.rowwords - 1u));
  if (c.eebyte >= 0) parts.push_back("byte de EEPROM " + hex4(area(type, Region::Eeprom).first + unsigned(c.eebyte)));
  if (parts.empty()) return "nada";
  std::string text = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) text += (i + 1 == parts.size() ? " y " : ", ") + parts[i];
  return text;
}

// The address a cycle's violation names: an EEPROM byte's own.
uint16_t addressof(const Cycle& c, ChipType type) {
  if (c.nputs == 1 && c.puts[0].found && c.puts[0].cell.region == Region::Eeprom)
    return uint16_t(area(type, Region::Eeprom).first + c.puts[0].cell.index);
  return c.address;
}

}  // namespace

// A cycle cut short leaves its cells undefined: here, deterministically, the
// complement of what was being written (0 for an erase).
void Chip::cutshort(uint64_t ns, const char* cause) {
  const Cycle& c = cycle_;
  std::string what = std::string(cause) + " ";
  if (c.ending)
    what += duration(ns - c.endat) + " después de "_cp + c.endcommand + " (al menos " + duration(c.discharge) + ")";
  else
    what += duration(ns - c.start) + " después de "_cp + c.command + " (al menos " + duration(c.minimum) + ")";
  breach(ns, ViolationKind::CycleCutShort, addressof(c, type_), what + ": " + describe(c, type_) + " queda sin definir");
  finish(true);
}

// An externally timed cycle ended by anything but its end programming
// command: what it was writing is undefined.
void Chip::unended(uint64_t ns, const std::string& cause) {
  const Cycle& c = cycle_;
  breach(ns, ViolationKind::EndMissing, addressof(c, type_),
         cause + " durante " + c.command + ", sin " + c.endcommand + " antes: " + describe(c, type_) +
             " queda sin definir");
  finish(true);
}

void Chip::finish(bool undefined) {
  Cycle c = cycle_;
  cycle_.active = false;
  undefined = undefined || c.unreliable;
  const TypeFacts& f = facts(type_);
  for (int i = 0; i < c.nputs; ++i) {
    const Cycle::Put& p = c.puts[i];
    uint16_t v = undefined ? uint16_t(~p.value) : p.value;
    // Without its erase a cell's bits can only go from 1 to 0.
    if (p.found && c.onlyclears && !undefined) {
      uint16_t old = cellvalue(mem, p.cell);
      if ((v & old) != v) note("begin programming only on " + hex4(p.address) + ", not erased: bits kept at 0");
      v &= old;
    }
    if (!p.found) {
      note("write to " + hex4(p.address) + ", which has no cell, ignored");
    } else if (p.cell.region == Region::Program && codeprotected()) {
      note("write to protected program memory at " + hex4(p.address) + " ignored");
    } else if (p.cell.region == Region::Eeprom && dataprotected()) {
      note("write to protected EEPROM at " + hex4(p.address) + " ignored");
    } else {
      // Only the erases lift protection: a configuration write keeps the
      // protection bits a protected chip has.
      if (p.cell.region == Region::Config) {
        uint16_t keep = uint16_t((codeprotected() ? f.protection : 0) | (dataprotected() ? f.dataprotection : 0));
        if ((v & keep) != (mem.config & keep)) note("configuration write on a protected chip: protection kept");
        v = uint16_t((v & ~keep) | (mem.config & keep));
      }
      writecell(p.cell, v, false);
    }
  }
  if (c.program) erasearea(Region::Program, undefined);
  if (c.ids) erasearea(Region::Id, undefined);
  if (c.config) {
    erasearea(Region::Config, undefined);
    erasearea(Region::Config2, undefined);
  }
  if (c.eeprom) erasearea(Region::Eeprom, undefined);
  for (unsigned i = 0; i < c.rowwords; ++i)
    writecell({Region::Program, unsigned(c.rowfirst + i) & (programsize(type_) - 1u)}, undefined ? 0 : 0xFFFF, true);
  if (c.eebyte >= 0) writecell({Region::Eeprom, unsigned(c.eebyte)}, undefined ? 0 : 0xFFFF, true);
}

// Where there is no cell (0x2004-0x2006, and above) the chip reads erased,
// but for a device ID. Unimplemented bits of the first configuration word
// read as 1, of the second as 0.
uint16_t Chip::shown(uint16_t counter, bool data) const {
  const TypeFacts& f = facts(type_);
  Cell cell;
  if (!data && counter == DEVICEIDWORD && f.deviceid) return uint16_t(f.deviceid | (revision & f.revisionmask));
  if (!cellat(type_, counter, data, cell)) return 0x3FFF;
  if (cell.region == Region::Program && codeprotected()) return 0;
  if (cell.region == Region::Eeprom && dataprotected()) return 0;
  if (cell.region == Region::Config) return uint16_t(cellvalue(mem, cell) | f.unimplemented);
  if (cell.region == Region::Config2) return uint16_t(cellvalue(mem, cell) & f.config2bits);
  return cellvalue(mem, cell);
}

void Chip::writecell(Cell cell, uint16_t value, bool erasing) {
  unsigned address = area(type_, cell.region).first + cell.index;
  if (fault.deadcell == int(address)) return;
  if (!erasing && cell.region == Region::Program && fault.weakcell == int(address)) return;
  if (cell.region == Region::Config) value |= facts(type_).unimplemented;
  if (cell.region == Region::Config2) value &= facts(type_).config2bits;
  setcell(mem, cell, value);
  changed_ = true;
}

void Chip::erasearea(Region region, bool undefined) {
  unsigned cells = area(type_, region).cells;
  for (unsigned i = 0; i < cells; ++i) writecell({region, i}, undefined ? 0 : 0xFFFF, true);
  // The bytes past a smaller chip's EEPROM follow what is done to all of
  // it (fill, erase), so that two chips' memories compare whole.
  if (region == Region::Eeprom && cells)
    std::memset(mem.eeprom + cells, undefined ? 0 : 0xFF, sizeof mem.eeprom - cells);
}

void Latches::load(uint16_t counter, uint16_t word) {
  if (counter < CONFIGSPACE) {
    program_[counter & 3] = word;
    programloaded_ |= 1u << (counter & 3);
    return;
  }
  if (counter < CONFIGSPACE + 4) {
    id_[counter & 3] = word;
    idloaded_ |= 1u << (counter & 3);
  }
  last_ = word;
  lastloaded_ = true;
}

void Latches::clear() { *this = Latches(); }

void Latches::fill(ChipType type, uint16_t counter, Cycle& c, bool& manyids) const {
  manyids = false;
  if (counter < CONFIGSPACE) {
    for (unsigned i = 0; i < 4; ++i)
      if (programloaded_ & (1u << i)) addput(c, type, uint16_t((counter & ~3u) + i), false, program_[i]);
    return;
  }
  // A latch of all ones programs nothing (a cycle only clears bits): load
  // configuration's frame of 3FFF in ID0's latch is no second ID word.
  unsigned programming = 0;
  for (unsigned i = 0; i < 4; ++i)
    if ((idloaded_ & (1u << i)) && id_[i] != 0x3FFF) programming |= 1u << i;
  manyids = (programming & (programming - 1)) != 0;
  if (idloaded_ & (idloaded_ - 1)) {
    for (unsigned i = 0; i < 4; ++i)
      if (idloaded_ & (1u << i)) addput(c, type, uint16_t(CONFIGSPACE + i), false, id_[i]);
  } else if (lastloaded_) {
    addput(c, type, counter, false, last_);
  }
}

}  // namespace sim
