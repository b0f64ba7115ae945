// The successors' programming families, driven through the socket's pins
// alone: each type's whole round (erase, write, read, protection), each
// documented violation, each family's own rules, the PGM pin and the
// oscillator trap.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sim/chip.h"
#include "sim_socket.h"
#include "support/samples.h"

namespace {

using namespace simtest;
using sim::Family;
using sim::TypeFacts;

// How a host programs each family by its documents: the erase that clears
// everything, protection too; a begin programming of what is loaded, with
// its documented wait; and the configuration word a round protects the chip
// with, and how it then reads (its unimplemented bits).
struct Programmer {
  uint64_t entrywait;  // after entry, before a bulk erase
  // Both steps are captureless lambdas held as plain function pointers. They include the waits the
  // chip needs, so a caller may send the next command as soon as they return.
  void (*erase)(Socket&);
  // The eeprom flag matters to F62XA, whose EEPROM cycle takes 6 ms against 4 ms for a program
  // word. The other two ignore it.
  void (*cycle)(Socket&, bool eeprom);
  // Words one cycle takes. writeprogram tells 1 from anything else and has the row mask 3 built
  // in, so a row size other than 4 would need a change there too.
  unsigned latches;
  uint16_t protectedconfig, readsback;
};

const Programmer F62XA = {
    10 * MS,
    [](Socket& s) {
      // Moves the counter into configuration space, so the erase takes the ID and configuration
      // words along with program memory. From program memory command 9 would leave them as they
      // were.
      s.load(0, 0x3FFF);
      s.command(9);
      s.wait(6 * MS);
      // The EEPROM needs its own erase: command 9 takes it along just when CPD was on, and an
      // unprotected chip would keep its data.
      s.command(11);
      s.wait(6 * MS);
    },
    [](Socket& s, bool eeprom) {
      s.command(8);
      s.wait(eeprom ? 6 * MS : 4 * MS);
    },
    1, 0x006D, 0x1E6D};  // CP, CPD on, LVP off, XT; bits 12-9 read 1
const Programmer F88 = {
    0,
    [](Socket& s) {
      // Command 31 erases nothing while the counter is in program memory, so configuration space
      // has to be selected first.
      s.load(0, 0x3FFF);
      s.command(31);
      s.wait(10 * MS);
    },
    [](Socket& s, bool) {
      s.command(24);
      s.wait(1 * MS);
      // Nothing ends a cycle started by command 24 but this command; the host's wait sets the
      // programming time. The 100 us after it belong to the cycle too, and cutting them short is a
      // violation of its own.
      s.command(23);
      s.wait(100 * US);
    },
    4, 0x1E6D, 0x1E6D};  // every bit implemented
const Programmer F716 = {
    0,
    [](Socket& s) {
      s.load(0, 0x3FFF);
      s.command(9);
      s.wait(6 * MS);
    },
    [](Socket& s, bool) {
      s.command(24);
      s.wait(2 * MS);
      // The same scheme as F88's cycle, with 14 as the end command and 2 ms of programming.
      // Command 9 above times itself and needs no end.
      s.command(14);
      s.wait(100 * US);
    },
    4, 0x00CD, 0x1FFD};  // CP on, XT; bits 12-8 and 5-4 read 1

// The 16F627/628: the disable sequence from the configuration space, then
// the EEPROM's bulk erase begun by 24.
const Programmer F62X = {
    0,
    [](Socket& s) {
      s.load(0, 0x3FFF);
      for (int i = 0; i < 7; ++i) s.increment();
      s.command(1);
      s.command(7);
      s.command(8);
      s.wait(10 * MS);
      s.command(1);
      s.command(7);
      s.load(3, 0x3FFF);
      s.command(11);
      s.command(24);
      s.wait(10 * MS);
    },
    [](Socket& s, bool) {
      s.command(8);
      s.wait(13 * MS);
    },
    1, 0x006D, 0x026D};  // CP_ALL, CPD on, LVP off, XT; bit 9 reads 1
// The 16F870-877: the disable sequence after load configuration, then
// after load data.
const Programmer F87X = {
    0,
    [](Socket& s) {
      s.load(0, 0x3FFF);
      for (int i = 0; i < 7; ++i) s.increment();
      for (unsigned load : {0u, 3u}) {
        if (load) s.load(load, 0x3FFF);
        s.command(1);
        s.command(7);
        s.command(8);
        s.wait(10 * MS);
        s.command(1);
        s.command(7);
      }
    },
    [](Socket& s, bool) {
      s.command(8);
      s.wait(8 * MS);
    },
    1, 0x0E4D, 0x0E4D};  // CP_ALL, CPD on, LVP off, XT; bit 10 reads 1
const Programmer& programmer(Family family) {
  if (family == Family::PIC16F87x) return F87X;
  return family == Family::PIC16F62xA ? F62XA
         : family == Family::PIC16F88 ? F88
         : family == Family::PIC16F62x ? F62X
                                       : F716;
}

// Program words from address on: one cycle a word, or a cycle each time a
// 4-word row is loaded (or the words run out, the latch part loaded).
void writeprogram(Socket& s, const Programmer& p, uint16_t address, const std::vector<uint16_t>& words) {
  s.moveto(address);
  for (size_t i = 0; i < words.size(); ++i) {
    s.load(2, words[i]);
    unsigned latches = sim::facts(s.chip.type()).latches;
    if (latches == 1 || (s.chip.counter() & (latches - 1)) == latches - 1 || i + 1 == words.size()) p.cycle(s, false);
    s.increment();
  }
}

// Each cell of the type's memories erased.
bool blank(const Chip& chip) {
  const TypeFacts& f = sim::facts(chip.type());
  for (const sim::Area& a : sim::addressmap(chip.type()))
    for (unsigned i = 0; i < a.cells; ++i) {
      // The erased value depends on the region: 0xFF for an EEPROM byte, the bits the type
      // implements for the second configuration word (0x0003 on a 16F87), and 14 ones for the
      // rest.
      uint16_t erased = a.region == sim::Region::Eeprom ? 0xFF : a.region == sim::Region::Config2 ? f.config2bits : 0x3FFF;
      if (sim::cellvalue(chip.mem, {a.region, i}) != erased) return false;
    }
  return true;
}

// The result points into the simulator's own table rather than at copies, so it is good for as
// long as that table lives.
std::vector<const TypeFacts*> successors() {
  std::vector<const TypeFacts*> out;
  for (const TypeFacts& f : sim::alltypes())
    if (f.family != Family::PIC16F84) out.push_back(&f);
  return out;
}

TEST(Families, EachTypeIsErasedWrittenReadAndProtected) {
  const uint16_t ids[4] = {0x0001, 0x0002, 0x0003, 0x3FF4};
  for (const TypeFacts* t : successors()) {
    const TypeFacts& f = *t;
    SCOPED_TRACE(f.name);
    const Programmer& p = programmer(f.family);
    uint16_t last = uint16_t(f.programwords - 1);
    Socket s(f.type);
    fillchip(s.chip, 0x0000);
    s.chip.mem.config = 0x0000;  // protected, the low-power crystal
    s.chip.revision = 9;
    s.enter();
    s.wait(p.entrywait);
    p.erase(s);
    s.leave();
    s.chip.settle(s.t);
    EXPECT_TRUE(blank(s.chip));
    EXPECT_FALSE(s.chip.codeprotected());

    s.enter();
    writeprogram(s, p, 0, {0x1001, 0x1002, 0x1003, 0x1004, 0x1005});  // a whole row and a part of one
    writeprogram(s, p, last, {0x2805});
    if (f.eeprombytes) {
      s.leave();
      s.enter();
      s.load(3, 0x5A);
      p.cycle(s, true);
      s.moveto(uint16_t(f.eeprombytes - 1));
      s.load(3, 0xA5);
      p.cycle(s, true);
    }
    s.load(0, ids[0]);
    p.cycle(s, false);
    for (int i = 1; i < 4; ++i) {
      s.increment();
      s.load(2, ids[i]);
      p.cycle(s, false);
    }
    s.moveto(0x2007);
    s.load(2, p.protectedconfig);
    p.cycle(s, false);
    s.increment();  // past the configuration word, as the 16F716 needs
    if (f.config2) {
      s.load(2, 0x0002);
      p.cycle(s, false);
    }
    s.leave();
    s.chip.settle(s.t);
    EXPECT_EQ(s.chip.mem.program[0], 0x1001);
    EXPECT_EQ(s.chip.mem.program[4], 0x1005);
    EXPECT_EQ(s.chip.mem.program[5], 0x3FFF);
    EXPECT_EQ(s.chip.mem.program[last], 0x2805);
    if (f.eeprombytes) {
      EXPECT_EQ(s.chip.mem.eeprom[0], 0x5A);
      EXPECT_EQ(s.chip.mem.eeprom[f.eeprombytes - 1], 0xA5);
    }
    EXPECT_EQ(0, std::memcmp(s.chip.mem.id, ids, sizeof ids));
    EXPECT_TRUE(s.chip.codeprotected());
    EXPECT_EQ(s.chip.dataprotected(), f.dataprotection != 0);

    // Protected: program memory and EEPROM read as 0; ID words, the
    // configuration words and the device ID stay readable.
    s.enter();
    EXPECT_EQ(s.read(4), 0);
    EXPECT_EQ(f.eeprombytes ? s.read(5) : 0, 0);
    s.load(0, 0x3FFF);
    for (uint16_t id : ids) {
      EXPECT_EQ(s.read(4), id);
      s.increment();
    }
    s.moveto(0x2006);
    EXPECT_EQ(s.read(4), f.deviceid | 9);
    s.increment();
    EXPECT_EQ(s.read(4), p.readsback | f.unimplemented);
    s.increment();
    EXPECT_EQ(s.read(4), f.config2 ? 0x0002 : 0x3FFF);
    s.leave();

    s.enter();
    s.wait(p.entrywait);
    p.erase(s);
    s.leave();
    s.chip.settle(s.t);
    EXPECT_TRUE(blank(s.chip));
    EXPECT_FALSE(s.chip.codeprotected());
    EXPECT_FALSE(s.chip.dataprotected());
    EXPECT_EQ(seen(s.chip), std::vector<Seen>{});
  }
}

TEST(Families, EachFamilyTakesItsOwnCodesAndNoOthers) {
  struct Case {
    ChipType type;
    std::vector<unsigned> codes;
  } cases[] = {
      {ChipType::PIC16F84A, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 24}},
      {ChipType::PIC16F628A, {0, 2, 3, 4, 5, 6, 8, 9, 11}},
      {ChipType::PIC16F88, {0, 2, 3, 4, 5, 6, 8, 9, 11, 23, 24, 31}},
      {ChipType::PIC16F819, {0, 2, 3, 4, 5, 6, 8, 9, 11, 23, 24, 31}},
      {ChipType::PIC16F716, {0, 2, 4, 6, 9, 14, 24}},
  };
  for (const auto& c : cases) {
    std::vector<unsigned> codes;
    // Commands are six bits long, so 64 codes are all there are. commandname returns null for one
    // the type does not know.
    for (unsigned code = 0; code < 64; ++code)
      if (sim::commandname(c.type, code)) codes.push_back(code);
    EXPECT_EQ(codes, c.codes) << sim::chipname(c.type);
  }
  // An unlisted code is reported and starts no frame.
  Socket s(ChipType::PIC16F716);
  s.enter();
  for (unsigned code : {3u, 5u, 8u, 11u, 23u}) s.command(code);
  s.increment();
  // Had one of the refused codes been taken for a load, the increment's clocks would have gone
  // into its data frame and the counter would still be 0.
  EXPECT_EQ(s.chip.counter(), 1);
  EXPECT_EQ(s.chip.violations().size(), 5u);
  for (const auto& v : s.chip.violations()) EXPECT_EQ(v.kind, Kind::UnknownCommand);
}

