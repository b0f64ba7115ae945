#include "cli/sha256.h"

#include <cstdint>

// libmd's, which dpkg itself depends on: on Debian it is always there.
#include <sha2.h>

std::string sha256hex(const std::string& bytes) {
  char hex[SHA256_DIGEST_STRING_LENGTH];
  SHA256Data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hex);
  return hex;
}
