// The program (mode 1) and verify (mode 0) commands, and the erase command.
#pragma once

void program(int mode);
void erase();

// The phases of a whole-chip erase, in the order they run.
enum class ErasePhase { IdConfig, Program, Data };
// Erases the whole chip: the ID words and the configuration word (which
// lifts code protection), program memory, the data EEPROM; then drives the
// lines idle. starting, when not null, is called as each phase is about to
// begin. Nothing is read back.
void erasechip(void (*starting)(ErasePhase));
