#include "sim/chip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "platform/console/cp437.h"

namespace sim {

namespace {

constexpr uint64_t US = 1000;
constexpr uint64_t MS = 1000 * US;

// Minimums of the serial programming mode.
constexpr uint64_t VPP_SETUP = 5 * US;  // programming voltage up to the first clock edge
constexpr uint64_t FRAME_GAP = 1 * US;  // last clock of a frame to the first of the next

// The makers' programming documents, type by type (the longer time where
// two of them differ). The PIC16F84A alone has a device ID (0x0560 in bits
// 13-5, its revision in bits 4-0) and begin programming only (24).
const std::vector<TypeFacts> TYPES = {
    {ChipType::PIC16C84, "PIC16C84", 1024, 0x0010, 0x3FE0, 0, 10 * MS, 10 * MS, 0, 10 * MS, 10 * MS},
    {ChipType::PIC16F84, "PIC16F84", 1024, 0x3FF0, 0, 0, 10 * MS, 20 * MS, 0, 10 * MS, 20 * MS},
    {ChipType::PIC16F83, "PIC16F83", 512, 0x3FF0, 0, 0, 10 * MS, 20 * MS, 0, 10 * MS, 20 * MS},
    {ChipType::PIC16F84A, "PIC16F84A", 1024, 0x3FF0, 0, 0x0560, 10 * MS, 10 * MS, 8 * MS, 10 * MS, 10 * MS},
};

// Where the device ID word sits, in the configuration space.
constexpr uint16_t DEVICEID = 0x2006;
constexpr unsigned BEGINONLY = 24;

constexpr std::array<Area, 4> mapwith(uint16_t programwords) {
  return {{{Region::Program, 0x0000, programwords, 0x3FFF},
           {Region::Id, 0x2000, 4, 0x3FFF},
           {Region::Config, 0x2007, 1, 0x3FFF},
           {Region::Eeprom, 0x2100, 64, 0x00FF}}};
}
constexpr std::array<Area, 4> MAP1024 = mapwith(1024), MAP512 = mapwith(512);

// Load configuration moves the counter here, to the first ID word; the
// counter then stays at or above it.
constexpr uint16_t CONFIGSPACE = MAP1024[int(Region::Id)].first;

// What follows a command: nothing, a data word from the host, one to it.
enum class Takes { Nothing, DataIn, DataOut };
struct Command {
  const char* name;  // null: not a command of these chips
  Takes frame;
};
// By code. 1 and 7 have no name of their own in the documents: they open
// and close the protection-disable sequence.
constexpr Command COMMANDS[] = {
    {"load_config", Takes::DataIn},         // 0
    {"cp_disable_1", Takes::Nothing},       // 1
    {"load_program", Takes::DataIn},        // 2
    {"load_data", Takes::DataIn},           // 3
    {"read_program", Takes::DataOut},       // 4
    {"read_data", Takes::DataOut},          // 5
    {"increment_address", Takes::Nothing},  // 6
    {"cp_disable_7", Takes::Nothing},       // 7
    {"begin_programming", Takes::Nothing},  // 8
    {"erase_program", Takes::Nothing},      // 9
    {nullptr, Takes::Nothing},              // 10
    {"erase_data", Takes::Nothing},         // 11
};
constexpr const char* BEGINONLYNAME = "begin_programming_only";

// The violations' texts are lines velko prints: Spanish, in CP437.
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

// The configuration bits that protect the code: bit 4 on the 16C84, bits
// 13-4 on the 16F8x; 0 protects.
uint16_t protectionbits(ChipType type) { return facts(type).protection; }

}  // namespace

const TypeFacts& facts(ChipType type) { return TYPES[size_t(type)]; }
const std::vector<TypeFacts>& alltypes() { return TYPES; }

bool parsechiptype(const char* text, ChipType& type) {
  for (const TypeFacts& t : TYPES)
    if (strcasecmp(text, t.name) == 0 || strcasecmp(text, t.name + 3) == 0) {
      type = t.type;
      return true;
    }
  return false;
}

const char* chipname(ChipType type) { return facts(type).name; }

std::string typenames() {
  std::string names;
  for (size_t i = 0; i < TYPES.size(); ++i) {
    if (i > 0) names += i + 1 == TYPES.size() ? " o " : ", ";
    names += TYPES[i].name + 3;
  }
  return names;
}

const std::array<Area, 4>& addressmap(ChipType type) {
  return facts(type).programwords == 512 ? MAP512 : MAP1024;
}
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
    case Region::Eeprom: return mem.eeprom[cell.index];
  }
  return 0x3FFF;
}

