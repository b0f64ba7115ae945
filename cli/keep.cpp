// What a write keeps across an erase that takes it: read first, saved
// in a backup, named by a note, written back; the notes of restores that
// did not finish.
#include "cli/command.h"

namespace command {

// ---- What a write keeps across an erase that takes it ----

Keep* KEEPING = nullptr;

// In a batch k.chip is a prefix such as "PIC 3: "; otherwise it is empty and the message starts
// with its own text.
void saybackup(const Keep& k) {
  platform::error("%sla copia de lo que se conserva queda en %s; lo restaura: %s", k.chip.c_str(), named(k.shown).c_str(),
                  named(restorecommand(k.note)).c_str());
}

// Runs at shutdown and relies on KEEPING: null means that no backup was made or that unrestored
// has already told the user, and done means the words are back in the chip. Only an unfinished
// restore gets further.
void unfinishedrestore() {
  if (!KEEPING || KEEPING->done) return;
  if (!KEEPING->erased) KEEPING->discard();  // a signal before the erase: nothing to restore
  else saybackup(*KEEPING);
}

void announcerestore(int) {
  platform::error("%s", "llegó una señal: antes de terminar se escribe de nuevo lo que se conserva (otra señal "
                        "igual lo corta)."_cp);
}

// The result is a mask of memorybit values for the memories this chip has and --only leaves out.
// It is stored as note.kept, and pendingrestore later compares it with run.only to recognise the
// command that restores them.
unsigned outside(const Cli& cli) {
  unsigned kept = 0;
  for (const ChipMemory& m : cli.chip().memories)
    if ((ALLMEMORIES & memorybit(m.kind)) && !within(cli.run, m.kind)) kept |= memorybit(m.kind);
  return kept;
}

// --backup FILE for the chip of a batch: FILE with its number before the
// extension (kept.hex, kept-3.hex), so that no chip's backup replaces
// another's.
std::string numbered(const std::string& path, unsigned chip) {
  size_t slash = path.rfind('/'), dot = path.rfind('.');
  // A dot counts only inside the last path component and not as its first character. For chip 3,
  // "a.b/kept" becomes "a.b/kept-3" and "dir/.kept" becomes "dir/.kept-3", while "dir/kept.hex"
  // becomes "dir/kept-3.hex".
  bool extension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  // Appended, not a literal added to a temporary: at -O2 GCC 12 warns
  // falsely of overlapping copies there (-Wrestrict, inside std::string's
  // _M_replace) once this is inlined.
  std::string n = "-";
  n += std::to_string(chip);
  return extension ? path.substr(0, dot) + n + path.substr(dot) : path + n;
}

// Call it once the kept memories are in the image, since the backup is made from there, and before
// notebackup, which writes out the note filled in here. Returns -1 to go on, or the status to end
// with.
int savebackup(Cli& cli, Keep& keep) {
  const CliRun& run = cli.run;
  Note& note = keep.note;
  note.port = cli.port.key();
  // An explicit port is taken as typed; otherwise the name in use is kept unless it is "1", which
  // leaves the argument empty.
  note.portarg = !run.port.empty() ? run.port : runportname(run) != "1" ? runportname(run) : "";
  note.chip = &cli.chip();
  note.kept = outside(cli);
  note.batchchip = run.hooks ? run.hooks->chipnumber() : 0;
  keep.chip = note.batchchip ? platform::format("PIC %u: ", note.batchchip) : "";
  std::vector<HexRegion> regions;
  for (int m = 0; m < cli.file().count; ++m) {
    const Store& s = cli.file().stores[m];
    // The region points into the image's own words and spans the whole memory, s.size, whatever
    // s.used says, so the image must stay unchanged until the text has been built.
    if (!within(run, s.memory->kind)) regions.push_back({s.memory->hexaddress, s.words, s.size});
  }
  std::string text = hexfiletext(INHX32, regions.data(), int(regions.size()));
  keep.named = !run.backup.empty();
  if (keep.named) {
    keep.shown = note.batchchip ? numbered(run.backup, note.batchchip) : run.backup;
    // A batch's numbered name is checked here, as the name itself was before the run.
    if (platform::samefile(keep.shown, inputpath(run))) {
      platform::error("--backup %s: es el archivo de entrada", named(keep.shown).c_str());
      return USAGE;
    }
    // Another run's backup, still to be restored, is no file to replace.
    for (const Note& other : readnotes("").notes)
      if (platform::samefile(keep.shown, other.backup)) {
        platform::error("--backup %s: es la copia que nombra una restauración pendiente (%s); elija otro nombre."_cp,
                        named(keep.shown).c_str(), named(other.path).c_str());
        return USAGE;
      }
    if (platform::Why why = platform::writeoutput(keep.shown, text, false)) return unwritable(named(keep.shown), why);
    // Made absolute so that the note still finds the backup when a later run starts in another
    // folder.
    note.backup = platform::absolutepath(keep.shown);
  } else {
    std::string why;
    note.backup = savestatebackup(cli.chip(), note.kept, note.batchchip, text, why);
    // An empty path is how the failure is signalled; the reason is then in why.
    if (note.backup.empty()) {
      platform::error("no se puede guardar una copia de lo que se conserva: %s; nómbrela con --backup."_cp, why.c_str());
      return USAGE;
    }
    keep.shown = note.backup;
  }
  platform::note("%slo que se conserva (%s) está guardado en %s."_cp, keep.chip.c_str(), memories(cli, false).c_str(),
                 named(keep.shown).c_str());
  // Set only now that the backup is stored, so the failures above leave the shutdown report with
  // nothing to say. The pointer is to the caller's object, which must stay alive until KEEPING is
  // cleared or that report has run.
  KEEPING = &keep;
  platform::atshutdown(platform::Hook::Report, unfinishedrestore);
  return -1;
}

// Belongs between savebackup and the erase: its failure message says that nothing was erased,
// which holds only if the caller stops there. Returns -1 to go on.
int notebackup(Keep& keep) {
  std::string why = writenote(keep.note);
  if (why.empty()) return -1;
  platform::error("no se puede dejar la nota que nombra la copia: %s. Sin ella, un corte durante el borrado dejaría "
                  "lo que se conserva en una copia que nada nombra: no se borró nada."_cp,
                  why.c_str());
  return USAGE;
}

void restored(Keep& keep) {
  // Set before the files are touched, so that a shutdown during the cleanup doesn't announce a
  // restore that has already finished.
  keep.done = true;
  // An empty path means there is no note to remove. The note goes before the backup, so an
  // interruption between the two leaves a spare copy and not a note naming a file that is gone.
  if (!keep.note.path.empty())
    if (std::string why = removenote(keep.note); !why.empty())
      platform::error("no se puede quitar la nota de la copia: %s", why.c_str());
  // A file the user named with --backup stays; only the copy placed in the state folder is
  // deleted.
  if (!keep.named) platform::removeoutput(keep.note.backup);
}

// Clearing KEEPING after the message stops the shutdown report from repeating it. The status
// passes through unchanged, so a caller can return this call directly.
int unrestored(const Keep& keep, int status) {
  saybackup(keep);
  KEEPING = nullptr;
  return status;
}

// Tells the user about each note and suspect for this port whatever the command, and only then
// decides whether the command may go on (-1) or must stop (USAGE).
int pendingrestore(Cli& cli) {
  const CliRun& run = cli.run;
  Notes found = readnotes(cli.port.key());
  if (found.foreign)
    platform::error("la carpeta de estado %s no es una carpeta suya (es un enlace, es de otro usuario o la pueden "
                    "escribir otros): no se lee ninguna nota de ella."_cp,
                    named(found.folder).c_str());
  for (const Note& n : found.notes) {
    std::string which = n.batchchip ? platform::format(" (el PIC %u de un lote)", n.batchchip) : "";
    if (n.unreadable.empty())
      platform::error("una escritura anterior en este puerto no terminó de escribir de nuevo lo que conservaba%s: la "
                      "copia está en %s; lo restaura: %s"_cp,
                      which.c_str(), named(n.backup).c_str(), named(restorecommand(n)).c_str());
    else
      platform::error("una escritura anterior en este puerto no terminó de escribir de nuevo lo que conservaba%s, y "
                      "la copia que nombra, %s, no se puede leer: %s"_cp,
                      which.c_str(), named(n.backup).c_str(), n.unreadable.c_str());
  }
  for (const Suspect& s : found.suspects)
    platform::error("%s: nota sospechosa en la carpeta de estado (%s): no se lee; compruébela, y bórrela usted si no "
                    "la dejó velko."_cp,
                    named(s.path).c_str(), s.problem.c_str());
  // Only write and erase can be stopped here; other commands carry on after the warnings.
  bool erases = run.command == WRITECOMMAND || run.command == ERASECOMMAND;
  if (!erases || (found.notes.empty() && found.suspects.empty())) return -1;
  if (found.suspects.empty() && run.command == WRITECOMMAND && !run.batch)
    for (const Note& n : found.notes)
      if (n.unreadable.empty() && run.only == n.kept && platform::samefile(inputpath(run), n.backup)) {
        // The one write let through is the restore itself: a readable backup given as the input,
        // --only naming exactly the kept memories, no batch and no suspect note. Its note is
        // remembered in the opened state for the rest of the run.
        cli.opened.restoring = n;
        return -1;
      }
  if (!found.suspects.empty()) {
    platform::error("%s", "con una nota sospechosa en la carpeta de estado, esta orden no borra el PIC.");
    return USAGE;
  }
  platform::error("%s", "esta orden borraría el PIC con una restauración pendiente en este puerto: restaure antes lo "
                        "que conserva la copia (la orden de arriba), o descarte su nota (la copia no se borra):"_cp);
  for (const Note& n : found.notes)
    platform::error("  velko --discard-backup %s", named(shellquoted(n.backup)).c_str());
  return USAGE;
}

// Reads the memories outside --only from the chip into the image, where savebackup finds them. It
// must run before the erase. Returns -1 to go on; the other statuses leave with nothing changed on
// the chip.
int keepoutside(Cli& cli, Tally& tally, word current, bool locked) {
  const CliRun& run = cli.run;
  // Tested before reading, against the configuration word now in the chip and not the file's: the
  // zeros of a protected EEPROM would read steadily and be written back as if they were its data.
  if (!within(run, Kind::Eeprom) && cli.file().find(Kind::Eeprom) && protectsdata(cli.chip(), current)) {
    platform::error("la EEPROM del PIC está protegida (CPD, en la palabra de configuración %04X): se lee como 0 y "
                    "no se puede conservar a través del borrado. No se cambió nada; escríbalo entero, o bórrelo "
                    "primero (velko erase)."_cp,
                    current);
    return USAGE;
  }
  Spans spans = chipspans(cli.file());
  // A count of zero takes a memory out of the pass, so the file's words for the memories being
  // written aren't replaced by what the chip holds.
  for (int r = 0; r < spans.count; ++r)
    if (within(run, spans.list[r].memory->kind)) spans.list[r].count = 0;
  const char* across = run.keepeeprom ? "lo que conserva --keep-eeprom" : "lo que ese borrado se lleva fuera de --only";
  if (locked)
    platform::note("El PIC está protegido: sólo borrándolo entero se quita la protección; antes se lee %s, para "
                   "escribirlo de nuevo: %s."_cp,
                   across, memories(cli, false).c_str());
  else
    platform::note("El %s sólo se borra entero: antes se lee %s, para escribirlo de nuevo: %s."_cp, cli.chip().name,
                   across, memories(cli, false).c_str());
  // What is kept is written back as read: only a word three reads agree on.
  Pass read = clipass(READWORDS);
  read.steady = true;
  pass(cli, "Leyendo", read, spans);
  if (read.tally.unsteady) {
    platform::error("la palabra %04X no se lee igual tres veces en %d lecturas: no se puede conservar. No se cambió "
                    "nada."_cp,
                    cli.progress.unsteadyat(), READS);
    return DIFFERS;
  }
  tally.present += read.tally.present;
  for (int m = 0; m < cli.file().count; ++m) {
    Store& s = cli.file().stores[m];
    if (within(run, s.memory->kind)) continue;
    // Marks the whole memory as present, as completekind does, but without filling in erased
    // values, because each word here has just been read from the chip.
    for (word i = 0; i < s.size; ++i) s.held[i] = true;
    *s.used = s.size;
  }
  return -1;
}

}  // namespace command
