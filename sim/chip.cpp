#include "sim/chip.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace sim {

namespace {

constexpr uint64_t US = 1000;
constexpr uint64_t MS = 1000 * US;

// Minimums of the serial programming mode.
constexpr uint64_t VPP_SETUP = 5 * US;  // programming voltage up to the first clock edge
constexpr uint64_t FRAME_GAP = 1 * US;  // last clock of a frame to the first of the next
constexpr uint64_t CYCLE = 10 * MS;     // a begin programming to the next clock edge

constexpr uint16_t IDBASE = 0x2000;
constexpr uint16_t CONFIGADDR = 0x2007;
constexpr uint16_t EEBASE = 0x2100;

std::string duration(uint64_t ns) {
  char text[40];
  if (ns >= MS) std::snprintf(text, sizeof text, "%.3f ms", double(ns) / double(MS));
  else std::snprintf(text, sizeof text, "%.3f us", double(ns) / double(US));
  return text;
}

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
  return text;
}

}  // namespace

bool parsechiptype(const char* text, ChipType& type) {
  static constexpr struct {
    const char* name;
    ChipType type;
  } NAMES[] = {{"16C84", ChipType::PIC16C84}, {"16F84", ChipType::PIC16F84}, {"16F83", ChipType::PIC16F83}};
  for (const auto& n : NAMES)
    if (strcasecmp(text, n.name) == 0) {
      type = n.type;
      return true;
    }
  return false;
}

const char* chipname(ChipType type) {
  switch (type) {
    case ChipType::PIC16C84: return "PIC16C84";
    case ChipType::PIC16F84: return "PIC16F84";
    case ChipType::PIC16F83: return "PIC16F83";
  }
  return "?";
}

uint16_t programsize(ChipType type) { return type == ChipType::PIC16F83 ? 512 : 1024; }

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
// power-up timer (1 on for the 16C84, 0 on for the 16F8x), code protection
// bit 4 on the 16C84 and bits 13-4 on the 16F8x, 0 protecting. A 16F8x with
// its protection bits set unevenly is taken as protected.
bool Chip::codeprotected() const {
  if (type_ == ChipType::PIC16C84) return !(mem.config & 0x0010);
  return (mem.config & 0x3FF0) != 0x3FF0;
}

void Chip::violation(uint64_t ns, std::string what) { violations_.push_back({ns, std::move(what)}); }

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
  if (clash && !contention_) violation(ns, "contention: the PC and the chip drive the data line at once");
  contention_ = clash;
}

void Chip::entermode(uint64_t ns) {
  mode_ = true;
  counter_ = 0;
  frame_ = Frame::Command;
  bits_ = 0;
  shift_ = 0;
  lastload_ = Load::None;
  eraseprogram_ = erasedata_ = false;
  unprotect_ = 0;
  vpprise_ = ns;
  firstedge_ = true;
  framegap_ = false;
}

void Chip::leavemode(uint64_t ns) {
  if (cycle_.active) cutshort(ns, "programming voltage off");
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
      violation(ns, "clock edge " + duration(ns - vpprise_) +
                        " after the programming voltage rose (at least 5 us)");
  }
  if (cycle_.active) cutshort(ns, "clock edge");
}

