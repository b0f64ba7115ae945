// The PIC16F87, 16F88, 16F818 and 16F819: four program words a cycle,
// begin erase (8) and begin programming only (24) externally timed and
// ended by end programming (23), bulk erases begun by begin erase, row
// erase, chip erase, code and data protection, PGM on RB3; the 16F87/88
// have a second configuration word.
#include <memory>
#include <string>

#include "platform/console/cp437.h"
#include "sim/protocol.h"

namespace sim {

namespace {

// Times as the tools cite the programming documents, the longer where two
// differ: begin programming only (TPROG1) and begin erase of a row or an
// EEPROM byte (TPROG2) 1 ms each; bulk erases (TPROG3) 10 ms on the 16F87/88
// (one source says 2 ms) and 2 ms on the 16F818/819; chip erase (TPROG4)
// 10 ms on the 16F87/88 and 8 ms on the 16F818/819. The wait after end
// programming is missing from the documents as cited; the tools wait 100 us,
// which the model takes. A row is 32 words: the 16F818's document as
// quoted; that the 16F87/88 have the same row is unconfirmed. CP is bit 13
// and CPD bit 8 of the first word, every bit of which is implemented. The
// 16F87/88's second word has bits 1-0; its other bits read 0 on an erased
// chip per the one source that gives a value (unconfirmed). The sources
// disagree whether the device ID's revision has 4 bits or 5: the model
// answers with 4 (revision 0-15), which both readings take alike.
constexpr TypeFacts row(ChipType type, const char* name, uint16_t words, uint16_t eeprom, bool config2,
                        uint16_t id, uint64_t bulk, uint64_t chip) {
  return {.type = type, .name = name, .family = Family::PIC16F88, .programwords = words, .eeprombytes = eeprom,
          .config2 = config2, .protection = 0x2000, .dataprotection = 0x0100, .unimplemented = 0,
          .config2bits = uint16_t(config2 ? 0x0003 : 0), .deviceid = id, .revisionmask = 0x0F, .pgmpin = 9,
          .pgmname = "RB3", .internaloscillator = true, .latches = 4, .rowwords = 32, .write = 1 * MS,
          .eewrite = 1 * MS, .programonly = 1 * MS, .erase = bulk, .eeerase = bulk, .chiperase = chip,
          .rowerase = 1 * MS, .endwait = 100 * US, .entrywait = 0};
}
// The 16F873A/874A/876A/877A, as the tools cite their document: the same
// commands, eight program words a cycle, no row erase documented; begin
// programming only (TPROG1) 1 ms; the bulk erases 10 ms as one source gives
// them (another 2 ms); chip erase (TPROG3) 10 ms; end programming's wait
// 100 us, what the PICkit 2 waits ("TDIS = 100us"). Configuration bits 12,
// 5 and 4 are not implemented (read 1); CP is bit 13, CPD bit 8; no internal
// oscillator. PGM is RB3: pin 24 of the 28-pin parts, 36 of the 40-pin ones.
// The revision: 4 bits by some sources, 5 by others; the model answers with
// 4, which both take alike.
constexpr TypeFacts rowa(ChipType type, const char* name, uint16_t words, uint16_t eeprom, uint16_t id, int pin) {
  return {.type = type, .name = name, .family = Family::PIC16F88, .programwords = words, .eeprombytes = eeprom,
          .config2 = false, .protection = 0x2000, .dataprotection = 0x0100, .unimplemented = 0x1030,
          .config2bits = 0, .deviceid = id, .revisionmask = 0x0F, .pgmpin = pin, .pgmname = "RB3",
          .internaloscillator = false, .latches = 8, .rowwords = 0, .write = 1 * MS, .eewrite = 1 * MS,
          .programonly = 1 * MS, .erase = 10 * MS, .eeerase = 10 * MS, .chiperase = 10 * MS, .rowerase = 0,
          .endwait = 100 * US, .entrywait = 0};
}
constexpr TypeFacts TYPES[] = {
    row(ChipType::PIC16F87, "PIC16F87", 4096, 256, true, 0x0720, 10 * MS, 10 * MS),
    row(ChipType::PIC16F88, "PIC16F88", 4096, 256, true, 0x0760, 10 * MS, 10 * MS),
    row(ChipType::PIC16F818, "PIC16F818", 1024, 128, false, 0x04C0, 2 * MS, 8 * MS),
    row(ChipType::PIC16F819, "PIC16F819", 2048, 256, false, 0x04E0, 2 * MS, 8 * MS),
    rowa(ChipType::PIC16F873A, "PIC16F873A", 4096, 128, 0x0E40, 24),
    rowa(ChipType::PIC16F874A, "PIC16F874A", 4096, 128, 0x0E60, 36),
    rowa(ChipType::PIC16F876A, "PIC16F876A", 8192, 256, 0x0E00, 24),
    rowa(ChipType::PIC16F877A, "PIC16F877A", 8192, 256, 0x0E20, 36),
};

constexpr unsigned BEGINERASE = 8, BEGINONLY = 24, ENDPROGRAMMING = 23, CHIPERASE = 31;

constexpr CommandSpec COMMANDS[] = {
    LOADCONFIG, LOADPROGRAM, LOADDATA, READPROGRAM, READDATA, INCREMENT,
    {BEGINERASE, "begin_erase", Takes::Nothing, false},
    ERASEPROGRAM, ERASEDATA,
    {ENDPROGRAMMING, "end_programming", Takes::Nothing, false},
    {BEGINONLY, "begin_programming_only", Takes::Nothing, false},
    {CHIPERASE, "chip_erase", Takes::Nothing, false},
};

const char* const END = "la orden 23 (fin de programación)"_cp;

class F88 : public Protocol {
 public:
  explicit F88(Chip& chip) : Protocol(chip), latches_(sim::facts(chip.type()).latches) {}