void setcell(Memory& mem, Cell cell, uint16_t value) {
  switch (cell.region) {
    case Region::Program: mem.program[cell.index] = value & 0x3FFF; break;
    case Region::Id: mem.id[cell.index] = value & 0x3FFF; break;
    case Region::Config: mem.config = value & 0x3FFF; break;
    case Region::Eeprom: mem.eeprom[cell.index] = uint8_t(value); break;
  }
}

const char* commandname(ChipType type, unsigned code) {
  if (code == BEGINONLY) return facts(type).programonly ? BEGINONLYNAME : nullptr;
  return code < std::size(COMMANDS) ? COMMANDS[code].name : nullptr;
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
  }
  return "?";
}

Chip::Chip(ChipType type) : type_(type) { erase(); }

void Chip::erase() {
  for (auto& w : mem.program) w = 0x3FFF;
  for (auto& w : mem.id) w = 0x3FFF;
  mem.config = 0x3FFF;
  std::memset(mem.eeprom, 0xFF, sizeof mem.eeprom);
}

void Chip::fill(uint16_t value) {
  for (uint16_t a = 0; a < programsize(type_); ++a) mem.program[a] = value & 0x3FFF;
  for (auto& w : mem.id) w = value & 0x3FFF;
  std::memset(mem.eeprom, value & 0xFF, sizeof mem.eeprom);
}

// Configuration word: bits 1-0 oscillator, bit 2 watchdog (1 on), bit 3
// power-up timer (1 on for the 16C84, 0 on for the 16F8x), then the
// protection bits. A 16F8x with its protection bits set unevenly is taken
// as protected.
bool Chip::codeprotected() const {
  uint16_t bits = protectionbits(type_);
  return (mem.config & bits) != bits;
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
  if (mode_ && pins.clock != old.clock) {
    if (pins.clock) rising(ns);
    else falling(ns, before != dataline(pins, out_, outbit_));
  }
  bool clash = mode_ && pins.pcdrives && out_;
  if (clash && !contention_)
    breach(ns, ViolationKind::Contention, counter_, "contención: el PC y el PIC manejan a la vez la línea de datos"_cp);
  contention_ = clash;
}

void Chip::entermode(uint64_t ns) {
  mode_ = true;
  counter_ = 0;
  frame_ = Frame::Command;
  bits_ = 0;
  shift_ = 0;
  lastload_ = Load::None;
  for (bool& p : preloaded_) p = false;
  eraseprogram_ = erasedata_ = eraserefused_ = false;
  disable_ = Disable::None;
  vpprise_ = ns;
  firstedge_ = true;
  framegap_ = false;
}

void Chip::leavemode(uint64_t ns) {
  if (cycle_.active) cutshort(ns, "tensión de programación apagada"_cp);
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
  if (cycle_.active) cutshort(ns, "flanco de reloj");
}

