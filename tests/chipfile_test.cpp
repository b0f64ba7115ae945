// The chip file: format, invalid files, atomic replace, when it is saved.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/cp437.h"
#include "platform/pc/io.h"
#include "platform/process/shutdown.h"
#include "sim/chipfile.h"
#include "sim/sim.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

using sim::ChipType;
using sim::Memory;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string record(unsigned address, unsigned type, std::initializer_list<unsigned> bytes) {
  char text[16];
  unsigned sum = unsigned(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(text, sizeof text, ":%02X%04X%02X", unsigned(bytes.size()), address, type);
  std::string out = text;
  for (unsigned b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    out += text;
    sum += b;
  }
  std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return out + text;
}
const std::string END = ":00000001FF\n";

class ChipFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = maketempdir("chipfile-");
    path = dir + "/chip.hex";
  }
  void TearDown() override {
    sim::stopsim();
    discard(dir);
  }
  // Every file in the folder, hidden ones (temporary and lock files) too.
  int entries() {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
    return n;
  }
  std::string dir, path;
};

Memory pattern(ChipType type) {
  Memory m = sim::Chip(type).mem;
  for (unsigned i = 0; i < sim::programsize(type); ++i) m.program[i] = uint16_t((i * 0x1D3) & 0x3FFF);
  for (unsigned i = 0; i < 4; ++i) m.id[i] = uint16_t(0x0F00 + i);
  m.config = 0x3FF1;
  for (unsigned i = 0; i < sim::area(type, sim::Region::Eeprom).cells; ++i) m.eeprom[i] = uint8_t(255 - 3 * i);
  return m;
}

TEST_F(ChipFile, RoundTripOfTheWholeChip) {
  for (const TestChip& t : chiptypes()) {
    ChipType type = t.sim;
    Memory m = pattern(type);
    std::string problem;
    ASSERT_TRUE(sim::writechipfile(path, type, m, problem)) << problem;
    Memory back;
    ASSERT_TRUE(sim::readchipfile(path, type, back, problem)) << problem;
    EXPECT_EQ(0, std::memcmp(&m, &back, sizeof m)) << sim::chipname(type);
  }
}

