// The chip model, driven through its socket's pins alone.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "sim/chip.h"
#include "sim_socket.h"
#include "support/samples.h"

namespace {

using namespace simtest;

TEST(Chip, ReadFrameDrivesFromThe2ndRisingEdgeToThe16th) {
  Socket s;
  s.chip.mem.program[0] = 0x2A5C;
  s.enter();
  s.command(4);
  Socket::Frame f = s.readframe();
  // 0x2A5C least significant bit first: 0 0 1 1 1 0 1 0 0 1 0 1 0 1.
  EXPECT_EQ(f.rising, "-00111010010101-");
  EXPECT_EQ(f.falling, "-00111010010101-");
  EXPECT_EQ(f.word, 0x2A5C);
  EXPECT_TRUE(s.chip.violations().empty());
}

TEST(Chip, LoadAndBeginProgrammingWriteTheCellTheCounterAddresses) {
  Socket s;
  s.enter();
  s.program(2, 0x1234);  // program word 0
  s.increment(3);
  s.program(2, 0xFFFF);  // only 14 bits travel
  s.program(3, 0x00A5);  // EEPROM byte 3
  EXPECT_EQ(s.read(4), 0x3FFF);
  EXPECT_EQ(s.read(5), 0x00A5);
  s.command(0);          // load configuration: to 0x2000
  s.data(0x0111);
  s.cycle();
  s.increment(7);
  s.program(2, 0x3FF2);  // configuration word
  s.leave();
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.program[0], 0x1234);
  EXPECT_EQ(s.chip.mem.program[3], 0x3FFF);
  EXPECT_EQ(s.chip.mem.eeprom[3], 0xA5);
  EXPECT_EQ(s.chip.mem.id[0], 0x0111);
  EXPECT_EQ(s.chip.mem.config, 0x3FF2);
  EXPECT_TRUE(s.chip.changed());
  EXPECT_TRUE(s.chip.violations().empty());
  EXPECT_TRUE(s.chip.protocollog().empty());
}

TEST(Chip, LoadWithoutBeginProgrammingWritesNothing) {
  Socket s;
  s.enter();
  s.command(0);
  s.data(0x3FF3);  // what the program sends to reach 0x2000
  s.command(2);
  s.data(0x0000);
  s.leave();
  s.chip.settle(s.t + 20 * MS);
  EXPECT_FALSE(s.chip.changed());
  EXPECT_EQ(s.chip.mem.id[0], 0x3FFF);
}

TEST(Chip, AddressCounterMovesWrapsAndAliases) {
  Socket s(ChipType::PIC16F83);
  s.chip.mem.program[0] = 0x0AAA;
  s.chip.mem.program[1] = 0x0BBB;
  s.chip.mem.id[1] = 0x0111;
  s.chip.mem.eeprom[1] = 0x11;
  s.enter();
  EXPECT_EQ(s.chip.counter(), 0);
  s.increment(513);
  EXPECT_EQ(s.chip.counter(), 513);
  EXPECT_EQ(s.read(4), 0x0BBB);   // 512 words: 513 is word 1
  EXPECT_EQ(s.read(5), 0x0011);   // EEPROM by the counter's low 6 bits
  s.increment(0x2000 - 513);
  EXPECT_EQ(s.chip.counter(), 0);  // program memory wraps to 0
  EXPECT_EQ(s.read(4), 0x0AAA);
  s.command(0);
  s.data(0);
  EXPECT_EQ(s.chip.counter(), 0x2000);
  s.increment(4);
  EXPECT_EQ(s.read(4), 0x3FFF);    // 0x2004-0x2006 read as erased
  s.increment(0x1FFD);
  EXPECT_EQ(s.chip.counter(), 0x2001);  // 0x3FFF wraps to 0x2000, not to 0
  EXPECT_EQ(s.read(4), 0x0111);
  s.leave();
  s.enter();
  EXPECT_EQ(s.chip.counter(), 0);  // a new entry starts at 0
}

