// The program's three value types.
#pragma once

#include <cstdint>

typedef uint16_t word;
typedef uint8_t byte;
typedef uint8_t bit;  // holds 0 or 1
