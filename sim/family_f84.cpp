// The PIC16C84, 16F83, 16F84 and 16F84A: one word a cycle, begin
// programming internally timed, bulk erases that need their preload, and
// the protection-disable sequence.
#include <algorithm>
#include <memory>
#include <string>

#include "sim/protocol.h"

namespace sim {

namespace {

// The makers' programming documents, type by type (the longer time where
// two of them differ). The PIC16F84A alone has a device ID (0x0560 in bits
// 13-5, its revision in bits 4-0) and begin programming only (24). Code
// protection: bit 4 on the 16C84, bits 13-4 on the others; the 16C84 lacks
// configuration bits 13-5.
constexpr TypeFacts TYPES[] = {
    {.type = ChipType::PIC16C84, .name = "PIC16C84", .family = Family::PIC16F84, .programwords = 1024,
     .eeprombytes = 64, .config2 = false, .protection = 0x0010, .dataprotection = 0, .unimplemented = 0x3FE0,
     .config2bits = 0, .deviceid = 0, .revisionmask = 0, .pgmpin = 0, .pgmname = nullptr,
     .internaloscillator = false, .latches = 1, .rowwords = 0, .write = 10 * MS, .eewrite = 10 * MS,
     .programonly = 0, .erase = 10 * MS, .eeerase = 10 * MS, .chiperase = 0, .rowerase = 0, .endwait = 0,
     .entrywait = 0},
    {.type = ChipType::PIC16F84, .name = "PIC16F84", .family = Family::PIC16F84, .programwords = 1024,
     .eeprombytes = 64, .config2 = false, .protection = 0x3FF0, .dataprotection = 0, .unimplemented = 0,
     .config2bits = 0, .deviceid = 0, .revisionmask = 0, .pgmpin = 0, .pgmname = nullptr,
     .internaloscillator = false, .latches = 1, .rowwords = 0, .write = 10 * MS, .eewrite = 20 * MS,
     .programonly = 0, .erase = 10 * MS, .eeerase = 20 * MS, .chiperase = 0, .rowerase = 0, .endwait = 0,
     .entrywait = 0},
    {.type = ChipType::PIC16F83, .name = "PIC16F83", .family = Family::PIC16F84, .programwords = 512,
     .eeprombytes = 64, .config2 = false, .protection = 0x3FF0, .dataprotection = 0, .unimplemented = 0,
     .config2bits = 0, .deviceid = 0, .revisionmask = 0, .pgmpin = 0, .pgmname = nullptr,
     .internaloscillator = false, .latches = 1, .rowwords = 0, .write = 10 * MS, .eewrite = 20 * MS,
     .programonly = 0, .erase = 10 * MS, .eeerase = 20 * MS, .chiperase = 0, .rowerase = 0, .endwait = 0,
     .entrywait = 0},
    {.type = ChipType::PIC16F84A, .name = "PIC16F84A", .family = Family::PIC16F84, .programwords = 1024,
     .eeprombytes = 64, .config2 = false, .protection = 0x3FF0, .dataprotection = 0, .unimplemented = 0,
     .config2bits = 0, .deviceid = 0x0560, .revisionmask = 0x1F, .pgmpin = 0, .pgmname = nullptr,
     .internaloscillator = false, .latches = 1, .rowwords = 0, .write = 10 * MS, .eewrite = 10 * MS,
     .programonly = 8 * MS, .erase = 10 * MS, .eeerase = 10 * MS, .chiperase = 0, .rowerase = 0, .endwait = 0,
     .entrywait = 0},
};

// By code. 1 and 7 have no name of their own in the documents: they open
// and close the protection-disable sequence.
constexpr CommandSpec COMMANDS[] = {
    LOADCONFIG,
    {1, "cp_disable_1", Takes::Nothing, false},
    LOADPROGRAM, LOADDATA, READPROGRAM, READDATA, INCREMENT,
    {7, "cp_disable_7", Takes::Nothing, false},
    {8, "begin_programming", Takes::Nothing, false},
    ERASEPROGRAM, ERASEDATA,
    {24, "begin_programming_only", Takes::Nothing, true},
};

class F84 : public Protocol {
 public:
  using Protocol::Protocol;

  void entered() override {
    lastload_ = Load::None;
    for (bool& p : preloaded_) p = false;
    eraseprogram_ = erasedata_ = eraserefused_ = false;
    disable_ = Disable::None;
  }

  void unknown() override { disable_ = Disable::None; }

