// What velko writes, and what it echoes, through the real binary on the
// simulated programmer: read's output, the chip file and the trace where
// they must not be replaced, followed or blocked on, where a write fails;
// arguments that could mangle or forge a line; a flood of skipped lines.
// Each case ends with its status, a line on stderr, and the file as it must
// be afterwards.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/causelines.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

const std::string BLINK = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";
constexpr long NOBODY = 65534;
// Runs the program in a mount namespace of its own without /proc. Not in
// a sanitizer build: the sanitizers' runtime reads its options and stops
// the threads for its leak check through /proc.
#if defined(__SANITIZE_ADDRESS__)
const std::vector<std::string> NOPROC = {};
#else
const std::vector<std::string> NOPROC = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                         "umount -l /proc && exec \"$0\" \"$@\""};
#endif

// A scratch folder with a chip file's name in it, and what a case leaves
// running there (the reader of a FIFO).
struct Scene {
  TempDir dir;
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
  std::string chipfile = at("chip.hex");
  std::string fifo = at("fifo");
  std::thread reader;
  std::string got;  // what the reader read

  // Reads the FIFO to its end in a thread of its own.
  void readfifo() {
    mkfifo(fifo.c_str(), 0600);
    reader = std::thread([this] { got = readfile(fifo); });
  }
  // The reader's end: a writer that comes and goes lets it end even when
  // the program never opened the FIFO.
  void endreader() {
    if (!reader.joinable()) return;
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    reader.join();
  }
};

struct stat lstatof(const std::string& path) {
  struct stat st = {};
  lstat(path.c_str(), &st);
  return st;
}
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0 || errno != ENOENT; }

std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename());
  return out;
}

// A private folder of root's holding a file, and a shared sticky one where
// another user plants links into it.
void plant(Scene& s, const std::string& name, const std::string& target) {
  mkdir(s.at("private").c_str(), 0700);
  s.dir.write("private/important.txt", "important\n");
  mkdir(s.at("shared").c_str(), 0777);
  chmod(s.at("shared").c_str(), 01777);
  symlink(target.c_str(), s.at("shared/" + name).c_str());
  lchown(s.at("shared/" + name).c_str(), NOBODY, NOBODY);
}

struct Case {
  const char* name;
  bool root;  // makes device nodes or plants another user's links
  std::function<std::vector<std::string>(Scene&, RunOptions&)> setup;  // the arguments
  int status;
  std::string err;  // a part of stderr ("" for none at all)
  std::function<void(Scene&, const Ran&)> after;
};

