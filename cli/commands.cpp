#include <strings.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/causes.h"
#include "cli/cli.h"
#include "cli/listing.h"
#include "cli/messages.h"
#include "cli/notes.h"
#include "cli/progress.h"
#include "cli/runport.h"
#include "image/configcheck.h"
#include "image/hexfile.h"
#include "image/image.h"
#include "image/intelhex.h"
#include "operations/families.h"
#include "operations/passes.h"
#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/outfile.h"
#include "platform/files/textfile.h"
#include "platform/pc/io.h"
#include "platform/process/env.h"
#include "platform/process/shutdown.h"

namespace {

// One run of the command line: its options, and the chip's row, image,
// the port's programmer and progress as the operations' context. Without
// -d (erase, id) the row is the one the device ID names, else the table's
// first: every chip without a device ID takes the same erase.
struct Cli {
  Cli(const CliRun& given, const ChipRow& row, RunPort& p, Progress& shown)
      : run(given), image(row), port(p), progress(shown), ctx{row, image.image(), p.programmer(), progress} {
    ctx.documented = !run.slow && run.device;
  }
  CliRun run;
  ImageBuffer image;
  // The port once opened: its LPT number, and the note of an unfinished
  // restore on it that this run restores (path "": none).
  struct Opened {
    int lpt = 0;
    Note restoring;
  } opened;
  RunPort& port;
  Progress& progress;
  CliDiagnostics diagnostics;
  Context ctx;
  // The configuration word as the device ID's mode entry read it, for the
  // write that follows to take instead of a mode entry of its own.
  std::optional<word> config;
  // Something read proves that a chip answers: a device ID, or a word that
  // is neither what nothing reads (3FFF, the released line) nor 0000.
  bool answered = false;

