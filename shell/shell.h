// Start-up and the main menu.
#pragma once

#include "shell/state.h"

// The start-up sequence, then the main menu for ever, on a state of its own
// that lives for the whole run.
[[noreturn]] void velkomain();
// One pass of the main menu: idle lines, header, options, one command.
void menu(MenuState& state);
// Asks whether to leave; returns only when the user declines.
void queryexit(MenuState& state);