// Every case, those that need root (root) or those that do not.
void runcases(bool root) {
  // What read gives of an erased PIC16F84.
  TempDir refdir;
  RunOptions refoptions;
  refoptions.env["VKSIM"] = refdir.path() + "/chip.hex";
  const std::string erased = runvelko({"read", "-d", "16F84", "-"}, refoptions).out;
  ASSERT_EQ(erased.rfind(":020000040000FA\n", 0), 0u) << erased;
  const std::string blink = readfile(BLINK);
  auto read = [](const std::string& file) { return std::vector<std::string>{"read", "-q", "-d", "16F84", file}; };
  // read through a link another user planted in a shared folder, to
  // target; and the check that the private file is as it was.
  auto planted = [&read](const char* name, const char* target, const char* file) {
    return [&read, name, target, file](Scene& s, RunOptions&) {
      plant(s, name, s.at(target));
      return read(s.at(file));
    };
  };
  auto untouched = [](Scene& s, const Ran&) { EXPECT_EQ(readfile(s.at("private/important.txt")), "important\n"); };
  // A copy of the memory device 1:minor (/dev/null, /dev/full), read into;
  // and the check that it is still that device afterwards.
  auto device = [&](unsigned minor) {
    return [&read, minor](Scene& s, RunOptions&) {
      mknod(s.at("dev").c_str(), S_IFCHR | 0666, makedev(1, minor));
      return read(s.at("dev"));
    };
  };
  // read into a FIFO its reader reads; and the check that it got the HEX.
  auto intofifo = [&read](const std::vector<std::string>& prefix) {
    return [&read, prefix](Scene& s, RunOptions& o) {
      o.prefix = prefix;
      s.readfifo();
      return read(s.fifo);
    };
  };
  auto fifogot = [&erased](Scene& s, const Ran&) {
    s.endreader();
    EXPECT_EQ(s.got, erased);
    EXPECT_TRUE(S_ISFIFO(lstatof(s.fifo).st_mode));
  };
  auto isdevice = [](unsigned minor) {
    return [minor](Scene& s, const Ran&) {
      struct stat st = lstatof(s.at("dev"));
      EXPECT_TRUE(S_ISCHR(st.st_mode));
      EXPECT_EQ(st.st_rdev, makedev(1, minor));
    };
  };

  const Case cases[] = {
      // ---- read's output that is not a regular file ----
      {"a copy of /dev/null: written into, still the device", true, device(3), 0, "", isdevice(3)},
      {"a copy of /dev/full: written into, its error said", true, device(7), 2,
       "dev: no se puede escribir: no queda espacio en el disco\n", isdevice(7)},
      {"a FIFO: its reader gets the HEX", false, intofifo({}), 0, "", fifogot},
      {"/dev/stdout into a pipe: as -", false, [&](Scene&, RunOptions&) { return read("/dev/stdout"); }, 0, "",
       [&](Scene&, const Ran& r) { EXPECT_EQ(r.out, erased); }},
      {"a folder", false, [&](Scene& s, RunOptions&) { return read(s.dir.path()); }, 2,
       ": no se puede escribir: es una carpeta\n", nullptr},
      {"a symbolic-link loop: the link stays", false,
       [&](Scene& s, RunOptions&) {
         symlink("loop2", s.at("loop1").c_str());
         symlink("loop1", s.at("loop2").c_str());
         return read(s.at("loop1"));
       },
       2, "loop1: no se puede escribir: demasiados enlaces\n",
       [](Scene& s, const Ran&) { EXPECT_TRUE(S_ISLNK(lstatof(s.at("loop1")).st_mode)); }},
      {"a socket", false,
       [&](Scene& s, RunOptions&) {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr = {};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, s.at("sock").c_str(), sizeof addr.sun_path - 1);
         bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
         close(fd);
         return read(s.at("sock"));
       },
       2, "sock: no se puede escribir: no es un archivo regular, ni un dispositivo de caracteres, ni una FIFO\n",
       [](Scene& s, const Ran&) { EXPECT_TRUE(S_ISSOCK(lstatof(s.at("sock")).st_mode)); }},
      {"a file of mode 0444, as an ordinary user: unchanged", false,
       [&](Scene& s, RunOptions& o) {
         chmod(s.dir.path().c_str(), 0777);
         s.dir.write("ro.hex", "old\n");
         chmod(s.at("ro.hex").c_str(), 0444);
         if (geteuid() == 0) o.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
         return read(s.at("ro.hex"));
       },
       2, "ro.hex: no se puede escribir: permiso denegado\n",
       [](Scene& s, const Ran&) { EXPECT_EQ(readfile(s.at("ro.hex")), "old\n"); }},

      // ---- symbolic links another user planted in a shared folder ----
      {"a planted link: its target unchanged", true, planted("out.hex", "private/important.txt", "shared/out.hex"), 2,
       "shared/out.hex, de otro usuario en una carpeta compartida (sticky), no se sigue\n", untouched},
      {"a planted dangling link: nothing made where it points", true,
       planted("new.hex", "private/new.txt", "shared/new.hex"), 2, "no se sigue\n",
       [](Scene& s, const Ran&) { EXPECT_FALSE(exists(s.at("private/new.txt"))); }},
      {"a planted link among the folders", true, planted("dir", "private", "shared/dir/important.txt"), 2,
       "shared/dir, de otro usuario en una carpeta compartida (sticky), no se sigue\n", untouched},
      {"a planted link as the chip file: no file or lock file made where it points", true,
       [&](Scene& s, RunOptions& o) {
         plant(s, "chip.hex", s.at("private/chip.hex"));
         o.env["VKSIM"] = s.at("shared/chip.hex");
         return std::vector<std::string>{"erase"};
       },
       2, "chip.hex: no se puede escribir: el enlace simbólico ",
       [](Scene& s, const Ran&) { EXPECT_EQ(names(s.at("private")), std::vector<std::string>{"important.txt"}); }},

      // ---- a trace that is one of the run's own files, or no regular file ----
      {"VKTRACE naming the input file: it is unchanged", false,
       [&](Scene& s, RunOptions& o) {
         o.env["VKTRACE"] = s.dir.write("blink.hex", blink);
         return std::vector<std::string>{"write", "-q", "-d", "16F84", s.at("blink.hex")};
       },
       2, "blink.hex: es el archivo de entrada\n",
       [&](Scene& s, const Ran&) {
         EXPECT_EQ(readfile(s.at("blink.hex")), blink);
         EXPECT_FALSE(exists(s.chipfile));  // the chip was never touched
       }},
      {"VKTRACE naming read's output", false,
       [&](Scene& s, RunOptions& o) {
         o.env["VKTRACE"] = s.at("out.hex");
         return read(s.at("./out.hex"));
       },
       2, "out.hex: es el archivo de salida\n", [](Scene& s, const Ran&) { EXPECT_FALSE(exists(s.at("out.hex"))); }},
      {"VKTRACE naming a chip file not there yet", false,
       [&](Scene& s, RunOptions& o) {
         o.env["VKTRACE"] = s.chipfile;
         return std::vector<std::string>{"erase"};
       },
       2, "chip.hex: es el archivo del chip\n", [](Scene& s, const Ran&) { EXPECT_FALSE(exists(s.chipfile)); }},
      // Opened, it would block until the runner's deadline killed the run.
      {"VKTRACE naming a FIFO nobody reads: refused at once, the voltage never on", false,
       [&](Scene& s, RunOptions& o) {
         mkfifo(s.fifo.c_str(), 0600);
         o.env["VKTRACE"] = s.fifo;
         return std::vector<std::string>{"write", "-q", "-d", "16F84", BLINK};
       },
       2, "fifo: no es un archivo regular\n",
       [](Scene& s, const Ran& r) {
         EXPECT_EQ(r.err.find("PIC simulado"), std::string::npos);  // no violation, no voltage left on
         EXPECT_FALSE(exists(s.chipfile));
       }},

      {"a trace whose file system stops taking it midway: said at once, status 2, the chip written", false,
       [&](Scene& s, RunOptions& o) {
         o.env["VKTRACE"] = s.at("run.vcd");
         o.prefix = {"/usr/bin/prlimit", "--fsize=100000"};  // the trace of blink.hex is about 150 kB
         return std::vector<std::string>{"write", "-q", "-d", "16F84", BLINK};
       },
       2, "run.vcd: no se puede escribir: archivo demasiado grande\n",
       [&](Scene& s, const Ran& r) {
         EXPECT_NE(r.out.find("Programación completa. 31 palabras"), std::string::npos) << r.out;
         ChipImage chip;
         std::map<unsigned, unsigned> words;
         std::string problem;
         ASSERT_TRUE(readchip(s.chipfile, 1024, chip, problem)) << problem;
         ASSERT_TRUE(hexwords(blink, words, problem)) << problem;
         for (const auto& [a, v] : words) {
           if (a < 1024) {
             EXPECT_EQ(chip.program[a], v) << a;
           }
         }
         std::string trace = readfile(s.at("run.vcd"));
         EXPECT_GT(trace.size(), 90'000u);
         EXPECT_EQ(trace.back(), '\n');  // cut back to its last whole line
       }},

      // ---- the file size limit (ulimit -f): the write fails, nothing is cut or left ----
      {"read past the file size limit: the old file kept, no temporary file left", false,
       [&](Scene& s, RunOptions& o) {
         s.dir.write("out.hex", "old\n");
         o.prefix = {"/usr/bin/prlimit", "--fsize=1000"};  // the HEX of a 16F84 is about 3 kB
         return read(s.at("out.hex"));
       },
       2, "out.hex: no se puede escribir: archivo demasiado grande\n",
       [](Scene& s, const Ran&) {
         EXPECT_EQ(readfile(s.at("out.hex")), "old\n");
         EXPECT_EQ(names(s.dir.path()), std::vector<std::string>{"out.hex"});
       }},
      {"read - into a file past the file size limit", false,
       [&](Scene& s, RunOptions& o) {
         o.stdoutpath = s.dir.write("big.hex", "");
         o.prefix = {"/usr/bin/prlimit", "--fsize=1000"};
         return read("-");
       },
       2, "velko: salida estándar: no se puede escribir: archivo demasiado grande\n", nullptr},
      {"a chip file past the file size limit: its last changes said lost, the old one kept", false,
       [&](Scene& s, RunOptions& o) {
         ChipImage old = erasedchip(1024);
         old.program[0] = 0x1234;
         s.dir.write("chip.hex", chiptext(old));
         o.prefix = {"/usr/bin/prlimit", "--fsize=1000"};
         return std::vector<std::string>{"write", "-q", "-d", "16F84", BLINK};
       },
       2, "chip.hex: no se puede escribir: archivo demasiado grande; se pierden los últimos cambios del PIC\n",
       [](Scene& s, const Ran& r) {
         EXPECT_NE(r.out.find("Programación completa."), std::string::npos) << r.out;
         ChipImage chip;
         std::string problem;
         ASSERT_TRUE(readchip(s.chipfile, 1024, chip, problem)) << problem;
         EXPECT_EQ(chip.program[0], 0x1234u);
         EXPECT_EQ(names(s.dir.path()), std::vector<std::string>{"chip.hex"});
       }},

      // ---- without /proc: a standard stream is known by its name ----
      {"/dev/stdout into a pipe, /proc not mounted", true,
       [&](Scene&, RunOptions& o) {
         o.prefix = NOPROC;
         return read("/dev/stdout");
       },
       0, "", [&](Scene&, const Ran& r) { EXPECT_EQ(r.out, erased); }},
      {"a FIFO, /proc not mounted", true, intofifo(NOPROC), 0, "", fifogot},

      // ---- stdout that fails ----
      {"read - into /dev/full", false,
       [&](Scene&, RunOptions& o) {
         o.stdoutpath = "/dev/full";
         return read("-");
       },
       2, "velko: salida estándar: no se puede escribir: no queda espacio en el disco\n", nullptr},
      {"read - into a pipe whose reader has gone", false,
       [&](Scene&, RunOptions& o) {
         o.stdoutbroken = true;
         return read("-");
       },
       2, "velko: salida estándar: no se puede escribir: tubería rota\n", nullptr},
      {"id into a pipe whose reader has gone (velko id | head -1)", false,
       [&](Scene&, RunOptions& o) {
         o.stdoutbroken = true;
         o.env["VKCHIP"] = "16F84A";
         return std::vector<std::string>{"id"};
       },
       2, "velko: salida estándar: no se puede escribir: tubería rota\n", nullptr},
      {"-V into /dev/full", false,
       [&](Scene&, RunOptions& o) {
         o.stdoutpath = "/dev/full";
         return std::vector<std::string>{"-V"};
       },
       2, "velko: salida estándar: no se puede escribir: no queda espacio en el disco\n", nullptr},
      {"--help into /dev/full", false,
       [&](Scene&, RunOptions& o) {
         o.stdoutpath = "/dev/full";
         return std::vector<std::string>{"--help"};
       },
       2, "velko: salida estándar: no se puede escribir: no queda espacio en el disco\n", nullptr},

      // ---- arguments echoed ----
      {"an option given a value it takes none of", false,
       [&](Scene&, RunOptions&) { return std::vector<std::string>{"--force=yes", "erase"}; }, 2,
       "velko: --force=yes: la opción no admite valor\n", nullptr},
      {"the same, for an option without a letter", false,
       [&](Scene&, RunOptions&) { return std::vector<std::string>{"--incremental=1", "erase"}; }, 2,
       "velko: --incremental=1: la opción no admite valor\n", nullptr},
      {"an argument as typed", false,
       [&](Scene&, RunOptions&) { return std::vector<std::string>{"-d", "é", "blank"}; }, 2,
       "velko: tipo de PIC desconocido: é (", nullptr},
      {"a newline and an escape sequence escaped, on one line", false,
       [&](Scene&, RunOptions&) { return std::vector<std::string>{"-d", "a\nb\x1b[2Jboom\xff", "blank"}; }, 2,
       "velko: tipo de PIC desconocido: a\\nb\\x1b[2Jboom\\xff (",
       [](Scene&, const Ran& r) { EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1); }},
      {"a file name CP437 lacks a character of", false,
       [&](Scene& s, RunOptions&) {
         return std::vector<std::string>{"write", "-d", "16F84", s.at("€.hex")};
       },
       2, "€.hex: No se puede abrir el archivo.\n", nullptr},

      // ---- a flood of skipped lines ----
      // The command line reads 1023 characters at a time: 9776 pieces.
      {"a 10 MB line that is no record: ten messages and how many more", false,
       [&](Scene& s, RunOptions&) {
         s.dir.write("long.hex", std::string(10'000'000, 'x') + "\n" + blink);
         return std::vector<std::string>{"write", "-q", "-d", "16F84", s.at("long.hex")};
       },
       0, "velko: No se muestran otros 9766 mensajes «Línea Invalida (omitida)».\n",
       [](Scene&, const Ran& r) {
         EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 11) << r.err.substr(0, 2000);
       }},
  };
  for (const Case& c : cases) {
    if (c.root != root) continue;
    SCOPED_TRACE(c.name);
    Scene s;
    RunOptions o;
    o.env["VKSIM"] = s.chipfile;
    std::vector<std::string> args = c.setup(s, o);
    Ran r = runvelko(args, o);
    EXPECT_EQ(r.status, c.status) << r.err;
    // The erased PIC16F84 each reads proves no chip there: said, and
    // nothing else.
    if (c.err.empty()) EXPECT_EQ(r.err, r.status == 0 ? noanswer("16F84") : "");
    else EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err.substr(0, 2000);
    if (c.after) c.after(s, r);
    s.endreader();
  }
}