  const ChipRow& chip() const { return ctx.chip; }
  Image& file() { return image.image(); }
};

// A name from the command line, as the messages (CP437) show it.
std::string named(const std::string& name) { return platform::shownname(name); }

// The HEX file as the messages name it.
std::string inputname(const CliRun& run) { return fromstdin(run) ? std::string("entrada estándar"_cp) : named(run.file); }

// The HEX file opened for reading: standard input's bytes, read already,
// or the file. Null, said, where it cannot be.
platform::TextFile* openinput(const CliRun& run) {
  const std::string name = inputname(run);
  if (run.input && run.input->empty()) {
    platform::error("%s: %s", name.c_str(), "está vacía: no trae ningún archivo HEX."_cp);
    return nullptr;
  }
  if (run.input) return platform::textopenbytes(*run.input);
  int why = 0;
  platform::TextFile* f = platform::textopenlocal(run.file.c_str(), &why);
  if (!f) {
    platform::error("%s: %s", name.c_str(), "No se puede abrir el archivo.");
    platform::error("%s: %s", name.c_str(), platform::systemreason(why).c_str());
  }
  return f;
}

// Whether read writes to stdout: "-", or a name of the file stdout is
// (/dev/stdout), which is written in the same way, through the same
// descriptor, without the progress lines.
bool tostdout(const CliRun& run) {
  return run.command == READCOMMAND && (run.file == "-" || platform::samefile(run.file, "/dev/stdout"));
}

// An output that cannot be written: one line naming it and the reason.
int unwritable(const std::string& name, const platform::Why& why) {
  platform::error("%s: no se puede escribir: %s", name.c_str(), platform::spanishreason(why).c_str());
  return USAGE;
}

bool within(const CliRun& run, Kind kind) { return (run.only & memorybit(kind)) != 0; }

// The command's result on stdout: its last line, which -qq leaves out too.
// A command that fails says why on stderr instead.
void result(const CliRun& run, const std::string& text) {
  if (run.quiet < 2) platform::out("%s\n", text.c_str());
}

// Every cell of the image's memories of this kind held, those the file
// left out at the erased value: as a write leaves them.
void completekind(Image& image, Kind kind) {
  for (int m = 0; m < image.count; ++m) {
    Store& s = image.stores[m];
    if (s.memory->kind != kind) continue;
    for (word i = 0; i < s.size; ++i) {
      if (!s.held[i]) s.words[i] = erasedvalue(*s.memory);
      s.held[i] = true;
    }
    *s.used = s.size;
  }
}

// Takes out of the image the memories outside --only; how many words the
// file gave there.
unsigned leaveoutside(const CliRun& run, Image& image) {
  unsigned outside = 0;
  for (int m = 0; m < image.count; ++m) {
    Store& s = image.stores[m];
    if (within(run, s.memory->kind)) continue;
    for (word i = 0; i < *s.used; ++i) {
      outside += s.held[i];
      s.held[i] = false;
    }
    *s.used = 0;
  }
  return outside;
}

// The load's warning about the configuration word (NOCONFIG, INVALIDBITS),
// each line on stderr.
void warnconfig(int problem) {
  for (const char* const* line = configwarning(problem); *line; ++line) {
    std::string text = *line;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    platform::note("%s", text.c_str());
  }
}

// The image's first configuration word.
Store& configstore(Cli& cli) { return *cli.file().find(Kind::Config); }

// Reads the file into the image with the load command's reader and rules,
// and settles the configuration word: --config's, the file's, or the
// device's default with the load's warning. A status to end with, or -1.
int loadfile(Cli& cli) {
  const CliRun& run = cli.run;
  const std::string name = inputname(run);
  platform::TextFile* f = openinput(run);
  if (!f) return USAGE;
  bool ended = false;
  // Every record the format allows, each byte at its address; two values
  // of one byte refused, or with --force the later one taken.
  HexRules rules = CLIRULES;
  if (run.force) rules.placing = BYTESFORCED;
  byte loaded = readhexfile(f, cli.diagnostics, cli.file(), rules, &ended);
  platform::textclose(f);
  cli.diagnostics.reportunshown();
  if (!loaded) {
    platform::error("%s: %s", name.c_str(), "no se pudo cargar el archivo.");
    return USAGE;
  }
  // An interrupted download ends anywhere, even between two records.
  if (!ended) {
    if (!run.force) {
      platform::error("%s: le falta el registro de fin de archivo, puede estar cortado; "
                      "--force lo carga de todos modos.",
                      name.c_str());
      return USAGE;
    }
    platform::error("%s: le falta el registro de fin de archivo; --force: se carga de todos modos.", name.c_str());
  }
  if (cli.file().empty()) {
    platform::error("%s: %s", name.c_str(), "el archivo no contiene ninguna palabra.");
    return USAGE;
  }
  if (unsigned outside = leaveoutside(run, cli.file())) {
    // --keep-eeprom leaves the file's EEPROM bytes out: bytes, not words,
    // and no --only the user did not type.
    if (run.keepeeprom)
      platform::note("%s de EEPROM del archivo: %s (--keep-eeprom conserva los del PIC)",
                     counted(outside, "byte", "bytes").c_str(), outside == 1 ? "ignorado" : "ignorados");
    else
      platform::note("%s del archivo fuera de --only: %s", counted(outside, "palabra", "palabras").c_str(),
                     outside == 1 ? "ignorada" : "ignoradas");
  }
  if (!within(run, Kind::Config)) return -1;
  Store& config = configstore(cli);
  if (!run.config.empty()) {
    ConfigWords words;
    std::string bad;
    // -d auto knows the chip only now.
    if (!parseconfig(cli.chip(), run.config, words, &bad)) {
      platform::error(configmistake(run.config, bad).c_str(), named(run.config).c_str());
      return USAGE;
    }
    int which = 0;
    for (int m = 0; m < cli.file().count; ++m) {
      Store& s = cli.file().stores[m];
      if (s.memory->kind != Kind::Config || which > 1) continue;
      if (words.given[which]) {
        s.words[0] = words.value[which];
        s.held[0] = true;
        *s.used = 1;
      }
      ++which;
    }
  }
  if (int problem = configproblem(cli.chip(), cli.file())) {
    warnconfig(problem);
    if (problem == NOCONFIG) {
      platform::note("%s", "Puede especificar otra configuración en el assembler o con --config."_cp);
      config.words[0] = cli.chip().defaultconfig;
      *config.used = 1;
    }
  }
  config.held[0] = true;
  if (run.command != WRITECOMMAND) return -1;
  // A word made for another chip (a PIC16F628's 3F65 sets the protection
  // bits of a PIC16F84 unevenly) would leave this one code-protected.
  if (configproblem(cli.chip(), cli.file()) == INVALIDBITS) {
    if (!run.force) {
      platform::error("la palabra de configuración %04X parece hecha para otro PIC, no para un %s; "
                      "--force la escribe de todos modos."_cp,
                      config.words[0], cli.chip().name);
      return USAGE;
    }
    platform::error("--force: se escribe la palabra de configuración %04X de todos modos."_cp, config.words[0]);
  }
  // The internal oscillator with MCLR off: the chip runs its own program as
  // soon as it has Vdd, before this circuit can raise Vpp.
  if (locksout(cli.chip(), config.words[0])) {
    platform::error("la palabra de configuración %04X elige el oscilador interno con MCLR desactivado: el PIC "
                    "ejecuta su programa en cuanto tiene alimentación, y este circuito, que sólo puede subir Vpp "
                    "después de Vdd, quizá no vuelva a ponerlo nunca en modo de programación; haría falta un "
                    "programador que suba Vpp antes que Vdd."_cp,
                    config.words[0]);
    if (!run.force) {
      platform::error("%s", "En el programa fuente, use _MCLRE_ON o un oscilador externo; --force la escribe de "
                            "todos modos."_cp);
      return USAGE;
    }
    platform::error("%s", "--force: se escribe de todos modos; puede que este circuito no vuelva a programar el "
                          "PIC."_cp);
  }
  return -1;
}

// Opens the port and probes the circuit, as the interactive start-up does.
int openandprobe(Cli& cli) {
  CliRun& run = cli.run;
  int n = openrunport(run, cli.port);
  if (!n) return NOPORT;
  cli.opened.lpt = n;
  bool found = cli.ctx.programmer.answers();
  cli.ctx.programmer.leave();
  if (!found) {
    platform::error("%s", "Cuidado: el hardware del VELKO no se encontró!"_cp);
    if (!run.force) {
      platform::error("%s", "Compruebe el circuito, el cable y el puerto; --force sigue de todos modos.");
      return NOPORT;
    }
    run.forced = true;
  }
  return -1;
}

// Whether a run forced past a failed probe read nothing that shows a chip
// in the socket: then said, as its result. An erased chip reads like an
// empty socket, and a missing port like a protected chip, so only a word
// that is neither proves one.
bool unproven(const CliRun& run, bool present) {
  if (!run.forced || present) return false;
  platform::error("%s", "el circuito no contestó a la prueba, y nada de lo leído prueba que haya un PIC en el "
                        "zócalo."_cp);
  return true;
}

// A run whose chip differs: status 1, or 3 where nothing it read proved a
// chip there.
int differs(const CliRun& run, bool present) { return unproven(run, present) ? NOPORT : DIFFERS; }

// Leaves only the memories of --only to be visited.
void onlyspans(const CliRun& run, Spans& spans) {
  for (int r = 0; r < spans.count; ++r)
    if (!within(run, spans.list[r].memory->kind)) spans.list[r].count = 0;
}

// A pass of the command line: a write ends at the first word that does not
// take, a compare goes through every word.
Pass clipass(int kind) { return {kind, kind != CHECKWORDS, -1, {}}; }

bool pass(Cli& cli, const char* phase, Pass& p, const Spans& spans) {
  cli.progress.clearmismatches();
  // A pass over the EEPROM alone counts bytes.
  bool bytes = true;
  for (int i = 0; i < spans.count; ++i) bytes = bytes && (!spans.list[i].count || spans.list[i].memory->kind == Kind::Eeprom);
  unsigned total = p.kind == READWORDS ? allwords(spans) : heldwords(spans);
  if (bytes && total) cli.progress.beginphase(phase, total, "byte", "bytes");
  else cli.progress.beginphase(phase, total);
  bool ok = runpass(cli.ctx, p, spans);
  cli.answered = cli.answered || p.tally.present > 0;
  cli.progress.endphase();
  if (cli.run.hooks) cli.run.hooks->passed(p, cli.progress.mismatchcount());
  return ok;
}

// The chip's configuration word, read on its own.
word chipconfig(Cli& cli) { return readconfigword(cli.ctx, memoryof(cli.chip(), Kind::Config)->address); }

const char* const PROTECTEDCHIP = "El PIC está protegido: su memoria de programa se lee como 0."_cp;
const char* const PROTECTEDDATA = "La EEPROM del PIC está protegida (CPD): se lee como 0."_cp;

// The words of the last pass that differed, the first ten, on stderr.
void mismatchlines(const Cli& cli) {
  for (const Mismatch& m : cli.progress.mismatches())
    platform::error("Error en %04X: Esperando %04X, encontrado %04X.", m.address, m.expected, m.found);
}

// What a compare that found words differ says, on stderr: the first of
// them, the count, and why a protected chip's program memory differs.
void differences(Cli& cli, const std::string& count) {
  mismatchlines(cli);
  platform::error("%s", count.c_str());
  if (!cli.run.device) return;
  bool program = within(cli.run, Kind::Program);
  bool eeprom = within(cli.run, Kind::Eeprom) && cli.file().find(Kind::Eeprom) && cli.chip().layout->dataprotection;
  if (!program && !eeprom) return;
  word config = chipconfig(cli);
  if (program && protects(cli.chip(), config)) platform::error("%s", PROTECTEDCHIP);
  if (eeprom && protectsdata(cli.chip(), config)) platform::error("%s", PROTECTEDDATA);
}

// The memories as the messages name them, by kind.
struct MemoryName {
  Kind kind;
  const char* name;
};
constexpr MemoryName MEMORIES[] = {{Kind::Program, "la memoria de programa"},
                                   {Kind::Id, "los ID"},
                                   {Kind::Config, "la palabra de configuración"_cp},
                                   {Kind::Eeprom, "la EEPROM"}};

// The chip's memories of --only, or those outside it: "los ID, la EEPROM"
// (never a memory the chip lacks, such as the 16F716's EEPROM).
std::string memories(const Cli& cli, bool inside) {
  std::string names;
  for (const MemoryName& m : MEMORIES)
    if (within(cli.run, m.kind) == inside && memoryof(cli.chip(), m.kind))
      names += std::string(names.empty() ? "" : ", ") + m.name;
  return names;
}

// The summary of a blank check that failed.
std::string noterased(const Cli& cli) {
  const Mismatch& first = cli.progress.mismatches().front();
  return platform::format("%s %04X contiene %04X; %s."_cp, "El PIC no está borrado:"_cp, first.address, first.found,
                          counted(cli.progress.mismatchcount(), "palabra no está borrada"_cp,
                                  "palabras no están borradas"_cp)
                              .c_str());
}

// Checks that the memories of --only read erased: false, said, where not.
bool checkerased(Cli& cli, Tally& tally) {
  ImageBuffer erased(cli.chip());
  erased.erasewhole();
  Spans spans = chipspans(erased.image());
  onlyspans(cli.run, spans);
  Pass check = clipass(CHECKWORDS);
  bool ok = pass(cli, "Comprobando", check, spans);
  tally.present += check.tally.present;
  if (!ok) differences(cli, noterased(cli));
  return ok;
}

// A device ID that is no chip's: nothing answers (the line floats high,
// or a missing port reads low), or a chip without one is in the socket.
bool noid(word id) { return id == 0x0000 || id == 0x3FFF; }

// The chips of the table without a device ID: "PIC16C84, PIC16F84 o
// PIC16F83".
std::string withoutid() {
  std::vector<const char*> none;
  for (const ChipRow& row : CHIPS)
    if (!row.id.address) none.push_back(row.name);
  std::string names;
  for (size_t i = 0; i < none.size(); ++i) names += std::string(i == 0 ? "" : i + 1 == none.size() ? " o " : ", ") + none[i];
  return names;
}

// Past a chip that may not be the one named, with --force or without.
// Forced, the run waits 20 ms for every cycle: the chip's own times are
// unknown.
int forcedpast(Cli& cli) {
  if (!cli.run.force) {
    platform::error("%s", "Compruebe el PIC del zócalo y -d; --force sigue de todos modos."_cp);
    return NOPORT;
  }
  platform::error("%s", "--force: se sigue de todos modos, con ciclos de 20 ms.");
  cli.run.slow = true;
  cli.ctx.documented = false;
  return -1;
}

// The device ID read until three reads agree, and with it, in the same
// mode entry, the configuration word; false, said, where the ID's reads
// never agreed: nothing then proves which chip is there.
bool readid(Cli& cli, word& id) {
  const word at[2] = {deviceidaddress(), memoryof(cli.chip(), Kind::Config)->address};
  word read[2];
  bool steady[2];
  readconfigwords(cli.ctx, at, read, 2, steady);
  id = read[0];
  if (steady[1]) cli.config = read[1];
  cli.answered = (steady[0] && !noid(id)) || (steady[1] && !noid(read[1]));
  if (!steady[0])
    platform::error("el ID de dispositivo (%04X) no se lee igual tres veces en %d lecturas: nada prueba qué PIC hay "
                    "en el zócalo."_cp,
                    at[0], READS);
  return steady[0];
}

// Before anything else is read or changed: the device ID is read whatever
// chip -d names. A chip that has one must answer with its own, as -d's row
// gives it (its ID and revision mask); an ID of 3FFF or 0000 proves no chip
// there at all, and not even --force goes past it. One that has none must
// not answer with another chip's, and any other value may be a chip velko
// does not know (a 16F628 without the A, a 16F87x) that this chip's
// sequences would treat wrongly. A status to end with, or -1.
int checkid(Cli& cli) {
  const ChipRow& want = cli.chip();
  word id;
  if (!readid(cli, id)) return DIFFERS;
  if (cli.run.hooks) cli.run.hooks->identified(id);
  if (fitsid(want, id)) return -1;
  std::vector<const ChipRow*> found = chipswithid(id);
  if (!want.id.address) {
    // What these chips give at 0x2006 is not documented: the released line
    // reads 3FFF, and 0000 is taken as no answer too.
    if (noid(id)) return -1;
    if (!found.empty())
      platform::error("el PIC del zócalo es un %s (ID de dispositivo %04X), no un %s."_cp, rownames(found).c_str(), id,
                      want.name);
    else
      platform::error("el PIC contesta con el ID de dispositivo %04X, que un %s no tiene: puede ser un PIC que velko "
                      "no conoce, y las secuencias del %s lo tratarían mal."_cp,
                      id, want.name, want.name);
    return forcedpast(cli);
  }
  if (noid(id)) {
    platform::error("no se encontró ningún ID de dispositivo (%04X): no es un %s, y nada de lo leído prueba que haya "
                    "un PIC en el zócalo ni que el circuito conteste; --force no sigue sin él."_cp,
                    id, want.name);
    return NOPORT;
  }
  if (!found.empty())
    platform::error("el PIC del zócalo es un %s (ID de dispositivo %04X), no un %s."_cp, rownames(found).c_str(), id,
                    want.name);
  else
    platform::error("el ID de dispositivo es %04X, de ningún PIC conocido: no es un %s."_cp, id, want.name);
  return forcedpast(cli);
}

// ---- What a write keeps across an erase that takes it ----

// The memories outside --only that an erase of the whole chip takes, kept:
// read first and saved in a backup; named by a note in the state folder
// from the moment the erase begins; written back and verified with every
// termination signal held. Once that is done the note goes, and so does a
// backup velko named; both go too where nothing was erased after all.
struct Keep {
  Note note;            // the backup (note.backup) and, once written, its note (note.path)
  std::string shown;    // the backup as the messages name it: as --backup gave it, or the state folder's
  bool named = false;   // --backup named it: it stays
  bool erased = false;  // the erase has begun: what was kept is needed
  bool done = false;    // written back and verified
  std::string chip;     // "PIC 3: " in a batch, before each of its lines
  Keep() = default;
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;
  ~Keep() {
    if (!erased) discard();
  }
  // Nothing was erased: neither the note nor a backup of velko's is needed.
  void discard() {
    if (!note.path.empty()) removenote(note);
    if (!named && !note.backup.empty()) platform::removeoutput(note.backup);
    note.path.clear();
    note.backup.clear();
  }
};
// What the shutdown says when a signal or a failure ends a run whose
// restore did not finish: the shutdown hook has no other way to it.
Keep* KEEPING = nullptr;

void saybackup(const Keep& k) {
  platform::error("%sla copia de lo que se conserva queda en %s; lo restaura: %s", k.chip.c_str(), named(k.shown).c_str(),
                  named(restorecommand(k.note)).c_str());
}

void unfinishedrestore() {
  if (!KEEPING || KEEPING->done) return;
  if (!KEEPING->erased) KEEPING->discard();  // a signal before the erase: nothing to restore
  else saybackup(*KEEPING);
}

void announcerestore(int) {
  platform::error("%s", "llegó una señal: antes de terminar se escribe de nuevo lo que se conserva (otra señal "
                        "igual lo corta)."_cp);
}

// The memories of the chip's that --only leaves out: what an erase of the
// whole chip would take from them.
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
  bool extension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  // Appended, not a literal added to a temporary: at -O2 GCC 12 warns
  // falsely of overlapping copies there (-Wrestrict, inside std::string's
  // _M_replace) once this is inlined.
  std::string n = "-";
  n += std::to_string(chip);
  return extension ? path.substr(0, dot) + n + path.substr(dot) : path + n;
}

