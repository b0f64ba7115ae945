// The trace's writer (platform/trace/drain.h) on files that stall or fail: the
// side that records never waits, a signal is never held up, and a trace
// that is not whole is said at once and once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/trace/drain.h"
#include "platform/process/shutdown.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A stall no run of a test outlasts: what ends a wait is then something
// else (a signal).
constexpr int NEVER = 3'600'000;

long msince(Clock::time_point start) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Standard error into a pipe for a test's length, read as it comes.
class Stderr {
 public:
  Stderr() {
    if (pipe2(pipe_, O_CLOEXEC) != 0) std::abort();
    saved_ = dup(2);
    dup2(pipe_[1], 2);
  }
  ~Stderr() {
    dup2(saved_, 2);
    close(saved_);
    close(pipe_[0]);
    close(pipe_[1]);
  }
  // What came within ms.
  std::string within(int ms) {
    std::string got;
    pollfd p = {pipe_[0], POLLIN, 0};
    char block[4096];
    while (poll(&p, 1, ms) > 0) {
      ssize_t n = read(pipe_[0], block, sizeof block);
      if (n <= 0) break;
      got.append(block, size_t(n));
      ms = 20;  // the rest of what has come
    }
    return got;
  }

 private:
  int pipe_[2], saved_;
};

// 64 kB of whole lines, as the trace hands them over.
std::string lines() {
  std::string out;
  while (out.size() < 64 * 1024) out += "#123456789\n1!\n";
  return out;
}

TEST(TraceWriter, AReaderThatStallsHoldsUpNeitherTheRecordingNorASignal) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);  // nobody reads p[0]: the pipe takes 64 kB, then every write blocks
  Stderr err;
  {
    platform::Drain drain(p[1], "archivo de traza run.vcd", 1u << 20, NEVER);
    // Past what the pipe takes, not past the bound: all queued. Nothing
    // reads the pipe, so a put that waited for the file would never return.
    for (int i = 0; i < 8; ++i) {
      std::string chunk = lines();
      drain.put(chunk);
      EXPECT_TRUE(chunk.empty());
    }
    EXPECT_EQ(err.within(100), "");
    // The end, with a signal pending: it waits a moment, not for the
    // reader, which never reads, nor for the writer's stall, which is
    // further off than any patience.
    platform::PENDINGSIGNAL = SIGTERM;
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(drain.finish());
    EXPECT_LT(msince(start), patience(30'000));
    platform::PENDINGSIGNAL = 0;
    EXPECT_EQ(err.within(100),
              "velko: archivo de traza run.vcd: incompleto: una senal termino la ejecucion antes de que el sistema de archivos "
              "lo recibiera todo\n");
  }
  close(p[0]);  // the writer's blocked write fails now, and it ends
}

TEST(TraceWriter, AWriterThatFallsTooFarBehindDropsTheRestAndSaysSoAtOnce) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Stderr err;
  platform::Drain drain(p[1], "archivo de traza run.vcd", 1u << 20);
  for (int i = 0; i < 40; ++i) {  // 2.5 MB, and nothing reads them yet
    std::string chunk = lines();
    drain.put(chunk);
  }
  EXPECT_EQ(err.within(100),
            "velko: archivo de traza run.vcd: el sistema de archivos se quedo mas de 1 MB atras: "
            "se descarta el resto de la traza\n");
  // What the reader gets is whole lines up to the drop, and the end waits
  // for it without a signal.
  std::thread reader([&] {
    std::string got;
    char block[65536];
    for (ssize_t n; (n = read(p[0], block, sizeof block)) > 0;) got.append(block, size_t(n));
    EXPECT_GT(got.size(), 1u << 19);
    EXPECT_LE(got.size(), 2u << 20);
    EXPECT_EQ(got.back(), '\n');
  });
  EXPECT_FALSE(drain.finish());
  reader.join();
  close(p[0]);
  EXPECT_EQ(err.within(50), "");  // said once
}

