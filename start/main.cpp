// With arguments velko is a command-line tool for scripts; without, the
// interactive program.
#include "cli/cli.h"
#include "platform/process/start.h"
#include "platform/console/streams.h"
#include "platform/console/terminal.h"
#include "shell/port.h"
#include "shell/shell.h"
#include "start/pc.h"

int main(int argc, char** argv) {
  platform::start();
  if (argc > 1) {
    platform::startstreams();
    CliRun run;
    int status;
    if (!parsecli(argc, argv, run, status)) return status;
    run.pcfiles = simchipfiles();
    runcli(run, startpc);
  }
  startpc({}, menupcport());
  platform::startterminal();
  velkomain();
}