TEST_F(ChipFile, LayoutIsInhx8mOfEveryCell) {
  std::string text = sim::chiphex(ChipType::PIC16F83, sim::Chip(ChipType::PIC16F83).mem);
  EXPECT_EQ(text.substr(0, 44), ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00\n");
  EXPECT_NE(text.find("\n:1003F000"), std::string::npos);  // the last program words
  EXPECT_EQ(text.find("\n:10040000"), std::string::npos);  // and no more
  EXPECT_NE(text.find("\n:08400000FF3FFF3FFF3FFF3F"), std::string::npos);  // ID words
  EXPECT_NE(text.find("\n:02400E00FF3F72\n"), std::string::npos);       // configuration
  EXPECT_NE(text.find("\n:10420000FF00FF00"), std::string::npos);       // EEPROM as words
  EXPECT_NE(text.find("\n:10427000FF00"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - END.size()), END);
}

// Every cell of the type's memories, each a value of its own.
Memory everycell(ChipType type) {
  Memory m = sim::Chip(type).mem;
  for (const sim::Area& a : sim::addressmap(type))
    for (unsigned i = 0; i < a.cells; ++i) sim::setcell(m, {a.region, i}, uint16_t(((a.first + i) * 0x1D3 + 7) & a.widest));
  return m;
}

// A successor's whole chip: its own memories and no others, read back
// alike, and read by gputils and srecord as a file of their own.
TEST_F(ChipFile, EachSuccessorsFileHoldsItsOwnMemoriesForOtherToolsToo) {
  const std::string gpdasm = toolpath("gpdasm"), srec_cat = toolpath("srec_cat");
  ASSERT_NE(gpdasm, "") << "gpdasm is missing (Debian package gputils)";
  ASSERT_NE(srec_cat, "") << "srec_cat is missing (Debian package srecord)";
  for (const sim::TypeFacts& f : sim::alltypes()) {
    if (f.family == sim::Family::PIC16F84) continue;
    SCOPED_TRACE(f.name);
    Memory m = everycell(f.type);
    std::string problem;
    ASSERT_TRUE(sim::writechipfile(path, f.type, m, problem)) << problem;
    Memory back;
    ASSERT_TRUE(sim::readchipfile(path, f.type, back, problem)) << problem;
    EXPECT_EQ(0, std::memcmp(&m, &back, sizeof m));

    const std::string text = slurp(path);
    char last[16];
    std::snprintf(last, sizeof last, "\n:10%04X00", 2 * f.programwords - 16);
    EXPECT_NE(text.find(last), std::string::npos);                                   // the last program words
    std::snprintf(last, sizeof last, "\n:10%04X00", 2 * f.programwords);
    EXPECT_EQ(text.find(last), std::string::npos);                                   // and no more
    EXPECT_EQ(text.find("\n:02401000") != std::string::npos, f.config2);              // CONFIG2
    std::snprintf(last, sizeof last, "\n:10%04X00", 0x4200 + 2 * f.eeprombytes - 16);
    EXPECT_EQ(text.find(last) != std::string::npos, f.eeprombytes > 0);             // the last EEPROM bytes
    std::snprintf(last, sizeof last, "\n:10%04X00", 0x4200 + 2 * f.eeprombytes);
    EXPECT_EQ(text.find(last), std::string::npos);                                   // and no more

    RunOptions tool;
    tool.binary = gpdasm;
    Ran r = Child({"-p", "p" + std::string(f.name).substr(3), path}, tool).wait();
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<unsigned> words = {0u, f.programwords - 1u, 0x2000u, 0x2003u, 0x2007u};
    if (f.config2) words.push_back(0x2008);
    for (unsigned a : words) {
      sim::Cell cell;
      ASSERT_TRUE(sim::findcell(f.type, a, cell));
      char line[16];
      std::snprintf(line, sizeof line, "%04x:  %04x", a, sim::cellvalue(m, cell));
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out.substr(0, 400);
    }
    tool.binary = srec_cat;
    r = Child({path, "-intel", "-o", "-", "-intel"}, tool).wait();
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(sim::parsechiphex(r.out, f.type, back, problem)) << problem;
    EXPECT_EQ(0, std::memcmp(&m, &back, sizeof m));
  }
}

TEST_F(ChipFile, AMissingFileIsAnErasedChip) {
  Memory m = pattern(ChipType::PIC16F84);
  std::string problem;
  ASSERT_TRUE(sim::readchipfile(path, ChipType::PIC16F84, m, problem));
  sim::Chip erased(ChipType::PIC16F84);
  EXPECT_EQ(0, std::memcmp(&m, &erased.mem, sizeof m));
  EXPECT_EQ(entries(), 0);  // and reading does not create it
}

TEST_F(ChipFile, AcceptsWhatOtherToolsWrite) {
  // Lower case, CR LF, a blank line, an upper address record of 0, cells
  // not named stay erased.
  std::string text = ":020000040000fa\r\n" + record(0x0002, 0, {0x34, 0x12}) + "\r\n" +
                     record(0x400E, 0, {0xF1, 0x3F}) + record(0x4202, 0, {0x5A, 0x00}) + END;
  for (auto& ch : text)
    if (ch >= 'A' && ch <= 'F') ch = char(ch - 'A' + 'a');
  Memory m;
  std::string problem;
  ASSERT_TRUE(sim::parsechiphex(text, ChipType::PIC16F84, m, problem)) << problem;
  EXPECT_EQ(m.program[0], 0x3FFF);
  EXPECT_EQ(m.program[1], 0x1234);
  EXPECT_EQ(m.config, 0x3FF1);
  EXPECT_EQ(m.eeprom[1], 0x5A);
  EXPECT_EQ(m.eeprom[0], 0xFF);
}

TEST_F(ChipFile, InvalidFilesAreRefusedWithTheProblem) {
  struct Case {
    ChipType type;
    std::string text, problem;
  } cases[] = {
      {ChipType::PIC16F84, "PROGRAM\n", "línea 1: no es un registro Intel HEX"_cp},
      {ChipType::PIC16F84, ":0200000034127\n" + END, "línea 1: no es un registro Intel HEX"_cp},
      {ChipType::PIC16F84, ":02000000341G00\n" + END, "línea 1: no es un registro Intel HEX"_cp},
      {ChipType::PIC16F84, record(0, 0, {1, 2}) + ":02000000341200\n" + END, "línea 2: suma de control incorrecta"_cp},
      {ChipType::PIC16F84, ":03000000341200\n" + END, "línea 1: su longitud no es la que dice su cuenta de bytes"_cp},
      {ChipType::PIC16F83, record(0x0400, 0, {0, 0}) + END, "línea 1: la palabra 0x0200 está fuera del PIC16F83"_cp},
      {ChipType::PIC16F84, record(0x0800, 0, {0, 0}) + END, "línea 1: la palabra 0x0400 está fuera del PIC16F84"_cp},
      {ChipType::PIC16F84, record(0x4008, 0, {0xFF, 0x3F}) + END, "línea 1: la palabra 0x2004 está fuera"_cp},
      {ChipType::PIC16F84, record(0x4280, 0, {0xFF, 0x00}) + END, "línea 1: la palabra 0x2140 está fuera"_cp},
      {ChipType::PIC16F84, record(0xFFFE, 0, {0xFF, 0x3F, 0xFF}) + END, "está fuera"_cp},
      {ChipType::PIC16F84, record(0x0010, 0, {0xFF, 0x40}) + END, "línea 1: el valor en 0x0008 no cabe en su celda"_cp},
      {ChipType::PIC16F84, record(0x400E, 0, {0xFF, 0xFF}) + END, "el valor en 0x2007 no cabe"},
      {ChipType::PIC16F84, record(0x4200, 0, {0x12, 0x01}) + END, "el valor en 0x2100 no cabe"},
      {ChipType::PIC16F84, record(0, 3, {0, 0, 0, 0}) + END, "línea 1: tipo de registro que un archivo del chip no usa"_cp},
      {ChipType::PIC16F84, record(0, 4, {0, 1}) + END, "línea 1: dirección fuera del PIC"_cp},
      {ChipType::PIC16F84, record(0, 0, {0xFF, 0x3F}), "falta el registro de fin de archivo"},
  };
  for (const auto& c : cases) {
    Memory m;
    std::string problem;
    EXPECT_FALSE(sim::parsechiphex(c.text, c.type, m, problem)) << c.text;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << " -> " << problem;
  }
  // A file that is no chip stops the simulated PC from starting and is left
  // as it was.
  std::string text = record(0, 0, {1, 2}) + ":02000000341200\n" + END;
  put(path, text);
  struct stat before, after;
  stat(path.c_str(), &before);
  std::string problem;
  EXPECT_FALSE(sim::startsim({ChipType::PIC16F84, path}, &problem));
  EXPECT_EQ(problem, "archivo del chip " + path + ": línea 2: suma de control incorrecta"_cp);
  EXPECT_FALSE(sim::simrunning());
  stat(path.c_str(), &after);
  EXPECT_EQ(slurp(path), text);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  // Nor is anything but a regular file: it is refused without being opened
  // (a FIFO nobody writes to would block the start for ever).
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& other : {dir, fifo, std::string("/dev/zero")}) {
    const std::string why = other == dir ? ": es una carpeta" : ": no es un archivo regular";
    EXPECT_FALSE(sim::startsim({ChipType::PIC16F84, other}, &problem));
    EXPECT_EQ(problem, "archivo del chip " + other + why);
    Memory m;
    EXPECT_FALSE(sim::readchipfile(other, ChipType::PIC16F84, m, problem));
    EXPECT_EQ(problem, "archivo del chip " + other + why);
  }
}

