// Which parallel port carries the circuit: chosen once per run, from VKLPT
// or by asking, then probed once. VKLPT may name GPIO lines or a USB
// adapter instead (as -p does): the port then stands for them, with LPT
// number 0.
#pragma once

#include "shell/state.h"

// Sets the state's LPT number and port base and tells the user to switch the
// circuit on; or ends the program (status 0) when the circuit does not
// answer, or the port is missing or cannot be opened, and the user cancels.
void selectport(MenuState& state);
// The base address of LPTn (n 1 to 3); 0 when this PC has no such port (or
// when the system gives it 0, see platform::lptpresent).
word portaddr(int n);
// LPT1's base address.
word autoport();
// The port the PC is started for (start/pc.h): -1 where VKLPT names a USB
// adapter, 0 otherwise (every port's).
int menupcport();
