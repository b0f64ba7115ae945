// A PIC16C84, PIC16F84, PIC16F83 or PIC16F84A in its program/verify mode, as its
// makers' programming documents describe it. It sees only its socket's pins
// and reacts to the edges it sees there. Whatever the documents do not allow
// (a command they do not list, a bulk erase without its preload, a broken
// timing minimum) is recorded as a violation with the time it happened;
// what they allow but makes no change is noted in a log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class ChipType { PIC16C84, PIC16F84, PIC16F83, PIC16F84A };

// What the makers' documents say of one type: the simulator's own table,
// kept apart from the program's so that it can judge it.
struct TypeFacts {
  ChipType type;
  const char* name;         // "PIC16F84A"
  uint16_t programwords;
  uint16_t protection;      // configuration bits that protect the code: all set is off
  uint16_t unimplemented;   // configuration bits the chip lacks: they read as 1
  uint16_t deviceid;        // the device ID word at 0x2006 without its revision; 0: none
  // The self-timed cycles, in ns: begin programming of a program, ID or
  // configuration word, and of an EEPROM byte; begin programming only
  // (0: not a command of this type); bulk erase of program memory (and the
  // protection-disable sequence), and of the EEPROM.
  uint64_t write, eewrite, programonly, erase, eeerase;
};
const TypeFacts& facts(ChipType type);
// Every type, in the order of the enum.
const std::vector<TypeFacts>& alltypes();

// "16F84A" or "PIC16F84A" in either case.
bool parsechiptype(const char* text, ChipType& type);
const char* chipname(ChipType type);  // "PIC16F84"
uint16_t programsize(ChipType type);   // 1024 or 512 words
// The types' names without "PIC", for a message: "16C84, 16F84, 16F83 o 16F84A".
std::string typenames();

// The socket pins the circuit drives.
struct Pins {
  bool clock = false;     // pin 12, RB6
  bool data = false;      // pin 13, RB7, as the PC drives it (when pcdrives)
  bool pcdrives = true;   // the PC drives pin 13; otherwise it is released
  bool vpp = false;       // programming voltage on pin 4 (MCLR)
};

// The level of pin 13: the PC's when it drives it, else the chip's when it
// drives it, else high through the pull-up.
inline bool dataline(const Pins& pins, bool chipdrives, bool chipbit) {
  return pins.pcdrives ? pins.data : chipdrives ? chipbit : true;
}

enum class ViolationKind {
  VppSetup,          // a clock edge sooner than 5 us after the voltage rose
  FrameGap,          // a frame sooner than 1 us after the last one
  CycleCutShort,     // a clock edge or the voltage off before a begin programming's cycle is over
  DataOnFallingEdge, // the data bit changed in the same write as a falling clock edge
  Contention,        // the PC and the chip drive the data line at once
  UnknownCommand,    // a command code the documents do not list
  ErasePreload,      // a bulk erase without load data of 0x3FFF before it
  VppLeftOn,         // the programming voltage still on when the program ended
};
const char* kindname(ViolationKind kind);  // "unknown_command"

struct Violation {
  uint64_t ns;        // virtual time
  ViolationKind kind;
  uint16_t address;   // the address counter, or the cell a cut-short cycle was on
  std::string what;   // one line for the user, Spanish in CP437
};

// Cells as the chip holds them. Erased: 0x3FFF, EEPROM 0xFF.
struct Memory {
  uint16_t program[1024];  // the PIC16F83 uses the first 512
  uint16_t id[4];          // 0x2000-0x2003
  uint16_t config;         // 0x2007
  uint8_t eeprom[64];      // 0x2100-0x213F in a HEX file
};

// The chip's address map. Each area's cells follow each other from a device
// address: program words from 0, ID words from 0x2000, the configuration
// word at 0x2007, EEPROM bytes from 0x2100 (reached through the data
// commands, by the counter's low 6 bits). In a chip file each cell stands at
// twice its device address, low byte first; an EEPROM byte is a word with a
// high byte of 0.
enum class Region { Program, Id, Config, Eeprom };
struct Area {
  Region region;
  uint16_t first;   // device address of its first cell
  uint16_t cells;
  uint16_t widest;  // the largest value a cell holds
};
// In address order.
const std::array<Area, 4>& addressmap(ChipType type);
const Area& area(ChipType type, Region region);

struct Cell {
  Region region;
  unsigned index;
};
// The cell at a device address; false where the chip has none.
bool findcell(ChipType type, unsigned address, Cell& cell);
uint16_t cellvalue(const Memory& mem, Cell cell);
// Stores value, cut to the cell's width.
void setcell(Memory& mem, Cell cell, uint16_t value);

// A bad chip, for showing that verification catches one.
struct Fault {
  // Device address of a cell that keeps its value through writes and
  // erases: a program word 0x0000-0x03FF, an ID word 0x2000-0x2003, the
  // configuration word 0x2007 or an EEPROM byte 0x2100-0x213F. -1: none.
  int deadcell = -1;
  // Bits that read as 0 in every word the chip sends.
  uint16_t stuckzero = 0;
};