TEST(Chip, EntersProgramModeOnlyWithClockAndDataLow) {
  struct Case {
    bool clock, data, pcdrives, enters;
  } cases[] = {
      {false, false, true, true},
      {true, false, true, false},
      {false, true, true, false},
      {false, false, false, false},  // released: pulled up
  };
  for (const auto& c : cases) {
    Socket s;
    s.pins = {c.clock, c.data, c.pcdrives, false};
    s.apply();
    s.pins.vpp = true;
    s.apply();
    EXPECT_EQ(s.chip.inprogrammode(), c.enters) << c.clock << c.data << c.pcdrives;
    EXPECT_EQ(logged(s.chip, "not in program/verify mode"), !c.enters);
  }
}

TEST(Chip, FramelessAndUnknownCommandsLeaveTheNextClocksToTheNextCommand) {
  Socket s;
  s.enter();
  s.increment(5);
  for (unsigned code : {1u, 7u, 10u, 12u, 63u}) s.command(code);
  s.increment();
  EXPECT_EQ(s.chip.counter(), 6);
  // Only the documents' codes are commands: 0-9 and 11.
  EXPECT_EQ(seen(s.chip), (std::vector<Seen>{{Kind::UnknownCommand, 5}, {Kind::UnknownCommand, 5},
                                             {Kind::UnknownCommand, 5}}));
  for (unsigned code = 0; code < 64; ++code)
    EXPECT_EQ(sim::commandname(sim::ChipType::PIC16F84, code) != nullptr, code < 10 || code == 11) << code;
}

// The bulk erases as the program used to send them, each with a data frame
// after it: the chip takes the frame's clocks for commands, never sees the
// begin programming that should start the erases, and keeps its EEPROM.
TEST(Chip, BulkErasesFollowedByDataFramesAreUnknownCommands) {
  Socket s;
  fillchip(s.chip, 0x0000);
  Commands taken;
  s.chip.watch(&taken);
  s.enter();
  s.command(0);
  s.data(0x3FFF);
  s.increment(7);
  s.command(1);
  s.command(7);
  s.cycle();
  s.command(1);
  s.command(7);
  for (unsigned erase : {9u, 11u}) {
    s.command(erase);
    s.data(0x3FFF);
    s.cycle();
    s.wait(10 * MS);
  }
  s.leave();
  s.chip.settle(s.t);
  // 0x3FFF is 0, fourteen 1s, 0 on the line; with the commands after it:
  // 62, 63, then 1 1 1 0 that 8's first two bits make 7, and so on.
  std::vector<unsigned> want = {0, 6, 6, 6, 6, 6, 6, 6, 1, 7, 8, 1, 7, 9, 62, 63, 7, 50, 34, 63, 63, 33};
  EXPECT_EQ(taken.codes, want);
  std::vector<Seen> bad = {{Kind::ErasePreload, 0x2007}};
  for (int i = 0; i < 7; ++i) bad.push_back({Kind::UnknownCommand, 0x2007});  // all but the 7
  EXPECT_EQ(seen(s.chip), bad);
  for (uint8_t b : s.chip.mem.eeprom) EXPECT_EQ(b, 0x00);
  EXPECT_EQ(s.chip.mem.program[0], 0x3FFF);  // the protection-disable sequence erased it
}

TEST(Chip, BulkEraseInTheDocumentedOrder) {
  struct Case {
    bool atconfig;  // counter at 0x2000 when erasing
    uint16_t id, config;
  } cases[] = {
      {false, 0x0123, 0x3FF1},  // program memory only
      {true, 0x3FFF, 0x3FFF},   // ID and configuration words too
  };
  for (const auto& c : cases) {
    Socket s;
    fillchip(s.chip, 0x0123);
    s.chip.mem.config = 0x3FF1;
    s.enter();
    if (c.atconfig) {
      s.command(0);
      s.data(0x3FFF);
    }
    s.command(2);
    s.data(0x3FFF);
    s.command(9);
    s.cycle();
    s.leave();
    s.chip.settle(s.t);
    EXPECT_EQ(s.chip.mem.program[0], 0x3FFF);
    EXPECT_EQ(s.chip.mem.program[1023], 0x3FFF);
    EXPECT_EQ(s.chip.mem.id[3], c.id);
    EXPECT_EQ(s.chip.mem.config, c.config);
    EXPECT_EQ(s.chip.mem.eeprom[0], 0x23);  // EEPROM untouched
    EXPECT_TRUE(s.chip.violations().empty());
  }
  Socket s;
  fillchip(s.chip, 0x0123);
  s.enter();
  s.command(3);
  s.data(0x3FFF);
  s.command(11);
  s.cycle();
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.eeprom[63], 0xFF);
  EXPECT_EQ(s.chip.mem.program[0], 0x0123);
  EXPECT_TRUE(s.chip.violations().empty());
}