// Each cycle at its documented time, and short of it.
TEST(Families, EachTypeIsHeldToItsDocumentedTimes) {
  // What is being timed. AfterEnd is the pause that follows the end command, not the programming
  // itself. The value appears as a number in the trace.
  enum Work { ProgramWord, EepromByte, EraseProgram, EraseEeprom, ChipErase, RowErase, AfterEnd };
  struct Case {
    ChipType type;
    Work work;
    uint64_t documented, shorter;
  } cases[] = {
      {ChipType::PIC16F628A, ProgramWord, 4 * MS, 3 * MS},   {ChipType::PIC16F628A, EepromByte, 6 * MS, 5 * MS},
      {ChipType::PIC16F628A, EraseProgram, 6 * MS, 5 * MS},  {ChipType::PIC16F648A, EraseEeprom, 6 * MS, 5 * MS},
      {ChipType::PIC16F88, ProgramWord, 1 * MS, 900 * US},   {ChipType::PIC16F87, EepromByte, 1 * MS, 900 * US},
      {ChipType::PIC16F88, EraseProgram, 10 * MS, 9 * MS},   {ChipType::PIC16F87, EraseEeprom, 10 * MS, 9 * MS},
      {ChipType::PIC16F88, ChipErase, 10 * MS, 9 * MS},      {ChipType::PIC16F88, RowErase, 1 * MS, 900 * US},
      {ChipType::PIC16F88, AfterEnd, 100 * US, 50 * US},     {ChipType::PIC16F818, EraseProgram, 2 * MS, 1 * MS},
      {ChipType::PIC16F819, EraseEeprom, 2 * MS, 1 * MS},    {ChipType::PIC16F818, ChipErase, 8 * MS, 7 * MS},
      {ChipType::PIC16F819, RowErase, 1 * MS, 900 * US},     {ChipType::PIC16F716, ProgramWord, 2 * MS, 1 * MS},
      {ChipType::PIC16F716, EraseProgram, 6 * MS, 5 * MS},   {ChipType::PIC16F716, AfterEnd, 100 * US, 50 * US},
  };
  for (const auto& c : cases) {
    const TypeFacts& f = sim::facts(c.type);
    // A type with a wait after its end command is one whose cycles the host times. The 16F62xA has
    // none, so the end code chosen below is never sent to it.
    bool external = f.endwait != 0;
    unsigned end = f.family == Family::PIC16F716 ? 14 : 23;
    for (uint64_t wait : {c.documented, c.shorter}) {
      SCOPED_TRACE(std::string(f.name) + " work " + std::to_string(c.work) + " wait " + std::to_string(wait) + " ns");
      Socket s(c.type);
      s.enter();
      s.wait(10 * MS);  // the 16F62xA's wait before a bulk erase
      // The command that starts the cycle; for an externally timed one
      // the end programming command follows the wait.
      bool endsit = external;
      switch (c.work) {
        case ProgramWord: s.load(2, 0x1234); s.command(external ? 24 : 8); break;
        case EepromByte: s.load(3, 0x12); s.command(external ? 24 : 8); break;
        // On the 16F88 and its like command 9 merely selects the erase; 8 starts it and 23 ends
        // it. The 16F62xA and the 16F716 start at once and finish by themselves, so no end command
        // follows.
        case EraseProgram: s.command(9); if (external && end == 23) s.command(8); else endsit = false; break;
        case EraseEeprom: s.command(11); if (external) s.command(8); break;
        case ChipErase: s.load(0, 0x3FFF); s.command(31); endsit = false; break;
        // With nothing loaded beforehand, command 8 erases the row the counter is in instead of
        // programming it.
        case RowErase: s.command(8); break;
        // The 2 ms are enough for both types tried here (1 ms for the 16F88, 2 ms for the 16F716),
        // so the wait on trial is the one after the end command.
        case AfterEnd: s.load(2, 0x1234); s.command(24); s.wait(2 * MS); s.command(end); break;
      }
      s.wait(wait);
      if (endsit && c.work != AfterEnd) {
        s.command(end);
        // A full 100 us, so that a short run breaks one rule and not two. For a 16F88 word at 900
        // us the order is 24, 900 us, 23, 100 us, 6, which gives one CycleCutShort.
        s.wait(100 * US);
      }
      s.command(6);  // its first clock edge ends the wait
      std::vector<Kind> kinds, want;
      for (const auto& v : s.chip.violations()) kinds.push_back(v.kind);
      if (wait < c.documented) want.push_back(Kind::CycleCutShort);
      EXPECT_EQ(kinds, want);
    }
  }
}

