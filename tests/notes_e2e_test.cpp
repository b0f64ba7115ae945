// Nothing kept is orphaned: every backup of what a write keeps across an
// erase has a name of its own, its note is written as the erase begins and
// stays until what it names is restored or the user discards it, a run
// that would erase the chip meanwhile refuses, the command it prints is
// one the program takes as a shell pastes it, and a note or backup that is
// not velko's own is named as suspicious and never printed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

namespace {

const TestChip& F84 = testchip("16F84");
const TestChip& F628A = testchip("16F628A");
const TestChip& F716 = testchip("16F716");
const std::string BLINKTEXT = readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex");
constexpr uid_t NOBODY = 65534;

std::vector<std::string> names(const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n.rfind(prefix, 0) == 0) found.push_back(n);
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The words of a HEX file (a backup) by word address; empty when it is
// none.
std::map<unsigned, unsigned> wordsof(const std::string& path) {
  std::map<unsigned, unsigned> words;
  std::string problem;
  if (!hexwords(readfile(path), words, problem)) words.clear();
  return words;
}

std::map<unsigned, unsigned> programof(const ChipImage& chip) {
  std::map<unsigned, unsigned> words;
  for (size_t i = 0; i < chip.program.size(); ++i) words[unsigned(i)] = chip.program[i];
  return words;
}

std::map<unsigned, unsigned> eepromof(const ChipImage& chip) {
  std::map<unsigned, unsigned> words;
  for (size_t i = 0; i < chip.eeprom.size(); ++i) words[EEBASE + unsigned(i)] = chip.eeprom[i];
  return words;
}

// Whether a backup's words hold every one of these.
bool holds(const std::map<unsigned, unsigned>& saved, const std::map<unsigned, unsigned>& want) {
  return std::includes(saved.begin(), saved.end(), want.begin(), want.end());
}

// Every line of a run's stderr that gives a restore command: the commands.
std::vector<std::string> restorecommands(const std::string& err) {
  std::vector<std::string> found;
  const std::string marker = "; lo restaura: ";
  for (size_t at = 0; (at = err.find(marker, at)) != std::string::npos; at += marker.size())
    found.push_back(err.substr(at + marker.size(), err.find('\n', at) - at - marker.size()));
  return found;
}

// A chip of the type with a program of its own: n makes it another's.
ChipImage chipnumber(const TestChip& type, unsigned n) {
  ChipImage chip = junkchip(type, type.defaultconfig);
  for (size_t i = 0; i < chip.program.size(); ++i) chip.program[i] = (chip.program[i] + 0x100 * n) & 0x3FFF;
  for (size_t i = 0; i < chip.eeprom.size(); ++i) chip.eeprom[i] = (chip.eeprom[i] + n) & 0xFF;
  return chip;
}

// A simulated chip, its own state folder, and the run of the restore
// command a note printed, as a shell runs it pasted.
struct Scene {
  explicit Scene(const TestChip& t, const std::string& statename = "state") : b(t) {
    state = b.dir.path() + "/" + statename;
    hex = b.file("e.hex", hexfile({{EEBASE, 0x11}, {EEBASE + 1, 0x22}}));
  }
  RunOptions options(std::map<std::string, std::string> more = {}) const {
    RunOptions o;
    o.env = {{"VKSIM", b.chipfile}, {"VKCHIP", b.type.name}, {"XDG_STATE_HOME", state}};
    for (const auto& [k, v] : more) o.env[k] = v;
    return o;
  }
  Ran run(const std::vector<std::string>& args, std::map<std::string, std::string> more = {}) const {
    return runvelko(args, options(more));
  }
  Ran paste(const std::string& command) const {
    RunOptions o = options();
    std::string bindir = std::string(VELKO_BINARY).substr(0, std::string(VELKO_BINARY).rfind('/'));
    o.env["PATH"] = bindir + ":/usr/bin:/bin";
    o.binary = "/bin/sh";
    return Child({"-c", command}, o).wait();
  }
  std::string folder() const { return state + "/velko"; }
  std::vector<std::string> notes() const { return names(folder(), "pendiente-"); }
  Bench b;
  std::string state, hex;
};

// A batch of three chips in well under a second, each with a kept program
// memory whose write-back fails on a worn cell: each chip's backup is its
// own and holds that chip's program, each with its note naming the chip;
// then a run that would erase refuses, one that writes nothing names them
// all, and each goes by its own restore or by --discard-backup.
TEST(Backups, EveryChipOfABatchKeepsItsOwnBackupAndNoteUntilRestoredOrDiscarded) {
  Scene s(F628A);
  RunOptions o = s.options({{"VKFAULT", "weakcell=5"}});
  o.stdinpipe = true;
  s.b.setchip(chipnumber(F628A, 1));
  Child c({"batch", "-q", "--only", "eeprom", "-d", F628A.name, s.hex}, o);
  for (unsigned n = 1; n <= 3; ++n) {
    if (n > 1) s.b.setchip(chipnumber(F628A, n));
    c.send("\n");
    ASSERT_TRUE(c.waitout("PIC " + std::to_string(n) + ": ")) << n;
  }
  c.closein();
  Ran r = c.wait();
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> backups = names(s.folder(), "PIC16F628A-");
  ASSERT_EQ(backups.size(), 3u) << r.err;
  ASSERT_EQ(s.notes().size(), 3u);
  std::vector<std::string> commands = restorecommands(r.err);
  ASSERT_EQ(commands.size(), 3u) << r.err;
  for (unsigned n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    std::string backup = s.folder() + "/" + backups[n - 1];
    EXPECT_NE(backups[n - 1].find("-pic" + std::to_string(n)), std::string::npos) << backups[n - 1];
    // Every program word the chip had, the worn one too.
    EXPECT_TRUE(holds(wordsof(backup), programof(chipnumber(F628A, n))));
    EXPECT_NE(r.err.find("PIC " + std::to_string(n) + ": la copia de lo que se conserva queda en " + backup), std::string::npos)
        << r.err;
  }
  // The next runs on that port: an erase refuses, naming how to go on; an
  // id goes on, naming every note and its chip.
  ChipImage third = s.b.chip();
  Ran erase = s.run({"erase"});
  EXPECT_EQ(erase.status, 2) << erase.err;
  EXPECT_NE(erase.err.find("velko --discard-backup " + s.folder() + "/" + backups[1]), std::string::npos) << erase.err;
  EXPECT_EQ(chipdiff(s.b.chip(), third), "");
  Ran id = s.run({"id"});
  EXPECT_EQ(id.status, 0) << id.err;
  EXPECT_NE(id.err.find("(el PIC 2 de un lote): la copia está en " + s.folder() + "/" + backups[1]), std::string::npos)
      << id.err;
  // The first restored as its command says: its note alone goes.
  s.b.setchip(erasedchip(F628A));
  Ran restore = s.paste(commands[0]);
  EXPECT_EQ(restore.status, 0) << commands[0] << "\n" << restore.err;
  EXPECT_EQ(programof(s.b.chip()), programof(chipnumber(F628A, 1)));
  EXPECT_EQ(s.notes().size(), 2u);
  // A write of that backup with another --only list is no restore.
  EXPECT_EQ(s.run({"write", "--only", "program", "-d", F628A.name, s.folder() + "/" + backups[1]}).status, 2);
  // The others discarded: their backups stay, and the erase goes on.
  for (unsigned n = 2; n <= 3; ++n) {
    Ran d = s.run({"--discard-backup", s.folder() + "/" + backups[n - 1]});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_NE(d.out.find("Nota descartada"), std::string::npos) << d.out;
  }
  EXPECT_EQ(s.notes(), std::vector<std::string>{});
  EXPECT_EQ(names(s.folder(), "PIC16F628A-").size(), 3u);  // every backup stays, the restored one too
  EXPECT_EQ(s.run({"--discard-backup", s.folder() + "/" + backups[1]}).status, 2);  // none names it now
  EXPECT_EQ(s.run({"erase", "-q"}).status, 0);
}

// --backup FILE in a batch: each chip's its own, FILE with the chip's number;
// and no run, on any port, replaces a backup a pending note names.
TEST(Backups, ANamedBackupInABatchIsEachChipsOwnAndNoneReplacesAPendingOne) {
  Scene s(F628A);
  std::string second = s.b.dir.path() + "/chip2.hex";
  RunOptions o = s.options({{"VKFAULT", "weakcell=5"}, {"VKSIM", s.b.chipfile + "," + second}});
  o.stdinpipe = true;
  s.b.setchip(chipnumber(F628A, 1));
  std::string kept = s.b.dir.path() + "/kept.hex";
  Child c({"batch", "-q", "--only", "eeprom", "--backup", kept, "-d", F628A.name, s.hex}, o);
  c.send("\n");
  ASSERT_TRUE(c.waitout("PIC 1: "));
  s.b.setchip(chipnumber(F628A, 2));
  c.send("\n");
  ASSERT_TRUE(c.waitout("PIC 2: "));
  c.closein();
  EXPECT_EQ(c.wait().status, 1);
  for (unsigned n = 1; n <= 2; ++n) {
    EXPECT_TRUE(holds(wordsof(s.b.dir.path() + "/kept-" + std::to_string(n) + ".hex"), programof(chipnumber(F628A, n))))
        << n;
  }
  EXPECT_EQ(names(s.b.dir.path(), "kept"), (std::vector<std::string>{"kept-1.hex", "kept-2.hex"}));
  // LPT2 has no note of its own, but its --backup names LPT1's.
  ChipImage other = chipnumber(F628A, 9);
  RunOptions two = s.options({{"VKSIM", s.b.chipfile + "," + second}});
  ASSERT_EQ(std::rename(s.b.file("next.hex", chiptext(other)).c_str(), second.c_str()), 0);
  Ran r = runvelko({"write", "-p", "2", "--only", "eeprom", "--backup", s.b.dir.path() + "/kept-1.hex", "-d", F628A.name,
                    s.hex},
                   two);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("es la copia que nombra una restauración pendiente"), std::string::npos) << r.err;
  EXPECT_TRUE(holds(wordsof(s.b.dir.path() + "/kept-1.hex"), programof(chipnumber(F628A, 1))));
}

