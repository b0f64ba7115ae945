// The header at the top of every screen: the program, its build, the port in
// use, the device type and the loaded file.
#pragma once

#include "shell/state.h"

// Clears the screen and draws the header.
void banner(const MenuState& state);
