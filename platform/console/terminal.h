// The console on the process's standard input and output: a terminal, or a
// pipe or file.
#pragma once

namespace platform {

// Installs the terminal console. On a terminal, keys are read without echo
// and without Enter; Ctrl-C stays an interrupt and Ctrl-Z is an ordinary
// key, so a stopped process can never hold the programming voltage on. The
// terminal's settings are restored by the shutdown hooks.
void startterminal();

}  // namespace platform
