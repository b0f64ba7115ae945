// Texts of HEX files and of the reader's summary, for tests.
#pragma once

#include <string>
#include <vector>

// One record with its checksum: type, byte address, data bytes.
std::string hexrecord(int type, unsigned address, const std::vector<int>& bytes);
// The four summary lines that a successful load prints.
std::string loadsummary(int p, int c, int i, int d);
