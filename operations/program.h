// The program (mode 1) and verify (mode 0) commands, and the erase command,
// as the main menu runs them (the erase's sequence itself: eraseall in
// operations/passes.h).
#pragma once

void program(int mode);
void erase();
