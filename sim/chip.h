// A PIC16C84, PIC16F84 or PIC16F83 in its program/verify mode, as its
// makers' programming documents describe it. It sees only its socket's pins
// and reacts to the edges it sees there; what it cannot make sense of it
// logs and ignores, and every broken timing minimum is recorded with the
// time it happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class ChipType { PIC16C84, PIC16F84, PIC16F83 };

// "16C84", "16F84" or "16F83" in either case.
bool parsechiptype(const char* text, ChipType& type);
const char* chipname(ChipType type);  // "PIC16F84"
uint16_t programsize(ChipType type);   // 1024 or 512 words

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

struct Violation {
  uint64_t ns;       // virtual time
  std::string what;
};

// Cells as the chip holds them. Erased: 0x3FFF, EEPROM 0xFF.
struct Memory {
  uint16_t program[1024];  // the PIC16F83 uses the first 512
  uint16_t id[4];          // 0x2000-0x2003
  uint16_t config;         // 0x2007
  uint8_t eeprom[64];      // 0x2100-0x213F in a HEX file
};

// A bad chip, for showing that verification catches one.
struct Fault {
  // Device address of a cell that keeps its value through writes and
  // erases: a program word 0x0000-0x03FF, an ID word 0x2000-0x2003, the
  // configuration word 0x2007 or an EEPROM byte 0x2100-0x213F. -1: none.
  int deadcell = -1;
  // Bits that read as 0 in every word the chip sends.
  uint16_t stuckzero = 0;
};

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

  void erase();                 // every cell erased
  void fill(uint16_t value);    // program and ID words to value, EEPROM to its low byte
  bool codeprotected() const;   // by the configuration word, for this type

  // Records a violation found outside the chip (the programming voltage
  // left on at exit).
  void violation(uint64_t ns, std::string what);
  const std::vector<Violation>& violations() const { return violations_; }
  void clearviolations() { violations_.clear(); }
  // Commands and sequences the chip ignored or could not act on.
  const std::vector<std::string>& protocollog() const { return log_; }

  // Write cycles begun (a word loaded, then begin programming), for
  // counting what a run cost.
  unsigned writecycles() const { return writecycles_; }

  // Whether a cycle has changed the memory since the last clearchanged().
  bool changed() const { return changed_; }
  void clearchanged() { changed_ = false; }

 private:
  enum class Frame { Command, Load, Read };
  enum class Load { None, Program, Data };
  enum class Work { None, Write, BulkErase, ChipErase };

  struct Cycle {
    bool active = false;
    uint64_t start = 0, end = 0;
    Work work = Work::None;
    Load latch = Load::None;  // which latch a Write writes
    uint16_t address = 0;     // the counter when it began
    uint16_t value = 0;       // the word being written
    bool program = false, data = false;  // what a bulk erase erases
  };

  void entermode(uint64_t ns);
  void leavemode(uint64_t ns);
  void edge(uint64_t ns);
  void rising(uint64_t ns);
  void falling(uint64_t ns, bool level);
  void endframe(uint64_t ns);
  void execute(uint64_t ns, unsigned command);
  void beginprogramming(uint64_t ns);
  void finish(bool undefined);
  void cutshort(uint64_t ns, const char* cause);
  uint16_t readword() const;
  void writecell(uint16_t address, uint16_t value);
  void erasecell(uint16_t address, bool undefined);
  void note(const std::string& text) { log_.push_back(text); }

  ChipType type_;
  Pins pins_;
  bool mode_ = false;
  uint16_t counter_ = 0;

  Frame frame_ = Frame::Command;
  Load loading_ = Load::None;  // the latch the current load frame fills
  int bits_ = 0;               // clocks completed in the current frame
  uint32_t shift_ = 0;
  uint16_t outword_ = 0;
  bool out_ = false, outbit_ = false;

  uint16_t programlatch_ = 0x3FFF, datalatch_ = 0x3FFF;
  Load lastload_ = Load::None;
  bool eraseprogram_ = false, erasedata_ = false;
  int unprotect_ = 0;  // steps of the protection-disable sequence seen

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
};

}  // namespace sim
