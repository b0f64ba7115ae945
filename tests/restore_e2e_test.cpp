// What a write keeps across the erase that takes it (--keep-eeprom, --only
// on a protected chip or on a chip that erases only whole): saved in a
// backup before the erase, written back with every signal held, the backup
// gone once verified; otherwise kept and named, with the command that
// restores it, and named again by every later run on that port.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

const TestChip& F84 = testchip("16F84");
const TestChip& F628A = testchip("16F628A");

// A protected PIC16F84 whose EEPROM holds DE bytes, and a file to write.
struct Protected {
  Protected() : b(F84) {
    chip = junkchip(F84, F84.protectedconfig);
    for (unsigned& byte : chip.eeprom) byte = 0xDE;
    b.setchip(chip);
    hex = b.file("blink.hex", readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex"));
    state = b.dir.path() + "/state";
  }
  Ran run(std::vector<std::string> args) const {
    RunOptions o;
    o.env["XDG_STATE_HOME"] = state;
    return b.run(args, o);
  }
  Bench b;
  ChipImage chip;
  std::string hex, state;
};

// The files in a folder whose names begin with prefix.
std::vector<std::string> files(const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0 && std::string(e->d_name) != "." &&
          std::string(e->d_name) != "..")
        found.push_back(e->d_name);
    closedir(d);
  }
  return found;
}

// The backup a run named on stderr: "… está guardado en PATH."; "" for none.
std::string namedbackup(const std::string& err) {
  const std::string before = " está guardado en ";
  size_t at = err.find(before);
  if (at == std::string::npos) return "";
  at += before.size();
  return err.substr(at, err.find(".hex.\n", at) + 4 - at);
}

// The EEPROM bytes a HEX file (a backup) holds.
std::vector<unsigned> eepromof(const std::string& path) {
  std::map<unsigned, unsigned> words;
  std::string problem;
  std::vector<unsigned> bytes;
  if (!hexwords(readfile(path), words, problem)) return bytes;
  for (const auto& [a, v] : words)
    if (a >= EEBASE) bytes.push_back(v);
  return bytes;
}

TEST(Restore, AKeptEepromIsSavedWrittenBackAndItsBackupGoes) {
  Protected p;
  Ran r = p.run({"write", "-q", "--keep-eeprom", "-d", F84.name, p.hex});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string backup = namedbackup(r.err);
  ASSERT_NE(backup, "") << r.err;
  EXPECT_EQ(backup.rfind(p.state + "/velko/PIC16F84-eeprom-", 0), 0u) << backup;
  EXPECT_EQ(readfile(backup), "");            // verified: gone
  EXPECT_EQ(files(p.state + "/velko"), std::vector<std::string>{});  // no note either
  EXPECT_EQ(p.b.chip().eeprom, p.chip.eeprom);
}

TEST(Restore, ANamedBackupStaysAndRestoresExactlyWhatItHolds) {
  Protected p;
  std::string backup = p.b.dir.path() + "/kept.hex";
  Ran r = p.run({"write", "-q", "--keep-eeprom", "--backup", backup, "-d", F84.name, p.hex});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(namedbackup(r.err), backup);
  EXPECT_EQ(eepromof(backup), p.chip.eeprom);
  // Another write of the EEPROM from it, on a chip whose EEPROM was lost.
  ChipImage lost = p.b.chip();
  for (unsigned& byte : lost.eeprom) byte = 0xFF;
  p.b.setchip(lost);
  r = p.run({"write", "-q", "--only", "eeprom", "-d", F84.name, backup});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(p.b.chip().eeprom, p.chip.eeprom);
}