// The backup of what was read, saved before the erase: a HEX file of the
// memories kept, which a write with --only of just those restores. Its
// note waits for the erase. A status to end with, or -1.
int savebackup(Cli& cli, Keep& keep) {
  const CliRun& run = cli.run;
  Note& note = keep.note;
  note.port = platform::portname(cli.opened.lpt);
  note.portarg = !run.port.empty() ? run.port : lptnumber(run) != 1 ? std::to_string(lptnumber(run)) : "";
  note.chip = &cli.chip();
  note.kept = outside(cli);
  note.batchchip = run.hooks ? run.hooks->chipnumber() : 0;
  keep.chip = note.batchchip ? platform::format("PIC %u: ", note.batchchip) : "";
  std::vector<HexRegion> regions;
  for (int m = 0; m < cli.file().count; ++m) {
    const Store& s = cli.file().stores[m];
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
    note.backup = platform::absolutepath(keep.shown);
  } else {
    std::string why;
    note.backup = savestatebackup(cli.chip(), note.kept, note.batchchip, text, why);
    if (note.backup.empty()) {
      platform::error("no se puede guardar una copia de lo que se conserva: %s; nómbrela con --backup."_cp, why.c_str());
      return USAGE;
    }
    keep.shown = note.backup;
  }
  platform::note("%slo que se conserva (%s) está guardado en %s."_cp, keep.chip.c_str(), memories(cli, false).c_str(),
                 named(keep.shown).c_str());
  KEEPING = &keep;
  platform::atshutdown(platform::Hook::Report, unfinishedrestore);
  return -1;
}

