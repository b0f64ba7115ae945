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

// The PIC16F627 and 16F628 (not A), as the tools cite their programming
// document: the 16F84A's commands, begin programming erasing the cell
// first, 13 ms (erase 5 and programming 8 ms); begin programming only 8 ms;
// the bulk erases and the disable sequence 10 ms, what the tools wait (the
// document's erase is cited as 5 ms). The tools begin the EEPROM's bulk
// erase after 11 by 8 (OpenProg) or by 24 (Pickle): either starts it.
// Bit 9 of the configuration word is not implemented; CP1:CP0 is in bits
// 13-12 and again in 11-10, and its values protect, by gputils' headers:
// 00 all, 01 from 0x200, 10 from 0x400 on the 628 and nothing on the 627;
// pairs that differ are taken as protecting all (unconfirmed: one reader
// takes the pairs as two fields). CPD is bit 8, LVP bit 7 with PGM on RB4,
// pin 10; the internal oscillator and MCLRE as on the 62xA. Device IDs
// 0x07A0 and 0x07C0, revision in bits 4-0.
constexpr GuardedWords GUARDED627[] = {{0x0000, 0x0000, 0x03FF}, {0x1400, 0x0200, 0x03FF}, {0x2800, 1, 0}};
constexpr GuardedWords GUARDED628[] = {{0x0000, 0x0000, 0x07FF}, {0x1400, 0x0200, 0x07FF}, {0x2800, 0x0400, 0x07FF}};
constexpr TypeFacts f62x(ChipType type, const char* name, uint16_t words, uint16_t id, const GuardedWords* guarded) {
  return {.type = type, .name = name, .family = Family::PIC16F62x, .programwords = words, .eeprombytes = 128,
          .config2 = false, .protection = 0x3C00, .dataprotection = 0x0100, .unimplemented = 0x0200,
          .config2bits = 0, .deviceid = id, .revisionmask = 0x1F, .pgmpin = 10, .pgmname = "RB4",
          .internaloscillator = true, .latches = 1, .rowwords = 0, .write = 13 * MS, .eewrite = 13 * MS,
          .programonly = 8 * MS, .erase = 10 * MS, .eeerase = 10 * MS, .chiperase = 0, .rowerase = 0, .endwait = 0,
          .entrywait = 0, .guarded = guarded, .nguarded = 3, .erasesby24 = true};
}
constexpr TypeFacts TYPES62X[] = {
    f62x(ChipType::PIC16F627, "PIC16F627", 1024, 0x07A0, GUARDED627),
    f62x(ChipType::PIC16F628, "PIC16F628", 2048, 0x07C0, GUARDED628),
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
      case 24: beginprogramming(ns, false, !(facts().erasesby24 && erasedata_ && !eraseprogram_), true); break;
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
  // programming only writes without erasing first (by24: the command was
  // 24, which on the 16F627/628 also starts the EEPROM's bulk erase).
  void beginprogramming(uint64_t ns, bool disabling, bool only, bool by24 = false) {
    const TypeFacts& f = facts();
    Cycle c = cycle(ns, by24 ? "la orden 24 (programar sin borrar)" : "la orden 8 (programar)", f.write);
    bool config = lastload_ == Load::Program && inconfigspace();
    if (disabling && (config || lastload_ == Load::Data)) {
      c.program = c.ids = c.config = config;
      c.eeprom = !config || dataprotected();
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

// The PIC16F870/871/872/873/874/876/877, as the tools cite their document:
// the 16F84A's commands but the bulk erases (9, 11), which the document
// does not list; begin programming erases the cell first, 8 ms (erase 4 and
// programming 4 ms); begin programming only 4 ms; the disable sequence 10
// ms, what the tools wait, after load configuration erasing program
// memory, the ID words and the configuration word (and a CPD-protected
// EEPROM, so that lifting CPD never shows it), after load data the EEPROM.
// Bit 10 of the configuration word is not implemented (reads 1). CP1:CP0
// in bits 13-12 and again in 5-4: 00 all; on the 873/874/876/877 01 the
// upper half and 10 the top 256 words (gputils' headers); pairs that
// differ, and the 870/871/872's 01 and 10, are taken as protecting all
// (unconfirmed). CPD bit 8; LVP bit 7 with PGM on RB3, pin 24 of the
// 28-pin parts, 36 of the 40-pin ones; no internal oscillator. Device IDs
// with their revision in bits 4-0.
constexpr GuardedWords GUARDED4K[] = {{0x0000, 0x0000, 0x0FFF}, {0x1010, 0x0800, 0x0FFF}, {0x2020, 0x0F00, 0x0FFF}};
constexpr GuardedWords GUARDED8K[] = {{0x0000, 0x0000, 0x1FFF}, {0x1010, 0x1000, 0x1FFF}, {0x2020, 0x1F00, 0x1FFF}};
constexpr TypeFacts f87x(ChipType type, const char* name, uint16_t words, uint16_t eeprom, uint16_t id, int pin,
                         const GuardedWords* guarded) {
  return {.type = type, .name = name, .family = Family::PIC16F87x, .programwords = words, .eeprombytes = eeprom,
          .config2 = false, .protection = 0x3030, .dataprotection = 0x0100, .unimplemented = 0x0400,
          .config2bits = 0, .deviceid = id, .revisionmask = 0x1F, .pgmpin = pin, .pgmname = "RB3",
          .internaloscillator = false, .latches = 1, .rowwords = 0, .write = 8 * MS, .eewrite = 8 * MS,
          .programonly = 4 * MS, .erase = 10 * MS, .eeerase = 10 * MS, .chiperase = 0, .rowerase = 0, .endwait = 0,
          .entrywait = 0, .guarded = guarded, .nguarded = guarded ? 3 : 0};
}
constexpr TypeFacts TYPES87X[] = {
    f87x(ChipType::PIC16F870, "PIC16F870", 2048, 64, 0x0D00, 24, nullptr),
    f87x(ChipType::PIC16F871, "PIC16F871", 2048, 64, 0x0D20, 36, nullptr),
    f87x(ChipType::PIC16F872, "PIC16F872", 2048, 64, 0x08E0, 24, nullptr),
    f87x(ChipType::PIC16F873, "PIC16F873", 4096, 128, 0x0960, 24, GUARDED4K),
    f87x(ChipType::PIC16F874, "PIC16F874", 4096, 128, 0x0920, 36, GUARDED4K),
    f87x(ChipType::PIC16F876, "PIC16F876", 8192, 256, 0x09E0, 24, GUARDED8K),
    f87x(ChipType::PIC16F877, "PIC16F877", 8192, 256, 0x09A0, 36, GUARDED8K),
};
constexpr CommandSpec COMMANDS87X[] = {
    LOADCONFIG,
    {1, "cp_disable_1", Takes::Nothing, false},
    LOADPROGRAM, LOADDATA, READPROGRAM, READDATA, INCREMENT,
    {7, "cp_disable_7", Takes::Nothing, false},
    {8, "begin_programming", Takes::Nothing, false},
    {24, "begin_programming_only", Takes::Nothing, true},
};

const FamilyDef& f87xfamily() {
  static const FamilyDef family = familydef<F84>(TYPES87X, COMMANDS87X, -1);
  return family;
}

const FamilyDef& f62xfamily() {
  static const FamilyDef family = familydef<F84>(TYPES62X, COMMANDS, -1);
  return family;
}

}  // namespace sim
