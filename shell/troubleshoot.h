// The guided voltage test of the circuit: five line states, each held while
// the user measures the socket with a voltmeter. Ends the program.
#pragma once

#include "shell/state.h"

[[noreturn]] void troubleshoot(MenuState& state);
