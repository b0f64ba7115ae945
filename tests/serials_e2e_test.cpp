// Serial numbers agree with what is written: a serial into a memory that
// --only or --keep-eeprom leaves as it was is refused before anything runs,
// one that does not take fails the chip, SQTP words are taken whole, a
// file without its end is refused, a run out of numbers is status 5 with
// the chip untouched, and the state file is read strictly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/e2e.h"
#include "support/hextext.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

const TestChip& F84A = testchip("16F84A");
const TestChip& F628A = testchip("16F628A");
const std::string BLINKTEXT = readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex");

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Every --serial and --sqtp against every memory list on a chip that
// erases memories one at a time (the 16F84A) and one that erases only
// whole (the 16F628A): refused (status 2, the chip and the state as they
// were) where the serial's memory is one the write leaves alone; written,
// in its cells and nowhere else, where it is one the write takes.
TEST(Serials, GoOnlyWhereTheWriteGoesAndNeverIntoWhatItKeeps) {
  // RETLW 0x34nn at program word 0x300, or the EEPROM at 0x20.
  const std::string retlwsqtp = hexrecord(0, 0x0600, {0x07, 0x34, 0x00, 0x34}) + "\n" + hexrecord(1, 0, {}) + "\n";
  const std::string eepromsqtp = hexrecord(0, 0x4240, {0x07, 0x00, 0x00, 0x00}) + "\n" + hexrecord(1, 0, {}) + "\n";
  struct Case {
    const TestChip* chip;
    std::vector<std::string> memories;  // --only's list, --keep-eeprom, or nothing
    const char* source;                 // "retlw", "eeprom", "sqtp-retlw", "sqtp-eeprom"
    int status;
    const char* says;  // a refusal's line
  } cases[] = {
      {&F628A, {"--keep-eeprom"}, "eeprom", 2, "que --keep-eeprom conserva como está: no se escribiría"},
      {&F628A, {"--keep-eeprom"}, "sqtp-eeprom", 2, "que --keep-eeprom conserva como está"},
      {&F628A, {"--keep-eeprom"}, "retlw", 0, nullptr},
      {&F628A, {"--keep-eeprom"}, "sqtp-retlw", 0, nullptr},
      {&F628A, {"--only", "eeprom"}, "retlw", 2, "en la memoria de programa, fuera de --only"},
      {&F628A, {"--only", "eeprom"}, "eeprom", 0, nullptr},
      {&F84A, {"--only", "eeprom"}, "retlw", 2, "en la memoria de programa, fuera de --only"},
      {&F84A, {"--only", "eeprom"}, "sqtp-retlw", 2, "fuera de --only"},
      {&F84A, {"--only", "program,id,config"}, "eeprom", 2, "en la EEPROM, fuera de --only"},
      {&F84A, {"--only", "eeprom"}, "eeprom", 0, nullptr},
      {&F84A, {"--only", "program"}, "sqtp-retlw", 0, nullptr},
      {&F84A, {}, "sqtp-eeprom", 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string source = c.source;
    SCOPED_TRACE(std::string(c.chip->name) + " " + (c.memories.empty() ? "" : c.memories.back()) + " " + source);
    Bench b(*c.chip);
    ChipImage chip = junkchip(*c.chip, 0x3FF2);
    b.setchip(chip);
    std::string hex = b.file("blink.hex", BLINKTEXT), state = b.dir.path() + "/estado";
    std::vector<std::string> args = {"write", "-q", "-d", c.chip->name, "--serial-state", state};
    args.insert(args.end(), c.memories.begin(), c.memories.end());
    if (source == "retlw") args.insert(args.end(), {"--serial", "7@retlw:0x300:2"});
    if (source == "eeprom") args.insert(args.end(), {"--serial", "7@eeprom:0x20:2"});
    if (source == "sqtp-retlw") args.insert(args.end(), {"--sqtp", b.file("s.num", retlwsqtp)});
    if (source == "sqtp-eeprom") args.insert(args.end(), {"--sqtp", b.file("s.num", eepromsqtp)});
    args.push_back(hex);
    Ran r = b.run(args);
    ASSERT_EQ(r.status, c.status) << r.err;
    ChipImage now = b.chip();
    if (c.says) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(chipdiff(now, chip), "");
      EXPECT_FALSE(exists(state));  // no number handed out
      continue;
    }
    bool retlw = source.find("retlw") != std::string::npos;
    if (retlw) {
      EXPECT_EQ(now.program[0x300], 0x3407u);
      EXPECT_EQ(now.program[0x301], 0x3400u);
    } else {
      EXPECT_EQ(now.eeprom[0x20], 0x07u);
      EXPECT_EQ(now.eeprom[0x21], 0x00u);
    }
    // What the write keeps stays as it was.
    bool keepsprogram = !c.memories.empty() && c.memories.back() == "eeprom";
    bool keepseeprom = !c.memories.empty() && (c.memories[0] == "--keep-eeprom" || c.memories.back().find("eeprom") == std::string::npos);
    if (keepsprogram) {
      EXPECT_EQ(now.program, chip.program);
    }
    if (keepseeprom) {
      EXPECT_EQ(now.eeprom, chip.eeprom);
    }
  }
}

