#pragma once

#include <string>

namespace platform {

// The value of an environment variable, or null when it is not set.
const char* getenvvar(const char* name);

// The time now as a file name may carry it, in UTC to the nanosecond:
// "20261225T010203.123456789".
std::string timestamp();
// The time now in ISO 8601, in UTC to the millisecond:
// "2026-12-25T01:02:03.456Z".
std::string isotime();
// This process's number.
int processid();

}  // namespace platform
