/*
 * Simulates a PIC in serial programming mode, down to the timing of its clock and data lines.
 * drive receives each new pin state with its time, detects mode entry, exit and clock edges, and
 * passes the edges to rising and falling, which assemble six-bit commands and 16-clock data
 * frames. execute then hands complete commands to the family's protocol object, which shares the
 * chip's counter and memory. Broken timing rules are recorded and the simulation goes on. Times
 * must not run backwards, because intervals are unsigned differences.
 */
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
// Measured from the falling edge that ends a frame to the next rising edge.
constexpr uint64_t FRAME_GAP = 1 * US;   // last clock of a frame to the first of the next
// Bare numbers here are nanoseconds, the unit that US and MS scale to.
constexpr uint64_t DATA_SETUP = 100;     // data steady before the falling edge that takes it
constexpr uint64_t DATA_HOLD = 100;      // and after it
constexpr uint64_t DATA_VALID = 80;      // a rising edge to the chip's bit valid on the line

// Reached only through the switch for known families; a value outside the enumeration falls back
// to the 16F84's definition.
const FamilyDef& definition(Family family) {
  switch (family) {
    case Family::PIC16F84: return f84family();
    case Family::PIC16F62xA: return f62xafamily();
    case Family::PIC16F88: return f88family();
    case Family::PIC16F716: return f716family();
    case Family::PIC16F62x: return f62xfamily();
    case Family::PIC16F87x: return f87xfamily();
  }
  return f84family();
}

// A family missing from this list contributes no types to the tables, even if definition knows it.
constexpr Family FAMILIES[] = {Family::PIC16F84, Family::PIC16F62xA, Family::PIC16F88, Family::PIC16F716,
                               Family::PIC16F62x, Family::PIC16F87x};

// Each type's map from its facts; every type has four ID words and the
// configuration word at 0x2007.
std::array<Area, 5> mapof(const TypeFacts& f) {
  // The order must follow Region, because area uses the region's value as an index. A type without
  // a second configuration word gets an area of 0 cells, which findcell can't match.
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
// Built once, on first use. types and maps run in parallel, so one index serves both.
const Tables& tables() {
  static const Tables t = [] {
    Tables t;
    for (Family family : FAMILIES) {
      const FamilyDef& d = definition(family);
      t.types.insert(t.types.end(), d.types, d.types + d.ntypes);
    }
    // Sorting by type lets facts and addressmap index by the enumerator's value. That holds only
    // if the families together list each ChipType once, from 0 without gaps.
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
  // The FOSC bits are not adjacent: bit 4 comes before bits 1 and 0, so 0x0010 reads as 100 and
  // 0x0011 as 101.
  uint16_t fosc = config & FOSCBITS;
  return (fosc == 0x0010 || fosc == 0x0011) && !(config & MCLREBIT);
}

}  // namespace

// Switches to milliseconds at 1 ms: 1500000 ns gives "1.500 ms", while 80 ns gives "0.080" in
// microseconds.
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

// Accepts a name whole or without its first three characters, in upper or lower case. type stays
// untouched when nothing matches.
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
    // The last name is joined with " o " and the earlier ones with commas; a single name gets
    // neither.
    if (i > 0) names += i + 1 == types.size() ? " o " : ", ";
    names += types[i].name + 3;
  }
  return names;
}

const std::array<Area, 5>& addressmap(ChipType type) { return tables().maps[size_t(type)]; }
const Area& area(ChipType type, Region region) { return addressmap(type)[int(region)]; }
uint16_t programsize(ChipType type) { return area(type, Region::Program).cells; }

// Looks an address up without wrapping: with 1024 program words 0x03FF is found and 0x0400 is not.
// cell is set only on success.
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

// Keeps the value within the cell's width, 14 bits for words and 8 for EEPROM bytes, so 0x1FF
// stored in the EEPROM becomes 0xFF.
void setcell(Memory& mem, Cell cell, uint16_t value) {
  switch (cell.region) {
    case Region::Program: mem.program[cell.index] = value & 0x3FFF; break;
    case Region::Id: mem.id[cell.index] = value & 0x3FFF; break;
    case Region::Config: mem.config = value & 0x3FFF; break;
    case Region::Config2: mem.config2 = value & 0x3FFF; break;
    case Region::Eeprom: mem.eeprom[cell.index] = uint8_t(value); break;
  }
}