void Chip::rising(uint64_t ns) {
  edge(ns);
  if (framegap_) {
    framegap_ = false;
    if (ns - frameend_ < FRAME_GAP)
      breach(ns, ViolationKind::FrameGap, counter_,
             "trama siguiente " + duration(ns - frameend_) + " después de la anterior (al menos 1 µs)"_cp);
  }
  if (frame_ == Frame::Read) {
    // Bit 0 goes out on the frame's 2nd rising edge, bit 13 on its 15th;
    // the 16th releases the line, so the host samples after each falling edge.
    int k = bits_ + 1;
    if (k >= 2 && k <= 15) {
      out_ = true;
      outbit_ = (outword_ >> (k - 2)) & 1;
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
  bool b = dataline(pins_, out_, outbit_);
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
        if (loading_ == Load::Program) programlatch_ = w;
        else datalatch_ = w;
        preloaded_[int(loading_)] = loaddata_ && w == 0x3FFF;
        lastload_ = loading_;
        endframe(ns);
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
  Disable step = disable_;
  disable_ = Disable::None;
  const char* name = commandname(type_, command);
  if (!name) {
    breach(ns, ViolationKind::UnknownCommand, counter_,
           "orden desconocida " + std::to_string(command) + " en " + hex4(counter_));
    if (watcher_) watcher_->command(ns, command, counter_);
    return;
  }
  Takes takes = command < std::size(COMMANDS) ? COMMANDS[command].frame : Takes::Nothing;
  frame_ = takes == Takes::DataIn ? Frame::Load : takes == Takes::DataOut ? Frame::Read : Frame::Command;
  switch (command) {
    case 0:
      counter_ = CONFIGSPACE;
      loading_ = Load::Program;
      loaddata_ = false;
      break;
    case 2:
    case 3:
      loading_ = command == 2 ? Load::Program : Load::Data;
      loaddata_ = true;
      break;
    case 4:
    case 5:
      outword_ = readword(command == 4 ? Load::Program : Load::Data) & ~fault.stuckzero;
      break;
    case 6:  // the counter stays in its space: 0-0x1FFF or 0x2000-0x3FFF
      counter_ = uint16_t((counter_ & CONFIGSPACE) | ((counter_ + 1) & (CONFIGSPACE - 1)));
      break;
    case 1:
      disable_ = step == Disable::Erasing ? Disable::ErasingOne : Disable::One;
      break;
    case 7:  // after ErasingOne the sequence is complete
      if (step == Disable::One) disable_ = Disable::OneSeven;
      break;
    case 8:
      beginprogramming(ns, step == Disable::OneSeven, false);
      break;
    case BEGINONLY:
      beginprogramming(ns, false, true);
      break;
    case 9:
      bulkerase(ns, command, Load::Program);
      break;
    case 11:
      bulkerase(ns, command, Load::Data);
      break;
  }
  if (watcher_) watcher_->command(ns, command, counter_);
}

// The documents' order: load data (2, or 3 for the EEPROM) with 0x3FFF,
// the bulk erase, begin programming. Without the preload they promise
// nothing: the begin programming that follows erases nothing.
void Chip::bulkerase(uint64_t ns, unsigned command, Load latch) {
  if (preloaded_[int(latch)]) {
    (latch == Load::Program ? eraseprogram_ : erasedata_) = true;
    return;
  }
  eraserefused_ = true;
  breach(ns, ViolationKind::ErasePreload, counter_,
         "borrado total " + std::to_string(command) + " en " + hex4(counter_) + " sin una carga de datos " +
             (latch == Load::Program ? "2" : "3") + " de 0x3FFF antes");
}

// The protection-disable sequence (1, 7, begin programming) erases the
// memory the last load selected: after load configuration program memory,
// ID words and configuration word; after load data for data memory the
// EEPROM. Anywhere else its begin programming is an ordinary one. Begin
// programming only writes without erasing first.
void Chip::beginprogramming(uint64_t ns, bool disabling, bool only) {
  const TypeFacts& f = facts(type_);
  Cycle c;
  c.active = true;
  c.start = ns;
  c.address = counter_;
  bool config = lastload_ == Load::Program && counter_ >= CONFIGSPACE;
  if (disabling && (config || lastload_ == Load::Data)) {
    c.work = Work::Erase;
    c.program = c.idconfig = config;
    c.data = !config;
    disable_ = Disable::Erasing;
  } else if (!only && (eraseprogram_ || erasedata_)) {
    c.work = Work::Erase;
    c.program = eraseprogram_;
    c.idconfig = eraseprogram_ && counter_ >= CONFIGSPACE;
    c.data = erasedata_;
  } else if (!only && eraserefused_) {
    note("begin programming after a bulk erase without its preload: nothing erased");
  } else if (lastload_ != Load::None) {
    if (eraseprogram_ || erasedata_) note("begin programming only after a bulk erase: nothing erased");
    c.work = Work::Write;
    c.only = only;
    ++writecycles_;
    c.latch = lastload_;
    c.value = lastload_ == Load::Program ? programlatch_ : datalatch_;
  } else {
    note("begin programming with no word loaded: nothing written");
  }
  switch (c.work) {
    case Work::Erase:
      c.end = ns + (c.program ? std::max(f.erase, c.data ? f.eeerase : 0) : f.eeerase);
      break;
    case Work::Write:
      c.end = ns + (c.latch == Load::Data ? f.eewrite : only ? f.programonly : f.write);
      break;
    case Work::None:
      c.end = ns + f.write;
      break;
  }
  eraseprogram_ = erasedata_ = eraserefused_ = false;
  for (bool& p : preloaded_) p = false;
  cycle_ = c;
}

void Chip::settle(uint64_t ns) {
  if (cycle_.active && ns >= cycle_.end) finish(false);
}

// A cycle cut short leaves its cells undefined: here, deterministically, the
// complement of what was being written (0 for an erase).
void Chip::cutshort(uint64_t ns, const char* cause) {
  std::string what;
  const Cycle& c = cycle_;
  uint16_t address = c.address;
  switch (c.work) {
    case Work::None: what = "nada"; break;
    case Work::Erase:
      what = c.idconfig ? "memoria de programa, ID y configuración"_cp : c.program ? "memoria de programa" : "";
      if (c.data) what += what.empty() ? "EEPROM" : " y EEPROM";
      break;
    case Work::Write: {
      Cell cell;
      if (c.latch == Load::Data && cellat(c.address, c.latch, cell)) {
        address = uint16_t(area(type_, Region::Eeprom).first + cell.index);
        what = "byte de EEPROM " + hex4(address);
      } else {
        what = "palabra " + hex4(c.address);
      }
      break;
    }
  }
  breach(ns, ViolationKind::CycleCutShort, address,
         std::string(cause) + " " + duration(ns - c.start) + " después de "_cp +
             (c.only ? "la orden 24 (programar sin borrar)" : "la orden 8 (programar)") + " (al menos " + duration(c.end - c.start) +
             "): " + what + " queda sin definir");
  finish(true);
}

void Chip::finish(bool undefined) {
  Cycle c = cycle_;
  cycle_.active = false;
  switch (c.work) {
    case Work::None:
      break;
    case Work::Write: {
      uint16_t v = undefined ? uint16_t(~c.value) : c.value;
      Cell cell;
      bool found = cellat(c.address, c.latch, cell);
      // Without its erase a cell's bits can only go from 1 to 0.
      if (found && c.only && !undefined) {
        uint16_t old = cellvalue(mem, cell);
        if ((v & old) != v) note("begin programming only on " + hex4(c.address) + ", not erased: bits kept at 0");
        v &= old;
      }
      if (!found) {
        note("write to " + hex4(c.address) + ", which has no cell, ignored");
      } else if (cell.region == Region::Program && codeprotected()) {
        note("write to protected program memory at " + hex4(c.address) + " ignored");
      } else {
        // Only the erase sequences lift protection: a configuration write
        // keeps the protection bits a protected chip has.
        if (cell.region == Region::Config && codeprotected()) {
          uint16_t keep = protectionbits(type_);
          if ((v & keep) != (mem.config & keep)) note("configuration write on a protected chip: protection kept");
          v = uint16_t((v & ~keep) | (mem.config & keep));
        }
        writecell(cell, v);
      }
      break;
    }
    case Work::Erase:
      if (c.program) erasearea(Region::Program, undefined);
      if (c.idconfig) {
        erasearea(Region::Id, undefined);
        erasearea(Region::Config, undefined);
      }
      if (c.data) erasearea(Region::Eeprom, undefined);
      break;
  }
}

// The cell a cycle or a read at this counter reaches: program memory
// aliases above the chip's size; the data commands reach the EEPROM by the
// counter's low bits; the program commands reach no EEPROM byte.
bool Chip::cellat(uint16_t counter, Load latch, Cell& cell) const {
  if (latch == Load::Data) {
    cell = {Region::Eeprom, counter & (area(type_, Region::Eeprom).cells - 1u)};
    return true;
  }
  if (counter < CONFIGSPACE) {
    cell = {Region::Program, counter & (programsize(type_) - 1u)};
    return true;
  }
  return findcell(type_, counter, cell) && cell.region != Region::Eeprom;
}

// Where there is no cell (0x2004-0x2006, and above) the chip reads erased,
// but for a device ID. Unimplemented configuration bits read as 1.
uint16_t Chip::readword(Load latch) const {
  const TypeFacts& f = facts(type_);
  Cell cell;
  if (latch != Load::Data && counter_ == DEVICEID && f.deviceid) return uint16_t(f.deviceid | (revision & 0x1F));
  if (!cellat(counter_, latch, cell)) return 0x3FFF;
  if (cell.region == Region::Program && codeprotected()) return 0;
  if (cell.region == Region::Config) return uint16_t(cellvalue(mem, cell) | f.unimplemented);
  return cellvalue(mem, cell);
}

void Chip::writecell(Cell cell, uint16_t value) {
  if (fault.deadcell == int(area(type_, cell.region).first + cell.index)) return;
  if (cell.region == Region::Config) value |= facts(type_).unimplemented;
  setcell(mem, cell, value);
  changed_ = true;
}

void Chip::erasearea(Region region, bool undefined) {
  for (unsigned i = 0; i < area(type_, region).cells; ++i) writecell({region, i}, undefined ? 0 : 0xFFFF);
}

}  // namespace sim