  void entered() override {
    latches_.clear();
    lastload_ = Load::None;
    armed_ = Load::None;
  }

  void loaded(unsigned code, uint16_t word) override {
    if (code == 3) {
      datalatch_ = word;
      lastload_ = Load::Data;
    } else {
      latches_.load(counter(), word);
      lastload_ = Load::Program;
    }
  }

  void unknown() override { disarm(); }

  void leaving(uint64_t ns) override {
    if (armed_ == Load::None) return;
    breach(ns, ViolationKind::EraseNotBegun,
           "borrado total " + std::string(armed_ == Load::Program ? "9" : "11") + " en " + hex4(armedat_) +
               " y la tensión de programación apagada sin la orden 8 (empezar a borrar): nada borrado"_cp);
  }

  void execute(uint64_t ns, unsigned code) override {
    if (code != BEGINERASE) disarm(ns, code);
    switch (code) {
      case 0: loadconfiguration(); break;
      case 6: increment(); break;
      case BEGINERASE: beginerase(ns); break;
      case BEGINONLY: beginprogramming(ns); break;
      case 9: armed_ = Load::Program; armedat_ = counter(); break;
      case 11: armed_ = Load::Data; armedat_ = counter(); break;
      case CHIPERASE: chiperase(ns); break;
    }
  }

 private:
  enum class Load { None, Program, Data };

  void disarm() { armed_ = Load::None; }
  // A bulk erase is begun by the begin erase that follows it; anything
  // else leaves it undone.
  void disarm(uint64_t ns, unsigned code) {
    if (armed_ == Load::None || code == 9 || code == 11) return;
    breach(ns, ViolationKind::EraseNotBegun,
           "borrado total " + std::string(armed_ == Load::Program ? "9" : "11") + " en " + hex4(armedat_) +
               " seguido de la orden " + std::to_string(code) + ", no de la orden 8 (empezar a borrar): nada borrado");
    armed_ = Load::None;
  }

  // Begin erase, ended by end programming: after a bulk erase, program
  // memory (9) or the EEPROM (11), unless protected (a protected chip is
  // cleared by chip erase alone); after a load data for data memory, that
  // EEPROM byte; with the counter in program memory, the 32-word row it is
  // in. It programs nothing.
  void beginerase(uint64_t ns) {
    const TypeFacts& f = facts();
    Cycle c = externalcycle(ns, "la orden 8 (empezar a borrar)", f.rowerase, END);
    if (armed_ != Load::None) {
      c.minimum = armed_ == Load::Program ? f.erase : f.eeerase;
      bool refused = armed_ == Load::Program ? codeprotected() : dataprotected();
      if (refused) note("bulk erase of protected memory: nothing erased (chip erase clears protection)");
      else (armed_ == Load::Program ? c.program : c.eeprom) = true;
      armed_ = Load::None;
    } else if (lastload_ == Load::Data) {
      Cell cell;
      cellat(type(), counter(), true, cell);
      if (dataprotected()) note("begin erase of a protected EEPROM byte: nothing erased");
      else c.eebyte = int(cell.index);
    } else if (!inconfigspace()) {
      if (codeprotected()) note("begin erase of a protected row: nothing erased");
      else {
        c.rowwords = f.rowwords;
        c.rowfirst = uint16_t(counter() & ~(f.rowwords - 1u));
      }
    } else {
      note("begin erase in configuration space: nothing erased (chip erase erases it)");
    }
    start(c);
  }

  // Begin programming only: bits go from 1 to 0 only, so what it writes
  // must be erased first. The data latch into the EEPROM byte after a load
  // data for data memory; else the program latches into their row, or one
  // configuration-space word.
  void beginprogramming(uint64_t ns) {
    Cycle c = externalcycle(ns, "la orden 24 (programar sin borrar)", facts().programonly, END);
    c.onlyclears = true;
    bool manyids = false;
    if (lastload_ == Load::Data) addput(c, type(), counter(), true, datalatch_);
    else latches_.fill(type(), counter(), c, manyids);
    if (manyids)
      breach(ns, ViolationKind::IdsInOneCycle,
             "un ciclo programa " + std::to_string(c.nputs) + " palabras de ID: se escriben de una en una"_cp);
    if (c.nputs) countwrite();
    else note("begin programming only with no word loaded: nothing written");
    latches_.clear();
    start(c);
  }

  // Self-timed. From configuration space it erases everything: program
  // memory, EEPROM, ID and configuration words, and with them CP and CPD.
  void chiperase(uint64_t ns) {
    Cycle c = cycle(ns, "la orden 31 (borrar todo)", facts().chiperase);
    if (inconfigspace()) c.program = c.ids = c.config = c.eeprom = true;
    else note("chip erase with the counter in program memory: nothing erased");
    start(c);
  }

  Latches latches_;
  uint16_t datalatch_ = 0x3FFF;
  Load lastload_ = Load::None;
  Load armed_ = Load::None;  // a bulk erase waiting for its begin erase
  uint16_t armedat_ = 0;
};

}  // namespace

const FamilyDef& f88family() {
  static const FamilyDef family = familydef<F88>(TYPES, COMMANDS, int(ENDPROGRAMMING));
  return family;
}

}  // namespace sim