TEST(Outputs, WhatVelkoWritesAndEchoes) { runcases(false); }

TEST(Outputs, WhatVelkoWritesAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make device nodes and plant another user's links";
  runcases(true);
}

// read into a FIFO waits for its reader, as cat does; a signal still ends
// it at once (tests/cliread_test.cpp: with the voltage off meanwhile).
TEST(Outputs, AReadIntoAFifoNobodyReadsEndsByASignal) {
  Scene s;
  mkfifo(s.fifo.c_str(), 0600);
  RunOptions o;
  o.env["VKSIM"] = s.chipfile;
  Child child({"read", "-q", "-d", "16F84", s.fifo}, o);
  // The chip read, the output's open waits for a reader that never comes:
  // only the signal can end it.
  ASSERT_TRUE(eventually([&] { return waitingin(child.pid()) == "wait_for_partner"; })) << waitingin(child.pid());
  child.signal(SIGTERM);
  Ran r = child.wait(5000);
  EXPECT_TRUE(r.signalled);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(r.err, "");  // the chip saw nothing amiss
  EXPECT_TRUE(S_ISFIFO(lstatof(s.fifo).st_mode));
}

// In a shared sticky folder, the user who owns both entries swaps (renameat2
// RENAME_EXCHANGE, in a loop) a link into a private folder with a FIFO
// read's output names, or with a folder on the output's path, while velko
// reads the chip: each run refuses, or writes into the FIFO or the folder
// it checked; nothing is ever written in the private folder. Run as root,
// and as a user of its own (the victim), each against another user.
enum class Swapped { Fifo, Folder };