TEST(Chip, ABulkEraseWithoutItsPreloadIsAViolationAndErasesNothing) {
  struct Case {
    const char* name;
    void (*before)(Socket&);  // then the erase command and begin programming
    unsigned erase;
  } cases[] = {
      {"nothing loaded", [](Socket&) {}, 9},
      {"another word", [](Socket& s) { s.load(2, 0x3FFE); }, 9},
      {"the other latch", [](Socket& s) { s.load(2, 0x3FFF); }, 11},
      {"load configuration is no load data", [](Socket& s) { s.load(0, 0x3FFF); }, 9},
      {"used up by a begin programming",
       [](Socket& s) {
         s.load(3, 0x3FFF);
         s.cycle();
       },
       11},
  };
  for (const auto& c : cases) {
    Socket s;
    fillchip(s.chip, 0x0123);
    Memory before = s.chip.mem;
    s.enter();
    c.before(s);
    s.chip.settle(s.t);
    s.chip.mem = before;
    uint16_t at = s.chip.counter();
    s.command(c.erase);
    s.cycle();
    s.leave();
    s.chip.settle(s.t);
    EXPECT_EQ(seen(s.chip), (std::vector<Seen>{{Kind::ErasePreload, at}})) << c.name;
    EXPECT_EQ(0, std::memcmp(&s.chip.mem, &before, sizeof before)) << c.name;
  }
}

TEST(Chip, CodeProtectionByType) {
  struct Case {
    ChipType type;
    uint16_t config;
    bool isprotected;
  } cases[] = {
      {ChipType::PIC16C84, 0x3FFF, false}, {ChipType::PIC16C84, 0x3FEF, true},
      {ChipType::PIC16C84, 0x001F, false},  // only bit 4 counts
      {ChipType::PIC16F84, 0x3FF3, false}, {ChipType::PIC16F84, 0x000F, true},
      {ChipType::PIC16F84, 0x3FEF, true},  // protection bits set unevenly
      {ChipType::PIC16F83, 0x000B, true},
  };
  for (const auto& c : cases) {
    Chip chip(c.type);
    chip.mem.config = c.config;
    EXPECT_EQ(chip.codeprotected(), c.isprotected) << sim::chipname(c.type) << " " << c.config;
  }
}

TEST(Chip, ProtectedProgramMemoryReadsZeroAndTakesNoWrites) {
  Socket s;
  fillchip(s.chip, 0x1555);
  s.chip.mem.config = 0x000F;
  s.enter();
  EXPECT_EQ(s.read(4), 0);
  s.program(2, 0x0001);
  EXPECT_EQ(s.read(5), 0x0055);  // EEPROM stays readable
  s.program(3, 0x0042);
  EXPECT_EQ(s.read(5), 0x0042);  // and writable
  s.command(0);
  s.data(0);
  EXPECT_EQ(s.read(4), 0x1555);  // so do the ID words
  s.increment(7);
  EXPECT_EQ(s.read(4), 0x000F);  // and the configuration word
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.program[0], 0x1555);
  EXPECT_TRUE(logged(s.chip, "protected program memory"));
}

// 1, 7, begin programming, the cycle, 1, 7.
void disablesequence(Socket& s) {
  s.command(1);
  s.command(7);
  s.cycle();
  s.command(1);
  s.command(7);
}