// Told what the chip makes of the traffic as it happens (the signal trace).
class ChipWatcher {
 public:
  virtual ~ChipWatcher() = default;
  // A command taken (on the falling edge of its 6th bit), with the address
  // counter as it stands after it.
  virtual void command(uint64_t ns, unsigned code, uint16_t counter) = 0;
  // A data frame ended: a word loaded into the chip, or one it sent.
  virtual void dataword(uint64_t ns, uint16_t value, uint16_t counter, bool fromchip) = 0;
  virtual void violation(const Violation& v) = 0;
};

// The documents' name of a command ("load_data_program"); null for a code
// they do not list for this type.
const char* commandname(ChipType type, unsigned code);

class Chip {
 public:
  explicit Chip(ChipType type);

  ChipType type() const { return type_; }

  // The pins after one write of the port's control register, at virtual
  // time ns (non-decreasing).
  void drive(uint64_t ns, const Pins& pins);
  // Whether the chip drives pin 13 now, and the level it drives.
  bool drivesdata() const { return out_; }
  bool databit() const { return outbit_; }
  bool inprogrammode() const { return mode_; }
  // The address counter (0-0x1FFF in program memory, 0x2000-0x3FFF after
  // load configuration).
  uint16_t counter() const { return counter_; }

  // Finishes a write or erase cycle whose time has run out by ns. Reading
  // mem after a run should come after this.
  void settle(uint64_t ns);

  Memory mem;
  Fault fault;
  uint16_t revision = 1;  // in the device ID word's bits 4-0, where the type has one

  void erase();                 // every cell erased
  void fill(uint16_t value);    // program and ID words to value, EEPROM to its low byte
  bool codeprotected() const;   // by the configuration word, for this type

  // Records a violation found outside the chip (the programming voltage
  // left on at exit).
  void violation(uint64_t ns, ViolationKind kind, std::string what);
  const std::vector<Violation>& violations() const { return violations_; }
  void clearviolations() { violations_.clear(); }
  // What the chip allowed but did nothing with: a write to protected
  // memory, a begin programming with no word loaded, and the like.
  const std::vector<std::string>& protocollog() const { return log_; }

  // Write cycles begun (a word loaded, then begin programming), for
  // counting what a run cost.
  unsigned writecycles() const { return writecycles_; }

  // Whether a cycle has changed the memory since the last clearchanged().
  bool changed() const { return changed_; }
  void clearchanged() { changed_ = false; }

  void watch(ChipWatcher* watcher) { watcher_ = watcher; }

 private:
  enum class Frame { Command, Load, Read };
  enum class Load { None, Program, Data };  // the latch a load fills
  enum class Work { None, Write, Erase };
  // Progress through the protection-disable sequence: 1, 7, begin
  // programming (the erase), the cycle, 1, 7.
  enum class Disable { None, One, OneSeven, Erasing, ErasingOne };

  struct Cycle {
    bool active = false;
    uint64_t start = 0, end = 0;
    Work work = Work::None;
    Load latch = Load::None;  // which latch a Write writes
    bool only = false;        // begin programming only: bits can be cleared, not set
    uint16_t address = 0;     // the counter when it began
    uint16_t value = 0;       // the word being written
    bool program = false, idconfig = false, data = false;  // what an Erase erases
  };

  void entermode(uint64_t ns);
  void leavemode(uint64_t ns);
  void edge(uint64_t ns);
  void rising(uint64_t ns);
  void falling(uint64_t ns, bool level);
  void endframe(uint64_t ns);
  void execute(uint64_t ns, unsigned command);
  void bulkerase(uint64_t ns, unsigned command, Load latch);
  void beginprogramming(uint64_t ns, bool disabling, bool only);
  void finish(bool undefined);
  void cutshort(uint64_t ns, const char* cause);
  void breach(uint64_t ns, ViolationKind kind, uint16_t address, std::string what);
  bool cellat(uint16_t counter, Load latch, Cell& cell) const;
  uint16_t readword(Load latch) const;
  void writecell(Cell cell, uint16_t value);
  void erasearea(Region region, bool undefined);
  void note(const std::string& text) { log_.push_back(text); }

  ChipType type_;
  Pins pins_;
  bool mode_ = false;
  uint16_t counter_ = 0;

  Frame frame_ = Frame::Command;
  Load loading_ = Load::None;  // the latch the current load frame fills
  bool loaddata_ = false;      // the current load frame is a load data (2 or 3)
  int bits_ = 0;               // clocks completed in the current frame
  uint32_t shift_ = 0;
  uint16_t outword_ = 0;
  bool out_ = false, outbit_ = false;

  uint16_t programlatch_ = 0x3FFF, datalatch_ = 0x3FFF;
  Load lastload_ = Load::None;
  // Each latch's last load was a load data of 0x3FFF since the last begin
  // programming or mode entry: the preload a bulk erase needs.
  bool preloaded_[3] = {};
  bool eraseprogram_ = false, erasedata_ = false;
  bool eraserefused_ = false;  // a bulk erase came without its preload
  Disable disable_ = Disable::None;

  Cycle cycle_;
  uint64_t vpprise_ = 0;
  bool firstedge_ = false;  // no clock edge yet since the voltage rose
  uint64_t frameend_ = 0;
  bool framegap_ = false;   // a frame has ended, the next has not begun
  bool contention_ = false;

  std::vector<Violation> violations_;
  std::vector<std::string> log_;
  bool changed_ = false;
  unsigned writecycles_ = 0;
  ChipWatcher* watcher_ = nullptr;
};

}  // namespace sim
