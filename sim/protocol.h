// Inside the chip model: what a programming family adds to the pins, frames
// and timing the chip has in common (chip.cpp). Each family states its
// types' facts and its commands as data and implements what the commands
// do to the counter, the latches and the cells, through the few operations
// of Protocol below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "sim/chip.h"

namespace sim {

constexpr uint64_t US = 1000;
constexpr uint64_t MS = 1000 * US;

// Load configuration moves the counter here, to the first ID word; the
// counter then stays at or above it.
constexpr uint16_t CONFIGSPACE = 0x2000;
constexpr uint16_t DEVICEIDWORD = 0x2006;
constexpr uint16_t CONFIGWORD = 0x2007;

// What follows a command: nothing, a data word from the host, one to it.
enum class Takes { Nothing, DataIn, DataOut };
struct CommandSpec {
  unsigned code;
  const char* name;
  Takes frame;
  bool programonly;  // a command only of the types with a begin programming only time
};

// The commands every family has, by the same codes.
constexpr CommandSpec LOADCONFIG = {0, "load_config", Takes::DataIn, false};
constexpr CommandSpec LOADPROGRAM = {2, "load_program", Takes::DataIn, false};
constexpr CommandSpec LOADDATA = {3, "load_data", Takes::DataIn, false};
constexpr CommandSpec READPROGRAM = {4, "read_program", Takes::DataOut, false};
constexpr CommandSpec READDATA = {5, "read_data", Takes::DataOut, false};
constexpr CommandSpec INCREMENT = {6, "increment_address", Takes::Nothing, false};
constexpr CommandSpec ERASEPROGRAM = {9, "erase_program", Takes::Nothing, false};
constexpr CommandSpec ERASEDATA = {11, "erase_data", Takes::Nothing, false};

class Protocol;

// One programming family: its types (in the order of ChipType), its
// commands, the command that ends an externally timed cycle, and its model.
struct FamilyDef {
  const TypeFacts* types;
  size_t ntypes;
  const CommandSpec* commands;
  size_t ncommands;
  int endcommand;  // -1: none
  std::unique_ptr<Protocol> (*make)(Chip& chip);
};
// A family of these types and commands, modelled by Model.
template <class Model, size_t NT, size_t NC>
FamilyDef familydef(const TypeFacts (&types)[NT], const CommandSpec (&commands)[NC], int endcommand) {
  return {types, NT, commands, NC, endcommand,
          [](Chip& chip) -> std::unique_ptr<Protocol> { return std::make_unique<Model>(chip); }};
}
const FamilyDef& f84family();
const FamilyDef& f62xafamily();
const FamilyDef& f88family();
const FamilyDef& f716family();
const FamilyDef& f62xfamily();
const FamilyDef& f87xfamily();
const FamilyDef& familyof(ChipType type);
const CommandSpec* commandspec(ChipType type, unsigned code);

// The cell a cycle or a read at this counter reaches: program memory
// aliases above the chip's size; the data commands reach the EEPROM by the
// counter's low bits; the program commands reach no EEPROM byte.
bool cellat(ChipType type, uint16_t counter, bool data, Cell& cell);

// Adds a word to a cycle's writes: the cell at this address for the
// program commands (data false) or the data commands.
inline void addput(Cycle& c, ChipType type, uint16_t address, bool data, uint16_t value) {
  Cycle::Put& p = c.puts[c.nputs++];
  p.found = cellat(type, address, data, p.cell);
  p.address = address;
  p.value = value;
}

// The text of a duration and of an address, for the violations' lines.
std::string duration(uint64_t ns);
std::string hex4(unsigned value);

class Protocol {
 public:
  explicit Protocol(Chip& chip) : chip_(chip) {}
  virtual ~Protocol() = default;