// A kept word that does not take: the others are still written back, every
// failure listed, and the backup kept with the command that restores it.
TEST(Restore, AWriteBackThatFailsGoesOnAndKeepsTheBackup) {
  Bench b(F628A);
  ChipImage chip = junkchip(F628A, 0x3FF2);
  b.setchip(chip);
  std::string hex = b.file("e.hex", hexfile({{EEBASE, 0x11}, {EEBASE + 1, 0x22}}));
  RunOptions o;
  o.env["XDG_STATE_HOME"] = b.dir.path() + "/state";
  o.env["VKFAULT"] = "weakcell=5";  // a program word the write-back puts back
  Ran r = b.run({"write", "-q", "--only", "eeprom", "-d", F628A.name, hex}, o);
  EXPECT_EQ(r.status, 1) << r.err;
  char word5[64];
  std::snprintf(word5, sizeof word5, "velko: Error en 0005: Esperando %04X, encontrado 3FFF.\n", chip.program[5]);
  EXPECT_NE(r.err.find(word5), std::string::npos) << r.err;
  std::string backup = namedbackup(r.err);
  ASSERT_NE(backup, "");
  EXPECT_NE(readfile(backup), "");
  EXPECT_NE(r.err.find("velko: la copia de lo que se conserva queda en " + backup + "; lo restaura: velko write -d " +
                       F628A.name + " --only program,id,config " + backup + "\n"),
            std::string::npos)
      << r.err;
  // Everything else was put back.
  ChipImage now = b.chip();
  for (size_t i = 0; i < now.program.size(); ++i) {
    if (i == 5) continue;
    EXPECT_EQ(now.program[i], chip.program[i]) << i;
  }
  EXPECT_EQ(now.eeprom[0], 0x11u);
  // The next run on that port names it.
  o.env.erase("VKFAULT");
  r = b.run({"blank", "-q", "-d", F628A.name}, o);
  EXPECT_NE(r.err.find("no terminó de escribir de nuevo lo que conservaba: la copia está en " + backup), std::string::npos)
      << r.err;
  // Until its command has run.
  r = b.run({"write", "-q", "--only", "program,id,config", "-d", F628A.name, backup}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  r = b.run({"blank", "-q", "-d", F628A.name}, o);
  EXPECT_EQ(r.err.find("no terminó"), std::string::npos) << r.err;
}

// An EEPROM its chip protects (CPD) reads as 0: it cannot be kept.
TEST(Restore, AnEepromUnderDataProtectionIsRefusedAndNothingChanges) {
  Bench b(F628A);
  ChipImage chip = junkchip(F628A, 0x3EF2);  // CPD on
  b.setchip(chip);
  const std::string before = readfile(b.chipfile);
  Ran r = b.run({"write", "-q", "--keep-eeprom", "-d", F628A.name, b.file("s.hex", hexfile(sample(F628A)))});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("la EEPROM del PIC está protegida (CPD, en la palabra de configuración 3EF2)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readfile(b.chipfile), before);
}

// Every signal that ends a process, raised at many moments of a kept write
// (the mode entries of the ID's read, of the read of what is kept and of
// the erase; the erase's cycles; the file's words; the write-back's bytes,
// as each begins and inside it): what was to be kept is on the chip, or in
// a backup a note names, or both; a signal that can be caught waits for
// the write-back and leaves no temporary file.
TEST(Restore, NoSignalLosesWhatIsKept) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                         SIGXCPU, SIGVTALRM, SIGPROF, SIGKILL};
  const char* moments[] = {"entry:1",  "entry:2",  "entry:3",       "cycle:1",  "cycle:3", "cycle:4",
                           "cycle:20", "cycle:30", "cycle:31+10ms", "cycle:60", "cycle:90+10ms"};
  for (int sig : signals) {
    for (const char* moment : moments) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " at " + moment);
      Protected p;
      RunOptions o;
      o.env = {{"VKSIM", p.b.chipfile},
               {"VKCHIP", F84.name},
               {"XDG_STATE_HOME", p.state},
               {"VKSIGNAL", std::to_string(sig) + "@" + moment}};
      Ran r = runvelko({"write", "--keep-eeprom", "-d", F84.name, p.hex}, o);
      ChipImage now;
      std::string problem;
      ASSERT_TRUE(readchip(p.b.chipfile, F84, now, problem)) << problem << r.err;
      std::vector<std::string> notes = files(p.state + "/velko", "pendiente-");
      bool onchip = now.eeprom == p.chip.eeprom;
      bool saved = false;
      for (const std::string& b : files(p.state + "/velko", "PIC16F84-"))
        saved = saved || eepromof(p.state + "/velko/" + b) == p.chip.eeprom;
      EXPECT_TRUE(onchip || (saved && !notes.empty())) << r.err;
      if (sig != SIGKILL) {
        EXPECT_TRUE(r.signalled || r.status == 0) << r.status << r.err;  // done before it came
        EXPECT_EQ(files(p.b.dir.path(), ".velko-"), std::vector<std::string>{});
        // Held until the write-back was verified: the chip keeps it.
        if (!notes.empty()) {
          EXPECT_TRUE(saved);
        }
        if (r.err.find("llegó una señal") != std::string::npos) {
          EXPECT_TRUE(onchip) << r.err;
        }
      } else if (!onchip) {
        // The next run on that chip file says where it is.
        Ran next = p.run({"blank", "-q", "-d", F84.name});
        EXPECT_NE(next.err.find("no terminó de escribir de nuevo lo que conservaba"), std::string::npos) << next.err;
      }
    }
  }
}

}  // namespace