void Chip::rising(uint64_t ns) {
  edge(ns);
  if (framegap_) {
    framegap_ = false;
    if (ns - frameend_ < FRAME_GAP)
      violation(ns, "next frame " + duration(ns - frameend_) + " after the last one (at least 1 us)");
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
  if (datachanged) violation(ns, "data line changed in the same write as a falling clock edge");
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
        lastload_ = loading_;
        endframe(ns);
      }
      break;
    case Frame::Read:
      if (++bits_ == 16) {
        out_ = false;
        endframe(ns);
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

// Commands 0, 2, 3 take a data frame from the host, 4 and 5 send one; 1, 6,
// 7, 8, 9 and 11 have none. Any other code is ignored and starts no frame.
// The protection-disable sequence is, at 0x2007: 1, 7, begin programming,
// the cycle, 1, 7; its begin programming erases the whole chip.
void Chip::execute(uint64_t ns, unsigned command) {
  int step = unprotect_;
  unprotect_ = 0;
  switch (command) {
    case 0:
      counter_ = IDBASE;
      frame_ = Frame::Load;
      loading_ = Load::Program;
      break;
    case 2:
      frame_ = Frame::Load;
      loading_ = Load::Program;
      break;
    case 3:
      frame_ = Frame::Load;
      loading_ = Load::Data;
      break;
    case 4:
      outword_ = readword() & ~fault.stuckzero;
      frame_ = Frame::Read;
      break;
    case 5:
      outword_ = mem.eeprom[counter_ & 0x3F] & ~fault.stuckzero;
      frame_ = Frame::Read;
      break;
    case 6:  // the counter stays in its space: 0-0x1FFF or 0x2000-0x3FFF
      counter_ = uint16_t((counter_ & 0x2000) | ((counter_ + 1) & 0x1FFF));
      break;
    case 8:
      if (step == 2) unprotect_ = 3;
      beginprogramming(ns);
      break;
    case 9:
      eraseprogram_ = true;
      break;
    case 11:
      erasedata_ = true;
      break;
    case 1:
      if (counter_ == CONFIGADDR) unprotect_ = step == 3 ? 4 : 1;
      break;
    case 7:
      if (step == 1) unprotect_ = 2;
      break;
    default:
      note("unknown command " + std::to_string(command) + " ignored");
      break;
  }
}

void Chip::beginprogramming(uint64_t ns) {
  Cycle c;
  c.active = true;
  c.start = ns;
  c.end = ns + CYCLE;
  c.address = counter_;
  if (unprotect_ == 3) {
    c.work = Work::ChipErase;
  } else if (eraseprogram_ || erasedata_) {
    c.work = Work::BulkErase;
    c.program = eraseprogram_;
    c.data = erasedata_;
  } else if (lastload_ != Load::None) {
    c.work = Work::Write;
    ++writecycles_;
    c.latch = lastload_;
    c.value = lastload_ == Load::Program ? programlatch_ : datalatch_;
  } else {
    note("begin programming with no word loaded: nothing written");
  }
  eraseprogram_ = erasedata_ = false;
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
  switch (c.work) {
    case Work::None: what = "nothing"; break;
    case Work::ChipErase: what = "the whole chip"; break;
    case Work::BulkErase:
      what = c.program ? (c.address >= IDBASE ? "program memory, ID and configuration" : "program memory") : "";
      if (c.data) what += what.empty() ? "EEPROM" : " and EEPROM";
      break;
    case Work::Write:
      what = c.latch == Load::Data ? "EEPROM byte " + hex4(EEBASE + (c.address & 0x3F)) : "word " + hex4(c.address);
      break;
  }
  violation(ns, std::string(cause) + " " + duration(ns - c.start) +
                    " after begin programming (at least 10 ms): " + what + " left undefined");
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
      if (c.latch == Load::Data) {
        writecell(uint16_t(EEBASE + (c.address & 0x3F)), v);
      } else if (c.address < IDBASE && codeprotected()) {
        note("write to protected program memory at " + hex4(c.address) + " ignored");
      } else if (c.address < IDBASE + 4 || c.address == CONFIGADDR) {
        writecell(c.address, v);
      } else {
        note("write to " + hex4(c.address) + ", which has no cell, ignored");
      }
      break;
    }
    case Work::BulkErase:
    case Work::ChipErase: {
      bool all = c.work == Work::ChipErase;
      if (all || c.program) {
        for (uint16_t a = 0; a < programsize(type_); ++a) erasecell(a, undefined);
        if (all || c.address >= IDBASE) {
          for (uint16_t a = IDBASE; a < IDBASE + 4; ++a) erasecell(a, undefined);
          erasecell(CONFIGADDR, undefined);
        }
      }
      if (all || c.data)
        for (uint16_t a = EEBASE; a < EEBASE + 64; ++a) erasecell(a, undefined);
      break;
    }
  }
}

uint16_t Chip::readword() const {
  if (counter_ < IDBASE) return codeprotected() ? 0 : mem.program[counter_ & (programsize(type_) - 1)];
  if (counter_ < IDBASE + 4) return mem.id[counter_ - IDBASE];
  if (counter_ == CONFIGADDR) return mem.config;
  return 0x3FFF;
}

// address: program memory from 0 (aliased above the chip's size), ID words,
// the configuration word, EEPROM bytes from 0x2100.
void Chip::writecell(uint16_t address, uint16_t value) {
  if (address < IDBASE) address &= programsize(type_) - 1;
  if (fault.deadcell == int(address)) return;
  if (address < IDBASE) mem.program[address] = value & 0x3FFF;
  else if (address < IDBASE + 4) mem.id[address - IDBASE] = value & 0x3FFF;
  else if (address == CONFIGADDR) mem.config = value & 0x3FFF;
  else mem.eeprom[address - EEBASE] = uint8_t(value);
  changed_ = true;
}

void Chip::erasecell(uint16_t address, bool undefined) { writecell(address, undefined ? 0 : 0xFFFF); }

}  // namespace sim
