// The load command of the main menu.
#pragma once

// Asks for a file name, loads that HEX file into the image, and warns when
// it held no configuration word or one with bits the chip lacks.
void load();
