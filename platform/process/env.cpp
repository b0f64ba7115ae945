/*
 * Thin wrappers over the C library and POSIX for the environment, the wall clock and the process
 * id, with no state of their own.
 */
#include "platform/process/env.h"

#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <ctime>

namespace platform {

const char* getenvvar(const char* name) { return std::getenv(name); }

std::string timestamp() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char text[48];
  size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  // Overwrites strftime's terminator at n; the zero padding matters, as 5000 ns must give
  // ".000005000", not ".5000".
  std::snprintf(text + n, sizeof text - n, ".%09ld", now.tv_nsec);
  return text;
}

std::string isotime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char text[40];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // The division truncates, so 999999999 ns gives ".999" and never carries into the seconds
  // already written.
  std::snprintf(text + n, sizeof text - n, ".%03ldZ", now.tv_nsec / 1000000);
  return text;
}

int processid() { return int(getpid()); }

}  // namespace platform