TEST(Chip, TheProtectionDisableSequenceErasesTheMemoryTheLastLoadSelected) {
  for (const TestChip& t : menuchips()) {
    ChipType type = t.sim;
    Socket s(type);
    fillchip(s.chip, 0x0000);
    s.chip.mem.config = 0x0000;
    s.enter();
    s.command(0);  // load configuration: program memory, ID and configuration words
    s.data(0x3FFF);
    s.increment(7);
    disablesequence(s);
    EXPECT_EQ(s.read(4), 0x3FFF);
    s.leave();
    Chip erased(type);
    std::memset(erased.mem.eeprom, 0x00, sizeof erased.mem.eeprom);  // kept
    EXPECT_EQ(0, std::memcmp(&s.chip.mem, &erased.mem, sizeof erased.mem)) << sim::chipname(type);
    EXPECT_FALSE(s.chip.codeprotected());

    s.enter();
    s.command(3);  // load data for data memory: the EEPROM alone
    s.data(0x3FFF);
    disablesequence(s);
    s.leave();
    s.chip.settle(s.t);
    for (uint8_t b : s.chip.mem.eeprom) EXPECT_EQ(b, 0xFF);
    EXPECT_TRUE(s.chip.violations().empty());
  }
  // With nothing loaded it is no such sequence.
  Socket s;
  fillchip(s.chip, 0x0000);
  s.enter();
  s.increment(0x2007);
  s.command(1);
  s.command(7);
  s.cycle();
  s.chip.settle(s.t);
  EXPECT_FALSE(s.chip.changed());
  EXPECT_TRUE(logged(s.chip, "begin programming with no word loaded"));
}

TEST(Chip, AConfigurationWriteKeepsTheProtectionOfAProtectedChip) {
  struct Case {
    ChipType type;
    uint16_t before, written, after;
  } cases[] = {
      {ChipType::PIC16C84, 0x3FEF, 0x3FFF, 0x3FEF},  // bit 4 protects
      {ChipType::PIC16C84, 0x3FE0, 0x3FF3, 0x3FE3},  // the other bits are written
      {ChipType::PIC16F84, 0x000F, 0x3FFF, 0x000F},  // bits 13-4 protect
      {ChipType::PIC16F83, 0x0003, 0x3FF1, 0x0001},
      {ChipType::PIC16F84, 0x3FF3, 0x0003, 0x0003},  // an unprotected chip can be protected
  };
  for (const auto& c : cases) {
    Socket s(c.type);
    fillchip(s.chip, 0x1555);
    s.chip.mem.config = c.before;
    s.enter();
    s.command(0);
    s.data(c.written);
    s.increment(7);
    s.program(2, c.written);
    EXPECT_EQ(s.read(4), c.after);
    s.leave();
    s.chip.settle(s.t);
    EXPECT_EQ(s.chip.mem.config, c.after) << sim::chipname(c.type) << " " << c.before;
    EXPECT_EQ(s.chip.mem.program[0], 0x1555);
    EXPECT_TRUE(s.chip.violations().empty());
  }
}

