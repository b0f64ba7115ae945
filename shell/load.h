// The load command of the main menu, and its reading of a HEX file into the
// interactive program's image.
#pragma once

#include "image/hexfile.h"
#include "shell/state.h"

// Asks for a file name, loads that HEX file into the image, and warns when
// it held no configuration word or one with bits the chip lacks.
void load(MenuState& state);

// The load command's reading into the image: cleararrays, readhexfile
// under the load command's rules, then the summary of what was loaded, or
// the failure acknowledged with a key and FNAME emptied (and cleararrays
// again). Returns 1 when the file was read, 0 when the load failed.
byte loadhexfile(MenuState& state, platform::TextFile* f);
// The load command's diagnostics: the texts on the screen, as the menu has
// always shown them.
HexDiagnostics& screendiagnostics();

// What the image's configuration word calls for a warning about (NOCONFIG,
// INVALIDBITS), as the chosen device takes it; a word with bit 14 or 15
// set has bits no device has.
int configproblem(const MenuState& state);
// The warning's lines, without the header and the key wait.
void printconfigwarning(int problem);
