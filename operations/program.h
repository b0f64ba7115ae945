// The program (mode 1) and verify (mode 0) commands, and the erase command,
// as the main menu runs them: the interactive program's adaptor, which
// fills a context from its module-level state (the chosen device, the
// image's arrays, PORT and BITS) and reports on the screen.
#pragma once

void program(int mode);
void erase();