TEST_F(ChipFile, ASignalDuringTheReadEndsTheProgram) {
  put(path, std::string(1 << 20, '\n') + END);
  EXPECT_EXIT(
      {
        platform::catchsignals();
        raise(SIGTERM);  // noted; the read acts on it
        Memory m;
        std::string problem;
        sim::readchipfile(path, ChipType::PIC16F84, m, problem);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(ChipFile, ReplaceIsAtomic) {
  std::string problem;
  ASSERT_TRUE(sim::writechipfile(path, ChipType::PIC16F84, sim::Chip(ChipType::PIC16F84).mem, problem));
  chmod(path.c_str(), 0640);
  std::string old = slurp(path);
  std::string keep = dir + "/old.hex";
  ASSERT_EQ(link(path.c_str(), keep.c_str()), 0);
  ASSERT_TRUE(sim::writechipfile(path, ChipType::PIC16F84, pattern(ChipType::PIC16F84), problem));
  // The old file was never rewritten in place: a reader holding it sees it
  // whole, the name gives the new one whole, and no temporary file is left.
  EXPECT_EQ(slurp(keep), old);
  EXPECT_EQ(slurp(path), sim::chiphex(ChipType::PIC16F84, pattern(ChipType::PIC16F84)));
  struct stat a, b;
  stat(path.c_str(), &a);
  stat(keep.c_str(), &b);
  EXPECT_NE(a.st_ino, b.st_ino);
  EXPECT_EQ(a.st_mode & 0777, 0640u);  // permissions kept
  EXPECT_EQ(entries(), 2);
  // A replace that fails leaves nothing behind.
  EXPECT_FALSE(sim::writechipfile(dir, ChipType::PIC16F84, pattern(ChipType::PIC16F84), problem));
  EXPECT_NE(problem.find("no se puede escribir"), std::string::npos);
  EXPECT_EQ(entries(), 2);
}

// Programs word 0 through the I/O space and leaves the voltage on; without
// the 10 ms the write cycle needs when cycle is false.
void programword0(uint16_t w, bool cycle = true) {
  auto control = [](byte v) { outportb(0x37A, v); };
  auto clock = [&](bool b) {
    byte d = b ? 0 : 0x02;
    control(0x08 | d | 0x01);
    control(0x08 | d);
    control(0x08 | d | 0x01);
  };
  control(0x0F);
  control(0x0B);  // voltage on, clock and data low
  for (int i = 0; i < 10; ++i) inportb(0x61);
  for (int i = 0; i < 6; ++i) clock((2 >> i) & 1);  // load data for program memory
  clock(false);
  for (int i = 0; i < 14; ++i) clock((w >> i) & 1);
  clock(false);
  for (int i = 0; i < 6; ++i) clock((8 >> i) & 1);  // begin programming
  if (cycle)
    for (int i = 0; i < 10000; ++i) inportb(0x61);  // 10 ms
}

TEST_F(ChipFile, ASaveThroughASymbolicLinkReplacesTheFileItNames) {
  std::string problem, target = dir + "/target.hex";
  ASSERT_TRUE(sim::writechipfile(target, ChipType::PIC16F84, sim::Chip(ChipType::PIC16F84).mem, problem));
  ASSERT_EQ(symlink("target.hex", path.c_str()), 0);
  EXPECT_TRUE(sim::canwritechipfile(path, problem)) << problem;
  ASSERT_TRUE(sim::writechipfile(path, ChipType::PIC16F84, pattern(ChipType::PIC16F84), problem));
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(slurp(target), sim::chiphex(ChipType::PIC16F84, pattern(ChipType::PIC16F84)));
  EXPECT_EQ(entries(), 2);
}

TEST_F(ChipFile, ADanglingSymbolicLinkGetsTheFileItNames) {
  // A chain of relative links, each relative to its own folder.
  ASSERT_EQ(mkdir((dir + "/deep").c_str(), 0755), 0);
  ASSERT_EQ(symlink("deep/next.hex", path.c_str()), 0);
  ASSERT_EQ(symlink("../target.hex", (dir + "/deep/next.hex").c_str()), 0);
  ASSERT_TRUE(sim::startsim({ChipType::PIC16F84, path}));
  EXPECT_EQ(sim::chip().mem.program[0], 0x3FFF);  // a missing file: an erased chip
  programword0(0x1234);
  outportb(0x37A, 0x0F);
  sim::stopsim();
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(slurp(dir + "/target.hex").find(":100000003412FF3F"), std::string::npos);
  EXPECT_EQ(entries(), 3);  // the link, the folder, the new file: no lock or temporary file left
}

TEST_F(ChipFile, ANameOfAnyLengthTheSystemAllowsIsSaved) {
  const std::string longest = dir + "/" + std::string(251, 'c') + ".hex";  // 255 characters
  for (const std::string& file : {longest, dir + "/c"}) {
    std::string problem;
    EXPECT_TRUE(sim::canwritechipfile(file, problem)) << problem;
    ASSERT_TRUE(sim::startsim({ChipType::PIC16F84, file}, &problem)) << problem;
    programword0(0x0555);
    outportb(0x37A, 0x0F);
    ASSERT_TRUE(sim::startsim({ChipType::PIC16F84, file}, &problem)) << problem;
    EXPECT_EQ(sim::chip().mem.program[0], 0x0555);
    sim::stopsim();
  }
  EXPECT_EQ(entries(), 2);
}

TEST_F(ChipFile, OneRunAtATimeOnAChipFile) {
  std::string problem;
  const std::string inuse = "archivo del chip " + path + ": en uso por otra ejecución de velko"_cp;
  auto another = [&] {
    sim::ChipLock second;
    return second.take(path, problem);
  };
  // While the file does not exist yet, through its first save, while it
  // is replaced by later ones, through a symbolic link to it.
  ASSERT_TRUE(sim::startsim({ChipType::PIC16F84, path}));
  EXPECT_FALSE(another());
  EXPECT_EQ(problem, inuse);
  for (uint16_t w : {0x1111, 0x2222}) {
    programword0(w);
    outportb(0x37A, 0x0F);
    EXPECT_FALSE(another()) << w;
  }
  std::string link = dir + "/link.hex";
  ASSERT_EQ(symlink("chip.hex", link.c_str()), 0);
  sim::ChipLock vialink;
  EXPECT_FALSE(vialink.take(link, problem));
  EXPECT_EQ(problem, "archivo del chip " + link + ": en uso por otra ejecución de velko"_cp);
  // A second simulated PC on the file is refused, and leaves it as it was.
  std::string before = slurp(path);
  sim::stopsim();
  sim::ChipLock first;
  ASSERT_TRUE(first.take(path, problem));
  EXPECT_FALSE(sim::startsim({ChipType::PIC16F84, path}, &problem));
  EXPECT_EQ(problem, inuse);
  EXPECT_EQ(slurp(path), before);
  first.release();
  EXPECT_TRUE(another()) << problem;
  EXPECT_EQ(entries(), 2);  // the chip file and the link: the lock file went with its run
}

TEST_F(ChipFile, ASaveKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to another user";
  put(path, sim::chiphex(ChipType::PIC16F84, sim::Chip(ChipType::PIC16F84).mem));
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  ASSERT_TRUE(sim::startsim({ChipType::PIC16F84, path}));
  programword0(0x1234);
  outportb(0x37A, 0x0F);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_NE(slurp(path).find(":100000003412FF3F"), std::string::npos);
}

// Runs check as an ordinary user (as root: in a child that has become
// nobody) and gives its exit status: 0 when check held.
int asuser(const std::function<bool()>& check) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(check() ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(ChipFile, AFileASaveCouldNotReplaceIsRefused) {
  // A folder everyone may write in, holding a chip file.
  chmod(dir.c_str(), 0755);
  std::string shared = dir + "/shared", file = shared + "/chip.hex";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  chmod(shared.c_str(), 0777);
  put(file, sim::chiphex(ChipType::PIC16F84, pattern(ChipType::PIC16F84)));
  auto refused = [&](const std::string& why) {
    return [&file, why] {
      std::string problem;
      return !sim::canwritechipfile(file, problem) && problem == "archivo del chip " + file + ": no se puede escribir: " + why;
    };
  };
  auto allowed = [&file] {
    std::string problem;
    return sim::canwritechipfile(file, problem);
  };
  // Made read-only: the folder would let a new file be renamed over it.
  chmod(file.c_str(), 0444);
  EXPECT_EQ(asuser(refused("permiso denegado")), 0);
  if (geteuid() != 0) return;  // the rest needs a file of another user's
  chmod(file.c_str(), 0666);
  EXPECT_EQ(asuser(allowed), 0);
  // Another user's file in a sticky folder (a shared /tmp).
  chmod(shared.c_str(), 01777);
  EXPECT_EQ(asuser(refused("es de otro usuario")), 0);
}

TEST_F(ChipFile, SavedWhenTheVoltageGoesOffAndReadAtStart) {
  ASSERT_TRUE(sim::startsim({ChipType::PIC16F84, path}));
  programword0(0x1234);
  EXPECT_EQ(entries(), 1);  // the lock file that stands for the missing chip file
  outportb(0x37A, 0x0F);
  ASSERT_EQ(entries(), 2);
  EXPECT_NE(slurp(path).find(":100000003412FF3F"), std::string::npos);
  ASSERT_TRUE(sim::startsim({ChipType::PIC16F84, path}));
  EXPECT_EQ(entries(), 1);  // the chip file itself is locked now
  EXPECT_EQ(sim::chip().mem.program[0], 0x1234);
  EXPECT_EQ(sim::chip().mem.program[1], 0x3FFF);
  // Nothing changed: nothing written.
  outportb(0x37A, 0x0B);
  outportb(0x37A, 0x0F);
  EXPECT_EQ(entries(), 1);
}

TEST_F(ChipFile, SavedAtExitAndTheViolationsReported) {
  EXPECT_EXIT(
      {
        sim::startsim({ChipType::PIC16F84, path});
        programword0(0x0555, false);
        outportb(0x37A, 0x0A);     // a clock edge at once
        inportb(0x61);
        platform::exitprogram(0);       // with the voltage still on
      },
      ::testing::ExitedWithCode(0),
      "^velko: PIC simulado, a los 0\\.000[0-9]+ s: flanco de reloj 1\\.000 us despues de la orden 8 "
      "\\(programar\\) \\(al menos 10\\.000 ms\\): palabra 0x0000 queda sin definir\n"
      "velko: PIC simulado, a los 0\\.000[0-9]+ s: tension de programacion todavia encendida al terminar el "
      "programa\n$");
  Memory m;
  std::string problem;
  ASSERT_TRUE(sim::readchipfile(path, ChipType::PIC16F84, m, problem)) << problem;
  EXPECT_EQ(m.program[0], 0x3AAA);  // undefined: the complement
}

TEST_F(ChipFile, ACleanRunPrintsNothing) {
  EXPECT_EXIT(
      {
        sim::startsim({ChipType::PIC16F84, path});
        programword0(0x0555);
        outportb(0x37A, 0x0F);
        platform::exitprogram(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  EXPECT_NE(slurp(path).find(":100000005505FF3F"), std::string::npos);
}

TEST_F(ChipFile, ASaveThatFailsIsSaidAtOnceAndFailsTheRunWhenTheChipIsLost) {
  // In a death test the locale is C: CP437's accented letters come as
  // their ASCII stand-ins.
  const std::string failed = "velko: archivo del chip " + path + ": no se puede escribir: no existe\n";
  EXPECT_EXIT(
      {
        sim::startsim({ChipType::PIC16F84, path});
        auto cycle = [](uint16_t w, const char* after) {
          programword0(w);
          outportb(0x37A, 0x0F);  // voltage off: saved
          std::fputs(after, stderr);
        };
        std::string folder = path.substr(0, path.rfind('/'));
        std::filesystem::remove_all(folder);
        cycle(0x1111, "-- the run goes on\n");
        cycle(0x1112, "-- said once\n");
        mkdir(folder.c_str(), 0700);
        cycle(0x2222, "-- saved\n");
        std::filesystem::remove_all(folder);
        cycle(0x3333, "-- failing again\n");
        platform::exitprogram(0);
      },
      ::testing::ExitedWithCode(2),
      "^" + failed + "-- the run goes on\n-- said once\nvelko: archivo del chip " + path + ": se guardo de nuevo\n-- saved\n" +
          failed + "-- failing again\n" + failed.substr(0, failed.size() - 1) +
          "; se pierden los ultimos cambios del PIC\n$");
  // A run whose last save worked ends as it would have.
  mkdir(dir.c_str(), 0700);  // the run above removed it
  EXPECT_EXIT(
      {
        sim::startsim({ChipType::PIC16F84, path});
        std::filesystem::remove_all(dir);
        programword0(0x1111);
        outportb(0x37A, 0x0F);
        mkdir(dir.c_str(), 0700);
        platform::exitprogram(0);
      },
      ::testing::ExitedWithCode(0), "^" + failed + "velko: archivo del chip " + path + ": se guardo de nuevo\n$");
}

}  // namespace
