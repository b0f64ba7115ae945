// --only and --keep-eeprom through the real binary on the simulated
// programmer: each memory on its own, with every command and on every chip
// type, the other memories as they were in the chip file read back; a
// protected chip, whose protection only the erase of the whole chip lifts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/samples.h"
#include "support/simbench.h"

namespace {

const char* const MEMORIES[] = {"program", "id", "config", "eeprom"};

// Whether the comma-separated list names the memory.
bool names(const std::string& only, const char* memory) {
  return ("," + only + ",").find(std::string(",") + memory + ",") != std::string::npos;
}

// The chip with the memories named in only taken from from, the others from into.
ChipImage with(const ChipImage& into, const ChipImage& from, const std::string& only) {
  ChipImage chip = into;
  auto named = [&](const char* memory) { return names(only, memory); };
  if (named("program")) chip.program = from.program;
  if (named("id")) std::copy(std::begin(from.id), std::end(from.id), chip.id);
  if (named("config")) chip.config = from.config, chip.config2 = from.config2;
  if (named("eeprom")) chip.eeprom = from.eeprom;
  return chip;
}

// The file's words in the memories named in only.
unsigned wordsin(const std::map<unsigned, unsigned>& words, const std::string& only) {
  unsigned n = 0;
  for (const auto& entry : words) {
    unsigned a = entry.first;
    n += names(only, a < IDBASE ? "program" : a < CONFIGADDR ? "id" : a <= CONFIGADDR + 1 ? "config" : "eeprom");
  }
  return n;
}

TEST(Only, EachMemoryAloneWithEachCommandOnEveryChipType) {
  std::vector<std::string> lists(std::begin(MEMORIES), std::end(MEMORIES));
  lists.push_back("eeprom,id");
  for (const TestChip& t : chiptypes()) {
    for (const std::string& only : lists) {
      if (!t.eeprom && names(only, "eeprom")) continue;  // the 16F716 has none
      SCOPED_TRACE(std::string(t.name) + " --only " + only);
      Bench b(t);
      const ChipImage junk = junkchip(t, 0x3FF2);
      b.setchip(junk);
      auto words = sample(t);
      std::string hex = b.file("s.hex", hexfile(words));

      // write: those memories as a write of the whole file leaves them
      // (erased where the file gives nothing), the others untouched.
      Ran r = b.run({"write", "-q", "--only", only, "-d", t.name, hex});
      EXPECT_EQ(r.status, 0) << r.err;
      unsigned outside = unsigned(words.size()) - wordsin(words, only);
      const std::string ignored = "velko: " + std::to_string(outside) + " palabras del archivo fuera de --only: ignoradas\n";
      if (!t.successor) {
        EXPECT_EQ(r.err, ignored + pgmnote(t));
      } else {
        // A successor is erased whole: what lies outside the list is read,
        // saved, written back, and its backup goes once verified.
        EXPECT_EQ(r.err.rfind(ignored + pgmnote(t) + "velko: El PIC" + t.name + " sólo se borra entero: ", 0), 0u) << r.err;
        size_t at = r.err.find(" está guardado en ");
        ASSERT_NE(at, std::string::npos) << r.err;
        std::string backup = r.err.substr(at + 18, r.err.find(".hex.\n", at) + 4 - at - 18);
        EXPECT_EQ(readfile(backup), "") << backup;
      }
      const ChipImage mixed = with(junk, written(words, t), only);
      EXPECT_EQ(chipdiff(b.chip(), mixed), "");

      // verify and read take those memories alone.
      r = b.run({"verify", "-q", "--only", only, "-d", t.name, hex});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(b.run({"verify", "-q", "-d", t.name, hex}).status, 1);  // the junk around them differs
      std::string back = b.dir.path() + "/back.hex";
      ASSERT_EQ(b.run({"read", "-q", "--only", only, "-d", t.name, back}).status, 0);
      std::map<unsigned, unsigned> got;
      std::string problem;
      ASSERT_TRUE(hexwords(readfile(back), got, problem)) << problem;
      ChipImage gotchip = programmed(got, t, 0x3FFF);
      EXPECT_EQ(chipdiff(gotchip, with(erasedchip(t), mixed, only)), "");
      EXPECT_EQ(got.size(), (names(only, "program") ? unsigned(t.size) : 0u) + (names(only, "id") ? 4u : 0u) +
                                (names(only, "config") ? (t.config2 ? 2u : 1u) : 0u) +
                                (names(only, "eeprom") ? unsigned(t.eeprom) : 0u));

      // blank, erase, blank: those memories alone.
      EXPECT_EQ(b.run({"blank", "-q", "--only", only, "-d", t.name}).status, 1);
      r = b.run({"erase", "-q", "--only", only, "-d", t.name});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.rfind("Terminado: se lee borrado: ", 0), 0u) << r.out;
      EXPECT_EQ(chipdiff(b.chip(), with(mixed, erasedchip(t), only)), "");
      EXPECT_EQ(b.run({"blank", "-q", "--only", only, "-d", t.name}).status, 0);
      EXPECT_EQ(b.run({"blank", "-q", "-d", t.name}).status, 1);
    }
  }
}

