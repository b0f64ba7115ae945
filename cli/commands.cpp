// One command-line run: its chip found, its file read, its port opened
// and probed, its command run; a batch's chips one after another.
#include <strings.h>

#include "cli/command.h"

namespace command {

// The files the command reads or writes, which the signal trace may not be.
std::vector<platform::RunFile> runfiles(const CliRun& r) {
  std::vector<platform::RunFile> files;
  if (r.command == WRITECOMMAND || r.command == VERIFYCOMMAND) files.push_back({inputpath(r), "el archivo de entrada"});
  if (r.command == READCOMMAND) files.push_back({r.file == "-" ? "/dev/stdout" : r.file, "el archivo de salida"});
  return files;
}

// A read into a name that ends in .bin, as other programmers write a raw
// image: velko writes Intel HEX all the same, which is what it and gputils
// read back (a PIC's memories have no one binary layout), and says so.
void binarynote(const CliRun& r) {
  size_t n = r.file.size();
  if (r.formatgiven || n < 4 || strcasecmp(r.file.c_str() + n - 4, ".bin") != 0) return;
  platform::note("%s: se escribe en Intel HEX (INHX32), no en binario: es lo que leen velko write y gputils, y un "
                 "PIC no tiene un formato binario común; --format inhx8m o list elige otro."_cp,
                 named(r.file).c_str());
}

// Before the chip is read: an output that cannot be written is said at
// once. A status to end with, or -1.
int checkoutput(const CliRun& r) {
  if (r.command != READCOMMAND || tostdout(r)) return -1;
  if (platform::Why why = platform::canwriteoutput(r.file, true)) return unwritable(named(r.file), why);
  binarynote(r);
  return -1;
}

int start(Cli& cli, StartPc startpc) {
  startpc(runfiles(cli.run), pcport(cli.run));
  bool live = cli.run.live < 0 ? platform::outisterminal() : cli.run.live > 0;
  cli.progress.show(live, cli.run.quiet == 0 && !tostdout(cli.run));
  int status = openandprobe(cli);
  if (status < 0) status = pendingrestore(cli);
  return status;
}

// -d auto, and erase without -d: the chip the device ID names, found on a
// port opened for it. -d auto takes only a chip the ID names; erase erases a
// chip without one as every chip without one is erased, and refuses an ID
// no chip of the table has (unless forced). A status to end with, or -1.
int findchip(CliRun& run, RunPort& port, Progress& progress, StartPc startpc, const ChipRow*& row, Cli::Opened& opened) {
  Cli probe(run, CHIPS[0], port, progress);
  if (int status = start(probe, startpc); status >= 0) return status;
  run.forced = probe.run.forced;
  opened = probe.opened;
  word id;
  if (!readid(probe, id)) return DIFFERS;
  if (run.hooks) run.hooks->identified(id);
  std::vector<const ChipRow*> rows = chipswithid(id);
  row = rows.size() == 1 ? rows[0] : nullptr;
  if (row) {
    if (run.autodetect) {
      run.device = row;
      if (run.quiet == 0) platform::out("-d auto: %s, revisión %u\n"_cp, row->name, revisionof(*row, id));
    }
    return -1;
  }
  // Rows that share an ID may program differently: only -d tells them apart.
  if (rows.size() > 1) {
    platform::error("el ID de dispositivo %04X es el de un %s: nómbrelo con -d."_cp, id, rownames(rows).c_str());
    return NOPORT;
  }
  if (noid(id)) {
    if (run.autodetect)
      platform::error("-d auto: no se encontró ningún ID de dispositivo (%04X); un %s no lo tiene: nómbrelo con -d."_cp,
                      id, withoutid().c_str());
    else
      platform::error("no se encontró ningún ID de dispositivo (%04X): nada de lo leído prueba qué PIC hay en el "
                      "zócalo, ni que haya uno, y no se borró nada; un %s, que no lo tiene, se borra con -d (-d "
                      "16F84)."_cp,
                      id, withoutid().c_str());
    return NOPORT;
  }
  platform::error("el ID de dispositivo es %04X, de ningún PIC conocido: nómbrelo con -d%s."_cp, id,
                  run.autodetect ? "" : "; --force lo borra como a un PIC sin ID");
  if (run.autodetect || !run.force) return NOPORT;
  platform::error("%s", "--force: se borra como un PIC sin ID de dispositivo, con ciclos de 20 ms.");
  return -1;
}

// On a chip with a PGM pin, a new or erased chip has LVP on, and with the
// pin left open it may misread the entry: every write says so, and where
// the chip sits in an adapter, that the resistor goes there.
void pgmnote(const Cli& cli) {
  if (cli.chip().pgm)
    platform::note("%s necesita una resistencia de 10 kΩ de la %s a masa%s: con LVP activo, como en un PIC nuevo o "
                   "borrado, y esa pata al aire, no se lee bien."_cp,
                   cli.chip().name, cli.chip().pgm, cli.chip().package ? " en el adaptador" : "");
}

// --only names memories of the chip's: one it lacks (the 16F716's EEPROM)
// is refused; --keep-eeprom on such a chip keeps nothing and is a write of
// the whole chip. A list of every memory the chip has is the whole chip. A
// status to end with, or -1.
int onlywhatithas(Cli& cli) {
  CliRun& r = cli.run;
  if (!r.device) return -1;
  unsigned has = 0;
  for (const ChipMemory& m : cli.chip().memories)
    if (ALLMEMORIES & memorybit(m.kind)) has |= memorybit(m.kind);
  if (r.only != ALLMEMORIES && !r.keepeeprom && (r.only & ~has)) {
    platform::error("--only: el %s no tiene EEPROM.", cli.chip().name);  // the one memory a chip may lack
    return USAGE;
  }
  if (r.keepeeprom && !(has & memorybit(Kind::Eeprom)))
    platform::note("el %s no tiene EEPROM: --keep-eeprom no cambia nada.", cli.chip().name);
  if (r.only == has) r.only = ALLMEMORIES;
  return -1;
}

// A chip without a device ID that read as nothing but the erased value: an
// empty socket, or a circuit that does not answer, reads the same. The
// command did what it says; that it met a chip, nothing shows.
void unanswered(const Cli& cli) {
  if (cli.chip().id.address || cli.answered || cli.run.forced) return;
  platform::note("nada de lo leído prueba que el PIC conteste: un %s no tiene ID de dispositivo, y un zócalo vacío o "
                 "un circuito que no contesta se leen como un PIC borrado; velko diagnose comprueba el circuito "
                 "paso a paso."_cp,
                 cli.chip().name);
}

int runcommand(CliRun run, RunPort& port, Progress& progress, StartPc startpc) {
  if (run.command == DIAGNOSECOMMAND) return diagnose(run, port, startpc);
  const ChipRow* row = run.device;
  bool started = run.autodetect || (!row && run.command == ERASECOMMAND);
  Cli::Opened opened;
  if (started) {
    if (int status = checkoutput(run); status >= 0) return status;
    if (int status = findchip(run, port, progress, startpc, row, opened); status >= 0) return status;
  }
  Cli cli(run, row ? *row : CHIPS[0], port, progress);
  if (started) cli.opened = opened;
  CliRun& r = cli.run;
  if (int status = onlywhatithas(cli); status >= 0) return status;
  if (r.command == WRITECOMMAND || r.command == VERIFYCOMMAND || r.command == SHOWCOMMAND) {
    int status = loadfile(cli);
    if (status >= 0) return status;
    if (r.command == SHOWCOMMAND) return showfile(cli);
    if (r.hooks)
      if (int hooked = r.hooks->loaded(cli.chip(), cli.file()); hooked >= 0) return hooked;
  }
  // Whatever the chip then reads: with its PGM pin open it may misread
  // even its device ID.
  if (r.command == WRITECOMMAND) pgmnote(cli);
  if (!started) {
    if (int status = checkoutput(r); status >= 0) return status;
    if (int status = start(cli, startpc); status >= 0) return status;
    if (r.command != IDCOMMAND && r.device)
      if (int status = checkid(cli); status >= 0) return status;
  }
  int status = DONE;
  switch (r.command) {
    case WRITECOMMAND: {
      if (r.hooks)
        if (int hooked = r.hooks->writing(cli.chip(), cli.file()); hooked >= 0) return hooked;
      status = programchip(cli, false);
      // The backup an unfinished restore left, written back: its note goes.
      const Note& restoring = cli.opened.restoring;
      if (status == DONE && !restoring.path.empty()) {
        std::string why = removenote(restoring);
        if (why.empty())
          platform::note("restaurado lo que conservaba %s: su nota se quitó (la copia se queda)."_cp,
                         named(restoring.backup).c_str());
        else
          platform::error("no se puede quitar la nota de la copia: %s", why.c_str());
      }
      break;
    }
    case VERIFYCOMMAND: status = verifychip(cli); break;
    case BLANKCOMMAND: status = blankchip(cli); break;
    case READCOMMAND: status = readchip(cli); break;
    case IDCOMMAND: return identifychip(cli);
    default: status = erasechip(cli); break;
  }
  if (status == DONE) unanswered(cli);
  // A chip answered on this port since a forced word may have locked one
  // out: that note is done with.
  bool lockout = r.command == WRITECOMMAND && locksout(cli.chip(), configstore(cli).words[0]);
  if (status == DONE && (r.command == ERASECOMMAND || (r.command == WRITECOMMAND && !lockout)))
    forgetlockout(cli.port.key());
  return status;
}

}  // namespace command

