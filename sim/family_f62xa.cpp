// The PIC16F627A, 16F628A and 16F648A: one word a cycle, begin programming
// internally timed, self-timed bulk erases without a preload, code and data
// protection, and PGM on RB4.
#include <memory>
#include <string>

#include "platform/console/cp437.h"
#include "sim/protocol.h"

namespace sim {

namespace {

// Cycle times as the tools cite the programming document: begin
// programming 4 ms for a program, ID or configuration word, 6 ms for an
// EEPROM byte; each bulk erase 6 ms. The document's wait between entering
// the mode and a bulk erase is missing: the tools found one needed on a
// fully written chip and wait 10 ms, which the model takes as its minimum.
// CP is bit 13, CPD bit 8 (0 protects). Bits 12-9 are unimplemented; the
// tools' blank value has them 1, so the model reads them as 1
// (unconfirmed). The device ID's revision is in bits 4-0.
constexpr TypeFacts row(ChipType type, const char* name, uint16_t words, uint16_t eeprom, uint16_t id) {
  return {.type = type, .name = name, .family = Family::PIC16F62xA, .programwords = words, .eeprombytes = eeprom,
          .config2 = false, .protection = 0x2000, .dataprotection = 0x0100, .unimplemented = 0x1E00,
          .config2bits = 0, .deviceid = id, .revisionmask = 0x1F, .pgmpin = 10, .pgmname = "RB4",
          .internaloscillator = true, .latches = 1, .rowwords = 0, .write = 4 * MS, .eewrite = 6 * MS,
          .programonly = 0, .erase = 6 * MS, .eeerase = 6 * MS, .chiperase = 0, .rowerase = 0, .endwait = 0,
          .entrywait = 10 * MS};
}
constexpr TypeFacts TYPES[] = {
    row(ChipType::PIC16F627A, "PIC16F627A", 1024, 128, 0x1040),
    row(ChipType::PIC16F628A, "PIC16F628A", 2048, 128, 0x1060),
    row(ChipType::PIC16F648A, "PIC16F648A", 4096, 256, 0x1100),
};

constexpr CommandSpec COMMANDS[] = {
    LOADCONFIG, LOADPROGRAM, LOADDATA, READPROGRAM, READDATA, INCREMENT,
    {8, "begin_programming", Takes::Nothing, false},
    ERASEPROGRAM, ERASEDATA,
};

class F62xA : public Protocol {
 public:
  using Protocol::Protocol;

  void entered() override { lastload_ = Load::None; }

  // Load configuration's frame is taken as the program latch's word, the
  // first ID word's at 0x2000 (unconfirmed: as the 16F716 takes it, which
  // its document is quoted on); a load after it replaces it.
  void loaded(unsigned code, uint16_t word) override {
    if (code == 3) {
      datalatch_ = word;
      lastload_ = Load::Data;
    } else {
      programlatch_ = word;
      fromloadconfig_ = code == 0;
      lastload_ = Load::Program;
    }
  }

  void execute(uint64_t ns, unsigned code) override {
    switch (code) {
      case 0: loadconfiguration(); break;
      case 6: increment(); break;
      case 8: beginprogramming(ns); break;
      case 9: bulkerase(ns, false); break;
      case 11: bulkerase(ns, true); break;
    }
  }

 private:
  enum class Load { None, Program, Data };

  // One word a cycle: the program latch into the program word, ID word or
  // configuration word the counter addresses, or the data latch into the
  // EEPROM byte. The EEPROM erases its byte as part of the cycle (its 6 ms);
  // whether a flash word is erased first is not confirmed, and every tool
  // bulk-erases first: the model programs flash words without an erase, so
  // a word written twice keeps the 0 bits of both.
  void beginprogramming(uint64_t ns) {
    const TypeFacts& f = facts();
    Cycle c = cycle(ns, "la orden 8 (programar)", f.write);
    if (lastload_ == Load::Data) {
      addput(c, type(), counter(), true, datalatch_);
      c.minimum = f.eewrite;
    } else if (lastload_ == Load::Program && counter() == CONFIGWORD && fromloadconfig_) {
      // The configuration word takes its value from load data (2) at
      // 0x2007; load configuration's frame is not relied on for it.
      breach(ns, ViolationKind::ConfigByLoadConfig,
             "la palabra de configuración se escribe con una carga de datos 2 en 0x2007, no con los datos de la "
             "orden 0 (cargar configuración): no se escribe"_cp);
      return;
    } else if (lastload_ == Load::Program) {
      addput(c, type(), counter(), false, programlatch_);
      c.onlyclears = true;
    } else {
      note("begin programming with no word loaded: nothing written");
    }
    if (c.nputs) countwrite();
    start(c);
  }

  // Self-timed. With the counter in configuration space 9 erases program
  // memory, the ID words and the configuration word (lifting CP and CPD);
  // a CPD-protected EEPROM is erased with them, so that lifting CPD never
  // shows what it protected (the tools send 11 as well: unconfirmed). With
  // the counter in program memory 9 erases program memory alone. 11 erases
  // the EEPROM, leaving CPD as it is.
  void bulkerase(uint64_t ns, bool data) {
    const TypeFacts& f = facts();
    Cycle c = cycle(ns, data ? "la orden 11 (borrar la EEPROM)" : "la orden 9 (borrar la memoria de programa)",
                    data ? f.eeerase : f.erase);
    if (data) {
      c.eeprom = true;
    } else {
      c.program = true;
      c.ids = c.config = inconfigspace();
      c.eeprom = inconfigspace() && dataprotected();
    }
    if (ns - enteredat() < f.entrywait) {
      c.unreliable = true;
      breach(ns, ViolationKind::EntryWait,
             "borrado total " + std::to_string(data ? 11 : 9) + " " + duration(ns - enteredat()) +
                 " después de entrar en el modo de programación (al menos "_cp + duration(f.entrywait) +
                 "): lo borrado queda sin definir"_cp);
    }
    start(c);
  }

  uint16_t programlatch_ = 0x3FFF, datalatch_ = 0x3FFF;
  bool fromloadconfig_ = false;  // the program latch came from load configuration's frame
  Load lastload_ = Load::None;
};

}  // namespace

const FamilyDef& f62xafamily() {
  static const FamilyDef family = familydef<F62xA>(TYPES, COMMANDS, -1);
  return family;
}

}  // namespace sim
