// Every result proved by what was read: on a broken circuit (VKFAULT) no
// command reports what the chip then disagrees with, with -d, without it
// and with --force; on a noisy line read writes the chip as it is, or
// fails and writes nothing. Judged by the chip file alone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/causelines.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"

namespace {

const char* const FAULTS[] = {"novpp", "clockopen", "dataopen", "datahigh", "novdd", "datalow"};
enum Command { Write, Verify, Erase, Blank, Read };
const char* const NAMES[] = {"write", "verify", "erase", "blank", "read"};

// The chips: one without a device ID, the 16F84A, one of each successor
// family.
std::vector<const TestChip*> chips() {
  std::vector<const TestChip*> out;
  for (const char* name : {"16F84", "16F84A", "16F628A", "16F88", "16F716"})
    for (const TestChip& t : chiptypes())
      if (std::string(t.name) == name) out.push_back(&t);
  return out;
}

// What a command reported with status 0 against what the chip then holds:
// "" where they agree. A chip without a device ID that read as nothing but
// erased values may be reported so, with the line that says an empty
// socket reads the same.
std::string disagreement(const TestChip& t, Command c, const Ran& r, const ChipImage& before, const ChipImage& after,
                         const std::map<unsigned, unsigned>& file, const std::string& out) {
  if (r.status != 0) return "";
  if (!t.hasid() && r.err.find(noanswer(t.name)) != std::string::npos) return "";
  switch (c) {
    case Write: return chipdiff(after, written(file, t));
    case Verify: return chipdiff(after, written(file, t));
    case Erase: return chipdiff(after, erasedchip(t));
    case Blank: return chipdiff(before, erasedchip(t));
    case Read: {
      std::map<unsigned, unsigned> words;
      std::string problem;
      if (!hexwords(readfile(out), words, problem)) return "the file read: " + problem;
      return chipdiff(written(words, t), after);
    }
  }
  return "";
}

void faults(const TestChip& t) {
  const std::map<unsigned, unsigned> file = {{0, 0x2805}, {1, 0x0123}, {IDBASE, 0x0001}, {CONFIGADDR, 0x3FF1}};
  for (const char* fault : FAULTS) {
    for (Command c : {Write, Verify, Erase, Blank, Read}) {
      std::vector<std::vector<std::string>> modes = {{"-d", t.name}, {"-d", t.name, "--force"}};
      if (c == Erase) {
        modes.push_back({});
        modes.push_back({"--force"});
      } else {
        modes.push_back({"-d", "auto"});
        modes.push_back({"-d", "auto", "--force"});
      }
      for (const auto& mode : modes) {
        std::string shown = std::string(t.name) + " " + fault + " " + NAMES[c];
        for (const auto& a : mode) shown += " " + a;
        SCOPED_TRACE(shown);
        Bench b(t);
        const ChipImage before = junkchip(t, t.defaultconfig);
        b.setchip(before);
        std::string hex = b.file("f.hex", hexfile(file)), out = b.dir.path() + "/out.hex";
        std::vector<std::string> args = {NAMES[c], "-q"};
        args.insert(args.end(), mode.begin(), mode.end());
        if (c == Write || c == Verify) args.push_back(hex);
        if (c == Read) args.push_back(out);
        RunOptions o;
        o.env["VKFAULT"] = fault;
        Ran r = b.run(args, o);
        EXPECT_NE(r.status, 2) << r.err;
        EXPECT_EQ(disagreement(t, c, r, before, b.chip(), file, out), "") << r.err;
      }
    }
  }
}

TEST(Proof, NoCommandReportsWhatTheChipDisagreesWithOnABrokenCircuit) {
  std::vector<std::thread> runs;
  for (const TestChip* t : chips()) runs.emplace_back(faults, std::cref(*t));
  for (auto& t : runs) t.join();
}

// A word is taken only when three reads agree: on a line that misreads a
// bit now and then the file is the chip's, or the read fails (status 1)
// and writes no file.
void noisyreads(const TestChip& t, int seeds) {
  int read = 0;
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(std::string(t.name) + " noisy:" + std::to_string(seed));
    Bench b(t);
    const ChipImage chip = junkchip(t, t.defaultconfig);
    b.setchip(chip);
    std::string out = b.dir.path() + "/out.hex";
    RunOptions o;
    o.env["VKFAULT"] = "noisy:" + std::to_string(seed);
    Ran r = b.run({"read", "-q", "-d", t.name, out}, o);
    if (r.status == 0) {
      std::map<unsigned, unsigned> words;
      std::string problem;
      ASSERT_TRUE(hexwords(readfile(out), words, problem)) << problem;
      EXPECT_EQ(chipdiff(written(words, t), chip), "");
      ++read;
    } else {
      EXPECT_EQ(readfile(out), "") << "a file written by a read that failed";
      // The probe itself may misread, now and then.
      if (r.status == 3) {
        EXPECT_NE(r.err.find("Cuidado: el hardware del VELKO no se encontró!"), std::string::npos) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("causa probable: las lecturas no son estables"), std::string::npos) << r.err;
    }
  }
  EXPECT_GT(read, seeds / 2);
}

