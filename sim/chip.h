// A PIC in its program/verify mode, as its makers' programming documents
// describe it: the PIC16C84, 16F83, 16F84, 16F84A and their successors in
// the same 18-pin socket. It sees only its socket's pins and reacts to the
// edges it sees there. The pins, frames and timing minimums are common to
// every type (chip.cpp); what each command does is its programming
// family's (one file each: family_f84.cpp, with the 16F627/628's,
// family_f62xa.cpp,
// family_f88.cpp, family_f716.cpp). Whatever the documents do not allow (a
// command they do not list, a bulk erase without its preload, a broken
// timing minimum) is recorded as a violation with the time it happened;
// what they allow but makes no change is noted in a log.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

enum class ChipType {
  PIC16C84, PIC16F84, PIC16F83, PIC16F84A,
  PIC16F627A, PIC16F628A, PIC16F648A,
  PIC16F87, PIC16F88, PIC16F818, PIC16F819,
  PIC16F716,
  PIC16F627, PIC16F628,
  PIC16F870, PIC16F871, PIC16F872, PIC16F873, PIC16F874, PIC16F876, PIC16F877,
  PIC16F873A, PIC16F874A, PIC16F876A, PIC16F877A,
};

// The programming families: the chips that share one programming document's
// commands and cycles.
enum class Family {
  PIC16F84,    // 16C84, 16F83, 16F84, 16F84A
  PIC16F62xA,  // 16F627A, 16F628A, 16F648A
  PIC16F88,    // 16F87, 16F88, 16F818, 16F819; 16F873A, 874A, 876A, 877A
  PIC16F716,
  PIC16F62x,   // 16F627, 16F628: the 16F84A's commands, PGM, partial protection
  PIC16F87x,   // 16F870-877: the 16F84A's commands but the bulk erases
};

// The program words a value of the protection bits protects, first to last
// (none where last is below first), on the types whose protection settings
// protect part of program memory.
struct GuardedWords {
  uint16_t bits;
  uint16_t first, last;
};

// What the makers' documents say of one type: the simulator's own table,
// kept apart from the program's so that it can judge it. Times in ns.
struct TypeFacts {
  ChipType type;
  const char* name;          // "PIC16F84A"
  Family family;
  uint16_t programwords;
  uint16_t eeprombytes;      // 0: no data EEPROM
  bool config2;              // a second configuration word at 0x2008
  uint16_t protection;       // configuration bits that protect the code: all set is off
  uint16_t dataprotection;   // the configuration bit that protects the EEPROM (CPD); 0: none
  uint16_t unimplemented;    // configuration bits the chip lacks: they read as 1
  uint16_t config2bits;      // the bits the word at 0x2008 has: the others read as 0
  uint16_t deviceid;         // the device ID word at 0x2006 without its revision; 0: none
  uint16_t revisionmask;     // the ID's revision bits (0x1F, or 0x0F)
  int pgmpin;                // socket pin of the PGM input; 0: none
  const char* pgmname;       // its port pin, "RB4"
  bool internaloscillator;   // FOSC 100 and 101 (bits 4,1,0) and MCLRE (bit 5) exist
  uint16_t latches;          // program words one cycle writes
  uint16_t rowwords;         // program words a row erase takes; 0: no row erase
  // Cycles: begin programming of a program, ID or configuration word; of
  // an EEPROM byte; begin programming only (24, 0: not a command of this
  // type); bulk erase of program memory (and the protection-disable
  // sequence), and of the EEPROM.
  uint64_t write, eewrite, programonly, erase, eeerase;
  uint64_t chiperase;        // chip erase (31); 0: none
  uint64_t rowerase;         // begin erase (8) of a row or an EEPROM byte; 0: none
  uint64_t endwait;          // after end programming; 0: no such command
  uint64_t entrywait;        // from entering the mode to a bulk erase
  // The parts of program memory the protection settings protect; none
  // listed, or a value of the bits not listed: all of it.
  const GuardedWords* guarded = nullptr;
  int nguarded = 0;
  // Begin programming only (24) starts the bulk erase that 11 set up, as
  // begin programming does.
  bool erasesby24 = false;
};
const TypeFacts& facts(ChipType type);
// Every type, in the order of the enum.
const std::vector<TypeFacts>& alltypes();