// The note that names the backup, written as the erase is about to begin,
// so that a run ended before it leaves none. Without a note a process
// killed during the erase would leave what was kept in a backup nothing
// names again: the run stops here. A status to end with, or -1.
int notebackup(Keep& keep) {
  std::string why = writenote(keep.note);
  if (why.empty()) return -1;
  platform::error("no se puede dejar la nota que nombra la copia: %s. Sin ella, un corte durante el borrado dejaría "
                  "lo que se conserva en una copia que nada nombra: no se borró nada."_cp,
                  why.c_str());
  return USAGE;
}

// A restore that finished: its note and, unless --backup named it, its
// backup go.
void restored(Keep& keep) {
  keep.done = true;
  if (!keep.note.path.empty())
    if (std::string why = removenote(keep.note); !why.empty())
      platform::error("no se puede quitar la nota de la copia: %s", why.c_str());
  if (!keep.named) platform::removeoutput(keep.note.backup);
}

// A restore that did not: the backup and its note stay, and how to use it
// is said.
int unrestored(const Keep& keep, int status) {
  saybackup(keep);
  KEEPING = nullptr;
  return status;
}

// The notes left on this port by runs whose restore did not finish (a
// process killed, a machine that stopped, a write-back that failed): said
// at every run. A run that would erase the chip (write, erase, batch) is
// refused while one is pending, or while a note is suspicious, unless it
// is the restore itself: a write of a noted backup (the same file) with the
// note's --only list, whose note goes once it verifies. A status to end
// with, or -1.
int pendingrestore(Cli& cli) {
  const CliRun& run = cli.run;
  Notes found = readnotes(platform::portname(cli.opened.lpt));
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
  bool erases = run.command == WRITECOMMAND || run.command == ERASECOMMAND;
  if (!erases || (found.notes.empty() && found.suspects.empty())) return -1;
  if (found.suspects.empty() && run.command == WRITECOMMAND && !run.batch)
    for (const Note& n : found.notes)
      if (n.unreadable.empty() && run.only == n.kept && platform::samefile(inputpath(run), n.backup)) {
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

// Before the erase that takes them: the memories outside --only read into
// the image, so that the write puts them back. Protected program memory
// reads as 0: it cannot be kept; nor can an EEPROM whose protection (CPD)
// the configuration word turns on, which reads as 0 too. A status to end
// with, or -1.
int keepoutside(Cli& cli, Tally& tally, word current, bool locked) {
  const CliRun& run = cli.run;
  if (!within(run, Kind::Eeprom) && cli.file().find(Kind::Eeprom) && protectsdata(cli.chip(), current)) {
    platform::error("la EEPROM del PIC está protegida (CPD, en la palabra de configuración %04X): se lee como 0 y "
                    "no se puede conservar a través del borrado. No se cambió nada; escríbalo entero, o bórrelo "
                    "primero (velko erase)."_cp,
                    current);
    return USAGE;
  }
  Spans spans = chipspans(cli.file());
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
    for (word i = 0; i < s.size; ++i) s.held[i] = true;
    *s.used = s.size;
  }
  return -1;
}

// The erase of the whole chip, code protection lifted.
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

// Writes the image into the chip and verifies it, leaving every memory of
// --only as a write of the whole file would and the others as they were,
// as WRITECASES decides. With erasing (erase --only), the image holds the
// erased ID and configuration words of --only, and the memories of --only
// are checked erased at the end. A status to end with.
int programchip(Cli& cli, bool erasing) {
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
  bool lift = locked && (within(run, Kind::Program) || changesprotection);
  const WriteCase& plan = writecase(!all, run.incremental, lift, separable(cli), within(run, Kind::Program));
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
    if (int status = keepoutside(cli, seen, current, locked); status >= 0) return status;
    if (int status = savebackup(cli, keep); status >= 0) return status;
  }
  if (wipe == Wipe::Listed && !erasing && within(run, Kind::Id)) completekind(cli.file(), Kind::Id);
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
  // Protection goes on last, after every memory it protects has been
  // written and verified while it can still be read: a configuration word
  // (either, on a 16F87/88) that protects the code, the EEPROM (CPD) or a
  // range against the chip's own writes. A chip left protected and not
  // erased hides nothing more.
  const ChipMemory& cm = *config.memory;
  bool last = false;
  for (int r = 0; r < spans.count; ++r) {
    Span& s = spans.list[r];
    if (s.memory->kind != Kind::Config || !s.count || (s.held && !s.held[0])) continue;
    if (guards(layoutof(chip, *s.memory), word(s.words[0] & s.memory->mask)) && (full || !locked)) {
      s.count = 0;
      last = true;
    }
  }
  word goingon = word(config.words[0] & cm.mask);
  bool protecting = last && protects(chip, goingon);
  bool protectingdata = last && protectsdata(chip, goingon);
  // So does a word that locks the chip out of this circuit (forced): no
  // later mode entry would reach it.
  bool lockingout = *config.used && locksout(chip, config.words[0]);
  if (lockingout) spans.find(Kind::Config)->count = 0;
  last = last || lockingout;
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
  if (last) {
    // A chip this word locks out reads, from now on, like a circuit that
    // does not answer: the port's note lets diagnose name it.
    if (lockingout) keeplockout(platform::portname(cli.opened.lpt), chip, config.words[0]);
    Spans configonly = imagespans(cli.file());
    onlykinds(configonly, {Kind::Config});
    write.kind = REWRITEWORDS;
    if (!pass(cli, protecting || protectingdata ? "Protegiendo" : "Configurando", write, configonly)) {
      mismatchlines(cli);
      // A word forced with bits the chip lacks (a 16C84's 13-5) reads back
      // otherwise, yet protects the chip all the same.
      word now = chipconfig(cli);
      if (protects(chip, now))
        platform::error("la palabra de configuración se lee %04X, pero el PIC ahora está protegido: ya no se puede "
                        "verificar ni leer; sólo borrándolo (velko erase) se quita la protección."_cp,
                        now);
      return failed(differs(run, present()));
    }
  }
  if (plan.keep) restored(keep);
  critical.reset();
  if (unproven(run, present())) return NOPORT;
  if (erasing)
    result(run, "Terminado: se lee borrado: " + memories(cli, true) + ".");
  else
    result(run, "Programación completa. "_cp + counted(write.tally.cycles, "palabra escrita", "palabras escritas") +
                    " con ciclo de escritura, " + std::to_string(write.tally.nocycle) + " sin él."_cp);
  if (protecting) result(run, "El PIC ahora está protegido: ya no se puede verificar ni leer."_cp);
  else if (protectingdata)
    result(run, "La EEPROM del PIC ahora está protegida (CPD): ya no se puede verificar ni leer."_cp);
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
    return programchip(cli, true);
  }
  erasewhole(cli);
  Tally tally;
  if (!checkerased(cli, tally)) return differs(cli.run, false);
  if (unproven(cli.run, false)) return NOPORT;
  result(cli.run, "Terminado: el PIC se lee borrado.");
  return DONE;
}

