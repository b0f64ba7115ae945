// The program (mode 1) and verify (mode 0) commands, and the erase command,
// as the main menu runs them: each fills an operations' context from the
// state (the chosen device, the image's arrays, the port with its shadow),
// reports on the screen and waits 20 ms for every cycle.
#pragma once

#include "shell/state.h"

void program(MenuState& state, int mode);
void erase(MenuState& state);