// The command a failed write-back prints restores the chip when pasted into
// a shell: on a chip without an EEPROM it names none, and a state folder
// whose name has a blank and a quote is quoted.
TEST(Backups, TheRestoreCommandIsOneTheProgramTakesAsAShellPastesIt) {
  Scene s(F716, "mi estado 'bueno'");
  ChipImage chip = chipnumber(F716, 7);
  s.b.setchip(chip);
  std::string idonly = s.b.file("id.hex", hexfile({{IDBASE, 1}, {IDBASE + 1, 2}, {IDBASE + 2, 3}, {IDBASE + 3, 4}}));
  Ran r = s.run({"write", "-q", "--only", "id", "-d", F716.name, idonly}, {{"VKFAULT", "weakcell=9"}});
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> commands = restorecommands(r.err);
  ASSERT_EQ(commands.size(), 1u) << r.err;
  EXPECT_EQ(commands[0].find("eeprom"), std::string::npos) << commands[0];
  EXPECT_NE(commands[0].find("--only program,config '"), std::string::npos) << commands[0];
  Ran restore = s.paste(commands[0]);
  EXPECT_EQ(restore.status, 0) << commands[0] << "\n" << restore.err;
  EXPECT_EQ(s.b.chip().program, chip.program);
  EXPECT_EQ(s.notes(), std::vector<std::string>{});
}

