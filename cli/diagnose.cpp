// velko diagnose: the circuit and the chip checked without writing
// anything, each check on a line of its own with what it read, then the
// probable causes of what it found, from the table of causes.
#include "cli/causes.h"
#include "cli/messages.h"
#include "cli/runport.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/pc/io.h"

namespace {

// Program memory's words read twice: enough status reads (16 a word) that
// one wrong in a thousand shows nearly always.
constexpr word FIRSTWORDS = 256;

// One check: what it looked at, what it read, and its verdict ("bien",
// "mal", or none where the reading proves nothing either way).
struct Checks {
  // Set from run.quiet == 0, so a single -q silences the check lines, while the closing result in
  // diagnose stays until quiet reaches 2.
  bool shown;
  // A null verdict drops both the word and the ": " before it, so the line ends with the reading
  // itself.
  void line(const std::string& what, const std::string& seen, const char* verdict) const {
    if (shown) platform::out("%s: %s%s%s\n", what.c_str(), seen.c_str(), verdict ? ": " : "", verdict ? verdict : "");
  }
};
const char* const GOOD = "bien";
const char* const BAD = "mal";

// The three flags hold the level read back, not the level driven. A sound circuit reads low both
// times the line is driven, even when driven high, and reads high only once it is released; hence
// the last test has its verdicts the other way round.
void probelines(const Checks& checks, const Look& l) {
  checks.line("Línea de datos manejada en alto"_cp, l.drivenhigh ? "se lee alta" : "se lee baja (D1)",
              l.drivenhigh ? BAD : GOOD);
  checks.line("Línea de datos manejada en bajo"_cp, l.drivenlow ? "se lee alta" : "se lee baja (D1 y D2)",
              l.drivenlow ? BAD : GOOD);
  checks.line("Línea de datos soltada"_cp, l.released ? "se lee alta (R1)" : "se lee baja", l.released ? GOOD : BAD);
}

// The verdict starts as BAD and only the branches that prove otherwise change it, so a new branch
// that sets nothing reports a fault. The two readings are compared before any chip is named,
// because the rows are looked up from the first reading alone.
void idline(const Checks& checks, const Evidence& e, const Facts& f) {
  const Look& l = e.look;
  std::string seen = platform::format("%04X y %04X: ", l.id[0], l.id[1]);
  const char* verdict = BAD;
  std::vector<const ChipRow*> known = chipswithid(l.id[0]);
  if (l.id[0] != l.id[1]) {
    seen += "las dos lecturas difieren";
  } else if (!known.empty()) {
    // -d's row, where the ID is its; else every row the ID fits.
    const ChipRow* named = e.device && fitsid(*e.device, l.id[0]) ? e.device : nullptr;
    // With a matching -d row only that row is printed; otherwise each candidate is, joined by " o
    // ". The text still ends in the space after the colon when the first name is added, and that
    // is how the first one goes without a separator.
    for (size_t i = 0; i < known.size(); ++i)
      if (!named || known[i] == named)
        seen += platform::format("%s%s, revisión %u"_cp, seen.back() == ' ' ? "" : " o ", known[i]->name,
                                 revisionof(*known[i], l.id[0]));
    if (e.device && !named) seen += platform::format(", no un %s", e.device->name);
    else if (named || known.size() == 1) verdict = GOOD;
  } else if (f.inverted) {
    // The complement is taken in an int, so the mask brings it back to the 14 bits of a word: a
    // reading of 2A9F gives 1560, and that value is looked up among the known IDs.
    seen += platform::format("invertido: %04X es el de un %s", ~l.id[0] & 0x3FFF,
                             rownames(chipswithid(word(~l.id[0] & 0x3FFF))).c_str());
  } else if (l.id[0] != 0 && l.id[0] != 0x3FFF) {
    seen += "de ningún PIC conocido"_cp;
  } else if (e.device && !e.device->id.address) {
    // Only 0000 or 3FFF gets this far. For a chip whose row has no ID address that is the expected
    // reading, so it counts as good.
    seen += platform::format("ninguno, como en un %s", e.device->name);
    verdict = GOOD;
  } else {
    seen += "ninguno";
    if (!e.device) verdict = nullptr;  // a chip without one, or nothing answers
  }
  checks.line(platform::format("ID de dispositivo (%04X)", deviceidaddress()), seen, verdict);
}

// The first case that holds decides the line, so their order is a ranking: readings that differ
// come before anything deduced from the word's bits, and a lockout hides a protection that is also
// set.
void configline(const Checks& checks, const Look& l, const Facts& f) {
  std::string seen = platform::format("%04X y %04X", l.config[0], l.config[1]);
  const char* verdict = GOOD;
  if (l.config[0] != l.config[1]) {
    seen += ": las dos lecturas difieren";
    verdict = BAD;
  } else if (f.lockedout) {
    seen += ": oscilador interno con MCLR desactivado";
    verdict = BAD;
  } else if (f.protectedchip) {
    seen += ": protección de código activa"_cp;
    // Where it protects only part of program memory, which part.
    ProtectedWords p = protectedwords(*l.row, l.config[0]);
    // The range is added only when it is smaller than program memory, and its end is inclusive:
    // 0200 words from 0200 print as "de 0200 a 03FF".
    if (p.count < memoryof(*l.row, Kind::Program)->cells)
      seen += platform::format(" de %04X a %04X", p.first, p.first + p.count - 1);
    verdict = BAD;
  } else if (f.protecteddata) {
    seen += ": protección de datos (CPD) activa"_cp;
    verdict = BAD;
  } else if (l.config[0] == 0x3FFF) {
    seen += ": borrada, o nada contesta";
    verdict = nullptr;
  } else if (l.config[0] == 0) {
    verdict = BAD;
  }
  // The address comes from the row that the look settled on, which is there even when the user
  // gave no -d.
  checks.line(platform::format("Palabra de configuración (%04X)"_cp, memoryof(*l.row, Kind::Config)->address), seen,
              verdict);
}

// Needs at least one word in the look, since the label takes its addresses from the first and last
// entries.
void wordsline(const Checks& checks, const Look& l) {
  unsigned differ = 0, erased = 0, zero = 0;
  // Each comparison adds 0 or 1. Any differing word settles the verdict; after that, erased or
  // zero must equal the number of words for the reading to count as uniform, and a uniform reading
  // gets no verdict because it doesn't show whether the chip answered.
  for (const Look::Read& r : l.words) {
    differ += r.first != r.second;
    erased += r.first == r.erased;
    zero += r.first == 0;
  }
  size_t n = l.words.size();
  std::string what = platform::format("Palabras %04X-%04X, leídas dos veces"_cp, l.words.front().address,
                                      l.words.back().address);
  if (differ)
    checks.line(what, counted(differ, "palabra difiere", "palabras difieren") + " entre las dos lecturas", BAD);
  else if (erased == n)
    checks.line(what, "todas 3FFF", nullptr);
  else if (zero == n)
    checks.line(what, "todas 0000", nullptr);
  else
    checks.line(what, "las dos lecturas coinciden", GOOD);
}

void modeline(const Checks& checks, const Facts& f) {
  // With a fault in the circuit or unstable readings, nothing can be said about the chip's mode,
  // so the line is left out instead of blaming the PIC.
  if (f.nocircuit || f.junctionlow || f.unstable) return;
  if (f.inverted)
    checks.line("Modo de programación"_cp, "el PIC lo tomó mal: contesta con cada bit invertido"_cp, BAD);
  else if (f.answered)
    checks.line("Modo de programación"_cp, "el PIC contesta", GOOD);
  else
    checks.line("Modo de programación"_cp, "no se sabe: nada de lo leído prueba que el PIC conteste"_cp, nullptr);
}

// The causes, each with what to check; the most likely first.
void causelines(const SymptomRow& s, bool adapter) {
  // Counted beforehand because a lone cause is printed without a number and under a singular
  // heading.
  int n = 0;
  for (Cause c : s.causes) n += c != Cause::None;
  platform::out("%s\n", n == 1 ? "Causa probable:" : "Causas probables, de la más a la menos probable:"_cp);
  int i = 0;
  for (Cause c : s.causes) {
    if (c == Cause::None) continue;
    const CauseRow& row = causeof(c);
    std::string todo = check(row), what = row.what;
    // Both texts are copies, so rewording them for an adapter leaves the table of causes as it
    // was.
    if (adapter) {
      todo = onadapter(todo);
      what = onadapter(what);
    }
    if (n == 1) platform::out("  %s.\n", what.c_str());
    else platform::out("  %d. %s.\n", ++i, what.c_str());
    // Five spaces line the advice up with the cause's text after "  1. "; a lone cause has no
    // number and needs two.
    if (!todo.empty()) platform::out("%s%s.\n", n == 1 ? "  " : "     ", todo.c_str());
  }
}

}  // namespace