// "16F84A" or "PIC16F84A" in either case.
bool parsechiptype(const char* text, ChipType& type);
const char* chipname(ChipType type);  // "PIC16F84"
uint16_t programsize(ChipType type);   // words
// The types' names without "PIC", for a message: "16C84, 16F84, … o 16F716".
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
  CycleCutShort,     // a clock edge or the voltage off before a cycle's time is over
  DataOnFallingEdge, // the data bit changed in the same write as a falling clock edge
  Contention,        // the PC and the chip drive the data line at once
  UnknownCommand,    // a command code the documents do not list
  ErasePreload,      // a bulk erase without load data of 0x3FFF before it
  VppLeftOn,         // the programming voltage still on when the program ended
  DataSetup,         // the data bit changed less than 100 ns before the falling edge
  DataHold,          // the data bit changed less than 100 ns after the falling edge
  TurnAround,        // the PC let go of the data line in the write the chip began to drive it
  EarlySample,       // the data line read before the chip's bit was valid
  EndMissing,        // an externally timed cycle not ended by end programming
  EraseNotBegun,     // a bulk erase not followed by begin erase (16F87/88/818/819)
  EntryWait,         // a bulk erase too soon after entering the mode (16F62xA)
  ConfigByLoadConfig,// the configuration word from load configuration's frame (16F62xA)
  IdsInOneCycle,     // a cycle that programs more than one ID word
  ConfigNotPassed,   // the voltage off before the counter left 0x2007 after its write (16F716)
  PgmFloating,       // the PGM pin floats on a chip with low-voltage programming on
  RunsOwnProgram,    // internal oscillator and MCLR off: the chip never enters the mode
};
const char* kindname(ViolationKind kind);  // "unknown_command"

struct Violation {
  uint64_t ns;        // virtual time
  ViolationKind kind;
  uint16_t address;   // the address counter, or the cell a cut-short cycle was on
  std::string what;   // one line for the user, Spanish in CP437
};

// Cells as the chip holds them: room for the largest type, each type using
// the first cells of each. Erased: 0x3FFF, EEPROM 0xFF, the word at 0x2008
// its implemented bits.
struct Memory {
  uint16_t program[8192];
  uint16_t id[4];          // 0x2000-0x2003
  uint16_t config;         // 0x2007
  uint16_t config2;        // 0x2008 (PIC16F87, PIC16F88)
  uint8_t eeprom[256];     // 0x2100-0x21FF in a HEX file
};

// The chip's address map. Each area's cells follow each other from a device
// address: program words from 0, ID words from 0x2000, the configuration
// words at 0x2007 and 0x2008, EEPROM bytes from 0x2100 (reached through the
// data commands, by the counter's low bits). In a chip file each cell
// stands at twice its device address, low byte first; an EEPROM byte is a
// word with a high byte of 0. An area a type lacks has no cells.
enum class Region { Program, Id, Config, Config2, Eeprom };
struct Area {
  Region region;
  uint16_t first;   // device address of its first cell
  uint16_t cells;
  uint16_t widest;  // the largest value a cell holds
};
// In address order, one per region.
const std::array<Area, 5>& addressmap(ChipType type);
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
  // erases: a program word, an ID word 0x2000-0x2003, a configuration word
  // or an EEPROM byte from 0x2100. -1: none.
  int deadcell = -1;
  // Bits that read as 0 in every word the chip sends.
  uint16_t stuckzero = 0;
  // A worn program word: erases reach it, writes no longer do. -1: none.
  int weakcell = -1;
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

// A write or erase cycle: what it changes and the times it holds the host
// to. The family whose command starts it fills it in; the chip runs it.
struct Cycle {
  bool active = false;
  uint64_t start = 0;
  uint64_t minimum = 0;     // no clock edge or voltage change sooner after start
  // Externally timed: the cycle runs until the end programming command,
  // and after that the host waits discharge.
  bool external = false;
  uint64_t discharge = 0;
  bool ending = false;      // the end programming command came, at endat
  uint64_t endat = 0;
  std::string command;      // what began it, for the messages: "la orden 8 (programar)"
  std::string endcommand;   // "la orden 23 (fin de programación)"
  uint16_t address = 0;     // the address counter when it began
  bool unreliable = false;  // its cells end undefined however it is timed
  // Words written: the cell each reaches (found: there is one), the
  // address it was loaded at, its value.
  struct Put {
    Cell cell;
    bool found;
    uint16_t address;
    uint16_t value;
  };
  Put puts[8];
  int nputs = 0;
  bool onlyclears = false;  // not erased first: its bits can go from 1 to 0 only
  // Erased: whole areas, a row of program words, one EEPROM byte.
  bool program = false, ids = false, config = false, eeprom = false;
  uint16_t rowfirst = 0, rowwords = 0;
  int eebyte = -1;
};