TEST(Chip, TimingChecksFireInProgramModeOnly) {
  struct Case {
    const char* name;
    void (*run)(Socket&);
    Kind violation;
  } cases[] = {
      {"clock right after the voltage rose",
       [](Socket& s) {
         s.pins = {};
         s.apply();
         s.pins.vpp = true;
         s.apply();
         s.clock(false);
       },
       Kind::VppSetup},
      {"begin programming followed too soon",
       [](Socket& s) {
         s.enter();
         s.command(2);
         s.data(0x0AAA);
         s.command(8);
         s.wait(9 * MS);
         s.command(6);
       },
       Kind::CycleCutShort},
      {"voltage off during the cycle",
       [](Socket& s) {
         s.enter();
         s.command(2);
         s.data(0x0AAA);
         s.command(8);
         s.wait(2 * MS);
         s.leave();
       },
       Kind::CycleCutShort},
      {"data change on a falling edge",
       [](Socket& s) {
         s.enter();
         s.pins.clock = true;
         s.apply();
         s.pins.clock = false;
         s.pins.data = true;
         s.apply();
       },
       Kind::DataOnFallingEdge},
      {"contention",
       [](Socket& s) {
         s.enter();
         s.command(4);
         s.pins.pcdrives = false;
         s.apply();
         s.clock(false);
         s.clock(false);  // the chip drives now
         s.pins.pcdrives = true;
         s.apply();
       },
       Kind::Contention},
      {"frames back to back",
       [](Socket& s) {
         s.enter();
         for (int i = 0; i < 6; ++i) {
           s.pins.clock = true;
           s.apply();
           s.pins.clock = false;
           s.apply();
         }
         s.t -= US;  // the next clock in the same instant as the last fell
         s.pins.clock = true;
         s.apply();
       },
       Kind::FrameGap},
  };
  for (const auto& c : cases) {
    Socket s;
    c.run(s);
    ASSERT_EQ(s.chip.violations().size(), 1u) << c.name;
    EXPECT_EQ(s.chip.violations()[0].kind, c.violation) << c.name << ": " << s.chip.violations()[0].what;
    EXPECT_GT(s.chip.violations()[0].ns, 0u);
  }
  // With the voltage off the lines move freely.
  Socket s;
  for (int i = 0; i < 3; ++i) {
    s.pins.clock = !s.pins.clock;
    s.pins.data = !s.pins.data;
    s.apply();
  }
  s.pins.pcdrives = false;
  s.apply();
  EXPECT_TRUE(s.chip.violations().empty());
}

TEST(Chip, ACycleCutShortLeavesTheCellUndefined) {
  Socket s;
  s.enter();
  s.program(2, 0x0AAA);  // word 0 written in full
  s.increment();
  s.command(2);
  s.data(0x0AAA);
  s.command(8);
  s.wait(MS);
  s.read(4);             // too soon
  s.increment();
  s.command(3);
  s.data(0x005A);
  s.command(8);
  s.leave();             // too soon
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.program[0], 0x0AAA);
  EXPECT_EQ(s.chip.mem.program[1], 0x3555);  // the complement of what was written
  EXPECT_EQ(s.chip.mem.eeprom[2], 0xA5);
  EXPECT_EQ(seen(s.chip), (std::vector<Seen>{{Kind::CycleCutShort, 0x0001}, {Kind::CycleCutShort, 0x2102}}));
}

// Every cycle of every type, at its documented time and 1 ms short of it.
TEST(Chip, EachTypeIsHeldToItsDocumentedCycleTimes) {
  enum Work { ProgramWord, EepromByte, ProgramOnly, EraseProgram, EraseEeprom, DisableSequence };
  struct Case {
    ChipType type;
    Work work;
    uint64_t documented;
  } cases[] = {
      {ChipType::PIC16C84, ProgramWord, 10 * MS},   {ChipType::PIC16C84, EepromByte, 10 * MS},
      {ChipType::PIC16C84, EraseProgram, 10 * MS},  {ChipType::PIC16C84, EraseEeprom, 10 * MS},
      {ChipType::PIC16C84, DisableSequence, 10 * MS},
      {ChipType::PIC16F84, ProgramWord, 10 * MS},   {ChipType::PIC16F84, EepromByte, 20 * MS},
      {ChipType::PIC16F84, EraseProgram, 10 * MS},  {ChipType::PIC16F84, EraseEeprom, 20 * MS},
      {ChipType::PIC16F84, DisableSequence, 10 * MS},
      {ChipType::PIC16F83, ProgramWord, 10 * MS},   {ChipType::PIC16F83, EepromByte, 20 * MS},
      {ChipType::PIC16F83, EraseEeprom, 20 * MS},
      {ChipType::PIC16F84A, ProgramWord, 10 * MS},  {ChipType::PIC16F84A, EepromByte, 10 * MS},
      {ChipType::PIC16F84A, ProgramOnly, 8 * MS},   {ChipType::PIC16F84A, EraseProgram, 10 * MS},
      {ChipType::PIC16F84A, EraseEeprom, 10 * MS},  {ChipType::PIC16F84A, DisableSequence, 10 * MS},
  };
  for (const auto& c : cases) {
    for (uint64_t wait : {c.documented, c.documented - MS}) {
      SCOPED_TRACE(std::string(sim::chipname(c.type)) + " work " + std::to_string(c.work) + " wait " +
                   std::to_string(wait / MS) + " ms");
      Socket s(c.type);
      s.enter();
      switch (c.work) {
        case ProgramWord: s.load(2, 0x1234); s.command(8); break;
        case EepromByte: s.load(3, 0x0012); s.command(8); break;
        case ProgramOnly: s.load(2, 0x1234); s.command(24); break;
        case EraseProgram: s.load(2, 0x3FFF); s.command(9); s.command(8); break;
        case EraseEeprom: s.load(3, 0x3FFF); s.command(11); s.command(8); break;
        case DisableSequence:
          s.load(0, 0x3FFF);
          s.command(1);
          s.command(7);
          s.command(8);
          break;
      }
      s.wait(wait);
      s.command(6);  // its first clock edge ends the wait
      std::vector<Kind> kinds, want;
      for (const auto& v : s.chip.violations()) kinds.push_back(v.kind);
      if (wait < c.documented) want.push_back(Kind::CycleCutShort);
      EXPECT_EQ(kinds, want);
    }
  }
}

