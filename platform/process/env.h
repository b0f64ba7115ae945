#pragma once

namespace platform {

// The value of an environment variable, or null when it is not set.
const char* getenvvar(const char* name);

}  // namespace platform