void race(Swapped swapped, uid_t victim, const std::vector<std::string>& prefix) {
  constexpr uid_t ATTACKER = 4242;
  Scene s;
  chmod(s.dir.path().c_str(), 0755);
  mkdir(s.at("private").c_str(), 0700);
  s.dir.write("private/important.txt", "important\n");
  mkdir(s.at("shared").c_str(), 0777);
  chmod(s.at("shared").c_str(), 01777);
  mkdir(s.at("chip").c_str(), 0700);
  for (const char* mine : {"private", "private/important.txt", "chip"}) chown(s.at(mine).c_str(), victim, victim);
  const std::string entry = s.at("shared/out"), swap = s.at("shared/swap");
  const bool fifo = swapped == Swapped::Fifo;
  ASSERT_EQ(fifo ? mkfifo(entry.c_str(), 0666) : mkdir(entry.c_str(), 0777), 0);
  chmod(entry.c_str(), 0777);
  ASSERT_EQ(symlink(s.at(fifo ? "private/important.txt" : "private").c_str(), swap.c_str()), 0);
  lchown(entry.c_str(), ATTACKER, ATTACKER);
  lchown(swap.c_str(), ATTACKER, ATTACKER);
  const std::string out = fifo ? entry : entry + "/chip.hex";

  // The FIFO's reader holds it open whatever its name, and reads it all.
  int reader = fifo ? open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  ASSERT_TRUE(!fifo || reader >= 0);
  std::atomic<bool> stop = false;
  std::string got;
  std::thread reading([&] {
    char block[65536];
    while (fifo && !stop) {
      pollfd p = {reader, POLLIN, 0};
      poll(&p, 1, 10);
      for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) got.append(block, size_t(n));
    }
  });
  std::thread racing([&] {
    while (!stop) syscall(SYS_renameat2, AT_FDCWD, entry.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  });

  RunOptions o;
  o.env["VKSIM"] = s.at("chip/chip.hex");
  o.prefix = prefix;
  int wrote = 0, refused = 0;
  for (int run = 0; run < 60; ++run) {
    Ran r = runvelko({"read", "-q", "-d", "16F84", out}, o);
    if (r.status == 0) ++wrote;
    else if (r.status == 2) ++refused;
    else ADD_FAILURE() << r.status << " " << r.err;
    if (r.status == 2) {
      EXPECT_TRUE(r.err.find("no se sigue") != std::string::npos || r.err.find("cambió mientras se abría") != std::string::npos)
          << r.err;
    }
  }
  stop = true;
  racing.join();
  reading.join();
  // What the last run wrote after the reader's last look.
  char block[65536];
  for (ssize_t n; fifo && (n = read(reader, block, sizeof block)) > 0;) got.append(block, size_t(n));
  if (reader >= 0) close(reader);
  EXPECT_TRUE(readfile(s.at("private/important.txt")) == "important\n") << "the private file was written";
  EXPECT_EQ(names(s.at("private")), std::vector<std::string>{"important.txt"});
  TempDir refdir;
  RunOptions ref;
  ref.env["VKSIM"] = refdir.path() + "/chip.hex";
  const std::string erased = runvelko({"read", "-d", "16F84", "-"}, ref).out;
  if (fifo) {
    // Whole copies of the chip, one for each run that said it wrote.
    std::string copies;
    for (int i = 0; i < wrote; ++i) copies += erased;
    EXPECT_TRUE(got == copies) << got.size() << " bytes, not " << wrote << " copies";
  } else {
    // The shared folder, whatever its name now, holds the file, whole.
    std::string folder = S_ISDIR(lstatof(entry).st_mode) ? entry : swap;
    EXPECT_EQ(names(folder), std::vector<std::string>{"chip.hex"});
    EXPECT_EQ(readfile(folder + "/chip.hex"), erased);
  }
  EXPECT_GT(refused, 0);  // the racer did swap in the link while velko looked
  EXPECT_GT(wrote, 0);
}

TEST(Outputs, ARacerSwappingALinkInNeverLeadsTheWriteElsewhere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's entries";
  const std::vector<std::string> asnobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  for (Swapped swapped : {Swapped::Fifo, Swapped::Folder}) {
    SCOPED_TRACE(swapped == Swapped::Fifo ? "a FIFO" : "a folder");
    {
      SCOPED_TRACE("velko as root");
      race(swapped, 0, {});
    }
    {
      SCOPED_TRACE("velko as another user");
      race(swapped, NOBODY, asnobody);
    }
  }
}

}  // namespace