// Turns the chip's counter into a cell, wrapping as the address lines do, unlike findcell. cell
// may be written even when the result is false, so use it only after true.
bool cellat(ChipType type, uint16_t counter, bool data, Cell& cell) {
  if (data) {
    unsigned cells = area(type, Region::Eeprom).cells;
    // The mask works as a remainder only for sizes that are powers of two: with 64 cells, counter
    // 65 gives 65 & 63 = 1. With no EEPROM the mask is all ones and the index means nothing, hence
    // the false result.
    cell = {Region::Eeprom, counter & (cells - 1u)};
    return cells > 0;
  }
  if (counter < CONFIGSPACE) {
    // With 1024 words, counter 0x0400 lands on word 0 again.
    cell = {Region::Program, counter & (programsize(type) - 1u)};
    return true;
  }
  // Configuration space doesn't wrap. The EEPROM's mapped addresses are refused here, since its
  // cells are reached only with data set.
  return findcell(type, counter, cell) && cell.region != Region::Eeprom;
}

// Returns null for a code the family lacks, and also for a program-only command on a type without
// that feature. execute treats both as unknown.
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

// There is no default label, so a compiler can warn when a new kind has no name here.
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

// Sets every bit that erasing raises, whatever the protection bits say; the constructor uses it to
// start with a blank chip. The second configuration word takes the type's own bits instead of
// 0x3FFF.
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

// Tells whether one program word is protected. The protection bits are matched against the type's
// listed patterns, whose ranges include both ends; a pattern not listed protects every word.
bool Chip::guards(unsigned word) const {
  if (!codeprotected()) return false;
  const TypeFacts& f = facts(type_);
  for (int i = 0; i < f.nguarded; ++i)
    if ((mem.config & f.protection) == f.guarded[i].bits) return word >= f.guarded[i].first && word <= f.guarded[i].last;
  return true;
}

bool Chip::dataprotected() const {
  uint16_t bit = facts(type_).dataprotection;
  // A type with no data protection bit has 0 here and is never protected.
  return bit && !(mem.config & bit);
}

void Chip::violation(uint64_t ns, ViolationKind kind, std::string what) {
  breach(ns, kind, counter_, std::move(what));
}

// The record is stored before the watcher is called, so the watcher receives the stored one.
void Chip::breach(uint64_t ns, ViolationKind kind, uint16_t address, std::string what) {
  violations_.push_back({ns, kind, address, std::move(what)});
  if (watcher_) watcher_->violation(violations_.back());
}

void Chip::drive(uint64_t ns, const Pins& pins) {
  // Runs while pins_ still holds the old levels, before the new state takes effect.
  settle(ns);
  Pins old = pins_;
  // The line's level depends on the chip's driver as well as the host's, so out_ and outbit_ are
  // taken before an edge can change them.
  bool before = dataline(old, out_, outbit_);
  bool wasout = out_;
  pins_ = pins;
  if (pins.vpp != old.vpp) {
    // Only a voltage rise with clock and data both low enters the mode. The chip's own driver is
    // left out of that test by the two false arguments.
    if (!pins.vpp) {
      if (mode_) leavemode(ns);
    } else if (!pins.clock && !dataline(pins, false, false)) {
      entermode(ns);
    } else {
      note("programming voltage rose with the clock or data line high: not in program/verify mode");
    }
  }
  // mode_ is read after entry and exit are handled, so a write that drops the voltage counts no
  // clock edge.
  bool fell = mode_ && old.clock && !pins.clock;
  if (mode_ && pins.clock != old.clock) {
    // Both levels are taken with the same chip output, so a difference here comes from the host
    // alone.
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
    // A change in the same write as the falling edge is left to falling. Later ones are measured
    // from the last sample: 60 ns after it is too soon, 100 ns is enough.
    if (before != after && !fell && sampled_ && ns - sampledat_ < DATA_HOLD)
      breach(ns, ViolationKind::DataHold, counter_,
             "la línea de datos cambió "_cp + duration(ns - sampledat_) +
                 " después del flanco de bajada que tomó el bit (al menos 100 ns)"_cp);
  }
  // Updated after the edges, so that falling measures setup time from the change before this
  // write. It is kept outside the mode too, which covers the first bit after entry.
  if (before != after) linechange_ = ns;
  bool clash = mode_ && pins.pcdrives && out_;
  // Reported when the clash begins; contention_ silences it until one side lets go.
  if (clash && !contention_)
    breach(ns, ViolationKind::Contention, counter_, "contención: el PC y el PIC manejan a la vez la línea de datos"_cp);
  contention_ = clash;
}

