// The program (mode 1) and verify (mode 0) commands, and the erase command.
#pragma once

#include "operations/cycle.h"

void program(int mode);
void erase();
// The erase command's sequence alone, reported but not shown: every cell
// erased, code protection lifted; the chip stays in program/verify mode.
// Each cycle waits as waits says.
void eraseall(const CycleWaits& waits);