using namespace command;

int clicommand(const CliRun& given, StartPc startpc) {
  RunPort port;
  Progress progress;
  int status = runcommand(given, port, progress, startpc);
  explainfailure(given, port, progress, status);
  port.programmer().leave();
  return status;
}

int batchcommand(const CliRun& given, StartPc startpc) {
  RunPort port;
  Progress progress;
  Cli cli(given, *given.device, port, progress);
  ChipHooks& each = *given.hooks;
  if (int status = loadfile(cli); status >= 0) return status;
  if (int status = each.loaded(cli.chip(), cli.file()); status >= 0) return status;
  pgmnote(cli);
  if (int status = start(cli, startpc); status >= 0) return status;
  while (each.nextchip()) {
    // What --force past one chip's device ID changed is for that chip alone.
    cli.run.slow = given.slow;
    cli.ctx.documented = !given.slow;
    int status = checkid(cli);
    if (status < 0) status = each.writing(cli.chip(), cli.file());
    if (status < 0) status = programchip(cli, false);
    port.programmer().leave();
    each.chipended(status);
  }
  port.programmer().leave();
  return -1;
}


int endoutput(int status) {
  int error = platform::closeout();
  if (!error) return status;
  platform::error("%s: no se puede escribir: %s", "salida estándar"_cp, platform::systemreason(error).c_str());
  return status == DONE ? USAGE : status;
}
