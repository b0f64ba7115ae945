// A blinker for each of the 16F84's successors, as gpasm assembles it: the
// file the end-to-end tests and the golden outputs program on them.
#pragma once

#include <string>

#include "support/samples.h"
#include "support/tempdir.h"

std::string lower(std::string s);

// The __CONFIG lines of a usual project for the chip: the oscillator fosc,
// watchdog off, power-up timer on, MCLR mclre, low-voltage programming
// off, no code protection, the EEPROM's (CPD) as cpd says where it has one.
std::string configlines(const TestChip& t, const std::string& fosc, const std::string& mclre,
                        const std::string& cpd = "OFF");

// A blinker for the chip, its last program word used, ID words and (where
// it has one) EEPROM text, assembled by gpasm into dir: the file's path.
std::string assemble(const TempDir& dir, const TestChip& t, const std::string& fosc = "XT",
                     const std::string& mclre = "ON", const std::string& cpd = "OFF");
