// Start-up and the main menu.
#pragma once

// The start-up sequence, then the main menu for ever.
[[noreturn]] void velkomain();
// One pass of the main menu: idle lines, header, options, one command.
void menu();
// Asks whether to leave; returns only when the user declines.
void queryexit();
