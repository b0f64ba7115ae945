#pragma once

#include <string>

namespace platform {

// The value of an environment variable, or null when it is not set.
const char* getenvvar(const char* name);

// The time now as a file name may carry it, in UTC: "20261225T010203".
std::string timestamp();
// This process's number.
int processid();

}  // namespace platform