int readchip(Cli& cli) {
  const CliRun& run = cli.run;
  const ChipRow& row = cli.chip();
  ImageBuffer whole(row);
  whole.erasewhole();
  Spans spans = chipspans(whole.image());
  onlyspans(run, spans);
  // A word is taken only when three reads of it agree: a noisy line
  // misreads a bit now and then, and two equal reads may both be wrong.
  Pass read = clipass(READWORDS);
  read.steady = true;
  pass(cli, "Leyendo", read, spans);
  bool standard = tostdout(run);
  if (read.tally.unsteady) {
    cli.ctx.programmer.leave();
    platform::error("la palabra %04X no se lee igual tres veces en %d lecturas: no se escribió %s."_cp,
                    cli.progress.unsteadyat(), READS, standard ? "nada" : named(run.file).c_str());
    return DIFFERS;
  }
  word config = within(run, Kind::Config) ? whole.image().find(Kind::Config)->words[0] : chipconfig(cli);
  bool locked = within(run, Kind::Program) && protects(row, config);
  bool hidden = within(run, Kind::Eeprom) && memoryof(row, Kind::Eeprom) && protectsdata(row, config);
  // The output may take its time (a FIFO waits for its reader, a pipe for
  // room): the voltage is off by then.
  cli.ctx.programmer.leave();
  std::string text;
  if (run.listing) {
    std::string list = listing(whole.image(), run.only);
    text = platform::cp437tolocale(list.data(), list.size());  // a text file, in the user's character set
  } else {
    std::vector<HexRegion> regions;
    for (int i = 0; i < spans.count; ++i)
      regions.push_back({spans.list[i].memory->hexaddress, spans.list[i].words, spans.list[i].count});
    text = hexfiletext(run.format, regions.data(), int(regions.size()));
  }
  if (standard) platform::outbytes(text);
  else if (platform::Why why = platform::writeoutput(run.file, text, true)) return unwritable(named(run.file), why);
  if (locked) platform::error("%s", PROTECTEDCHIP);
  if (hidden) platform::error("%s", PROTECTEDDATA);
  if (locked || hidden) return differs(run, read.tally.present > 0);
  if (unproven(run, read.tally.present > 0)) return NOPORT;
  if (!standard) result(run, "Lectura completa: " + named(run.file));
  return DONE;
}

