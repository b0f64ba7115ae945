// Puts the program's module-level state back to its start-of-run values, so
// that each test starts like a fresh run.
#pragma once

void resetglobals();
