/*
 * Starts the platform layer, then hands control to the shell.
 */
#include "platform/start.h"
#include "shell/shell.h"

int main() {
  platform::start();
  velkomain();
}