// To be called when the host reads the data line. Only bits the chip is driving in a read frame
// are checked: a read 50 ns after the rising edge is reported, one at 80 ns is not.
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
    // mode_ stays false, so later clock edges are ignored and the chip doesn't answer.
    return;
  }
  mode_ = true;
  // Every entry starts at address 0, with a fresh command frame and no sample to measure hold time
  // from.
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
    // Entry goes on, but execute will invert each word read: 0x3FFF comes out as 0x0000.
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
  // A running cycle is judged before anything is reset: edgesallowed decides whether it counts as
  // unended or as cut short.
  if (cycle_.active) {
    const char* cause = "tensión de programación apagada"_cp;
    if (edgesallowed(ns)) unended(ns, cause);
    else cutshort(ns, cause);
  }
  // The protocol hears of the exit while mode_ and the frame's state are still in place.
  protocol_->leaving(ns);
  if (bits_ > 0) note("frame cut short by the programming voltage falling");
  mode_ = false;
  out_ = false;
  frame_ = Frame::Command;
  bits_ = 0;
  shift_ = 0;
  firstedge_ = framegap_ = contention_ = false;
}

// Checks shared by rising and falling edges. The setup time applies to the first edge after entry
// only, and an edge during a cycle that doesn't allow one cuts that cycle short.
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
  // When mute_ is set the chip leaves the line alone, but falling still counts the 16 clocks, so
  // the frames stay in step.
  if (frame_ == Frame::Read && !mute_) {
    // Bit 0 goes out on the frame's 2nd rising edge, bit 13 on its 15th;
    // the 16th releases the line, so the host samples after each falling edge.
    int k = bits_ + 1;
    // bits_ counts the falling edges so far, so k is the number of this rising edge. For the word
    // 0x0005, edges 2, 3 and 4 put out 1, 0 and 1.
    if (k >= 2 && k <= 15) {
      out_ = true;
      outbit_ = (outword_ >> (k - 2)) & 1;
      // Set even when the bit equals the previous one, since the valid time runs from the edge.
      outchange_ = ns;
    } else if (k >= 16) {
      out_ = false;
    }
  }
}

void Chip::falling(uint64_t ns, bool datachanged) {
  edge(ns);
  // This excludes the setup check: linechange_ still holds an earlier change and would make the
  // setup look long enough.
  if (datachanged)
    breach(ns, ViolationKind::DataOnFallingEdge, counter_,
           "la línea de datos cambió en la misma escritura que un flanco de bajada del reloj"_cp);
  else if (frame_ != Frame::Read && ns - linechange_ < DATA_SETUP)
    breach(ns, ViolationKind::DataSetup, counter_,
           "la línea de datos cambió "_cp + duration(ns - linechange_) +
               " antes del flanco de bajada que toma el bit (al menos 100 ns)"_cp);
  // Read from the new pin state, so a bit changed together with the edge is taken at its new
  // level.
  bool b = dataline(pins_, out_, outbit_);
  if (frame_ != Frame::Read) {
    sampled_ = true;
    sampledat_ = ns;
  }
  switch (frame_) {
    case Frame::Command:
      // Bits arrive lowest first: 0, 1, 0, 0, 0, 0 makes command 2.
      shift_ |= uint32_t(b) << bits_;
      if (++bits_ == 6) {
        // Saved first because endframe clears shift_. endframe must also come before execute,
        // which may open a data frame that endframe would close again.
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
        // The word was taken out above: for 0x0005 the 16 bits make 0x000A, and the shift drops
        // the start bit.
        endframe(ns);
        protocol_->loaded(loadcode_, w);
        if (watcher_) watcher_->dataword(ns, w, counter_, false);
      }
      break;
    case Frame::Read:
      // The falling edges only count here, because the word was fixed when the command was
      // executed.
      if (++bits_ == 16) {
        out_ = false;
        endframe(ns);
        if (watcher_) watcher_->dataword(ns, outword_, counter_, true);
      }
      break;
  }
}

// Goes back to waiting for a command and starts the gap that the next rising edge checks.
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
  // A cycle that the host must end itself is dealt with first. The end command closes it and goes
  // no further; another command is reported through unended and then still carried out.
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
  // Chooses how the next clocks are read: 16 for data in or out, or the six of another command.
  frame_ = spec->frame == Takes::DataIn ? Frame::Load : spec->frame == Takes::DataOut ? Frame::Read : Frame::Command;
  loadcode_ = command;
  // Runs before readword, so a read returns the state as the command left it. The word is taken
  // now, ahead of its 16 clocks.
  protocol_->execute(ns, command);
  if (spec->frame == Takes::DataOut) {
    uint16_t w = protocol_->readword(command);
    // A misread entry: the chip answers, but not with its cells.
    if (misreads_) w = uint16_t(~w & 0x3FFF);
    // Bits set in stuckzero read as 0: with 0x0001, 0x3FFF comes out as 0x3FFE. The mask is
    // applied after the inversion, so a stuck bit stays 0 in a misread too.
    outword_ = w & ~fault.stuckzero;
  }
  // Comes last, so the watcher sees the counter as the command left it.
  if (watcher_) watcher_->command(ns, command, counter_);
}

}  // namespace sim