// The same on the USB adapter: the note names it, and the command it
// prints restores the chip through it.
TEST(Backups, TheRestoreCommandOnTheAdapterNamesIt) {
  Scene s(F716, "estado");
  ChipImage chip = chipnumber(F716, 7);
  s.b.setchip(chip);
  std::string idonly = s.b.file("id.hex", hexfile({{IDBASE, 1}, {IDBASE + 1, 2}, {IDBASE + 2, 3}, {IDBASE + 3, 4}}));
  Ran r = s.run({"write", "-q", "-p", "ftdi", "--only", "id", "-d", F716.name, idonly}, {{"VKFAULT", "weakcell=9"}});
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> commands = restorecommands(r.err);
  ASSERT_EQ(commands.size(), 1u) << r.err;
  EXPECT_NE(commands[0].find(" -p ftdi"), std::string::npos) << commands[0];
  Ran restore = s.paste(commands[0]);
  EXPECT_EQ(restore.status, 0) << commands[0] << "\n" << restore.err;
  EXPECT_EQ(s.b.chip().program, chip.program);
  EXPECT_EQ(s.notes(), std::vector<std::string>{});
}

// A note that cannot be written (its state folder on a full disk) stops the
// run before the erase, the chip as it was.
TEST(Backups, ANoteThatCannotBeWrittenStopsTheRunBeforeTheErase) {
  Scene s(F628A);
  SmallDisk disk(s.b.dir.path() + "/disk", 16);
  ASSERT_TRUE(disk.mounted());
  s.state = disk.path();
  mkdir(s.folder().c_str(), 0700);
  disk.fill();
  ChipImage chip = chipnumber(F628A, 3);
  s.b.setchip(chip);
  std::string backup = s.b.dir.path() + "/kept.hex";
  Ran r = s.run({"write", "-q", "--only", "eeprom", "--backup", backup, "-d", F628A.name, s.hex});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("no se puede dejar la nota que nombra la copia: " + s.folder()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no queda espacio en el disco"), std::string::npos) << r.err;
  EXPECT_EQ(chipdiff(s.b.chip(), chip), "");
  EXPECT_EQ(r.err.find("Borrando"), std::string::npos);
}

// A kill at each phase of a kept write (the signal, which waits for the
// write-back, and SIGKILL, which nothing waits for), then a second kept
// write on that port: what was kept is always on the chip or in a backup
// that a note names, the second run refuses while the note stands, and the
// note's command puts it back. A catchable signal leaves neither a note nor
// a backup. Each kill starts from the phase's line as the run prints it.
TEST(Backups, NoKillAnywhereOrphansWhatIsKept) {
  struct Case {
    const TestChip* type;
    const char* only;
    bool eeprom;  // what is kept: the EEPROM, else program memory
  } cases[] = {{&F84, "--keep-eeprom", true}, {&F628A, "eeprom", false}};
  const char* const phases[] = {"Leyendo:", "Borrando:", "Escribiendo:", "Verificando:"};
  for (const Case& c : cases) {
    for (int sig : {SIGTERM, SIGKILL}) {
      for (const char* phase : phases) {
        SCOPED_TRACE(std::string(c.type->name) + " " + strsignal(sig) + " after " + phase);
        Scene s(*c.type);
        // The 16F84 keeps its EEPROM across a lifted protection.
        ChipImage chip = chipnumber(*c.type, 5);
        if (c.eeprom) chip.config = c.type->protectedconfig;
        s.b.setchip(chip);
        std::string hex = c.eeprom ? s.b.file("blink.hex", BLINKTEXT) : s.hex;
        std::vector<std::string> args = {"write", "-d", c.type->name};
        if (c.eeprom) args.push_back(c.only);
        else args.insert(args.end(), {"--only", c.only});
        args.push_back(hex);
        Child child(args, s.options());
        if (!child.waitout(phase)) ADD_FAILURE() << "no " << phase;
        child.signal(sig);
        Ran r = child.wait();
        std::map<unsigned, unsigned> kept = c.eeprom ? eepromof(chip) : programof(chip);
        const std::string backups = std::string("PIC") + c.type->name + "-";
        auto onchip = [&] { return (c.eeprom ? eepromof(s.b.chip()) : programof(s.b.chip())) == kept; };
        auto noted = [&] {
          bool found = false;
          for (const std::string& n : s.notes()) {
            std::string text = readfile(s.folder() + "/" + n);
            for (const std::string& b : names(s.folder(), backups))
              if (text.find(s.folder() + "/" + b) != std::string::npos) {
                found = found || holds(wordsof(s.folder() + "/" + b), kept);
              }
          }
          return found;
        };
        EXPECT_TRUE(onchip() || noted()) << r.err;
        if (sig != SIGKILL) {
          EXPECT_TRUE(onchip()) << r.err;
          EXPECT_EQ(s.notes(), std::vector<std::string>{}) << r.err;
          EXPECT_EQ(names(s.folder(), backups), std::vector<std::string>{}) << r.err;
        }
        // A second kept write on that port.
        std::vector<std::string> notes = s.notes();
        ChipImage before = s.b.chip();
        Ran second = s.run(args);
        if (notes.empty()) {
          EXPECT_EQ(second.status, 0) << second.err;
          EXPECT_TRUE(onchip()) << second.err;
          continue;
        }
        EXPECT_EQ(second.status, 2) << second.err;
        EXPECT_EQ(chipdiff(s.b.chip(), before), "");
        EXPECT_EQ(s.notes(), notes);
        std::vector<std::string> commands = restorecommands(second.err);
        ASSERT_EQ(commands.size(), 1u) << second.err;
        Ran restore = s.paste(commands[0]);
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_TRUE(onchip());
        EXPECT_EQ(s.notes(), std::vector<std::string>{});
      }
    }
  }
}

// A note left by an earlier velko, one per port (the backup's path and
// its restore command, a line each, named by the port alone), is still
// honoured: named, blocking an erase, and gone once its command has run.
TEST(Notes, OneLeftByAnEarlierVelkoIsStillHonoured) {
  Scene s(F628A);
  ChipImage chip = chipnumber(F628A, 4);
  ASSERT_EQ(mkdir(s.state.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(s.folder().c_str(), 0700), 0);
  std::map<unsigned, unsigned> kept = programof(chip);
  for (unsigned i = 0; i < 4; ++i) kept[IDBASE + i] = chip.id[i];
  kept[CONFIGADDR] = chip.config;
  std::string backup = s.folder() + "/PIC16F628A-program-id-config-20261225T010203-4242.hex";
  ASSERT_EQ(s.b.file("state/velko/PIC16F628A-program-id-config-20261225T010203-4242.hex", hexfile(kept)), backup);
  // Its name: the FNV-1a hash of the port's name, the simulated circuit's chip file.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char ch : "simulado:" + s.b.chipfile) h = (h ^ ch) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "state/velko/pendiente-%016llx", (unsigned long long)h);
  std::string command = "velko write -d 16F628A --only program,id,config " + backup;
  s.b.file(name, backup + "\n" + command + "\n");
  ChipImage lost = erasedchip(F628A);
  s.b.setchip(lost);
  Ran erase = s.run({"erase"});
  EXPECT_EQ(erase.status, 2) << erase.err;
  EXPECT_EQ(restorecommands(erase.err), std::vector<std::string>{command});
  Ran restore = s.paste(command);
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(programof(s.b.chip()), programof(chip));
  EXPECT_EQ(s.notes(), std::vector<std::string>{});
}

// Notes and backups are read as carefully as they are written. Run as root
// (these plant another user's files), a note or the backup it names
// replaced by a link to a secret, another user's file, a FIFO, a huge file
// or text that is no note: named as suspicious, never printed, and the run
// that would erase refuses. A state folder that is not root's own is not
// read at all.
TEST(Notes, APlantedNoteOrBackupIsSuspiciousAndNeverPrinted) {
  ASSERT_EQ(geteuid(), 0u) << "planting another user's files needs root: run the tests as root (as CI does)";
  struct Case {
    const char* name;
    bool backup;  // planted in place of the backup the note names, else of the note
    void (*plant)(const std::string& path, const std::string& secret);
    const char* says;
  } cases[] = {
      {"a link to the secret", false,
       [](const std::string& p, const std::string& secret) {
         unlink(p.c_str());
         ASSERT_EQ(symlink(secret.c_str(), p.c_str()), 0);
       },
       "nota sospechosa en la carpeta de estado (es un enlace simbólico)"},
      {"another user's note", false, [](const std::string& p, const std::string&) { ASSERT_EQ(chown(p.c_str(), NOBODY, NOBODY), 0); },
       "nota sospechosa en la carpeta de estado (es de otro usuario)"},
      {"a FIFO", false,
       [](const std::string& p, const std::string&) {
         unlink(p.c_str());
         ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
       },
       "nota sospechosa en la carpeta de estado (no es un archivo regular)"},
      {"a huge file", false,
       [](const std::string& p, const std::string&) {
         int fd = open(p.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
         close(fd);
       },
       "nota sospechosa en la carpeta de estado (archivo demasiado grande)"},
      {"the secret's text", false,
       [](const std::string& p, const std::string& secret) {
         std::string text = readfile(secret);
         int fd = open(p.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
         close(fd);
       },
       "nota sospechosa en la carpeta de estado (no es una nota de velko de este puerto)"},
      {"the backup a link to the secret", true,
       [](const std::string& p, const std::string& secret) {
         unlink(p.c_str());
         ASSERT_EQ(symlink(secret.c_str(), p.c_str()), 0);
       },
       "no se puede leer: es un enlace simbólico"},
      {"the backup another user's", true,
       [](const std::string& p, const std::string&) { ASSERT_EQ(chown(p.c_str(), NOBODY, NOBODY), 0); },
       "no se puede leer: es de otro usuario"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(F628A);
    std::string secret = s.b.file("secreto", "SECRETO: la clave es 1234\nde otro usuario\n");
    s.b.setchip(chipnumber(F628A, 2));
    // A genuine note, left by a write-back that failed.
    Ran r = s.run({"write", "-q", "--only", "eeprom", "-d", F628A.name, s.hex}, {{"VKFAULT", "weakcell=5"}});
    ASSERT_EQ(r.status, 1) << r.err;
    ASSERT_EQ(s.notes().size(), 1u);
    std::string note = s.folder() + "/" + s.notes()[0];
    std::string backup = s.folder() + "/" + names(s.folder(), "PIC16F628A-")[0];
    c.plant(c.backup ? backup : note, secret);
    ChipImage before = s.b.chip();
    Ran id = s.run({"id"});
    EXPECT_EQ(id.status, 0) << id.err;
    EXPECT_NE(id.err.find(c.says), std::string::npos) << id.err;
    EXPECT_NE(id.err.find(c.backup ? backup : note), std::string::npos) << id.err;
    EXPECT_EQ(id.err.find("SECRETO"), std::string::npos) << id.err;
    EXPECT_EQ(id.err.find("clave"), std::string::npos) << id.err;
    Ran erase = s.run({"erase"});
    EXPECT_EQ(erase.status, 2) << erase.err;
    EXPECT_EQ(erase.err.find("SECRETO"), std::string::npos) << erase.err;
    EXPECT_EQ(chipdiff(s.b.chip(), before), "");
  }
  // XDG_STATE_HOME in another user's folder (sudo -E): nothing in it is
  // read, not even a note that names a secret.
  Scene s(F628A, "otro");
  std::string secret = s.b.file("secreto", "SECRETO\n");
  mkdir(s.state.c_str(), 0755);
  mkdir(s.folder().c_str(), 0700);
  std::string planted = s.folder() + "/pendiente-0000000000000000-1";
  ASSERT_EQ(symlink(secret.c_str(), planted.c_str()), 0);
  ASSERT_EQ(lchown(planted.c_str(), NOBODY, NOBODY), 0);
  ASSERT_EQ(chown(s.folder().c_str(), NOBODY, NOBODY), 0);
  ASSERT_EQ(chown(s.state.c_str(), NOBODY, NOBODY), 0);
  Ran id = s.run({"id"});
  EXPECT_EQ(id.status, 0) << id.err;
  EXPECT_NE(id.err.find("la carpeta de estado " + s.folder() + " no es una carpeta suya"), std::string::npos) << id.err;
  EXPECT_EQ(id.err.find("SECRETO"), std::string::npos) << id.err;
}

}  // namespace
