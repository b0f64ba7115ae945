// The program (mode 1) and verify (mode 0) commands, and the erase command.
#pragma once

void program(int mode);
void erase();