TEST(TraceWriter, AWriteThatFailsIsSaidAtOnceAndOnceAndTheFileEndsWithAWholeLine) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    Stderr err;
    platform::Drain drain(full, "archivo de traza full.vcd");
    std::string chunk = lines();
    drain.put(chunk);
    EXPECT_EQ(err.within(5000), "velko: archivo de traza full.vcd: no se puede escribir: no queda espacio en el disco\n");
    chunk = lines();
    drain.put(chunk);
    EXPECT_FALSE(drain.finish());
    EXPECT_EQ(err.within(50), "");
  }
  // A file system that takes only part of a block (a disk that fills up):
  // the file is cut back to its last whole line.
  TempDir dir;
  std::string path = dir.path() + "/cut.vcd";
  EXPECT_EXIT(
      {
        rlimit limit;  // the writer takes no SIGXFSZ: the write fails with EFBIG
        limit.rlim_cur = limit.rlim_max = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        platform::Drain drain(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), "archivo de traza cut.vcd");
        std::string chunk = lines();
        drain.put(chunk);
        std::exit(drain.finish() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "^velko: archivo de traza cut.vcd: no se puede escribir: archivo demasiado grande\n$");
  std::string cut = readfile(path);
  EXPECT_EQ(cut, lines().substr(0, cut.size()));
  EXPECT_GT(cut.size(), 900u);
  EXPECT_EQ(cut.back(), '\n');
}

// A signal that comes while the program's end waits for a stalled trace
// ends the program, by that signal, at once: the writer's stall is
// further off than any patience, so only the signal can end that wait.
int ENDING[2];
void endwaitsfortrace() {
  platform::catchsignals();
  int p[2];
  if (pipe(p) != 0 || pipe(ENDING) != 0) std::exit(3);
  static platform::Drain* drain = new platform::Drain(p[1], "archivo de traza run.vcd", platform::BEHIND, NEVER);
  for (int i = 0; i < 4; ++i) {
    std::string chunk = lines();
    drain->put(chunk);
  }
  platform::atshutdown(platform::Hook::Report, [] {
    char b = 1;
    if (write(ENDING[1], &b, 1) != 1) std::exit(3);
    drain->finish();
  });
  // The signal once the end has begun to wait.
  std::thread([] {
    char b;
    if (read(ENDING[0], &b, 1) == 1) kill(getpid(), SIGTERM);
  }).detach();
  platform::exitprogram(0);
}

TEST(TraceWriter, ASignalThatComesWhileTheEndWaitsEndsTheProgramByIt) {
  Clock::time_point start = Clock::now();
  EXPECT_EXIT(endwaitsfortrace(), ::testing::KilledBySignal(SIGTERM),
              "^velko: archivo de traza run.vcd: incompleto: una senal termino la ejecucion");
  EXPECT_LT(msince(start), patience(30'000));
}

// A file system that stops answering (a frozen mount): the end waits a
// bounded time for a writer that takes nothing, then leaves it, and the
// process ends with its own status.
TEST(TraceWriter, TheEndLeavesAWriterThatTakesNothingAndTheProcessEnds) {
  Clock::time_point start = Clock::now();
  EXPECT_EXIT(
      {
        int p[2];
        if (pipe(p) != 0) std::exit(3);
        static platform::Drain* drain = new platform::Drain(p[1], "archivo de traza run.vcd", platform::BEHIND, 200);
        for (int i = 0; i < 4; ++i) {
          std::string chunk = lines();
          drain->put(chunk);
        }
        platform::atshutdown(platform::Hook::Report, [] { std::exit(drain->finish() ? 4 : 5); });
        platform::exitprogram(0);
      },
      ::testing::ExitedWithCode(5),
      "^velko: archivo de traza run.vcd: incompleto: el sistema de archivos dejo de contestar\n$");
  EXPECT_LT(msince(start), patience(30'000));
  // One that is slow but goes on is waited for, whole, however long the
  // machine leaves its reader unscheduled within the usual bound.
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Stderr err;
  std::thread reader([&] {
    char block[4096];
    for (ssize_t n; (n = read(p[0], block, sizeof block)) > 0;) usleep(2000);  // about 2 MB/s
  });
  {
    platform::Drain drain(p[1], "archivo de traza run.vcd", platform::BEHIND, platform::STALL_MS);
    for (int i = 0; i < 16; ++i) {  // 1 MB: half a second
      std::string chunk = lines();
      drain.put(chunk);
    }
    EXPECT_TRUE(drain.finish());
  }
  reader.join();
  close(p[0]);
  EXPECT_EQ(err.within(50), "");
}

}  // namespace
