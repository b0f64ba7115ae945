#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "image/hexfile.h"
#include "image/intelhex.h"
#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "platform/files/textfile.h"
#include "shell/load.h"
#include "support/hextext.h"
#include "support/state.h"
#include "support/tempdir.h"

namespace {

const std::string FAILED = "No se pudo encontrar el archivo.\n\nPresione una tecla para continuar...\n";
const std::string SKIPPED = "Línea Invalida (omitida): '"_cp;
const std::string UNDECODABLE = "No se puede decodificar la línea:  '"_cp;
const std::string INVALID = "Dirección inválida: "_cp;

class HexFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(s->FNAME, sizeof s->FNAME, "prog.hex");
  }

  // Reads a file of these bytes with loadhexfile; returns what it printed.
  std::string read(const std::string& bytes, byte expected = 1) {
    platform::ScriptedConsole con{" "};
    platform::TextFile* f = platform::textopen(dir.write("in.hex", bytes).c_str());
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    EXPECT_EQ(loadhexfile(*s, f), expected);
    platform::textclose(f);
    return con.output();
  }

  FreshState s;
  TempDir dir;
};

TEST(Validhexline, Records) {
  struct Case {
    std::string line;
    bool valid;
  } cases[] = {
      {":020000000528D1", true},
      {":020000000528d1", true},  // lower-case digits
      {":00000001FF", true},
      {":0300000005287759", true},  // odd byte count
      {":020000000528D1 ; goto start", true},  // text after the checksum
      {":020000000528D1ZZ", true},
      {hexrecord(0, 0, std::vector<int>(32, 0x3F)), true},  // byte count 32
      {hexrecord(0, 0, std::vector<int>(33, 0x3F)), false},  // byte count 33
      {":020000000528D2", false},  // checksum one too high
      {":020000000528D0", false},  // one too low
      {"020000000528D1", false},  // no record mark
      {"", false},
      {":", false},
      {":0", false},
      {":02000000052", false},  // shorter than its byte count announces
      {":020000000528D", false},  // checksum cut
      {":02000000 528D1", false},  // a blank inside a field
      {":0200000005G8D1", false},
      {": 20000000528D1", false},
      {":+2000000528D1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validhexline(c.line.c_str()), c.valid ? 1 : 0) << c.line;
}

TEST_F(HexFile, StoresWordsWhereTheChipKeepsThem) {
  struct Case {
    std::string lines;
    word* at;
    word value;
    std::string summary;
  } cases[] = {
      {":020000000528D1\n:00000001FF\n", &s->PMEM[0], 0x2805, loadsummary(1, 0, 0, 0)},
      {":020000000528d1\n:00000001ff\n", &s->PMEM[0], 0x2805, loadsummary(1, 0, 0, 0)},
      {":02400E00F13F80\n", &s->CMEM[0], 0x3FF1, loadsummary(0, 1, 0, 0)},
      {":02420000550067\n", &s->DMEM[0], 0x0055, loadsummary(0, 0, 0, 1)},
      {":084000000100020003000400AE\n", &s->IMEM[3], 0x0004, loadsummary(0, 0, 4, 0)},
      {":0300000005287759\n", &s->PMEM[0], 0x2805, loadsummary(1, 0, 0, 0)},  // odd byte not stored
      {":020001000528D0\n", &s->PMEM[0], 0x2805, loadsummary(1, 0, 0, 0)},  // odd byte address
      {":020000060528CB\n", &s->PMEM[0], 0x2805, loadsummary(1, 0, 0, 0)},  // type 6 is data
      {hexrecord(0, 0x07FE, {0xFF, 0x3F}) + "\n", &s->PMEM[0x3FF], 0x3FFF, loadsummary(1024, 0, 0, 0)},
      {":020000000528D1\r\n:00000001FF\r\n", &s->PMEM[0], 0x2805, loadsummary(1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    s.renew();
    EXPECT_EQ(read(c.lines), c.summary) << c.lines;
    EXPECT_EQ(*c.at, c.value) << c.lines;
  }
  // ID words 1 to 4 in order.
  read(":084000000100020003000400AE\n");
  EXPECT_EQ(s->IMEM[0], 1);
  EXPECT_EQ(s->IMEM[1], 2);
  EXPECT_EQ(s->IMEM[2], 3);
}

TEST_F(HexFile, LinesThatAreNotRecordsAreSkipped) {
  std::string text60(60, 'x');
  std::string out = read("\n; listing\n" + text60 + "\n:020000000528D1\n");
  EXPECT_EQ(out, SKIPPED + "'...\n" + SKIPPED + "; listing'...\n" + SKIPPED +
                     std::string(40, 'x') + "'...\n" + loadsummary(1, 0, 0, 0));
  EXPECT_EQ(s->PMEM[0], 0x2805);
  EXPECT_STREQ(s->FNAME, "prog.hex");
}

TEST_F(HexFile, ALongLineIsReadIn254CharacterPieces) {
  // A record, blanks up to 254 characters, then 46 more characters.
  std::string line = ":020000000528D1" + std::string(254 - 15, ' ') + std::string(46, 'y');
  EXPECT_EQ(read(line + "\n"), SKIPPED + std::string(40, 'y') + "'...\n" + loadsummary(1, 0, 0, 0));
}

TEST_F(HexFile, TheEndRecordEndsTheReading) {
  EXPECT_EQ(read(":00000001FF\n:020000000528D2\nnot read\n"), loadsummary(0, 0, 0, 0));
  // A file without an end record is read to its end; an empty file is empty.
  EXPECT_EQ(read(":020000000528D1"), loadsummary(1, 0, 0, 0));
  EXPECT_EQ(read(""), loadsummary(0, 0, 0, 0));
}

TEST_F(HexFile, AByteOrderMarkAtTheStartIsNoPartOfTheFirstLine) {
  // Windows editors begin a UTF-8 file with EF BB BF: the first record
  // stays a record. Anywhere else the bytes are text, and the line no record.
  const std::string BOM = "\xEF\xBB\xBF";
  EXPECT_EQ(read(BOM + ":020000000528D1\n:02400E00F13F80\n:00000001FF\n"), loadsummary(1, 1, 0, 0));
  EXPECT_EQ(s->PMEM[0], 0x2805);
  EXPECT_EQ(read(BOM + "\n:020000000528D1\n"), SKIPPED + "'...\n" + loadsummary(1, 0, 0, 0));
  EXPECT_EQ(read(":020000000528D1\n" + BOM + ":02400E00F13F80\n"),
            SKIPPED + BOM + ":02400E00F13F80'...\n" + loadsummary(1, 0, 0, 0));
}

TEST_F(HexFile, TheReaderSaysWhetherItMetTheEndRecord) {
  struct Case {
    std::string bytes;
    byte loaded;
    bool ended;
  } cases[] = {
      {":020000000528D1\n:00000001FF\n", 1, true},
      {":00000001FF\n:020000000528D2\n", 1, true},  // what follows it is not read
      {":020000000528D1\n", 1, false},               // a download cut short
      {":020000000528D1\n:0000", 0, false},           // cut inside a record: damaged
      {"", 1, false},
  };
  for (const Case& c : cases) {
    platform::ScriptedConsole con;
    platform::TextFile* f = platform::textopen(dir.write("in.hex", c.bytes).c_str());
    ASSERT_NE(f, nullptr);
    bool ended = !c.ended;
    Image image = menuimage(*s);
    EXPECT_EQ(readhexfile(f, screendiagnostics(), image, MENURULES, &ended), c.loaded) << c.bytes;
    platform::textclose(f);
    EXPECT_EQ(ended, c.ended) << c.bytes;
  }
}

TEST_F(HexFile, CtrlZEndsTheFile) {
  EXPECT_EQ(read(":020000000528D1\n\x1a:02000000FFFFFF\n"), loadsummary(1, 0, 0, 0));
  EXPECT_EQ(s->PMEM[0], 0x2805);
}

TEST_F(HexFile, ARecordWithoutAWholeWordStoresNothing) {
  // Count 0 and 1, at a region's base and at a byte address outside the chip.
  std::string lines = hexrecord(0, 0x0000, {}) + "\n" + hexrecord(0, 0x4000, {0x12}) + "\n" +
                      hexrecord(0, 0xFFFE, {}) + "\n" + hexrecord(0, 0x400E, {0x12}) + "\n";
  EXPECT_EQ(read(lines), loadsummary(0, 0, 0, 0));
}

TEST_F(HexFile, LoadFailures) {
  struct Case {
    std::string lines;
    std::string message;
  } cases[] = {
      {":020000000528D2\n", UNDECODABLE + ":020000000528D2'...\n"},
      {":020000000528D0\n", UNDECODABLE + ":020000000528D0'...\n"},
      {hexrecord(0, 0, std::vector<int>(33, 0)) + "\n",
       UNDECODABLE + hexrecord(0, 0, std::vector<int>(33, 0)).substr(0, 40) + "'...\n"},
      {":02000000052\n", UNDECODABLE + ":02000000052'...\n"},
      {":0200000005G8D1\n", UNDECODABLE + ":0200000005G8D1'...\n"},
      {":\n", UNDECODABLE + ":'...\n"},
      {":02080000FF3FB8\n", INVALID + "0400H\n"},  // program word 0x400
      {":02400800FF3F78\n", INVALID + "2004H\n"},
      {hexrecord(0, 0x4280, {1, 0, 2, 0}) + "\n", INVALID + "2141H\n"},  // runs past the EEPROM's end
  };
  for (const auto& c : cases) {
    s.renew();
    std::snprintf(s->FNAME, sizeof s->FNAME, "prog.hex");
    EXPECT_EQ(read(":020000000528D1\n" + c.lines + ":02000200FF3FBE\n", 0),
              c.message + FAILED)
        << c.lines;
    EXPECT_STREQ(s->FNAME, "");
  }
}

TEST_F(HexFile, AFailedLoadEmptiesTheCountsButLeavesItsWords) {
  std::string lines = ":020000000528D1\n:02400E00F13F80\n:02080000FF3FB8\n:02000200FF3FBE\n";
  EXPECT_EQ(read(lines, 0), INVALID + "0400H\n" + FAILED);
  EXPECT_EQ(s->PUSED + s->CUSED + s->IUSED + s->DUSED, 0);
  EXPECT_STREQ(s->FNAME, "");
  EXPECT_EQ(s->PMEM[0], 0x2805);
  EXPECT_EQ(s->CMEM[0], 0x3FF1);
  EXPECT_EQ(s->PMEM[1], 0);  // the record after the fault was never read
}

TEST_F(HexFile, AReadErrorEndsTheLoadAsAFailure) {
  // Reading the process's memory file at offset 0 fails with EIO.
  platform::ScriptedConsole con{" "};
  platform::TextFile* f = platform::textopen("/proc/self/mem");
  ASSERT_NE(f, nullptr);
  s->PUSED = 3;
  EXPECT_EQ(loadhexfile(*s, f), 0);
  platform::textclose(f);
  EXPECT_EQ(con.output(), FAILED);
  EXPECT_EQ(s->PUSED, 0);
  EXPECT_STREQ(s->FNAME, "");
}

TEST_F(HexFile, EveryLoadStartsFromAZeroImage) {
  // A first file fills program words 0x00-0x63, a second one only 0x32-0x3B.
  std::string first, second;
  for (unsigned w = 0; w < 100; w += 4)
    first += hexrecord(0, 2 * w, {0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x11, 0x22}) + "\n";
  first += ":02400E00F13F80\n:02420000550067\n:084000000100020003000400AE\n";
  for (unsigned w = 0x32; w < 0x3C; w += 2) second += hexrecord(0, 2 * w, {1, 0, 2, 0}) + "\n";
  read(first);
  ASSERT_EQ(s->PUSED, 100);
  EXPECT_EQ(read(second), loadsummary(60, 0, 0, 0));
  for (int w = 0; w < 0x32; ++w) ASSERT_EQ(s->PMEM[w], 0) << w;  // no word of the first file
  EXPECT_EQ(s->PMEM[0x32], 1);
  EXPECT_EQ(s->PMEM[0x3B], 2);
  EXPECT_EQ(s->PMEM[0x3C], 0);
  EXPECT_EQ(s->CMEM[0], 0);
  EXPECT_EQ(s->DMEM[0], 0);
  EXPECT_EQ(s->IMEM[0], 0);
}

TEST_F(HexFile, AddressRecordsAreNotStored) {
  // gpasm's default format begins with an extended linear address of 0.
  struct Case {
    std::string lines;
  } cases[] = {
      {":020000040000FA\n"},
      {":020000020000FC\n"},  // extended segment address 0
      {":0400000300000000F9\n"},  // start segment address
      {":0400000500000000F7\n"},  // start linear address
  };
  for (const auto& c : cases) {
    s.renew();
    s->PMEM[0] = 0x1234;
    EXPECT_EQ(read(c.lines + ":00000001FF\n"), loadsummary(0, 0, 0, 0)) << c.lines;
    EXPECT_EQ(s->PMEM[0], 0) << c.lines;
    EXPECT_EQ(read(c.lines + ":02400E00F13F80\n"), loadsummary(0, 1, 0, 0)) << c.lines;
  }
}

// Records start where a memory starts, whatever its alignment, and never
// cross a 16-byte boundary, as gpasm writes them.
TEST(HexRecords, FromAnUnalignedBase) {
  const word words[] = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A};
  EXPECT_EQ(hexrecords(0x0005, words, 10),
            hexrecord(0, 0x000A, {1, 0, 2, 0, 3, 0}) + "\n" +
                hexrecord(0, 0x0010, {4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0}) + "\n");
  const word config = 0x3FF1;
  EXPECT_EQ(hexrecords(0x2007, &config, 1), ":02400E00F13F80\n");
  EXPECT_EQ(hexrecords(0x0007, words, 1), hexrecord(0, 0x000E, {1, 0}) + "\n");
}

TEST_F(HexFile, AnExtendedAddressPlacesTheDataAfterIt) {
  struct Case {
    std::string lines;
    byte loaded;
    std::string out;
    word pmem0, imem0;
  } cases[] = {
      // Upper address 0x0001: byte 0x10000 is word 0x8000, beyond the chip.
      {":020000040001F9\n:020000000528D1\n", 0, INVALID + "8000H\n" + FAILED, 0, 0},
      {":020000040001F9\n:02400E00F13F80\n", 0, INVALID + "A007H\n" + FAILED, 0, 0},
      {":020000041234B4\n" + hexrecord(0, 0, {5, 0x28, 5, 0x28}) + "\n", 0,
       INVALID + "91A0001H\n" + FAILED, 0, 0},
      // Segment 0x1000: byte 0x10000 again.
      {":020000021000EC\n:020000000528D1\n", 0, INVALID + "8000H\n" + FAILED, 0, 0},
      // Segment 0x0400 is byte 0x4000: the ID words.
      {":020000020400F8\n:020000000100FD\n", 1, loadsummary(0, 0, 1, 0), 0, 1},
      // Back to 0: the data goes into program memory again.
      {":020000040001F9\n:020000040000FA\n:020000000528D1\n", 1, loadsummary(1, 0, 0, 0), 0x2805, 0},
      // An address record must carry exactly its two bytes.
      {":0100000400FB\n:020000000528D1\n", 0, UNDECODABLE + ":0100000400FB'...\n" + FAILED, 0, 0},
      {":03000004000100F8\n", 0, UNDECODABLE + ":03000004000100F8'...\n" + FAILED, 0, 0},
  };
  for (const auto& c : cases) {
    s.renew();
    EXPECT_EQ(read(c.lines, c.loaded), c.out) << c.lines;
    EXPECT_EQ(s->PMEM[0], c.pmem0) << c.lines;
    EXPECT_EQ(s->IMEM[0], c.imem0) << c.lines;
  }
}

// What a reading told its diagnostics, one line a call.
class Told : public HexDiagnostics {
 public:
  void skipped(const char* line) override { text += std::string("skipped ") + line + "\n"; }
  void undecodable(const char* line) override { text += std::string("undecodable ") + line + "\n"; }
  void outside(unsigned long address) override { text += "outside " + hex(address) + "\n"; }
  void conflicting(unsigned long address, word earlier, word later, bool refused) override {
    text += "conflicting " + hex(address) + " " + hex(earlier) + " " + hex(later) + (refused ? " refused\n" : "\n");
  }
  void halfword(unsigned long address, Kind kind) override {
    text += "halfword " + hex(address) + (kind == Kind::Eeprom ? " eeprom" : "") + "\n";
  }
  void wordcounted() override { text += "word counts\n"; }
  std::string text;

 private:
  static std::string hex(unsigned long v) {
    char s[16];
    std::snprintf(s, sizeof s, "%04lX", v);
    return s;
  }
};

// Reads bytes into a PIC16F84's image of its own under the rules.
struct Read {
  byte loaded;
  std::string told;
  word program[128];
  word used, config;
};
Read readwith(const std::string& bytes, const HexRules& rules) {
  TempDir dir;
  ImageBuffer image(*chipnamed("16F84"));
  platform::TextFile* f = platform::textopen(dir.write("in.hex", bytes).c_str());
  Told told;
  Read r{readhexfile(f, told, image.image(), rules), "", {}, 0, 0};
  platform::textclose(f);
  r.told = told.text;
  const Store& program = *image.image().find(Kind::Program);
  std::copy(program.words, program.words + 128, r.program);
  r.used = *program.used;
  r.config = image.image().find(Kind::Config)->words[0];
  return r;
}

TEST(HexRules, TheCommandLineTakesEveryRecordTheFormatAllowsAndTheLoadItsThirtyTwoBytes) {
  // 255 bytes, 521 characters with a comment after them: 127 words and the
  // low byte of the 128th, whose high byte the next record gives.
  std::vector<int> bytes(255);
  for (int i = 0; i < 255; ++i) bytes[size_t(i)] = i & 1 ? 0x20 : i / 2;
  const std::string file = hexrecord(0, 0, bytes) + " ; " + std::string(300, 'c') + "\n" +
                           hexrecord(0, 255, {0x21}) + "\n:00000001FF\n";
  Read r = readwith(file, CLIRULES);
  EXPECT_EQ(r.loaded, 1);
  EXPECT_EQ(r.told, "");
  EXPECT_EQ(r.used, 128);
  EXPECT_EQ(r.program[0], 0x2000);
  EXPECT_EQ(r.program[126], 0x207E);
  EXPECT_EQ(r.program[127], 0x217F);
  // 64 bytes, as srec_cat -obs=64 writes them: the load refuses them.
  const std::string sixtyfour = hexrecord(0, 0, std::vector<int>(64, 0x3F));
  r = readwith(sixtyfour + "\n", MENURULES);
  EXPECT_EQ(r.loaded, 0);
  EXPECT_EQ(r.told, "undecodable " + sixtyfour.substr(0, 40) + "\n");
  EXPECT_EQ(readwith(sixtyfour + "\n", CLIRULES).loaded, 1);
}

// The load reads a record as its pairs of bytes and lets the last value
// count; the command line places each byte at its address, and takes no
// word half given nor a byte given two values (with --force, the last).
TEST(HexRules, HowTheRecordsBytesBecomeWords) {
  const std::string code = ":020000000528D1\n", config = ":02400E00F13F80\n";
  const std::string four = hexrecord(0, 0x0010, {1, 0, 2, 0, 3, 0, 4, 0}) + "\n";  // words 0008-000B
  const std::string odd = hexrecord(0, 0, {0x05, 0x28, 0x06}) + "\n" + hexrecord(0, 3, {0x28}) + "\n";
  const std::string again = code + ":02000000FF3FC0\n";
  struct Case {
    std::string lines;
    int placing;
    byte loaded;
    std::string told;
    word program0, program1, program10, config;
  } cases[] = {
      // A word in halves from two records of an odd length.
      {odd, PAIRS, 1, "", 0x2805, 0, 0, 0},
      {odd, BYTES, 1, "", 0x2805, 0x2806, 0, 0},
      // An odd address, a lone byte: half a word.
      {hexrecord(0, 1, {0x05, 0x28}) + "\n", PAIRS, 1, "", 0x2805, 0, 0, 0},
      {hexrecord(0, 1, {0x05, 0x28}) + "\n", BYTES, 0, "halfword 0000\n", 0x0500, 0x0028, 0, 0},
      {hexrecord(0, 0x400E, {0xF1}) + "\n", BYTES, 0, "halfword 2007\n", 0, 0, 0, 0x00F1},
      // gpasm's EEPROM at an odd org, 0x2101: the file's byte 4201 on.
      {hexrecord(0, 0x4201, {0x07, 0x00}) + "\n", BYTES, 0, "halfword 2100 eeprom\n", 0, 0, 0, 0},
      // INHX16 (gpasm -a inhx16): a count of words, each high byte first.
      {":010000002805D2\n", BYTES, 0, "undecodable :010000002805D2\nword counts\n", 0, 0, 0, 0},
      {":010000002805D2\n", PAIRS, 0, "undecodable :010000002805D2\nword counts\n", 0, 0, 0, 0},
      {":010000002805D3\n", BYTES, 0, "undecodable :010000002805D3\n", 0, 0, 0, 0},
      {code + hexrecord(0, 0x4280, {1, 0, 2, 0}) + "\n", BYTES, 0, "outside 2141\n", 0x2805, 0, 0, 0},
      // Two values of one word.
      {again, PAIRS, 1, "", 0x3FFF, 0, 0, 0},
      {again, BYTES, 0, "conflicting 0000 2805 3FFF refused\n", 0x2805, 0, 0, 0},
      {again, BYTESFORCED, 1, "conflicting 0000 2805 3FFF\n", 0x3FFF, 0, 0, 0},
      {code + hexrecord(0, 1, {0x29}) + "\n", BYTES, 0, "conflicting 0000 2805 2905 refused\n", 0x2805, 0, 0, 0},
      {four + hexrecord(0, 0x0012, {2, 0, 9, 0}) + "\n", BYTES, 0, "conflicting 000A 0003 0009 refused\n", 0, 0, 3, 0},
      {config + ":02400E00FF3F72\n", BYTES, 0, "conflicting 2007 3FF1 3FFF refused\n", 0, 0, 0, 0x3FF1},
      {code + config + ":020000040000FA\n:020000000628D0\n", BYTES, 0, "conflicting 0000 2805 2806 refused\n",
       0x2805, 0, 0, 0x3FF1},
      // The same value twice is no conflict.
      {code + code + four + four, BYTES, 1, "", 0x2805, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines + " placing " + std::to_string(c.placing));
    Read r = readwith(c.lines, {CLIRULES.longest, CLIRULES.line, c.placing});
    EXPECT_EQ(r.loaded, c.loaded);
    EXPECT_EQ(r.told, c.told);
    EXPECT_EQ(r.program[0], c.program0);
    EXPECT_EQ(r.program[1], c.program1);
    EXPECT_EQ(r.program[10], c.program10);
    EXPECT_EQ(r.config, c.config);
  }
}

}  // namespace