// The device ID and the configuration words, decoded in the layout of the
// chip the ID names, else of the one -d names.
int identifychip(Cli& cli) {
  word id = 0;
  if (!readid(cli, id)) return DIFFERS;
  std::vector<const ChipRow*> rows = chipswithid(id);
  // Where rows share the ID, -d's is the one named, else each.
  const ChipRow* found = cli.run.device && fitsid(*cli.run.device, id) ? cli.run.device
                         : rows.size() == 1                             ? rows[0]
                                                                        : nullptr;
  int status = DIFFERS;
  if (found) {
    platform::out("%s, revisión %u\n"_cp, found->name, revisionof(*found, id));
    status = DONE;
  } else if (!rows.empty()) {
    for (const ChipRow* row : rows) platform::out("%s, revisión %u\n"_cp, row->name, revisionof(*row, id));
    platform::out("%s\n", "El ID de dispositivo es el de más de un PIC: -d nombra el del zócalo."_cp);
    found = rows[0];
  } else if (noid(id)) {
    platform::out("No se encontró ningún ID de dispositivo (%04X): un %s no lo tiene, "
                  "o el zócalo o el circuito no contesta.\n"_cp,
                  id, withoutid().c_str());
  } else {
    platform::out("ID de dispositivo %04X: desconocido\n", id);
  }
  const ChipRow* layout = found ? found : cli.run.device;
  const ChipRow& row = layout ? *layout : CHIPS[0];
  bool answered = !noid(id);
  for (const ChipMemory& m : row.memories) {
    if (m.kind != Kind::Config) continue;
    word config = readconfigword(cli.ctx, m.address);
    answered = answered || !noid(config);
    bool second = &m != memoryof(row, Kind::Config);
    platform::out("%s%s %04X\n", second ? "Palabra de configuración 2:"_cp : "Palabra de configuración:"_cp, "", config);
    if (layout) platform::out("%s", configsettings(layoutof(row, m), config).c_str());
    else platform::out("%s\n", "  (-d nombra el PIC para descifrar sus ajustes)");
  }
  if (unproven(cli.run, answered)) return NOPORT;
  return status;
}