TEST(Only, EraseOfTheEepromAloneIsTheEepromsBulkErase) {
  // Load data for data memory with 3FFF, bulk erase 11, begin programming:
  // nothing else reaches the chip but reads, and no cycle is cut short.
  Bench b(testchip("16F84"));
  const ChipImage junk = junkchip(1024, 0x3FF2);
  b.setchip(junk);
  Ran r = b.run({"erase", "--only", "eeprom", "-d", "16F84"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(untimed(r.out),
            "Borrando: 1 de 1 fase, T s\nComprobando: 64 de 64 bytes, T s\nTerminado: se lee borrado: la EEPROM.\n");
  EXPECT_EQ(r.err, "");  // no violation of the chip's timing or protocol
  EXPECT_EQ(chipdiff(b.chip(), with(junk, erasedchip(1024), "eeprom")), "");
}

// The file's EEPROM bytes are left out, and said as bytes.
const std::string IGNORED = "velko: 3 bytes de EEPROM del archivo: ignorados (--keep-eeprom conserva los del PIC)\n";

TEST(KeepEeprom, APlainChipKeepsItsEeprom) {
  for (const TestChip& t : chiptypes()) {
    if (!t.eeprom) continue;
    SCOPED_TRACE(t.name);
    Bench b(t);
    const ChipImage junk = junkchip(t, 0x3FF2);
    b.setchip(junk);
    auto words = sample(t);
    Ran r = b.run({"write", "-q", "--keep-eeprom", "-d", t.name, b.file("s.hex", hexfile(words))});
    EXPECT_EQ(r.status, 0) << r.err;
    // A successor is erased whole, its EEPROM read first and written back.
    if (t.successor)
      EXPECT_EQ(r.err.rfind(IGNORED + pgmnote(t) + "velko: El PIC" + t.name + " sólo se borra entero: antes se lee lo "
                            "que conserva --keep-eeprom, para escribirlo de nuevo: la EEPROM.\n", 0), 0u) << r.err;
    else
      EXPECT_EQ(r.err, IGNORED + pgmnote(t));
    EXPECT_EQ(chipdiff(b.chip(), with(written(words, t), junk, "eeprom")), "");
  }
}

TEST(KeepEeprom, AProtectedChipIsErasedWholeAndItsEepromWrittenBack) {
  for (const TestChip& t : chiptypes()) {
    if (!t.eeprom) continue;
    for (unsigned config : {t.defaultconfig, t.protectedconfig}) {
      SCOPED_TRACE(std::string(t.name) + " writing " + std::to_string(config));
      Bench b(t);
      const ChipImage junk = junkchip(t, t.protectedconfig);
      b.setchip(junk);
      auto words = sample(t, config);
      Ran r = b.run({"write", "--keep-eeprom", "-d", t.name, b.file("s.hex", hexfile(words))});
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string bytes = std::to_string(t.eeprom), phases = std::to_string(t.phases);
      EXPECT_EQ(untimed(r.out).rfind("Leyendo: " + bytes + " de " + bytes + " bytes, T s\nBorrando: " + phases + " de " +
                                         phases + (t.phases == 1 ? " fase, T s\n" : " fases, T s\n"),
                                     0),
                0u)
          << r.out;
      EXPECT_NE(r.err.find("velko: El PIC está protegido: sólo borrándolo entero se quita la protección; antes se "
                           "lee lo que conserva --keep-eeprom, para escribirlo de nuevo: la EEPROM.\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(chipdiff(b.chip(), with(written(words, t), junk, "eeprom")), "");
    }
  }
}

// Where the chip cannot keep a memory the write would erase, nothing is
// changed.
TEST(Only, RefusedWhereAProtectedChipCannotKeepAMemory) {
  for (const TestChip& t : menuchips()) {  // the successors': successors_e2e_test
    SCOPED_TRACE(t.name);
    Bench b(t);
    ChipImage locked = junkchip(t, t.protectedconfig);
    auto words = sample(t);
    std::string hex = b.file("s.hex", hexfile(words));
    struct Case {
      std::vector<std::string> args;
      int status;
      std::string err;
    } cases[] = {
        // A new protection needs the erase of the whole chip, and program
        // memory reads as 0: it cannot be kept.
        {{"write", "--only", "config", hex}, 2,
         "velko: " + std::to_string(words.size() - 1) + " palabras del archivo fuera de --only: ignoradas\n"
         "velko: El PIC está protegido: cambiar su protección lo borra entero, y su memoria de programa, que se lee "
         "como 0, no se puede conservar. Hágalo sin --only, o bórrelo primero (velko erase).\n"},
        {{"erase", "--only", "id,config"}, 2,
         "velko: El PIC está protegido: cambiar su protección lo borra entero, y su memoria de programa, que se lee "
         "como 0, no se puede conservar. Hágalo sin --only, o bórrelo primero (velko erase).\n"},
    };
    b.setchip(locked);
    const std::string before = readfile(b.chipfile);
    for (const Case& c : cases) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-q", "-d", t.name});
      Ran r = b.run(args);
      EXPECT_EQ(r.status, c.status) << c.args[0];
      EXPECT_EQ(r.err, c.err) << c.args[0];
      EXPECT_EQ(readfile(b.chipfile), before) << c.args[0];
    }
    // On a 16F8x the protection takes bits 13-4: a word that differs from
    // the chip's in bits 13-5 alone changes its protection all the same.
    if (t.sim != sim::ChipType::PIC16C84) {
      char word[8];
      std::snprintf(word, sizeof word, "%04X", (t.protectedconfig ^ 0x3FE0) & 0x3FFF);
      Ran r = b.run({"write", "-q", "--force", "--only", "config", "-c", word, "-d", t.name, hex});
      EXPECT_EQ(r.status, 2) << word;
      EXPECT_NE(r.err.find("cambiar su protección lo borra entero"), std::string::npos) << r.err;
      EXPECT_EQ(readfile(b.chipfile), before) << word;
    }
    // These chips have no data protection: an EEPROM of zeros is what the
    // chip holds, and is kept like any other.
    for (unsigned& byte : locked.eeprom) byte = 0;
    b.setchip(locked);
    Ran r = b.run({"write", "-q", "--keep-eeprom", "-d", t.name, hex});
    EXPECT_EQ(r.status, 0) << r.err;
    ChipImage kept = written(words, t);
    kept.eeprom = locked.eeprom;
    EXPECT_EQ(chipdiff(b.chip(), kept), "");

    // What needs no new protection is done in place: the ID words, the
    // EEPROM, a configuration word that keeps the chip's protection bits.
    locked = junkchip(t, t.protectedconfig);
    b.setchip(locked);
    auto same = sample(t, t.protectedconfig & ~0x3u);  // LP oscillator, protected as it is
    r = b.run({"write", "-q", "--only", "id,config,eeprom", "-d", t.name, b.file("p.hex", hexfile(same))});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(chipdiff(b.chip(), with(locked, written(same, t), "id,config,eeprom")), "");

    // Program memory alone: the whole chip erased, what it held elsewhere
    // read first and put back, the protection last again.
    b.setchip(locked);
    r = b.run({"write", "--only", "program", "-d", t.name, hex});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Protegiendo: 1 de 1 palabra"), std::string::npos) << r.out;
    EXPECT_EQ(chipdiff(b.chip(), with(locked, written(words, t), "program")), "");
  }
}

}  // namespace
