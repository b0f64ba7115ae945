#include "platform/process/env.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace platform {

const char* getenvvar(const char* name) { return std::getenv(name); }

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  return text;
}

int processid() { return int(getpid()); }

}  // namespace platform