// The file as a write would leave the chip: erased where it gives nothing.
int showfile(Cli& cli) {
  ImageBuffer whole(cli.chip());
  whole.erasewhole();
  Image& chip = whole.image();
  for (int m = 0; m < chip.count; ++m) {
    const Store& from = cli.file().stores[m];
    Store& to = chip.stores[m];
    const ChipMemory& mem = *to.memory;
    for (word i = 0; i < to.size; ++i)
      if (from.held[i]) to.words[i] = word((from.words[i] & mem.mask) | mem.fill);
  }
  platform::out("%s", listing(chip, ALLMEMORIES).c_str());
  return DONE;
}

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

// The PC started, the port opened and the circuit probed.
int start(Cli& cli, StartPc startpc) {
  startpc(runfiles(cli.run), lptnumber(cli.run));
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
// pin left open it may misread the entry: every write says so.
void pgmnote(const Cli& cli) {
  if (cli.chip().pgm)
    platform::note("%s necesita una resistencia de 10 kΩ de la %s a masa: con LVP activo, como en un PIC nuevo o "
                   "borrado, y esa pata al aire, no se lee bien."_cp,
                   cli.chip().name, cli.chip().pgm);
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
    forgetlockout(platform::portname(cli.opened.lpt));
  return status;
}

}  // namespace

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