// The serial's cells are verified as every word is: one that does not take
// fails the chip, and the record says its number is spoiled.
TEST(Serials, OneThatDoesNotTakeFailsTheChip) {
  Bench b(F84A);
  std::string hex = b.file("blink.hex", BLINKTEXT), log = b.dir.path() + "/registro.json";
  RunOptions o;
  o.env["VKFAULT"] = "weakcell=0x301";
  Ran r = b.run({"write", "-d", F84A.name, "--serial", "0x1234@retlw:0x300:2", "--log", log, hex}, o);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Error en 0301: Esperando 3412"), std::string::npos) << r.err;
  nlohmann::json line = nlohmann::json::parse(readfile(log));
  EXPECT_EQ(line["result"], "failed");
  EXPECT_EQ(line["serial"], 0x1234);
  EXPECT_EQ(line["serial_spoiled"], true);
}

// An SQTP file is taken as it is: a word wider than its cell, a file cut
// before its end record, a record after it, are refused before anything
// runs; once its records are used up the next chip is status 5, untouched,
// and a batch ends there.
TEST(Sqtp, WordsAreWholeTheFileEndsAndRunningOutIsStatus5) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } refused[] = {
      {"an EEPROM word above FF", hexrecord(0, 0x4240, {0x34, 0x12}) + "\n" + hexrecord(1, 0, {}) + "\n",
       "da 1234 a 2120, que sólo guarda hasta 00FF"},
      {"a program word above 3FFF", hexrecord(0, 0x0600, {0x34, 0xC2}) + "\n" + hexrecord(1, 0, {}) + "\n",
       "da C234 a 0300, que sólo guarda hasta 3FFF"},
      {"no end record", hexrecord(0, 0x0600, {0x07, 0x34}) + "\n", "le falta el registro de fin de archivo"},
      {"a record after the end", hexrecord(1, 0, {}) + "\n" + hexrecord(0, 0x0600, {0x07, 0x34}) + "\n",
       "un registro después del de fin de archivo"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Bench b(F84A);
    std::string hex = b.file("blink.hex", BLINKTEXT), state = b.dir.path() + "/estado";
    Ran r = b.run({"write", "-d", F84A.name, "--sqtp", b.file("s.num", c.text), "--serial-state", state, hex});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(exists(b.chipfile));  // never touched
    EXPECT_FALSE(exists(state));
  }
  // Two records for a batch of three chips.
  Bench b(F84A);
  b.setchip(junkchip(F84A, 0x3FF2));
  std::string hex = b.file("blink.hex", BLINKTEXT);
  std::string sqtp = b.file("s.num", hexrecord(0, 0x0600, {0x01, 0x34}) + "\n" + hexrecord(0, 0x0600, {0x02, 0x34}) +
                                         "\n" + hexrecord(1, 0, {}) + "\n");
  RunOptions o;
  o.stdinpipe = true;
  o.env = {{"VKSIM", b.chipfile}, {"VKCHIP", F84A.name}};
  Child c({"batch", "-q", "-d", F84A.name, "--sqtp", sqtp, hex}, o);
  c.send("\n\n");
  ASSERT_TRUE(c.waitout("PIC 2: "));
  ChipImage second = b.chip();
  EXPECT_EQ(second.program[0x300], 0x3402u);
  b.setchip(junkchip(F84A, 0x3FF2));  // the third chip
  c.send("\n\n");
  Ran r = c.wait();
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  EXPECT_NE(r.err.find("no quedan registros de " + sqtp + " (usados 2 de 2)"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("PIC 3: fallido"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("PIC 4:"), std::string::npos) << r.out;
  EXPECT_EQ(chipdiff(b.chip(), junkchip(F84A, 0x3FF2)), "");
}

// The state file holds one object of two keys: anything else hands out no
// number, and is left as it was.
TEST(Serials, TheStateFileIsReadStrictly) {
  struct Case {
    const char* name;
    std::string text;
    int status;
    unsigned serial;  // what a good one hands out
  } cases[] = {
      {"as velko writes it", "{\"kind\":\"serial\",\"next\":9}\n", 0, 9},
      {"spaced out by hand", " { \"next\" : 12 ,\n \"kind\" : \"serial\" }\n\n", 0, 12},
      {"a key twice", "{\"kind\":\"serial\",\"next\":9,\"next\":3}\n", 2, 0},
      {"an unknown key", "{\"kind\":\"serial\",\"next\":9,\"last\":8}\n", 2, 0},
      {"something after it", "{\"kind\":\"serial\",\"next\":9}\n{\"kind\":\"serial\",\"next\":3}\n", 2, 0},
      {"a number below 0", "{\"kind\":\"serial\",\"next\":-1}\n", 2, 0},
      {"a fraction", "{\"kind\":\"serial\",\"next\":9.5}\n", 2, 0},
      {"no kind", "{\"next\":9}\n", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b(F84A);
    std::string hex = b.file("blink.hex", BLINKTEXT), state = b.file("estado", c.text);
    Ran r = b.run({"write", "-d", F84A.name, "--serial", "1@eeprom:0x30:2", "--serial-state", state, hex});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find("Número de serie: " + std::to_string(c.serial) + "\n"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_NE(r.err.find("no se entiende"), std::string::npos) << r.err;
    EXPECT_EQ(readfile(state), c.text);
    EXPECT_FALSE(exists(b.chipfile));
  }
  // A number that no longer fits its bytes: none left, status 5, said in
  // the terminal's own characters.
  {
    Bench b(F84A);
    std::string hex = b.file("blink.hex", BLINKTEXT);
    std::string state = b.file("estado", "{\"kind\":\"serial\",\"next\":65536}\n");
    Ran r = b.run({"write", "-d", F84A.name, "--serial", "1@eeprom:0x30:2", "--serial-state", state, hex});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "velko: " + state + ": el número de serie 65536 no cabe en 2 bytes\n");
    EXPECT_FALSE(exists(b.chipfile));
  }
  // One of the other kind names the option that chooses another.
  Bench b(F84A);
  std::string hex = b.file("blink.hex", BLINKTEXT);
  std::string state = b.file("estado", "{\"kind\":\"serial\",\"next\":9}\n");
  std::string sqtp = b.file("s.num", hexrecord(0, 0x0600, {0x01, 0x34}) + "\n" + hexrecord(1, 0, {}) + "\n");
  Ran r = b.run({"write", "-d", F84A.name, "--sqtp", sqtp, "--serial-state", state, hex});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velko: " + state + ": es de --serial, no de --sqtp; nombre otro con --serial-state\n");
}

}  // namespace