TEST(Chip, BeginProgrammingOnlyIsTheF84AsAloneAndOnlyClearsBits) {
  Socket s(ChipType::PIC16F84A);
  s.chip.mem.program[1] = 0x0F0F;  // not erased
  s.enter();
  s.load(2, 0x2805);
  s.command(24);
  s.wait(8 * MS);
  s.increment();
  s.load(2, 0x3333);
  s.command(24);
  s.wait(8 * MS);
  s.leave();
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.program[0], 0x2805);
  EXPECT_EQ(s.chip.mem.program[1], 0x0303);  // no erase first: a 0 stays 0
  EXPECT_TRUE(logged(s.chip, "not erased"));
  EXPECT_TRUE(s.chip.violations().empty());
  EXPECT_STREQ(sim::commandname(ChipType::PIC16F84A, 24), "begin_programming_only");

  for (ChipType type : {ChipType::PIC16C84, ChipType::PIC16F84, ChipType::PIC16F83}) {
    Socket t(type);
    t.enter();
    t.load(2, 0x2805);
    t.command(24);
    t.wait(20 * MS);
    t.leave();
    t.chip.settle(t.t);
    EXPECT_EQ(seen(t.chip), (std::vector<Seen>{{Kind::UnknownCommand, 0}})) << sim::chipname(type);
    EXPECT_EQ(t.chip.mem.program[0], 0x3FFF);
    EXPECT_EQ(sim::commandname(type, 24), nullptr);
  }
}

TEST(Chip, OnlyTheF84AAnswersWithADeviceId) {
  struct Case {
    ChipType type;
    uint16_t revision;
    uint16_t id;
  } cases[] = {
      {ChipType::PIC16F84A, 1, 0x0561}, {ChipType::PIC16F84A, 31, 0x057F},
      {ChipType::PIC16F84, 1, 0x3FFF},  {ChipType::PIC16C84, 1, 0x3FFF}, {ChipType::PIC16F83, 1, 0x3FFF},
  };
  for (const auto& c : cases) {
    Socket s(c.type);
    s.chip.revision = c.revision;
    s.enter();
    s.load(0, 0x3FFF);
    s.increment(6);
    EXPECT_EQ(s.read(4), c.id) << sim::chipname(c.type);
    s.load(2, 0x0000);  // the ID word takes no write
    s.cycle();
    EXPECT_EQ(s.read(4), c.id) << sim::chipname(c.type);
  }
}

