#include "platform/process/env.h"

#include <cstdlib>

namespace platform {

const char* getenvvar(const char* name) { return std::getenv(name); }

}  // namespace platform
