// SHA-256 (FIPS 180-4), for the record of which file went into each chip.
#pragma once

#include <string>

// The digest of bytes as 64 lower-case hexadecimal digits.
std::string sha256hex(const std::string& bytes);
