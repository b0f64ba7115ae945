// The command line's run: a command on its own, or a production run (a
// batch, several ports, serial numbers, a record of every chip).
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/production.h"
#include "cli/sha256.h"
#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/records.h"
#include "platform/process/shutdown.h"

namespace {

// Standard input as a HEX file: a PIC's is some tens of kilobytes; more is
// not one, and is not kept in memory.
constexpr size_t LONGESTSTDIN = 16 << 20;

// The files the chips share, read and judged before anything runs. A
// status to end with, or -1.
int prepare(const CliRun& run, Production& p) {
  std::string bytes;
  if (run.input) p.sha256 = sha256hex(*run.input);
  else if (!run.file.empty() && platform::readwhole(run.file, bytes) == 0) p.sha256 = sha256hex(bytes);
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
  if (p.log.empty()) return -1;
  platform::Why why = platform::openrecord(p.log, recordkind(), p.logfile);
  if (why.code == platform::NOTRECORD)
    return unusable("--log", p.log,
                    "no es un registro de velko (cada línea, un objeto JSON con time, chip, command y result): no "
                    "se le añade nada ni se cambia"_cp);
  if (why) return unusable("--log", p.log, "no se puede escribir: " + platform::spanishreason(why));
  return -1;
}

// The files a run keeps (its serial state, its record, its backup) are each
// its own: none is a file the run reads, the simulator's chip file, nor
// another it keeps, which it would overwrite or block on (the chip file is
// locked for the run). A status to end with (2, said), or -1.
int ownfiles(const CliRun& run) {
  struct Named {
    std::string path;
    std::string option;  // as the message names it: "--log", or "" for a file velko chose
    const char* role;
  };
  std::vector<Named> kept, others;
  if (!run.serial.empty() || !run.sqtp.empty()) {
    bool given = !run.serialstate.empty();
    kept.push_back({given ? run.serialstate : defaultstatefile(run.file), given ? "--serial-state" : "",
                    "el archivo de estado de los números de serie"_cp});
  }
  if (!run.log.empty()) kept.push_back({run.log, "--log", "el registro (--log)"});
  if (!run.backup.empty()) kept.push_back({run.backup, "--backup", "la copia (--backup)"});
  if (run.command == WRITECOMMAND || run.command == VERIFYCOMMAND)
    others.push_back({inputpath(run), "", "el archivo de entrada"});
  if (!run.sqtp.empty()) others.push_back({run.sqtp, "", "el archivo SQTP (--sqtp)"});
  for (const std::string& chip : run.pcfiles) others.push_back({chip, "", "el archivo del chip"});
  for (size_t k = 0; k < kept.size(); ++k) {
    const Named& mine = kept[k];
    std::vector<Named> against(kept.begin(), kept.begin() + long(k));
    against.insert(against.end(), others.begin(), others.end());
    for (const Named& other : against) {
      if (!platform::samefile(mine.path, other.path)) continue;
      if (mine.option.empty())
        platform::error("%s (%s): es %s", platform::shownname(mine.path).c_str(), mine.role, other.role);
      else
        unusable(mine.option, mine.path, std::string("es ") + other.role);
      return USAGE;
    }
  }
  return -1;
}

}  // namespace

bool fromstdin(const CliRun& run) {
  return run.file == "-" &&
         (run.command == WRITECOMMAND || run.command == VERIFYCOMMAND || run.command == SHOWCOMMAND);
}

std::string inputpath(const CliRun& run) { return fromstdin(run) ? "/dev/stdin" : run.file; }

int readstdin(CliRun& run) {
  if (!fromstdin(run) || run.input) return -1;
  auto bytes = std::make_shared<std::string>();
  int error = platform::inputwhole(*bytes, LONGESTSTDIN);
  if (error) {
    platform::error("%s: %s", "entrada estándar"_cp,
                    error < 0 ? "más de 16 MB: no es el archivo HEX de un PIC"_cp
                              : ("no se puede leer: " + platform::systemreason(error)).c_str());
    return USAGE;
  }
  run.input = bytes;
  return -1;
}

bool production(const CliRun& run) {
  return run.batch || run.ports.size() > 1 || !run.serial.empty() || !run.sqtp.empty() || !run.log.empty();
}

int runproduction(const CliRun& run, StartPc startpc) {
  Production p;
  if (int status = prepare(run, p); status >= 0) return status;
  if (run.ports.size() > 1) return runports(run, startpc, p);
  return runone(run, startpc, p);
}

void runcli(const CliRun& given, StartPc startpc) {
  platform::shownotes(given.quiet < 2);
  if (!given.discard.empty()) platform::exitprogram(endoutput(discardnote(given)));
  // Before any port is opened, and once for every port: the writer of a
  // pipe may take its time, and the ports' processes share what it gave.
  CliRun r = given;
  int status = readstdin(r);
  if (status < 0) status = ownfiles(r);
  if (status < 0) status = production(r) ? runproduction(r, startpc) : clicommand(r, startpc);
  platform::exitprogram(endoutput(status));
}
