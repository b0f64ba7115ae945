#include "platform/start.h"
#include "platform/terminal.h"
#include "shell/shell.h"
#include "start/pc.h"

int main() {
  platform::start();
  startpc();
  platform::startterminal();
  velkomain();
}