  // The voltage rose into the mode: whatever was loaded is gone.
  virtual void entered() = 0;
  // A command of the family's list, taken. Reads need nothing here: the
  // chip sends the word readword gives.
  virtual void execute(uint64_t ns, unsigned code) = 0;
  // A code the family does not list (already reported).
  virtual void unknown() {}
  // The word of a load command's data frame.
  virtual void loaded(unsigned code, uint16_t word) = 0;
  // The voltage is about to fall, any cycle already ended.
  virtual void leaving(uint64_t ns) { (void)ns; }
  // The word a read command sends: the cell at the counter, as the chip
  // shows it (protected memory reads as 0).
  virtual uint16_t readword(unsigned code) { return chip_.shown(chip_.counter(), code == 5); }

 protected:
  const TypeFacts& facts() const { return sim::facts(chip_.type()); }
  ChipType type() const { return chip_.type(); }
  const Memory& mem() const { return chip_.mem; }
  uint16_t counter() const { return chip_.counter(); }
  bool inconfigspace() const { return chip_.counter() >= CONFIGSPACE; }
  void loadconfiguration() { chip_.setcounter(CONFIGSPACE); }
  // The counter stays in its space: 0-0x1FFF or 0x2000-0x3FFF.
  void increment() {
    chip_.setcounter(uint16_t((chip_.counter() & CONFIGSPACE) | ((chip_.counter() + 1) & (CONFIGSPACE - 1))));
  }
  uint64_t enteredat() const { return chip_.enteredat(); }
  bool codeprotected() const { return chip_.codeprotected(); }
  bool dataprotected() const { return chip_.dataprotected(); }
  void breach(uint64_t ns, ViolationKind kind, std::string what) { chip_.breach(ns, kind, std::move(what)); }
  void note(const std::string& text) { chip_.note(text); }
  void countwrite() { chip_.countwrite(); }
  void mute() { chip_.mute(); }
  // A cycle that begins now, on the cell the counter addresses; the chip
  // holds the host off for minimum.
  Cycle cycle(uint64_t ns, std::string command, uint64_t minimum) const {
    Cycle c;
    c.start = ns;
    c.address = chip_.counter();
    c.command = std::move(command);
    c.minimum = minimum;
    return c;
  }
  // The same, ended by the family's end programming command and its wait.
  Cycle externalcycle(uint64_t ns, std::string command, uint64_t minimum, std::string endcommand) const {
    Cycle c = cycle(ns, std::move(command), minimum);
    c.external = true;
    c.discharge = facts().endwait;
    c.endcommand = std::move(endcommand);
    return c;
  }
  void start(const Cycle& c) { chip_.startcycle(c); }

  Chip& chip_;
};

// The program-memory latches of the chips that write four or eight words a
// cycle, chosen by the counter's low bits; and the words loaded in
// configuration space, which takes one word a cycle.
class Latches {
 public:
  explicit Latches(unsigned width = 4) : width_(width) {}
  void load(uint16_t counter, uint16_t word);
  void clear();
  // Adds to the cycle the words a begin programming at counter writes: in
  // program memory each loaded latch into the 4-word row the counter is in
  // (a latch not loaded programs nothing); in configuration space the last
  // word loaded, into the cell at the counter, or, after loads at more than
  // one ID word (load configuration's frame loads ID0's), each of those;
  // manyids where more than one of them is other than 3FFF, which programs
  // nothing. None: nothing was loaded.
  void fill(ChipType type, uint16_t counter, Cycle& c, bool& manyids) const;

 private:
  unsigned width_;              // program latches: 4 or 8
  uint16_t program_[8] = {};
  unsigned programloaded_ = 0;  // a bit per latch
  uint16_t id_[4] = {};
  unsigned idloaded_ = 0;       // a bit per ID word loaded
  uint16_t last_ = 0x3FFF;      // the last word loaded in configuration space
  bool lastloaded_ = false;
};

// Configuration word bits of the chips that have them.
constexpr uint16_t LVPBIT = 0x0080;    // low-voltage programming on: PGM works
constexpr uint16_t MCLREBIT = 0x0020;  // RA5 is MCLR; 0: MCLR tied to Vdd inside
constexpr uint16_t FOSCBITS = 0x0013;  // FOSC2 in bit 4, FOSC1:0 in bits 1-0

}  // namespace sim