TEST(Families, EachDocumentedRuleBrokenIsReported) {
  struct Case {
    const char* name;
    ChipType type;
    // Runs straight after entry and must break just one rule: waits that are not the point of the
    // case are given in full, since a second violation fails the test.
    void (*run)(Socket&);
    Kind kind;
  } cases[] = {
      {"a bulk erase at once after entry", ChipType::PIC16F628A,
       [](Socket& s) {
         s.load(0, 0x3FFF);
         s.command(9);
         s.wait(6 * MS);
       },
       Kind::EntryWait},
      {"the configuration word from load configuration's frame", ChipType::PIC16F627A,
       [](Socket& s) {
         // The word stays in the latch while seven increments carry the counter from 0x2000 to
         // 0x2007. Programming it there without a fresh load by command 2 is what gets reported.
         s.load(0, 0x3F61);
         s.increment(7);
         s.command(8);
         s.wait(4 * MS);
       },
       Kind::ConfigByLoadConfig},
      {"begin programming only not ended", ChipType::PIC16F88,
       [](Socket& s) {
         s.load(2, 0x0123);
         s.command(24);
         s.wait(1 * MS);
         s.increment();
       },
       Kind::EndMissing},
      {"the voltage off before end programming", ChipType::PIC16F716,
       [](Socket& s) {
         s.load(2, 0x0123);
         s.command(24);
         s.wait(2 * MS);
         s.leave();
       },
       Kind::EndMissing},
      {"a bulk erase not begun by begin erase", ChipType::PIC16F819,
       [](Socket& s) {
         // Command 9 by itself starts nothing on this type. Without command 8 the wait is idle
         // time, and the increment shows that the erase was never begun.
         s.command(9);
         s.wait(2 * MS);
         s.increment();
       },
       Kind::EraseNotBegun},
      {"the voltage off after a bulk erase", ChipType::PIC16F87,
       [](Socket& s) {
         s.command(11);
         s.leave();
       },
       Kind::EraseNotBegun},
      {"two ID words in one cycle", ChipType::PIC16F87,
       [](Socket& s) {
         s.load(0, 0x0001);
         s.increment();
         s.load(2, 0x0002);
         F88.cycle(s, false);
       },
       Kind::IdsInOneCycle},
      {"four ID words in one cycle", ChipType::PIC16F716,
       [](Socket& s) {
         s.load(0, 0x0001);
         for (uint16_t w : {0x0002, 0x0003, 0x0004}) {
           s.increment();
           s.load(2, w);
         }
         F716.cycle(s, false);
       },
       Kind::IdsInOneCycle},
      {"the voltage off at 0x2007 after the configuration word's write", ChipType::PIC16F716,
       [](Socket& s) {
         // After the cycle the counter still stands at 0x2007 when the voltage goes. One increment
         // before leaving, as in the full round above, would avoid the report.
         s.load(0, 0x3FFF);
         s.increment(7);
         s.load(2, 0x3FFD);
         F716.cycle(s, false);
         s.leave();
       },
       Kind::ConfigNotPassed},
  };
  for (const auto& c : cases) {
    Socket s(c.type);
    s.enter();
    c.run(s);
    // ASSERT, because the next line indexes the first violation. A failure here ends the whole
    // test, so later cases are not run.
    ASSERT_EQ(s.chip.violations().size(), 1u) << c.name;
    EXPECT_EQ(s.chip.violations()[0].kind, c.kind) << c.name << ": " << s.chip.violations()[0].what;
  }
}

