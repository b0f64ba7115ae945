// The write, verify, blank and erase commands of the command line: how a
// write goes about it (WRITECASES), and protection written last.
#include "cli/command.h"

namespace command {

void erasewhole(Cli& cli) {
  const FamilyOps& family = familyops(cli.chip());
  cli.progress.beginphase("Borrando", unsigned(family.erasephases), "fase", "fases");
  family.eraseall(cli.ctx);
  cli.progress.endphase();
}

// The bulk erases of the memories of --only that have one of their own:
// program memory, the EEPROM.
void erasebulk(Cli& cli) {
  std::vector<const ChipMemory*> bulk;
  for (const ChipMemory& m : cli.chip().memories)
    if (m.erase == Erase::Bulk && within(cli.run, m.kind)) bulk.push_back(&m);
  if (bulk.empty()) return;
  cli.progress.beginphase("Borrando", unsigned(bulk.size()), "fase", "fases");
  for (const ChipMemory* m : bulk) {
    cli.progress.erasing(m->kind == Kind::Program ? ERASINGPROGRAM : ERASINGDATA);
    familyops(cli.chip()).erasememory(cli.ctx, *m);
  }
  cli.progress.endphase();
}

// How a write goes about it: what it erases first, whether it reads and
// keeps the memories outside --only that the erase takes, and how it
// writes. Protection always goes on last, after everything it hides has
// been written and verified.
enum class Wipe {
  None,        // nothing erased: each word read, and rewritten where it differs
  Whole,       // the whole chip, protection lifted; then written as an erased chip
  Listed,      // each memory of --only by an erase of its own, or rewritten in place
  IfDiffers,   // compared first; the whole chip erased and written where anything differs
  Refused,     // it cannot be done
};
enum class Ask : byte { No, Yes, Any };
struct WriteCase {
  Ask some;       // --only (or --keep-eeprom) leaves memories out
  Ask incremental;
  Ask lift;       // the chip is protected, and the memories listed need it lifted
  Ask separable;  // each memory listed can be erased alone, or rewritten in place
  Ask program;    // program memory is listed
  Wipe wipe;
  bool keep;      // the memories outside --only read first, and written back
  const char* says;
};
// The first row that fits decides. The README's --only, --keep-eeprom and
// --incremental say the same.
constexpr WriteCase WRITECASES[] = {
    // A whole write erases whatever the chip holds.
    {Ask::No, Ask::No, Ask::Any, Ask::Any, Ask::Any, Wipe::Whole, false, nullptr},
    // Protected memory cannot be rewritten in place.
    {Ask::No, Ask::Yes, Ask::Yes, Ask::Any, Ask::Any, Wipe::Whole, false,
     "El PIC está protegido: se borra y se escribe entero."_cp},
    {Ask::No, Ask::Yes, Ask::No, Ask::Yes, Ask::Any, Wipe::None, false, nullptr},
    {Ask::No, Ask::Yes, Ask::No, Ask::No, Ask::Any, Wipe::IfDiffers, false, nullptr},
    // Only the erase of the whole chip lifts protection, and protected
    // program memory reads as 0: it cannot be kept.
    {Ask::Yes, Ask::Any, Ask::Yes, Ask::Any, Ask::No, Wipe::Refused, false,
     "El PIC está protegido: cambiar su protección lo borra entero, y su memoria de programa, que se lee como 0, "
     "no se puede conservar. Hágalo sin --only, o bórrelo primero (velko erase)."_cp},
    {Ask::Yes, Ask::Any, Ask::Yes, Ask::Any, Ask::Yes, Wipe::Whole, true, nullptr},
    {Ask::Yes, Ask::Yes, Ask::No, Ask::Yes, Ask::Any, Wipe::None, false, nullptr},
    {Ask::Yes, Ask::No, Ask::No, Ask::Yes, Ask::Any, Wipe::Listed, false, nullptr},
    // Where the family cannot erase a listed memory alone, the whole chip is
    // erased and what lies outside the list put back.
    {Ask::Yes, Ask::Any, Ask::No, Ask::No, Ask::Any, Wipe::Whole, true, nullptr},
};

bool fits(Ask ask, bool value) { return ask == Ask::Any || (ask == Ask::Yes) == value; }

const WriteCase& writecase(bool some, bool incremental, bool lift, bool separable, bool program) {
  for (const WriteCase& c : WRITECASES)
    if (fits(c.some, some) && fits(c.incremental, incremental) && fits(c.lift, lift) && fits(c.separable, separable) &&
        fits(c.program, program))
      return c;
  return WRITECASES[0];  // not reached: the rows cover every case
}

// Whether every memory of --only can be erased alone, or rewritten in place.
bool separable(const Cli& cli) {
  if (!familyops(cli.chip()).rewritesinplace) return false;
  for (const ChipMemory& m : cli.chip().memories)
    if (m.kind != Kind::None && within(cli.run, m.kind) && m.erase != Erase::Bulk && m.erase != Erase::InPlace &&
        m.erase != Erase::None)
      return false;
  return true;
}

// What a write finds before it decides: the configuration word the chip
// holds (3FFF where a write of the whole chip does not ask), whether it
// protects what the write must change, and the plan WRITECASES gives.
struct Before {
  word current;
  bool locked;
  const WriteCase* plan;
};

Before planwrite(Cli& cli) {
  const CliRun& run = cli.run;
  const ChipRow& chip = cli.chip();
  Store& config = configstore(cli);
  bool all = run.only == ALLMEMORIES;
  // A write of the whole chip erases it whatever it holds: the mode entry
  // that reads its protection (two 25 ms settlings) is spared.
  bool asks = !all || run.incremental;
  word current = !asks ? word(0x3FFF) : cli.config ? *cli.config : chipconfig(cli);
  bool locked = asks && protects(chip, current);
  bool changesprotection = within(run, Kind::Config) && ((config.words[0] ^ current) & protectionbits(chip));
  // A protected EEPROM (CPD) takes no write, and CPD no change, until the
  // erase of the whole chip lifts it: where the family would otherwise
  // erase or rewrite the EEPROM or the word alone, the whole chip is erased
  // and what lies outside --only kept (program memory reads as it is).
  bool dataheld = asks && separable(cli) && protectsdata(chip, current) &&
                  (within(run, Kind::Eeprom) ||
                   (within(run, Kind::Config) && ((config.words[0] ^ current) & chip.layout->dataprotection)));
  bool lift = (locked && (within(run, Kind::Program) || changesprotection)) || dataheld;
  return {current, locked,
          &writecase(!all, run.incremental, lift, separable(cli), within(run, Kind::Program) || !locked)};
}

// The configuration words kept for the end of a write: those that protect
// anything, once every memory they protect is written and verified while
// it can still be read (either word, on a 16F87/88: the code, the EEPROM
// (CPD) or a range against the chip's own writes), and one that locks the
// chip out of this circuit (forced), which no later mode entry would
// reach. A chip left protected and not erased hides nothing more. They are
// taken out of the spans.
struct Last {
  bool any = false;          // a configuration word is written last
  bool protecting = false;   // it turns code protection on
  ProtectedWords guarded;    // the program words it protects
  bool protectingdata = false;  // it turns the EEPROM's (CPD) on
  bool lockingout = false;   // it locks the chip out of this circuit
};

Last keeplast(Cli& cli, Spans& spans, bool full, bool locked) {
  const ChipRow& chip = cli.chip();
  Store& config = configstore(cli);
  Last last;
  for (int r = 0; r < spans.count; ++r) {
    Span& s = spans.list[r];
    if (s.memory->kind != Kind::Config || !s.count || (s.held && !s.held[0])) continue;
    if (guards(layoutof(chip, *s.memory), word(s.words[0] & s.memory->mask)) && (full || !locked)) {
      s.count = 0;
      last.any = true;
    }
  }
  word goingon = word(config.words[0] & config.memory->mask);
  last.protecting = last.any && protects(chip, goingon);
  if (last.protecting) last.guarded = protectedwords(chip, goingon);
  last.protectingdata = last.any && protectsdata(chip, goingon);
  last.lockingout = *config.used && locksout(chip, config.words[0]);
  if (last.lockingout) spans.find(Kind::Config)->count = 0;
  last.any = last.any || last.lockingout;
  return last;
}

// The configuration words kept for last, written and verified; false,
// said, where one does not read back as written.
bool writelast(Cli& cli, Pass& write, const Last& last) {
  const ChipRow& chip = cli.chip();
  Store& config = configstore(cli);
  // A chip this word locks out reads, from now on, like a circuit that
  // does not answer: the port's note lets diagnose name it.
  if (last.lockingout) keeplockout(cli.port.key(), chip, config.words[0]);
  Spans configonly = imagespans(cli.file());
  onlykinds(configonly, {Kind::Config});
  write.kind = REWRITEWORDS;
  if (pass(cli, last.protecting || last.protectingdata ? "Protegiendo" : "Configurando", write, configonly)) return true;
  mismatchlines(cli);
  // A word forced with bits the chip lacks (a 16C84's 13-5) reads back
  // otherwise, yet protects the chip all the same.
  word now = chipconfig(cli);
  if (protects(chip, now))
    platform::error("la palabra de configuración se lee %04X, pero el PIC ahora está protegido: ya no se puede "
                    "verificar ni leer; sólo borrándolo (velko erase) se quita la protección."_cp,
                    now);
  return false;
}

// A write's or an erase's last lines on stdout.
void saydone(Cli& cli, bool erasing, const Pass& write, const Last& last) {
  const CliRun& run = cli.run;
  if (erasing)
    result(run, "Terminado: se lee borrado: " + memories(cli, true) + ".");
  else
    result(run, "Programación completa. "_cp + counted(write.tally.cycles, "palabra escrita", "palabras escritas") +
                    " con ciclo de escritura, " + std::to_string(write.tally.nocycle) + " sin él."_cp);
  if (last.protecting && last.guarded.count == memoryof(cli.chip(), Kind::Program)->cells)
    result(run, "El PIC ahora está protegido: ya no se puede verificar ni leer."_cp);
  else if (last.protecting && last.guarded.count)
    result(run, platform::format("El PIC ahora está protegido de %04X a %04X: esa parte ya no se puede verificar ni "
                                 "leer."_cp,
                                 last.guarded.first, last.guarded.first + last.guarded.count - 1));
  else if (last.protectingdata)
    result(run, "La EEPROM del PIC ahora está protegida (CPD): ya no se puede verificar ni leer."_cp);
}

int programchip(Cli& cli, bool erasing) {
  const CliRun& run = cli.run;
  const Before before = planwrite(cli);
  const WriteCase& plan = *before.plan;
  if (plan.wipe == Wipe::Refused) {
    platform::error("%s", plan.says);
    return USAGE;
  }
  if (plan.says) platform::note("%s", plan.says);
  Wipe wipe = plan.wipe;
  Tally seen;
  // The shutdown looks at the restore only while this run's is under way.
  struct Forget {
    ~Forget() { KEEPING = nullptr; }
  } forget;
  Keep keep;
  if (plan.keep) {
    if (int status = keepoutside(cli, seen, before.current, before.locked); status >= 0) return status;
    if (int status = savebackup(cli, keep); status >= 0) return status;
  }
  // A memory of --only rewritten in place, cell by cell, is given whole:
  // what the file leaves out is written erased, as an erase would leave it
  // (the configuration word has its default instead).
  if (wipe == Wipe::Listed && !erasing)
    for (const ChipMemory& m : cli.chip().memories)
      if (m.erase == Erase::InPlace && m.kind != Kind::Config && within(run, m.kind)) completekind(cli.file(), m.kind);
  Spans spans = imagespans(cli.file());
  Pass check = clipass(CHECKWORDS);
  // A compare that found every word in place has verified them: nothing is
  // written.
  bool compared = false;
  if (wipe == Wipe::IfDiffers) {
    if (pass(cli, "Comparando", check, spans)) {
      wipe = Wipe::None;
      compared = true;
    } else {
      platform::note("%s", "El PIC no puede reescribir una palabra en su sitio: se borra y se escribe entero."_cp);
      wipe = Wipe::Whole;
      check = clipass(CHECKWORDS);
    }
  }
  bool full = wipe == Wipe::Whole;
  const Last last = keeplast(cli, spans, full, before.locked);
  // From the erase that takes what is kept to its write-back verified, a
  // termination signal waits; the write-back goes on past a cell that does
  // not take, so that every other is put back.
  std::optional<platform::CriticalSection> critical;
  if (plan.keep) {
    critical.emplace(announcerestore);
    if (int status = notebackup(keep); status >= 0) return status;
    keep.erased = true;
  }
  if (full) erasewhole(cli);
  else if (wipe == Wipe::Listed) erasebulk(cli);
  Pass write = clipass(full ? WRITEERASED : REWRITEWORDS);
  if (plan.keep) write.stopatfirst = false;
  bool writes = heldwords(spans) > 0 && !compared;
  if (compared) write.tally.nocycle = heldwords(spans);
  const char* writing = !erasing ? "Escribiendo" : plan.keep ? "Restaurando" : "Borrando";
  // An erase proves no chip there: what it reads back is what nothing reads.
  auto present = [&] { return !erasing && seen.present + write.tally.present + check.tally.present > 0; };
  auto failed = [&](int status) { return plan.keep ? unrestored(keep, status) : status; };
  if (writes && !pass(cli, writing, write, spans)) {
    mismatchlines(cli);
    if (plan.keep) platform::error("%s", counted(cli.progress.mismatchcount(), "palabra no se escribió"_cp, "palabras no se escribieron").c_str());
    return failed(differs(run, present()));
  }
  // An erase checks what it erased below: what it wrote was erased values.
  // A rewrite that needed no cycle has read every word and found it in
  // place: that was the verify.
  bool verify = writes && (!erasing || plan.keep) && (write.kind != REWRITEWORDS || write.tally.cycles > 0);
  if (verify && !pass(cli, "Verificando", check, spans)) {
    differences(cli, counted(cli.progress.mismatchcount(), "palabra difiere", "palabras difieren") + ".");
    return failed(differs(run, present()));
  }
  if (erasing && !checkerased(cli, seen)) return failed(differs(run, false));
  if (last.any && !writelast(cli, write, last)) return failed(differs(run, present()));
  if (plan.keep) restored(keep);
  critical.reset();
  if (unproven(run, present())) return NOPORT;
  saydone(cli, erasing, write, last);
  return DONE;
}

int verifychip(Cli& cli) {
  Spans spans = imagespans(cli.file());
  Pass check = clipass(CHECKWORDS);
  if (!pass(cli, "Verificando", check, spans)) {
    differences(cli, counted(cli.progress.mismatchcount(), "palabra difiere", "palabras difieren") + ".");
    return differs(cli.run, check.tally.present > 0);
  }
  if (unproven(cli.run, check.tally.present > 0)) return NOPORT;
  result(cli.run,
         "Verificación completa: "_cp + counted(heldwords(spans), "palabra coincide", "palabras coinciden") + ".");
  return DONE;
}

int blankchip(Cli& cli) {
  Tally tally;
  if (!checkerased(cli, tally)) return differs(cli.run, false);
  if (unproven(cli.run, false)) return NOPORT;
  result(cli.run, cli.run.only == ALLMEMORIES ? std::string("El PIC está borrado."_cp)
                                              : "Se lee borrado: " + memories(cli, true) + ".");
  return DONE;
}

int erasechip(Cli& cli) {
  if (cli.run.only != ALLMEMORIES) {
    if (within(cli.run, Kind::Id)) completekind(cli.file(), Kind::Id);
    if (within(cli.run, Kind::Config)) completekind(cli.file(), Kind::Config);
    // Memories erased by rewriting each cell (the 16F87x's) take erased
    // values the same way.
    for (const ChipMemory& m : cli.chip().memories)
      if (m.erase == Erase::InPlace && (m.kind == Kind::Program || m.kind == Kind::Eeprom) && within(cli.run, m.kind))
        completekind(cli.file(), m.kind);
    return programchip(cli, true);
  }
  erasewhole(cli);
  Tally tally;
  if (!checkerased(cli, tally)) return differs(cli.run, false);
  if (unproven(cli.run, false)) return NOPORT;
  result(cli.run, "Terminado: el PIC se lee borrado.");
  return DONE;
}

}  // namespace command
