// The chip's cycles: begun by a family's protocol, ended by their time or
// by the family's end programming command, or cut short; what each leaves
// in the cells. The program-memory latches of the chips that write four
// words a cycle.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/cp437.h"
#include "sim/chip.h"
#include "sim/protocol.h"

namespace sim {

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
    } else if (p.cell.region == Region::Program && guards(p.cell.index)) {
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
  if (cell.region == Region::Program && guards(cell.index)) return 0;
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
    program_[counter & (width_ - 1)] = word;
    programloaded_ |= 1u << (counter & (width_ - 1));
    return;
  }
  if (counter < CONFIGSPACE + 4) {
    id_[counter & 3] = word;
    idloaded_ |= 1u << (counter & 3);
  }
  last_ = word;
  lastloaded_ = true;
}

void Latches::clear() { *this = Latches(width_); }

void Latches::fill(ChipType type, uint16_t counter, Cycle& c, bool& manyids) const {
  manyids = false;
  if (counter < CONFIGSPACE) {
    for (unsigned i = 0; i < width_; ++i)
      if (programloaded_ & (1u << i)) addput(c, type, uint16_t((counter & ~(width_ - 1)) + i), false, program_[i]);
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