TEST(Families, A62xAProgramsFlashWithoutAnEraseAndItsEepromWithOne) {
  Socket s(ChipType::PIC16F628A);
  s.chip.mem.program[1] = 0x0F0F;
  s.chip.mem.eeprom[1] = 0x0F;
  s.enter();
  s.increment();
  s.load(2, 0x3333);
  F62XA.cycle(s, false);
  s.load(3, 0xF0);
  F62XA.cycle(s, true);
  s.leave();
  s.chip.settle(s.t);
  // Flash programming can clear bits but not set them: 0x0F0F and 0x3333 have 0x0303 in common.
  EXPECT_EQ(s.chip.mem.program[1], 0x0303);  // a 0 stays 0
  // The EEPROM byte comes out exactly as loaded. Without the erase built into its cycle, 0x0F and
  // 0xF0 would have left 0.
  EXPECT_EQ(s.chip.mem.eeprom[1], 0xF0);
  // Programming a word that was not erased is noted in the log but does not count as a violation.
  EXPECT_TRUE(logged(s.chip, "not erased"));
  EXPECT_TRUE(s.chip.violations().empty());
}

TEST(Families, A62xABulkEraseReachesWhatItsCounterSelects) {
  struct Case {
    bool configspace;
    uint16_t config;  // before
    bool ids, eeprom;  // erased with program memory
  } cases[] = {
      {false, 0x3FFF, false, false},
      {true, 0x3FFF, true, false},
      {true, 0x3EFF, true, true},  // CPD on: lifting it takes the EEPROM with it
  };
  for (const auto& c : cases) {
    Socket s(ChipType::PIC16F648A);
    fillchip(s.chip, 0x0000);
    s.chip.mem.config = c.config;
    s.enter();
    s.wait(10 * MS);
    if (c.configspace) s.load(0, 0x3FFF);
    s.command(9);
    s.wait(6 * MS);
    s.leave();
    s.chip.settle(s.t);
    EXPECT_EQ(s.chip.mem.program[4095], 0x3FFF);
    EXPECT_EQ(s.chip.mem.id[0], c.ids ? 0x3FFF : 0);
    EXPECT_EQ(s.chip.mem.config, c.ids ? 0x3FFF : c.config);
    EXPECT_EQ(s.chip.mem.eeprom[255], c.eeprom ? 0xFF : 0);
    EXPECT_TRUE(s.chip.violations().empty());
  }
}