// Told of the events a run's signals may wait for (sim/signals.h): the
// voltage's rise into programming mode, and a cycle begun (on the falling
// edge of the command's last bit).
class ChipEvents {
 public:
  virtual ~ChipEvents() = default;
  virtual void entered(uint64_t ns) = 0;
  virtual void cyclebegun(const Cycle& c, ChipType type) = 0;
};

class Protocol;

class Chip {
 public:
  explicit Chip(ChipType type);
  ~Chip();
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  ChipType type() const { return type_; }

  // The pins after one write of the port's control register, at virtual
  // time ns (non-decreasing).
  void drive(uint64_t ns, const Pins& pins);
  // The host reads the data line now (a status read of the port).
  void sampled(uint64_t ns);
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
  uint16_t revision = 1;   // in the device ID word's revision bits, where the type has one
  bool pgmfloats = false;  // the socket leaves the PGM pin floating (no pull-down)

  void erase();                 // every cell erased
  bool codeprotected() const;   // by the configuration word, for this type
  bool guards(unsigned word) const;  // the program word at this index, protected
  bool dataprotected() const;   // the EEPROM, by its CPD bit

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
  void listen(ChipEvents* events) { events_ = events; }

  // What a family's protocol (sim/protocol.h) does to the chip it runs on:
  // the counter set (load configuration: 0x2000) or stepped within its
  // space, a cycle begun, a violation at the counter or a note recorded, a
  // write cycle counted, the chip muted until a power-on reset; and what it
  // reads of it: when the voltage rose, a cell as a read shows it.
  void setcounter(uint16_t counter) { counter_ = counter; }
  void startcycle(const Cycle& c);
  void breach(uint64_t ns, ViolationKind kind, std::string what) { breach(ns, kind, counter_, std::move(what)); }
  void note(const std::string& text) { log_.push_back(text); }
  void countwrite() { ++writecycles_; }
  void mute() { mute_ = true; }
  uint64_t enteredat() const { return vpprise_; }
  uint16_t shown(uint16_t counter, bool data) const;

 private:
  enum class Frame { Command, Load, Read };

  void entermode(uint64_t ns);
  void leavemode(uint64_t ns);
  void edge(uint64_t ns);
  void rising(uint64_t ns);
  void falling(uint64_t ns, bool datachanged);
  void endframe(uint64_t ns);
  void execute(uint64_t ns, unsigned command);
  void endcycle(uint64_t ns);
  bool edgesallowed(uint64_t ns) const;
  void cutshort(uint64_t ns, const char* cause);
  void unended(uint64_t ns, const std::string& cause);
  void finish(bool undefined);
  void breach(uint64_t ns, ViolationKind kind, uint16_t address, std::string what);
  void writecell(Cell cell, uint16_t value, bool erasing);
  void erasearea(Region region, bool undefined);

  ChipType type_;
  std::unique_ptr<Protocol> protocol_;
  Pins pins_;
  bool mode_ = false;
  uint16_t counter_ = 0;

  Frame frame_ = Frame::Command;
  unsigned loadcode_ = 0;      // the load command whose frame this is
  int bits_ = 0;               // clocks completed in the current frame
  uint32_t shift_ = 0;
  uint16_t outword_ = 0;
  bool out_ = false, outbit_ = false;
  bool misreads_ = false;      // the entry was misread (PGM floating): reads come back wrong
  bool mute_ = false;          // the chip no longer answers reads (until power-on reset)

  Cycle cycle_;
  uint64_t vpprise_ = 0;
  bool firstedge_ = false;  // no clock edge yet since the voltage rose
  uint64_t frameend_ = 0;
  bool framegap_ = false;   // a frame has ended, the next has not begun
  bool contention_ = false;
  uint64_t linechange_ = 0;    // the data line's last change
  bool sampled_ = false;       // a falling edge took a bit, at sampledat_
  uint64_t sampledat_ = 0;
  uint64_t outchange_ = 0;     // the chip's output last changed (a rising edge)

  std::vector<Violation> violations_;
  std::vector<std::string> log_;
  bool changed_ = false;
  unsigned writecycles_ = 0;
  ChipWatcher* watcher_ = nullptr;
  ChipEvents* events_ = nullptr;
};

}  // namespace sim