TEST(Proof, ANoisyLineReadsTheChipRightOrFails) {
  std::vector<std::thread> runs;
  for (const char* name : {"16F84A", "16F628A", "16F88"})
    for (const TestChip& t : chiptypes())
      if (std::string(t.name) == name) runs.emplace_back(noisyreads, std::cref(t), 40);
  for (auto& t : runs) t.join();
}

// Protection bits set unevenly protect the chip all the same (a 16F8x
// takes any of bits 13-4 clear as protected): such a word, forced, goes on
// after everything it hides has been verified. A word that write-protects
// a range of a 16F87/88/818/819 goes on last too.
TEST(Proof, PartialProtectionGoesOnLast) {
  struct Case {
    const char* chip;
    std::vector<std::string> config;  // -c, and --force where it needs it
    const char* phase;
    bool hides;  // program memory then reads as 0
  } cases[] = {
      {"16F83", {"-c", "3FE1", "--force"}, "Protegiendo", true},
      {"16F84", {"-c", "3F65", "--force"}, "Protegiendo", true},
      {"16F84A", {"-c", "2FF1", "--force"}, "Protegiendo", true},
      {"16F87", {"-c", "wrt=256,lvp=off"}, "Configurando", false},
      {"16F88", {"-c", "wrt_protect=2048,lvp=off"}, "Configurando", false},
      {"16F818", {"-c", "wrt=512,lvp=off"}, "Configurando", false},
      {"16F819", {"-c", "wrt=1536,lvp=off"}, "Configurando", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    const TestChip* t = nullptr;
    for (const TestChip& each : chiptypes())
      if (std::string(each.name) == c.chip) t = &each;
    ASSERT_NE(t, nullptr);
    Bench b(*t);
    std::map<unsigned, unsigned> words = {{0, 0x2805}, {1, 0x0123}, {EEBASE, 0x42}};
    std::string hex = b.file("p.hex", hexfile(words));
    std::vector<std::string> args = {"write", "-d", c.chip};
    args.insert(args.end(), c.config.begin(), c.config.end());
    args.push_back(hex);
    Ran r;
    if (c.config.back() == "--force") {
      // A word made for another chip: refused unless forced.
      std::vector<std::string> unforced = {"write", "-d", c.chip, c.config[0], c.config[1], hex};
      r = b.run(unforced);
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_EQ(readfile(b.chipfile), "");
    }
    r = b.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t verified = r.out.find("Verificando: "), last = r.out.find(std::string(c.phase) + ": ");
    EXPECT_NE(last, std::string::npos) << r.out;
    EXPECT_LT(verified, last) << r.out;
    EXPECT_EQ(r.out.find("El PIC ahora está protegido") != std::string::npos, c.hides) << r.out;
    ChipImage chip = b.chip();
    EXPECT_EQ(chip.program[0], 0x2805u);
    EXPECT_EQ(chip.program[1], 0x0123u);
    EXPECT_EQ(chip.eeprom[0], 0x42u);
    r = b.run({"verify", "-q", "--only", "program", "-d", c.chip, b.file("code.hex", hexfile({{0, 0x2805}, {1, 0x0123}}))}, {});
    EXPECT_EQ(r.status, c.hides ? 1 : 0) << r.err;
  }
}

// The files in a folder whose names start with prefix.
std::vector<std::string> notes(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) found.push_back(folder + "/" + e->d_name);
    closedir(d);
  }
  return found;
}

