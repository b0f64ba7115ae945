// The PIC16F716: four program words a cycle, begin programming (24)
// externally timed and ended by end programming (14), one self-timed bulk
// erase, code protection, no EEPROM, no PGM pin, no internal oscillator.
#include <memory>
#include <string>

#include "platform/console/cp437.h"
#include "sim/protocol.h"

namespace sim {

namespace {

// Times as the tools cite the programming document: begin programming
// (TPROG) 2 ms (another tool calls 1 ms the minimum: the longer is taken);
// the wait after end programming (TDIS) 100 us; bulk erase (TERA) 6 ms, where
// two tools wait 10 ms: the model holds the host to the documented 6 ms. CP
// is bit 13; bits 12-8 and 5-4 are unimplemented and read as 1 (the tools'
// blank value; unconfirmed). The device ID's revision is in bits 4-0.
constexpr TypeFacts TYPES[] = {
    {.type = ChipType::PIC16F716, .name = "PIC16F716", .family = Family::PIC16F716, .programwords = 2048,
     .eeprombytes = 0, .config2 = false, .protection = 0x2000, .dataprotection = 0, .unimplemented = 0x1F30,
     .config2bits = 0, .deviceid = 0x1140, .revisionmask = 0x1F, .pgmpin = 0, .pgmname = nullptr,
     .internaloscillator = false, .latches = 4, .rowwords = 0, .write = 2 * MS, .eewrite = 0,
     .programonly = 2 * MS, .erase = 6 * MS, .eeerase = 0, .chiperase = 0, .rowerase = 0, .endwait = 100 * US,
     .entrywait = 0},
};

constexpr unsigned BEGINPROGRAMMING = 24, ENDPROGRAMMING = 14;

// No data memory: 3, 5 and 11 are no commands of this chip.
constexpr CommandSpec COMMANDS[] = {
    LOADCONFIG, LOADPROGRAM, READPROGRAM, INCREMENT, ERASEPROGRAM,
    {ENDPROGRAMMING, "end_programming", Takes::Nothing, false},
    {BEGINPROGRAMMING, "begin_programming", Takes::Nothing, false},
};

class F716 : public Protocol {
 public:
  using Protocol::Protocol;

  void entered() override {
    latches_.clear();
    configwritten_ = false;
  }

  void loaded(unsigned, uint16_t word) override { latches_.load(counter(), word); }

  void execute(uint64_t ns, unsigned code) override {
    switch (code) {
      case 0: loadconfiguration(); break;
      case 6:
        if (counter() == CONFIGWORD) configwritten_ = false;
        increment();
        break;
      case BEGINPROGRAMMING: beginprogramming(ns); break;
      case 9: bulkerase(ns); break;
    }
  }

  // After a configuration word's write the counter must move past 0x2007
  // before the voltage falls: otherwise the chip answers no read until a
  // power-on reset, which this circuit (Vdd always on) cannot give.
  void leaving(uint64_t ns) override {
    if (!configwritten_) return;
    breach(ns, ViolationKind::ConfigNotPassed,
           "tensión de programación apagada sin incrementar el contador más allá de 0x2007 tras escribir la "
           "configuración: el PIC16F716 no contesta a ninguna lectura hasta un reinicio de la alimentación"_cp);
    mute();
  }

 private:
  // Program words four at a time, bits from 1 to 0 only (the chip is
  // bulk-erased first); ID and configuration words one a cycle. The tools
  // found the four ID words unreliable in one cycle: such a cycle programs
  // them and is reported.
  void beginprogramming(uint64_t ns) {
    Cycle c = externalcycle(ns, "la orden 24 (programar)", facts().write, "la orden 14 (fin de programación)"_cp);
    c.onlyclears = true;
    bool manyids = false;
    latches_.fill(type(), counter(), c, manyids);
    if (manyids)
      breach(ns, ViolationKind::IdsInOneCycle,
             "un ciclo programa " + std::to_string(c.nputs) +
                 " palabras de ID: en un solo ciclo no son fiables, se escriben de una en una"_cp);
    if (c.nputs) countwrite();
    else note("begin programming with no word loaded: nothing written");
    for (int i = 0; i < c.nputs; ++i)
      if (c.puts[i].address == CONFIGWORD) configwritten_ = true;
    latches_.clear();
    start(c);
  }

  // Self-timed, after load configuration or not: program memory and the
  // configuration word (lifting CP) from anywhere, the ID words too with
  // the counter in configuration space.
  void bulkerase(uint64_t ns) {
    Cycle c = cycle(ns, "la orden 9 (borrar la memoria de programa)", facts().erase);
    c.program = c.config = true;
    c.ids = inconfigspace();
    start(c);
  }

  Latches latches_;
  bool configwritten_ = false;  // a cycle wrote 0x2007 and the counter has not moved past it
};

}  // namespace

const FamilyDef& f716family() {
  static const FamilyDef family = familydef<F716>(TYPES, COMMANDS, int(ENDPROGRAMMING));
  return family;
}

}  // namespace sim