TEST(Families, TooSoonAfterEntryA62xAErasesNothingReliably) {
  Socket s(ChipType::PIC16F628A);
  fillchip(s.chip, 0x1234);
  s.enter();
  s.wait(9 * MS);
  s.load(2, 0x3FFF);
  s.command(9);
  s.wait(6 * MS);
  s.leave();
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.program[0], 0x0000);  // undefined
  EXPECT_EQ(seen(s.chip), (std::vector<Seen>{{Kind::EntryWait, 0}}));
}

TEST(Families, FourLatchesTakeTheRowOfTheCounterAtBeginProgramming) {
  for (ChipType type : {ChipType::PIC16F88, ChipType::PIC16F716}) {
    SCOPED_TRACE(sim::chipname(type));
    const Programmer& p = programmer(sim::facts(type).family);
    Socket s(type);
    s.enter();
    s.moveto(8);
    for (uint16_t w : {0x0008, 0x0009, 0x000A, 0x000B}) {
      s.load(2, w);
      s.increment();
    }
    // The loads at 8 to 0x0B filled slots 0 to 3, and the last increment left the counter at 0x0C.
    // The row written is therefore 12 to 15, and 8 to 11 stay erased.
    p.cycle(s, false);  // the counter crossed into the next row: they land there
    s.load(2, 0x0102);
    s.moveto(0x0011);   // a latch loaded at 0x0C, its slot 0, the cycle at 0x11
    p.cycle(s, false);
    s.leave();
    s.chip.settle(s.t);
    EXPECT_EQ(s.chip.mem.program[8], 0x3FFF);
    EXPECT_EQ(s.chip.mem.program[12], 0x0008);
    EXPECT_EQ(s.chip.mem.program[15], 0x000B);
    // The slot comes from the address at loading (0x0C, slot 0) and the row from the address at
    // the cycle (0x11, row 0x10), so the word lands at 0x10.
    EXPECT_EQ(s.chip.mem.program[16], 0x0102);  // only the slot loaded
    EXPECT_EQ(s.chip.mem.program[17], 0x3FFF);
    EXPECT_EQ(s.chip.writecycles(), 2u);
    EXPECT_TRUE(s.chip.violations().empty());
  }
}