TEST(Chip, AC84ReadsTheConfigurationBitsItLacksAsOne) {
  Socket s(ChipType::PIC16C84);
  s.enter();
  s.load(0, 0x3FFF);
  s.increment(7);
  s.load(2, 0x3F65);  // a PIC16F628's word
  s.cycle();
  EXPECT_EQ(s.read(4), 0x3FE5);
  s.leave();
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.config, 0x3FE5);
}

TEST(Chip, TheVoltageFallingForgetsAHalfReceivedFrame) {
  Socket s;
  s.enter();
  s.clock(false);
  s.clock(true);
  s.clock(true);  // three bits of a command
  s.leave();
  s.enter();
  s.increment();
  EXPECT_EQ(s.chip.counter(), 1);
  s.command(2);
  for (int i = 0; i < 9; ++i) s.clock(true);  // half a data word
  s.leave();
  s.enter();
  s.cycle();
  s.chip.settle(s.t);
  EXPECT_FALSE(s.chip.changed());  // no word was loaded
  EXPECT_TRUE(s.chip.violations().empty());
}

TEST(Chip, FaultsShowInWhatIsReadBack) {
  Socket s;
  s.chip.fault.deadcell = 0x0002;
  s.chip.fault.stuckzero = 0x0010;
  s.enter();
  s.program(2, 0x0000);
  EXPECT_EQ(s.read(4), 0x0000);
  s.increment(2);
  s.program(2, 0x0000);
  EXPECT_EQ(s.read(4), 0x3FEF);  // the dead cell kept its 0x3FFF, bit 4 reads 0
  s.program(3, 0x00FF);
  EXPECT_EQ(s.read(5), 0x00EF);
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.program[2], 0x3FFF);
  EXPECT_EQ(s.chip.mem.eeprom[2], 0xFF);  // stored right, read wrong
}

// The order the command line sends: one write sets the data bit and
// raises the clock, the next lowers the clock, the data left as it is; a
// read frame's line let go first, each bit read after its falling edge.
TEST(Chip, TwoWritesABitAreTakenAsTheChipReadsThem) {
  struct Case {
    ChipType type;
    std::vector<unsigned> program;  // after the load: begin programming, and end programming
    uint64_t cycle, end;
  } cases[] = {
      {ChipType::PIC16F84, {8}, 10 * MS, 0},      {ChipType::PIC16F628A, {8}, 4 * MS, 0},
      {ChipType::PIC16F88, {24, 23}, 1 * MS, 100 * US}, {ChipType::PIC16F716, {24, 14}, 2 * MS, 100 * US},
  };
  for (const auto& c : cases) {
    Socket s(c.type);
    s.enter();
    s.fastcommand(2);
    s.fastdata(0x2A5C);
    s.fastcommand(c.program[0]);
    s.wait(c.cycle);
    if (c.program.size() > 1) {
      s.fastcommand(c.program[1]);
      s.wait(c.end);
    }
    s.fastcommand(4);
    s.pins.pcdrives = false;
    s.apply();
    uint16_t w = 0;
    for (int i = 0; i < 16; ++i) {
      s.pins.clock = true;
      s.apply();
      s.pins.clock = false;
      s.apply();
      s.chip.sampled(s.t);  // a status read
      if (i >= 1 && i <= 14 && sim::dataline(s.pins, s.chip.drivesdata(), s.chip.databit())) w |= uint16_t(1 << (i - 1));
      s.t += US;
    }
    EXPECT_EQ(w, 0x2A5C) << sim::chipname(c.type);
    EXPECT_EQ(seen(s.chip), std::vector<Seen>{}) << sim::chipname(c.type);
  }
}