// Returns the port's refusal status if it can't be opened, the status of the symptom judged, or
// DONE when there is none. The evidence has to be complete, with the look and the forced word both
// in it, before factsof and judge are called.
int diagnose(const CliRun& run, RunPort& port, StartPc startpc) {
  startpc({}, pcport(run));
  Checks checks{run.quiet == 0};
  if (!openrunport(run, port)) {
    checks.line(onadapter(run) ? "Adaptador" : "Puerto", "no se puede usar", BAD);
    return port.refused;
  }
  checks.line(port.shown(), port.gpio ? "abiertas y tomadas" : "abierto y tomado", GOOD);
  Evidence e;
  e.device = run.device;
  const ChipRow* named = run.device;
  word first = FIRSTWORDS;
  // A named chip with less than 256 words of program memory lowers the count, so the look doesn't
  // go past its end.
  if (named && cellsof(*named, Kind::Program) < first) first = cellsof(*named, Kind::Program);
  e.look = lookat(port.programmer(), named, first);
  e.forced = forcedlockout(port.key());
  Facts f = factsof(e);
  probelines(checks, e.look);
  idline(checks, e, f);
  configline(checks, e.look, f);
  // This is a record of an earlier write, not something read now, so it carries no verdict.
  if (e.forced)
    checks.line("La última palabra escrita con --force en este puerto"_cp,
                platform::format("%04X (%s): oscilador interno con MCLR desactivado", e.forced->config,
                                 e.forced->row->name),
                nullptr);
  wordsline(checks, e.look);
  modeline(checks, f);
  // Judged whatever the quiet level, because the exit status depends on it.
  const SymptomRow* s = judge(e);
  if (run.quiet < 2) {
    if (!s) {
      platform::out("%s\n", "Resultado: el circuito y el PIC contestan como deben. Nada se escribió en el PIC: una "
                            "celda gastada sólo se ve al escribirla."_cp);
    } else {
      platform::out("Resultado: %s.\n", s->seen);
      causelines(*s, port.adapter != nullptr);
    }
  }
  return s ? s->status : DONE;
}