TEST(Families, An88ErasesRowsBytesAndWholeMemoriesUnlessProtected) {
  struct Case {
    const char* name;
    uint16_t config;
    void (*run)(Socket&);
    unsigned from, to;      // program words erased
    bool eeprombyte, eeprom;  // EEPROM byte 3, the whole EEPROM
  } cases[] = {
      {"a row", 0x3FFF, [](Socket& s) { s.moveto(0x25); s.command(8); }, 0x20, 0x40, false, false},
      {"an EEPROM byte", 0x3FFF, [](Socket& s) { s.moveto(3); s.load(3, 0); s.command(8); }, 0, 0, true, false},
      {"program memory", 0x3FFF, [](Socket& s) { s.command(9); s.command(8); }, 0, 4096, false, false},
      {"the EEPROM", 0x3FFF, [](Socket& s) { s.command(11); s.command(8); }, 0, 0, false, true},
      {"no row of a protected chip", 0x1FFF, [](Socket& s) { s.command(8); }, 0, 0, false, false},
      {"no bulk erase of a protected chip", 0x1FFF, [](Socket& s) { s.command(9); s.command(8); }, 0, 0, false,
       false},
      {"no protected EEPROM", 0x3EFF, [](Socket& s) { s.command(11); s.command(8); }, 0, 0, false, false},
      {"no chip erase from program memory", 0x3FFF, [](Socket& s) { s.command(31); }, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    Socket s(ChipType::PIC16F88);
    fillchip(s.chip, 0x0000);
    s.chip.mem.config = c.config;
    s.enter();
    c.run(s);
    s.wait(10 * MS);
    s.command(23);
    s.wait(100 * US);
    s.leave();
    s.chip.settle(s.t);
    for (unsigned a : {0x00u, 0x1Fu, 0x20u, 0x3Fu, 0x40u, 0xFFFu})
      EXPECT_EQ(s.chip.mem.program[a], a >= c.from && a < c.to ? 0x3FFF : 0) << c.name << " " << a;
    EXPECT_EQ(s.chip.mem.eeprom[3], c.eeprombyte || c.eeprom ? 0xFF : 0) << c.name;
    EXPECT_EQ(s.chip.mem.eeprom[4], c.eeprom ? 0xFF : 0) << c.name;
    EXPECT_EQ(s.chip.mem.config, c.config) << c.name;
    EXPECT_EQ(seen(s.chip), std::vector<Seen>{}) << c.name;
  }
}

TEST(Families, TheSecondConfigurationWordHasTwoBits) {
  Socket s(ChipType::PIC16F87);
  EXPECT_EQ(s.chip.mem.config2, 0x0003);  // erased
  s.enter();
  s.load(0, 0x3FFF);
  s.moveto(0x2008);
  EXPECT_EQ(s.read(4), 0x0003);
  s.load(2, 0x3FFE);
  F88.cycle(s, false);
  // Of the loaded 0x3FFE the two implemented bits are kept: 0x3FFE & 0x0003 is 0x0002.
  EXPECT_EQ(s.read(4), 0x0002);  // the bits it lacks read 0
  s.leave();
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.config2, 0x0002);
  EXPECT_TRUE(s.chip.violations().empty());
  // A 16F818 has none: nothing answers there but the erased value.
  Socket t(ChipType::PIC16F818);
  t.enter();
  t.load(0, 0x3FFF);
  t.moveto(0x2008);
  t.load(2, 0x0000);
  F88.cycle(t, false);
  EXPECT_EQ(t.read(4), 0x3FFF);
  EXPECT_TRUE(logged(t.chip, "which has no cell"));
}

TEST(Families, A716KeepsItsIdWordsThroughAnEraseFromProgramMemory) {
  Socket s(ChipType::PIC16F716);
  fillchip(s.chip, 0x0000);
  s.chip.mem.config = 0x0000;
  s.enter();
  s.command(9);
  s.wait(6 * MS);
  s.leave();
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.program[0], 0x3FFF);
  EXPECT_EQ(s.chip.mem.config, 0x3FFF);  // protection lifted
  EXPECT_EQ(s.chip.mem.id[0], 0x0000);
  EXPECT_TRUE(s.chip.violations().empty());
}

TEST(Families, A716LeftAt0x2007AnswersNoMoreReads) {
  Socket s(ChipType::PIC16F716);
  s.chip.mem.program[0] = 0x2805;
  s.enter();
  s.load(0, 0x3FFF);
  s.moveto(0x2007);
  s.load(2, 0x3FFD);
  F716.cycle(s, false);
  // Reads still work for as long as the mode lasts; the trouble starts when the voltage goes with
  // the counter at 0x2007.
  EXPECT_EQ(s.read(4), 0x3FFD);
  s.leave();
  // Two further entries show that the state lasts and that a fresh entry does not clear it. The
  // violation is nevertheless reported once.
  for (int run = 0; run < 2; ++run) {
    s.enter();
    EXPECT_EQ(s.read(4), 0x3FFF);  // the released line, not 0x2805
    s.leave();
  }
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.config, 0x3FFD);  // written all the same
  EXPECT_EQ(seen(s.chip), (std::vector<Seen>{{Kind::ConfigNotPassed, 0x2007}}));
}

