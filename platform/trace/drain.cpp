#include "platform/trace/drain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <unistd.h>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/files/outfile.h"
#include "platform/process/shutdown.h"

namespace platform {

struct Drain::Shared {
  int fd;
  std::string what;
  size_t behind;
  int stallms;
  std::atomic<size_t> taken{0};  // bytes the file system has taken so far
  std::mutex m;
  std::condition_variable wake, done;
  std::string queued;     // not yet taken by the writer
  bool closing = false;   // nothing more comes
  bool finished = false;  // the writer has written all it took, and ended
  bool incomplete = false;  // said on stderr; nothing more is queued
  bool failed = false;      // a write failed; nothing more is written
};

namespace {

constexpr size_t PIECE = 64 * 1024;

// A line on stderr, whole, from either thread: CP437 text in the
// locale's set.
void say(const std::string& what, const std::string& text) {
  std::string cp437 = "velko: " + what + ": " + text + "\n";
  std::string line = cp437tolocale(cp437.data(), cp437.size());
  writefully(2, line.data(), line.size());
}

// Writes chunk, whole lines, counting in taken what the file takes; 0, or
// the errno of the write that failed, after which the file ends with its
// last whole line.
int writelines(int fd, const std::string& chunk, std::atomic<size_t>& taken) {
  size_t at = 0;
  while (at < chunk.size()) {
    // A piece at a time, so that a slow file system is seen taking them.
    ssize_t w = ::write(fd, chunk.data() + at, std::min(chunk.size() - at, PIECE));
    if (w > 0) {
      at += size_t(w);
      taken += size_t(w);
    }
    if (w > 0 || (w < 0 && errno == EINTR)) continue;
    int error = w < 0 ? errno : EIO;
    size_t eol = at ? chunk.rfind('\n', at - 1) : std::string::npos;
    off_t partial = off_t(at - (eol == std::string::npos ? 0 : eol + 1));
    off_t end = lseek(fd, 0, SEEK_CUR);  // fails on a pipe: nothing to cut there
    if (end >= partial && partial > 0) {
      int ignored = ftruncate(fd, end - partial);
      (void)ignored;
    }
    return error;
  }
  return 0;
}

}  // namespace

Drain::Drain(int fd, std::string what, size_t behind, int stallms) : s_(std::make_shared<Shared>()) {
  s_->fd = fd;
  s_->what = std::move(what);
  s_->behind = behind;
  s_->stallms = stallms;
  // The writer takes no signal: they all go to the program's own thread,
  // whose blocking calls they must interrupt.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  writer_ = std::thread(write, s_);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Drain::write(const std::shared_ptr<Shared>& s) {
  std::unique_lock<std::mutex> lock(s->m);
  for (;;) {
    s->wake.wait(lock, [&] { return !s->queued.empty() || s->closing; });
    if (s->queued.empty()) break;
    std::string chunk;
    chunk.swap(s->queued);
    bool writing = !s->failed;
    lock.unlock();
    int error = writing ? writelines(s->fd, chunk, s->taken) : 0;
    lock.lock();
    if (error) {
      s->failed = true;
      bool first = !s->incomplete;
      s->incomplete = true;
      lock.unlock();
      if (first) say(s->what, "no se puede escribir: " + systemreason(error));
      lock.lock();
    }
  }
  s->finished = true;
  s->done.notify_all();
}

void Drain::put(std::string& lines) {
  bool behind = false;
  {
    std::lock_guard<std::mutex> lock(s_->m);
    if (!s_->incomplete && s_->queued.size() + lines.size() > s_->behind) behind = s_->incomplete = true;
    if (!s_->incomplete) {
      if (s_->queued.empty()) s_->queued.swap(lines);
      else s_->queued += lines;
      s_->wake.notify_one();
    }
  }
  lines.clear();
  if (behind)
    say(s_->what, "el sistema de archivos se quedó más de "_cp + std::to_string(s_->behind >> 20) +
                      " MB atrás: se descarta el resto de la traza"_cp);
}

bool Drain::finish() {
  if (!writer_.joinable()) return complete_;
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(s_->m);
  s_->closing = true;
  s_->wake.notify_one();
  Clock::time_point deadline = Clock::time_point::max();
  size_t taken = s_->taken;
  Clock::time_point moved = Clock::now();  // when the file last took something
  bool stalled = false;
  while (!s_->finished && Clock::now() < deadline) {
    if (PENDINGSIGNAL && deadline == Clock::time_point::max())
      deadline = Clock::now() + std::chrono::milliseconds(GRACE_MS);
    s_->done.wait_for(lock, std::chrono::milliseconds(5));
    if (s_->taken != taken) {
      taken = s_->taken;
      moved = Clock::now();
    } else if (Clock::now() - moved >= std::chrono::milliseconds(s_->stallms)) {
      stalled = true;
      break;
    }
  }
  bool cut = !s_->finished, first = cut && !s_->incomplete;
  if (cut) s_->incomplete = true;
  complete_ = !s_->incomplete;
  lock.unlock();
  if (cut) {
    // Blocked in a write that may never return: the end of the process
    // ends it, and its descriptor.
    writer_.detach();
    if (first && stalled && !PENDINGSIGNAL)
      say(s_->what, "incompleto: el sistema de archivos dejó de contestar"_cp);
    else if (first)
      say(s_->what, "incompleto: una señal terminó la ejecución antes de que el sistema de archivos lo recibiera todo"_cp);
    if (PENDINGSIGNAL) yieldtosignal();
    return false;
  }
  writer_.join();
  int error = ::close(s_->fd) != 0 && errno != EINTR ? errno : 0;
  if (error && complete_) {
    complete_ = false;
    say(s_->what, "no se puede escribir: " + systemreason(error));
  }
  return complete_;
}

}  // namespace platform