// A chip a forced word locked out reads like a circuit that does not
// answer: the port's note, kept in the state folder, lets diagnose name
// it, and is read only as velko wrote it; a write that succeeds on the port
// since takes it away.
TEST(Proof, DiagnoseNamesALockoutAForcedWriteLeft) {
  const TestChip& t = testchip("16F628A");  // PIC16F628A
  Bench b(t);
  RunOptions o;
  o.env["XDG_STATE_HOME"] = b.dir.path() + "/state";
  const std::string folder = b.dir.path() + "/state/velko";
  std::string lock = b.file("lock.hex", hexfile({{0, 0x2805}, {CONFIGADDR, 0x3F10}}));
  Ran r = b.run({"write", "-q", "--force", "-d", t.name, lock}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> kept = notes(folder, "bloqueo-");
  ASSERT_EQ(kept.size(), 1u);
  const std::string good = readfile(kept[0]);
  EXPECT_EQ(good, "{\"kind\":\"lockout\",\"port\":\"simulado:" + b.chipfile + "\",\"chip\":\"PIC16F628A\",\"config\":\"3F10\"}\n");
  const std::string named = "La última palabra escrita con --force en este puerto: 3F10 (PIC16F628A)";
  r = b.run({"diagnose"}, o);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find(named), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Resultado: todo se lee 3FFF, y la última palabra que --force escribió en este puerto elige "
                       "el oscilador interno con MCLR desactivado.\n"
                       "Causas probables, de la más a la menos probable:\n"
                       "  1. el PIC quedó fuera del alcance de este circuito"),
            std::string::npos)
      << r.out;
  // A failing command names it too.
  r = b.run({"blank", "-d", t.name}, o);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("causa probable, de la más a la menos probable: el PIC quedó fuera del alcance"),
            std::string::npos)
      << r.err;

  // What velko did not write there is no note: through a link, too
  // large, not of its form, of another port or chip, a word that locks
  // nothing out.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string note = kept[0], elsewhere = b.file("elsewhere", good);
  for (const std::string& planted :
       {std::string("link"), good + "\n", with("3F10", "3f10"), with("3F10", "3F71"), with("PIC16F628A", "PIC16F84"),
        with("simulado:" + b.chipfile, "/dev/parport0"), with("lockout", "restore"), good.substr(0, good.size() - 1),
        with("}", ",\"config\":\"3F10\"}"), std::string(20000, ' ') + good}) {
    SCOPED_TRACE(planted);
    unlink(note.c_str());
    if (planted == "link") ASSERT_EQ(symlink(elsewhere.c_str(), note.c_str()), 0);
    else b.file("state/velko/" + note.substr(folder.size() + 1), planted);
    r = b.run({"diagnose"}, o);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out.find("--force"), std::string::npos) << r.out;
  }
  unlink(note.c_str());
  b.file("state/velko/" + note.substr(folder.size() + 1), good);

  // Another chip in the socket, written: the note goes.
  b.setchip(erasedchip(t));
  r = b.run({"write", "-q", "-d", t.name, b.file("ok.hex", hexfile({{0, 0x2805}, {CONFIGADDR, 0x3F71}}))}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(notes(folder, "bloqueo-").empty());
  r = b.run({"diagnose"}, o);
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
