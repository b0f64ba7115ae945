// The chip file keeps the simulated chip between runs: Intel HEX (INHX8M) of
// the whole chip, as gpasm writes it and gpdasm or gpsim read it. Each word
// stands low byte first at twice its address: program words from 0, the ID
// words at 0x4000, the configuration word at 0x400E (and a PIC16F87/88's
// second at 0x4010), the EEPROM bytes as words with a high byte of 0 at
// 0x4200; a memory the type lacks has no records.
#pragma once

#include <string>

#include "sim/chip.h"
#include "sim/chipstore.h"

namespace sim {

std::string chiphex(ChipType type, const Memory& mem);

// Fills mem from the text; cells the text does not name are erased. False
// with a one-line problem ("line 3: bad checksum") when the text is not
// Intel HEX, names a word outside the chip, or holds a value wider than its
// cell.
bool parsechiphex(const std::string& text, ChipType type, Memory& mem, std::string& problem);

// A missing file is an erased chip. False when the file cannot be read or
// parsed, or is no regular file (it is then not opened), with the problem
// naming the file. A termination signal is acted on during the read.
bool readchipfile(const std::string& path, ChipType type, Memory& mem, std::string& problem);

// Whether a save could replace the file: it is writable, may be replaced in
// its folder, and a temporary file can be made beside it (and is removed
// again). False with the problem naming the file.
bool canwritechipfile(const std::string& path, std::string& problem);

// Replaces the file atomically: a temporary file beside it, renamed over it,
// with the old file's owner, group and permissions where the process may
// set them. Through a symbolic link, the file the link names is replaced,
// or made when it does not exist yet. With lock, the new file is locked
// before it replaces the old one and the lock moves to it.
bool writechipfile(const std::string& path, ChipType type, const Memory& mem, std::string& problem,
                   ChipLock* lock = nullptr);

}  // namespace sim