  void loaded(unsigned code, uint16_t word) override {
    Load latch = code == 3 ? Load::Data : Load::Program;
    (latch == Load::Program ? programlatch_ : datalatch_) = word;
    preloaded_[int(latch)] = code != 0 && word == 0x3FFF;
    lastload_ = latch;
  }

  void execute(uint64_t ns, unsigned code) override {
    Disable step = disable_;
    disable_ = Disable::None;
    switch (code) {
      case 0: loadconfiguration(); break;
      case 6: increment(); break;
      case 1: disable_ = step == Disable::Erasing ? Disable::ErasingOne : Disable::One; break;
      case 7:  // after ErasingOne the sequence is complete
        if (step == Disable::One) disable_ = Disable::OneSeven;
        break;
      case 8: beginprogramming(ns, step == Disable::OneSeven, false); break;
      case 24: beginprogramming(ns, false, true); break;
      case 9: bulkerase(ns, code, Load::Program); break;
      case 11: bulkerase(ns, code, Load::Data); break;
    }
  }

 private:
  enum class Load { None, Program, Data };  // the latch a load fills
  // Progress through the protection-disable sequence: 1, 7, begin
  // programming (the erase), the cycle, 1, 7.
  enum class Disable { None, One, OneSeven, Erasing, ErasingOne };

  // The documents' order: load data (2, or 3 for the EEPROM) with 0x3FFF,
  // the bulk erase, begin programming. Without the preload they promise
  // nothing: the begin programming that follows erases nothing.
  void bulkerase(uint64_t ns, unsigned command, Load latch) {
    if (preloaded_[int(latch)]) {
      (latch == Load::Program ? eraseprogram_ : erasedata_) = true;
      return;
    }
    eraserefused_ = true;
    breach(ns, ViolationKind::ErasePreload,
           "borrado total " + std::to_string(command) + " en " + hex4(counter()) + " sin una carga de datos " +
               (latch == Load::Program ? "2" : "3") + " de 0x3FFF antes");
  }

  // The protection-disable sequence (1, 7, begin programming) erases the
  // memory the last load selected: after load configuration program memory,
  // ID words and configuration word; after load data for data memory the
  // EEPROM. Anywhere else its begin programming is an ordinary one. Begin
  // programming only writes without erasing first.
  void beginprogramming(uint64_t ns, bool disabling, bool only) {
    const TypeFacts& f = facts();
    Cycle c = cycle(ns, only ? "la orden 24 (programar sin borrar)" : "la orden 8 (programar)", f.write);
    bool config = lastload_ == Load::Program && inconfigspace();
    if (disabling && (config || lastload_ == Load::Data)) {
      c.program = c.ids = c.config = config;
      c.eeprom = !config;
      disable_ = Disable::Erasing;
    } else if (!only && (eraseprogram_ || erasedata_)) {
      c.program = eraseprogram_;
      c.ids = c.config = eraseprogram_ && inconfigspace();
      c.eeprom = erasedata_;
    } else if (!only && eraserefused_) {
      note("begin programming after a bulk erase without its preload: nothing erased");
    } else if (lastload_ != Load::None) {
      if (eraseprogram_ || erasedata_) note("begin programming only after a bulk erase: nothing erased");
      countwrite();
      bool data = lastload_ == Load::Data;
      addput(c, type(), counter(), data, data ? datalatch_ : programlatch_);
      c.onlyclears = only;
      c.minimum = data ? f.eewrite : only ? f.programonly : f.write;
    } else {
      note("begin programming with no word loaded: nothing written");
    }
    if (c.program || c.eeprom) c.minimum = c.program ? std::max(f.erase, c.eeprom ? f.eeerase : 0) : f.eeerase;
    eraseprogram_ = erasedata_ = eraserefused_ = false;
    for (bool& p : preloaded_) p = false;
    start(c);
  }

  uint16_t programlatch_ = 0x3FFF, datalatch_ = 0x3FFF;
  Load lastload_ = Load::None;
  // Each latch's last load was a load data of 0x3FFF since the last begin
  // programming or mode entry: the preload a bulk erase needs.
  bool preloaded_[3] = {};
  bool eraseprogram_ = false, erasedata_ = false;
  bool eraserefused_ = false;  // a bulk erase came without its preload
  Disable disable_ = Disable::None;
};

}  // namespace

const FamilyDef& f84family() {
  static const FamilyDef family = familydef<F84>(TYPES, COMMANDS, -1);
  return family;
}

}  // namespace sim