// CPD alone, with CP off: the EEPROM reads 0 and takes no write, program
// memory reads as it is, as on a real chip; only an erase of the whole
// chip lifts it.
TEST(Families, DataProtectionAloneHidesTheEepromAndKeepsItsBytes) {
  for (const TypeFacts* t : successors()) {
    const TypeFacts& f = *t;
    if (!f.dataprotection) continue;
    SCOPED_TRACE(f.name);
    const Programmer& p = programmer(f.family);
    Socket s(f.type);
    s.chip.mem.program[0] = 0x2805;
    s.chip.mem.eeprom[0] = 0x55;
    s.chip.mem.config = uint16_t(0x3FFF & ~f.dataprotection);
    s.enter();
    EXPECT_EQ(s.read(4), 0x2805);
    EXPECT_EQ(s.read(5), 0x00);
    s.load(3, 0xAA);
    p.cycle(s, true);
    s.leave();
    s.chip.settle(s.t);
    EXPECT_EQ(s.chip.mem.eeprom[0], 0x55);
    EXPECT_TRUE(logged(s.chip, "write to protected EEPROM"));
    EXPECT_EQ(seen(s.chip), std::vector<Seen>{});
  }
}

// Partial code protection on the model: each value of the protection bits
// the type lists protects its words alone (they read 0 and keep what they
// hold through a write), the rest reads and takes writes; a value it does
// not list (pairs set unevenly) protects all of program memory.
TEST(Families, EachProtectionSettingGuardsItsWordsAlone) {
  int types = 0;
  for (const TypeFacts& f : sim::alltypes()) {
    if (!f.nguarded) continue;
    ++types;
    const Programmer& p = programmer(f.family);
    std::vector<sim::GuardedWords> settings(f.guarded, f.guarded + f.nguarded);
    settings.push_back({uint16_t(f.protection & 0x3400), 0, uint16_t(f.programwords - 1)});  // uneven
    for (const sim::GuardedWords& g : settings) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(g.bits));
      Socket s(f.type);
      for (uint16_t a = 0; a < f.programwords; ++a) s.chip.mem.program[a] = uint16_t(0x1000 + a);
      s.chip.mem.config = uint16_t((0x3FFF & ~f.protection) | g.bits);
      std::set<uint16_t> probes = {0, uint16_t(g.first - 1), g.first, g.last, uint16_t(g.last + 1),
                                   uint16_t(f.programwords - 1)};
      s.enter();
      for (uint16_t a : probes) {
        if (a >= f.programwords) continue;
        bool guarded = a >= g.first && a <= g.last;
        s.moveto(a);
        EXPECT_EQ(s.read(), guarded ? 0 : 0x1000 + a) << std::hex << a;
        s.load(2, 0x0000);
        p.cycle(s, false);
      }
      s.leave();
      s.chip.settle(s.t);
      for (uint16_t a : probes)
        if (a < f.programwords) {
          EXPECT_EQ(s.chip.mem.program[a], a >= g.first && a <= g.last ? 0x1000 + a : 0) << std::hex << a;
        }
      EXPECT_EQ(seen(s.chip), std::vector<Seen>{});
    }
  }
  EXPECT_EQ(types, 6);  // the 16F627, 16F628, 16F873, 16F874, 16F876, 16F877
}

// Load configuration's data frame: the 16F87/88/818/819 and 16F716 latch
// it as the first ID word, which the next cycle in the configuration space
// programs with the words loaded after it; the 16F62xA, 16F627/628 and
// 16F87x take it as their one latch's word (unconfirmed), which a load after it
// replaces. A frame of
// 3FFF programs nothing.
TEST(Families, LoadConfigurationsFrameIsTheFirstIdWordsLatch) {
  for (const TypeFacts* t : successors()) {
    const TypeFacts& f = *t;
    SCOPED_TRACE(f.name);
    const Programmer& p = programmer(f.family);
    for (uint16_t frame : {uint16_t(0x3FF3), uint16_t(0x3FFF)}) {
      Socket s(f.type);
      s.enter();
      s.load(0, frame);
      s.increment();
      s.load(2, 0x0011);
      p.cycle(s, false);
      s.leave();
      s.chip.settle(s.t);
      bool latched = f.family != Family::PIC16F62xA && f.family != Family::PIC16F62x && f.family != Family::PIC16F87x;
      EXPECT_EQ(s.chip.mem.id[0], latched ? frame : 0x3FFF) << std::hex << frame;
      EXPECT_EQ(s.chip.mem.id[1], 0x0011);
      // Two ID words in one cycle are reported; a 3FFF beside one is none.
      bool many = latched && frame != 0x3FFF;
      std::vector<Seen> reported;
      if (many) reported.push_back({Kind::IdsInOneCycle, 0x2001});
      EXPECT_EQ(seen(s.chip), reported);
      // A cycle right after the frame programs it into ID0 on every family.
      Socket at0(f.type);
      at0.enter();
      at0.load(0, 0x0022);
      p.cycle(at0, false);
      at0.leave();
      at0.chip.settle(at0.t);
      EXPECT_EQ(at0.chip.mem.id[0], 0x0022);
    }
  }
}

