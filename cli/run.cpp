// The command line's run: a command on its own, or a production run (a
// batch, several ports, serial numbers, a record of every chip).
#include <string>

#include "cli/cli.h"
#include "cli/production.h"
#include "cli/sha256.h"
#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/records.h"
#include "platform/process/shutdown.h"

namespace {

// The files the chips share, read and judged before anything runs. A
// status to end with, or -1.
int prepare(const CliRun& run, Production& p) {
  std::string bytes;
  if (!run.file.empty() && platform::readwhole(run.file, bytes) == 0) p.sha256 = sha256hex(bytes);
  if (!run.serial.empty()) {
    std::string mistake;
    p.serials = parseserial(run.serial, p.serial.spec, mistake);  // checked by parsecli
  }
  if (!run.sqtp.empty()) {
    p.serials = p.serial.sqtp = true;
    p.serial.sqtpname = run.sqtp;
    std::string text, problem;
    if (int error = platform::readwhole(run.sqtp, text))
      return unusable("--sqtp", run.sqtp, "no se puede leer: " + platform::systemreason(error));
    if (!parsesqtp(text, p.serial.parts, problem)) return unusable("--sqtp", run.sqtp, problem);
  }
  p.serial.statefile = run.serialstate.empty() ? defaultstatefile(run.file) : run.serialstate;
  p.log = run.log;
  if (!p.log.empty())
    if (platform::Why why = platform::canappend(p.log))
      return unusable("--log", p.log, "no se puede escribir: " + platform::spanishreason(why));
  return -1;
}

}  // namespace

bool production(const CliRun& run) {
  return run.batch || run.ports.size() > 1 || !run.serial.empty() || !run.sqtp.empty() || !run.log.empty();
}

int runproduction(const CliRun& run, StartPc startpc) {
  Production p;
  if (int status = prepare(run, p); status >= 0) return status;
  if (run.ports.size() > 1) return runports(run, startpc, p);
  return runone(run, startpc, p);
}

void runcli(const CliRun& r, StartPc startpc) {
  platform::exitprogram(endoutput(production(r) ? runproduction(r, startpc) : clicommand(r, startpc)));
}