// The line let go in the write of a read frame's first rise, a half bit
// before the chip drives it, and taken back in the write of the next
// command's first rise, after the chip let go at the frame's last: no
// write of its own for either, and nothing a real chip would misread.
TEST(Chip, TheLineChangesHandsInTheWritesOfTheClocksRise) {
  for (ChipType type : {ChipType::PIC16F84, ChipType::PIC16F627A, ChipType::PIC16F818, ChipType::PIC16F716}) {
    Socket s(type);
    s.chip.mem.program[0] = 0x2A5C;
    s.enter();
    s.fastcommand(4);
    uint16_t w = 0;
    for (int i = 0; i < 16; ++i) {
      s.pins.clock = true;
      if (i == 0) s.pins.pcdrives = false;
      s.apply();
      s.pins.clock = false;
      s.apply();
      if (i >= 1 && i <= 14) {
        s.chip.sampled(s.t);
        if (sim::dataline(s.pins, s.chip.drivesdata(), s.chip.databit())) w |= uint16_t(1 << (i - 1));
      }
    }
    s.wait(2 * US);
    s.fastcommand(6);
    EXPECT_EQ(w, 0x2A5C) << sim::chipname(type);
    EXPECT_EQ(s.chip.counter(), 1) << sim::chipname(type);
    EXPECT_EQ(seen(s.chip), std::vector<Seen>{}) << sim::chipname(type);
  }
}

// Orders that leave a real chip no setup or hold time, or the host reading
// what the chip has not put out yet: each reported, on every family alike.
TEST(Chip, AccessOrdersARealChipWouldMisreadAreReported) {
  struct Case {
    const char* name;
    void (*run)(Socket&);
    Kind kind;
  } cases[] = {
      {"data set 50 ns before the falling edge",
       [](Socket& s) {
         s.pins.clock = true;
         s.apply();
         s.pins.data = true;
         s.chip.drive(s.t, s.pins);
         s.t += 50;
         s.pins.clock = false;
         s.apply();
       },
       Kind::DataSetup},
      {"data changed 50 ns after the falling edge",
       [](Socket& s) {
         s.pins.clock = true;
         s.apply();
         s.pins.clock = false;
         s.chip.drive(s.t, s.pins);
         s.t += 50;
         s.pins.data = true;
         s.apply();
       },
       Kind::DataHold},
      {"the line let go in the write whose edge the chip drives on",
       [](Socket& s) {
         s.command(4);
         s.pins.clock = true;  // the frame's first clock, the PC still driving
         s.apply();
         s.pins.clock = false;
         s.apply();
         s.pins.clock = true;
         s.pins.pcdrives = false;
         s.apply();
       },
       Kind::TurnAround},
      {"the bit read 50 ns after the rising edge that puts it out",
       [](Socket& s) {
         s.command(4);
         s.pins.pcdrives = false;
         s.apply();
         s.clock(false);
         s.pins.clock = true;
         s.chip.drive(s.t, s.pins);
         s.chip.sampled(s.t + 50);
       },
       Kind::EarlySample},
  };
  for (ChipType type : {ChipType::PIC16F84, ChipType::PIC16F627A, ChipType::PIC16F818, ChipType::PIC16F716}) {
    for (const auto& c : cases) {
      Socket s(type);
      s.enter();
      c.run(s);
      ASSERT_EQ(s.chip.violations().size(), 1u) << sim::chipname(type) << ", " << c.name;
      EXPECT_EQ(s.chip.violations()[0].kind, c.kind) << c.name << ": " << s.chip.violations()[0].what;
    }
  }
}

TEST(Chip, AWeakCellTakesErasesButNoLongerWrites) {
  Socket s(ChipType::PIC16F628A);
  s.chip.fault.weakcell = 0x0001;
  fillchip(s.chip, 0x0000);
  s.enter();
  s.wait(10 * MS);
  s.command(9);  // bulk erase: it reaches the worn cell
  s.wait(6 * MS);
  for (uint16_t w : {0x1111, 0x2222, 0x3333}) {
    s.load(2, w);
    s.command(8);
    s.wait(4 * MS);
    s.increment();
  }
  s.leave();
  s.chip.settle(s.t);
  EXPECT_EQ(s.chip.mem.program[0], 0x1111);
  EXPECT_EQ(s.chip.mem.program[1], 0x3FFF);  // erased, never written
  EXPECT_EQ(s.chip.mem.program[2], 0x3333);
  EXPECT_TRUE(s.chip.violations().empty());
}

}  // namespace