TEST(Families, TheDeviceIdCarriesTheRevisionInTheBitsTheTypeHas) {
  struct Case {
    ChipType type;
    // The revision is cut to the bits the type has: 31 on a 16F88, with four, gives 0x0760 | 0x0F
    // = 0x076F, while 31 on a 16F627A, with five, gives 0x1040 | 0x1F = 0x105F.
    uint16_t revision, id;
  } cases[] = {
      {ChipType::PIC16F627A, 31, 0x105F}, {ChipType::PIC16F648A, 3, 0x1103}, {ChipType::PIC16F87, 15, 0x072F},
      {ChipType::PIC16F88, 31, 0x076F},   {ChipType::PIC16F818, 2, 0x04C2},  {ChipType::PIC16F819, 0, 0x04E0},
      {ChipType::PIC16F716, 17, 0x1151},
  };
  for (const auto& c : cases) {
    Socket s(c.type);
    s.chip.revision = c.revision;
    s.enter();
    s.load(0, 0x3FFF);
    s.increment(6);
    EXPECT_EQ(s.read(4), c.id) << sim::chipname(c.type);
  }
}

// An erased chip has LVP set: with PGM floating it misreads the entry.
TEST(Families, AFloatingPgmPinTroublesAChipWithLowVoltageProgrammingOn) {
  struct Case {
    ChipType type;
    const char* pin;  // named in the report; null: no PGM pin
  } cases[] = {
      {ChipType::PIC16F627A, "pata 10 (RB4/PGM)"}, {ChipType::PIC16F648A, "pata 10 (RB4/PGM)"},
      {ChipType::PIC16F87, "pata 9 (RB3/PGM)"},   {ChipType::PIC16F819, "pata 9 (RB3/PGM)"},
      {ChipType::PIC16F716, nullptr},
  };
  for (const auto& c : cases) {
    for (uint16_t config : {0x3FFF, 0x3F7F}) {  // LVP on, off
      for (bool floats : {true, false}) {
        SCOPED_TRACE(std::string(sim::chipname(c.type)) + " " + std::to_string(config) + (floats ? " floating" : " low"));
        Socket s(c.type);
        s.chip.mem.program[0] = 0x2805;
        s.chip.mem.config = config;
        s.chip.pgmfloats = floats;
        s.enter();
        bool troubled = c.pin && floats && (config & 0x80);
        EXPECT_EQ(s.read(4), troubled ? 0x17FA : 0x2805);
        ASSERT_EQ(s.chip.violations().size(), troubled ? 1u : 0u);
        if (troubled) {
          EXPECT_EQ(s.chip.violations()[0].kind, Kind::PgmFloating);
          EXPECT_NE(s.chip.violations()[0].what.find(c.pin), std::string::npos) << s.chip.violations()[0].what;
          EXPECT_NE(s.chip.violations()[0].what.find("LVP (7)"), std::string::npos);
        }
      }
    }
  }
}

// Vdd always on: the internal oscillator with MCLR off runs the chip's own
// program before the voltage rises, and it never enters the mode.
TEST(Families, TheInternalOscillatorWithMclrOffKeepsTheChipOutOfTheMode) {
  struct Case {
    ChipType type;
    uint16_t config;
    // True when bits 4, 1 and 0 select the internal oscillator and MCLRE (bit 5) is 0. 0x3F5C
    // meets both, 0x3F7C sets bit 5, and 0x3F5E selects RC. The 16F716 and 16C84 enter normally
    // with the same word.
    bool runs;
  } cases[] = {
      {ChipType::PIC16F628A, 0x3F5C, true},  // INTOSC with I/O, MCLRE 0
      {ChipType::PIC16F628A, 0x3F5D, true},  // INTOSC with CLKOUT
      {ChipType::PIC16F628A, 0x3F7C, false},  // MCLRE 1
      {ChipType::PIC16F628A, 0x3F5E, false},  // RC
      {ChipType::PIC16F88, 0x3F5C, true},     {ChipType::PIC16F818, 0x3F5D, true},
      {ChipType::PIC16F716, 0x3F5C, false},   {ChipType::PIC16C84, 0x3F5C, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(sim::chipname(c.type)) + " " + std::to_string(c.config));
    Socket s(c.type);
    s.chip.mem.program[0] = 0x2805;
    s.chip.mem.config = c.config;
    s.enter();
    EXPECT_EQ(s.chip.inprogrammode(), !c.runs);
    EXPECT_EQ(s.read(4), c.runs ? 0x3FFF : 0x2805);  // the released line
    if (c.runs) {
      // A whole load and programming cycle of zeros. Had the chip been in the mode, the 0x2805
      // checked at the end would have become 0.
      s.load(2, 0x0000);  // it takes nothing
      s.cycle();
    }
    s.leave();
    s.chip.settle(s.t);
    std::vector<Kind> kinds;
    for (const auto& v : s.chip.violations()) kinds.push_back(v.kind);
    EXPECT_EQ(kinds, c.runs ? std::vector<Kind>{Kind::RunsOwnProgram} : std::vector<Kind>{});
    EXPECT_EQ(s.chip.mem.program[0], 0x2805);
  }
}

}  // namespace
