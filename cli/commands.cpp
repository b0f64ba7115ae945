#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/listing.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "device/device.h"
#include "hardware/lines.h"
#include "image/hexfile.h"
#include "image/image.h"
#include "image/intelhex.h"
#include "image/load.h"
#include "operations/passes.h"
#include "operations/report.h"
#include "platform/console/console.h"
#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/process/env.h"
#include "platform/pc/io.h"
#include "platform/files/outfile.h"
#include "platform/process/shutdown.h"
#include "platform/console/streams.h"
#include "platform/files/textfile.h"

namespace {

// A name from the command line, as the messages (CP437) show it.
std::string named(const std::string& name) { return platform::shownname(name); }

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

bool within(const CliRun& run, int region) { return (run.only & memorybit(region)) != 0; }

// The command's result on stdout: its last line, which -qq leaves out too.
// A command that fails says why on stderr instead.
void result(const CliRun& run, const std::string& text) {
  if (run.quiet < 2) platform::out("%s\n", text.c_str());
}

// The image's arrays of a region, in operations/report.h's numbering.
struct ImageRegion {
  word* words;
  bool* held;
  word* used;
};
ImageRegion imageregion(int which) {
  switch (which) {
    case PROGRAMREGION: return {PMEM, PHELD, &PUSED};
    case IDREGION: return {IMEM, IHELD, &IUSED};
    case CONFIGREGION: return {CMEM, CHELD, &CUSED};
    default: return {DMEM, DHELD, &DUSED};
  }
}

// Every cell of a region in the image held, those the file left out at
// the erased value: as a write leaves them.
void completeregion(const ChipRow& row, int which) {
  ImageRegion r = imageregion(which);
  for (word i = 0; i < regioncells(row, which); ++i) {
    if (!r.held[i]) r.words[i] = which == DATAREGION ? 0x00FF : 0x3FFF;
    r.held[i] = true;
  }
  *r.used = regioncells(row, which);
}

// Takes out of the image the regions outside --only; how many words the
// file gave there.
unsigned leaveoutside(const CliRun& run) {
  unsigned outside = 0;
  for (int which = PROGRAMREGION; which <= DATAREGION; ++which) {
    if (within(run, which)) continue;
    ImageRegion r = imageregion(which);
    for (word i = 0; i < *r.used; ++i) {
      outside += r.held[i];
      r.held[i] = false;
    }
    *r.used = 0;
  }
  return outside;
}

// Reads the file into the image with the load command's reader and rules,
// and settles the configuration word: --config's, the file's, or the
// device's default with the load's warning. A status to end with, or -1.
int loadfile(const CliRun& run) {
  const std::string name = named(run.file);
  int why = 0;
  platform::TextFile* f = platform::textopenlocal(run.file.c_str(), &why);
  if (!f) {
    platform::error("%s: %s", name.c_str(), "No se puede abrir el archivo.");
    platform::error("%s: %s", name.c_str(), platform::systemreason(why).c_str());
    return USAGE;
  }
  bool ended = false;
  byte loaded = readhexfile(f, CLIDIAGNOSTICS, &ended);
  platform::textclose(f);
  reportunshown();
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
  if (word(PUSED + IUSED + CUSED + DUSED) == 0) {
    platform::error("%s: %s", name.c_str(), "el archivo no contiene ninguna palabra.");
    return USAGE;
  }
  if (unsigned outside = leaveoutside(run))
    platform::error("%s del archivo fuera de --only: %s", counted(outside, "palabra", "palabras").c_str(),
                    outside == 1 ? "ignorada" : "ignoradas");
  if (!within(run, CONFIGREGION)) return -1;
  word config;
  if (!run.config.empty() && parseconfig(*run.device, run.config, config)) {
    CMEM[0] = config;
    CUSED = 1;
  }
  if (int problem = configproblem()) {
    warnconfig(problem);
    if (problem == NOCONFIG) {
      platform::error("%s", "Puede especificar otra configuración en el assembler o con --config."_cp);
      CMEM[0] = DEFAULTCONFIG;
      CUSED = 1;
    }
  }
  CHELD[0] = true;
  // A word made for another chip (a PIC16F628's 3F65 sets the protection
  // bits of a PIC16F84 unevenly) would leave this one code-protected.
  if (run.command == WRITECOMMAND && configproblem() == INVALIDBITS) {
    if (!run.force) {
      platform::error("la palabra de configuración %04X parece hecha para otro PIC, no para un %s; "
                      "--force la escribe de todos modos."_cp,
                      CMEM[0], run.device->name);
      return USAGE;
    }
    platform::error("--force: se escribe la palabra de configuración %04X de todos modos."_cp, CMEM[0]);
  }
  return -1;
}

// The command line's cycles: the documented times of the chip -d names,
// or the interactive program's 20 ms with --slow or without -d.
CycleWaits waitsfor(const CliRun& run) {
  return run.slow || !run.device ? INTERACTIVEWAITS : documentedwaits(*run.device);
}

// LPT1-3 as the command line, VKLPT or the default names it; 0 for a
// device file.
int lptnumber(const CliRun& run) {
  std::string port = run.port;
  if (port.empty()) {
    const char* chosen = platform::getenvvar("VKLPT");
    port = chosen && chosen[0] >= '1' && chosen[0] <= '3' ? std::string(1, chosen[0]) : "1";
  }
  return port[0] == '/' ? 0 : port[0] - '0';
}

void errorlines(const std::string& text) {
  size_t start = 0;
  for (;;) {
    size_t eol = text.find('\n', start);
    platform::error("%s", text.substr(start, eol - start).c_str());
    if (eol == std::string::npos) return;
    start = eol + 1;
  }
}

// Opens the port and probes the circuit, as the interactive start-up does.
int openandprobe(CliRun& run) {
  int n = lptnumber(run);
  std::string reason;
  if (n == 0) {
    if (!platform::openportpath(run.port, n, reason)) {
      errorlines(reason);
      return NOPORT;
    }
  } else if (!platform::lptpresent(n)) {
    platform::error("No se encontró el puerto paralelo LPT%d."_cp, n);
    return NOPORT;
  } else if (!platform::openport(n, reason)) {
    errorlines(reason);
    return NOPORT;
  }
  LPT = int16_t(n);
  PORT = platform::lptbase(n);
  bool found = detecthardware();
  allpinslow();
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

unsigned heldwords(const Area areas[4]) {
  unsigned n = 0;
  for (int r = 0; r < 4; ++r)
    for (word i = 0; i < areas[r].count; ++i) n += !areas[r].held || areas[r].held[i];
  return n;
}

unsigned allwords(const Area areas[4]) {
  return unsigned(areas[0].count + areas[1].count + areas[2].count + areas[3].count);
}

// Leaves only the regions of --only to be visited.
void onlyareas(const CliRun& run, Area areas[4]) {
  for (int r = 0; r < 4; ++r)
    if (!within(run, r)) areas[r].count = 0;
}

// A pass of the command line: a write ends at the first word that does not
// take, a compare goes through every word.
Pass clipass(int kind) { return {kind, kind != CHECKWORDS, &CLIREPORT, -1, {}}; }

bool pass(const char* phase, Pass& p, const Area areas[4]) {
  clearmismatches();
  beginphase(phase, p.kind == READWORDS ? allwords(areas) : heldwords(areas));
  bool ok = runpass(p, areas);
  endphase();
  return ok;
}

// The chip's configuration word, read on its own.
word chipconfig(const ChipRow& row) { return readconfigword(row.configaddr); }

const char* const PROTECTEDCHIP = "El PIC está protegido: su memoria de programa se lee como 0."_cp;

// The words of the last pass that differed, the first ten, on stderr.
void mismatchlines() {
  for (const Mismatch& m : mismatches())
    platform::error("Error en %04X: Esperando %04X, encontrado %04X.", m.address, m.expected, m.found);
}

// What a compare that found words differ says, on stderr: the first of
// them, the count, and why a protected chip's program memory differs.
void differences(const CliRun& run, const std::string& count) {
  mismatchlines();
  platform::error("%s", count.c_str());
  if (run.device && within(run, PROGRAMREGION) && protects(*run.device, chipconfig(*run.device)))
    platform::error("%s", PROTECTEDCHIP);
}

// The memories as the messages name them, by region.
const char* const MEMORIES[] = {"la memoria de programa", "los ID", "la palabra de configuración"_cp, "la EEPROM"};

// Those of --only, or those outside it: "los ID, la EEPROM".
std::string memories(const CliRun& run, bool inside) {
  std::string names;
  for (int which = PROGRAMREGION; which <= DATAREGION; ++which)
    if (within(run, which) == inside) names += std::string(names.empty() ? "" : ", ") + MEMORIES[which];
  return names;
}

// The summary of a blank check that failed.
std::string noterased() {
  const Mismatch& first = mismatches().front();
  return platform::format("%s %04X contiene %04X; %s."_cp, "El PIC no está borrado:"_cp, first.address, first.found,
                          counted(mismatchcount(), "palabra no está borrada"_cp, "palabras no están borradas"_cp).c_str());
}

// Checks that the memories of --only read erased: false, said, where not.
bool checkerased(const CliRun& run, Tally& tally) {
  ChipWords erased = erasedwords();
  Area areas[4];
  chipareas(areas, erased);
  onlyareas(run, areas);
  Pass check = clipass(CHECKWORDS);
  bool ok = pass("Comprobando", check, areas);
  tally.present += check.tally.present;
  if (!ok) differences(run, noterased());
  return ok;
}

// A device ID that is no chip's: nothing answers (the line floats high,
// or a missing port reads low), or a chip without one is in the socket.
bool noid(word id) { return id == 0x0000 || id == 0x3FFF; }

// Before anything else is read or changed: a chip that has a device ID is
// the one -d names. A status to end with, or -1. Forced past a mismatch,
// the run waits 20 ms for every cycle: the chip's own times are unknown.
int checkid(CliRun& run) {
  const ChipRow& want = *run.device;
  word id = readconfigword(want.id.address);
  const ChipRow* found = chipwithid(id);
  if (found == &want) return -1;
  if (noid(id))
    platform::error("no se encontró ningún ID de dispositivo (%04X): no es un %s."_cp, id, want.name);
  else if (found)
    platform::error("el PIC del zócalo es un %s (ID de dispositivo %04X), no un %s."_cp, found->name, id, want.name);
  else
    platform::error("el ID de dispositivo es %04X, de ningún PIC conocido: no es un %s."_cp, id, want.name);
  if (!run.force) {
    platform::error("%s", "Compruebe el PIC del zócalo y -d; --force sigue de todos modos."_cp);
    return NOPORT;
  }
  platform::error("%s", "--force: se sigue de todos modos, con ciclos de 20 ms.");
  run.slow = true;
  return -1;
}

// Before the erase that lifts a chip's protection: the memories outside
// --only, which it takes with it, read into the image so that the write
// puts them back. Protected program memory reads as 0: it cannot be kept.
// A status to end with, or -1.
int keepoutside(const CliRun& run, Tally& tally) {
  const ChipRow& chip = *run.device;
  Area areas[4];
  imageareas(areas);
  for (int which = PROGRAMREGION; which <= DATAREGION; ++which) {
    areas[which].held = nullptr;
    areas[which].count = within(run, which) ? 0 : regioncells(chip, which);
  }
  platform::error("El PIC está protegido: sólo borrándolo entero se quita la protección; antes se lee lo que "
                  "ese borrado se lleva fuera de --only, para escribirlo de nuevo: %s."_cp,
                  memories(run, false).c_str());
  Pass read = clipass(READWORDS);
  pass("Leyendo", read, areas);
  tally.present += read.tally.present;
  if (!within(run, DATAREGION)) {
    bool zeros = true;
    for (word i = 0; i < chip.eebytes; ++i) zeros = zeros && DMEM[i] == 0;
    // A chip whose data EEPROM is protected too reads it as 0 throughout.
    if (zeros) {
      platform::error("%s", "la EEPROM se lee toda como 0: puede estar protegida también, y no se puede "
                            "conservar. No se cambió nada; bórrelo primero (velko erase), o escríbalo entero."_cp);
      return DIFFERS;
    }
  }
  for (int which = PROGRAMREGION; which <= DATAREGION; ++which) {
    if (within(run, which)) continue;
    ImageRegion r = imageregion(which);
    for (word i = 0; i < regioncells(chip, which); ++i) r.held[i] = true;
    *r.used = regioncells(chip, which);
  }
  return -1;
}

// The erase of the whole chip, code protection lifted.
void erasewhole(const CycleWaits& waits) {
  beginphase("Borrando", 3, "fase", "fases");
  eraseall(waits, CLIREPORT);
  endphase();
}

// The bulk erases of the memories of --only that have one of their own:
// program memory, the EEPROM.
void erasebulk(const CliRun& run, const CycleWaits& waits) {
  unsigned n = within(run, PROGRAMREGION) + within(run, DATAREGION);
  if (!n) return;
  beginphase("Borrando", n, "fase", "fases");
  for (int which : {PROGRAMREGION, DATAREGION}) {
    if (!within(run, which)) continue;
    CLIREPORT.erasing(which == PROGRAMREGION ? ERASINGPROGRAM : ERASINGDATA);
    eraseregion(which, waits);
  }
  endphase();
}

// Writes the image into the chip and verifies it, leaving every memory of
// --only as a write of the whole file would and the others as they were:
// the whole chip is erased first; or, for some memories, each of program
// memory and the EEPROM by a bulk erase of its own and the ID and
// configuration words rewritten in place; or, with --incremental, only
// the words that differ are written. A protected chip loses its protection
// only to the erase of the whole chip, which takes the memories outside
// --only with it: those are read first and written back. With erasing,
// the image holds the erased ID and configuration words of --only, and the
// memories of --only are checked erased at the end. A status to end with.
int programchip(const CliRun& run, bool erasing) {
  const ChipRow& chip = *run.device;
  CycleWaits waits = waitsfor(run);
  bool all = run.only == ALLMEMORIES;
  // A write of the whole chip erases it whatever it holds: the mode entry
  // that reads its protection (two 25 ms settlings) is spared.
  bool asks = !all || run.incremental;
  word current = asks ? chipconfig(chip) : word(0x3FFF);
  bool locked = asks && protects(chip, current);
  bool changesprotection = within(run, CONFIGREGION) && ((CMEM[0] ^ current) & protectionbits(chip));
  bool lift = locked && (within(run, PROGRAMREGION) || changesprotection);
  if (lift && !within(run, PROGRAMREGION)) {
    platform::error("%s", "El PIC está protegido: cambiar su protección lo borra entero, y su memoria de "
                          "programa, que se lee como 0, no se puede conservar. Hágalo sin --only, o bórrelo "
                          "primero (velko erase)."_cp);
    return USAGE;
  }
  bool incremental = run.incremental && !lift;
  if (run.incremental && lift && all) platform::error("%s", "El PIC está protegido: se borra y se escribe entero."_cp);
  bool full = !incremental && (all || lift);
  Tally seen;
  bool kept = full && !all;
  if (kept)
    if (int status = keepoutside(run, seen); status >= 0) return status;
  if (!incremental && !full && !erasing && within(run, IDREGION)) completeregion(chip, IDREGION);
  Area areas[4];
  imageareas(areas);
  // Protection goes on last: the words it hides are written and verified
  // while they can still be read.
  bool protecting = CUSED && protects(chip, CMEM[0] & CMASK) && (full || !locked);
  if (protecting) areas[CONFIGREGION].count = 0;
  if (full) erasewhole(waits);
  else if (!incremental) erasebulk(run, waits);
  timeareas(areas, waits, full);
  Pass write = clipass(full ? WRITEERASED : REWRITEWORDS);
  Pass check = clipass(CHECKWORDS);
  bool writes = heldwords(areas) > 0;
  const char* writing = !erasing ? "Escribiendo" : kept ? "Restaurando" : "Borrando";
  // An erase proves no chip there: what it reads back is what nothing reads.
  auto present = [&] { return !erasing && seen.present + write.tally.present + check.tally.present > 0; };
  if (writes && !pass(writing, write, areas)) {
    mismatchlines();
    return differs(run, present());
  }
  // An erase checks what it erased below: what it wrote was erased values.
  if (writes && (!erasing || kept) && !pass("Verificando", check, areas)) {
    differences(run, counted(mismatchcount(), "palabra difiere", "palabras difieren") + ".");
    return differs(run, present());
  }
  if (erasing && !checkerased(run, seen)) return differs(run, false);
  if (protecting) {
    Area config[4];
    imageareas(config);
    onlyarea(config, CONFIGREGION);
    timeareas(config, waits, false);
    write.kind = REWRITEWORDS;
    if (!pass("Protegiendo", write, config)) {
      mismatchlines();
      return differs(run, present());
    }
  }
  if (unproven(run, present())) return NOPORT;
  if (erasing)
    result(run, "Terminado: se lee borrado: " + memories(run, true) + ".");
  else
    result(run, "Programación completa. "_cp +
                    counted(write.tally.cycles, "palabra escrita", "palabras escritas") +
                    " con ciclo de escritura, " + std::to_string(write.tally.nocycle) + " sin él."_cp);
  if (protecting) result(run, "El PIC ahora está protegido: ya no se puede verificar ni leer."_cp);
  return DONE;
}

int verifychip(const CliRun& run) {
  Area areas[4];
  imageareas(areas);
  Pass check = clipass(CHECKWORDS);
  if (!pass("Verificando", check, areas)) {
    differences(run, counted(mismatchcount(), "palabra difiere", "palabras difieren") + ".");
    return differs(run, check.tally.present > 0);
  }
  if (unproven(run, check.tally.present > 0)) return NOPORT;
  result(run, "Verificación completa: "_cp + counted(heldwords(areas), "palabra coincide", "palabras coinciden") + ".");
  return DONE;
}

int blankchip(const CliRun& run) {
  Tally tally;
  if (!checkerased(run, tally)) return differs(run, false);
  if (unproven(run, false)) return NOPORT;
  result(run, run.only == ALLMEMORIES ? std::string("El PIC está borrado."_cp)
                                      : "Se lee borrado: " + memories(run, true) + ".");
  return DONE;
}

int erasechip(const CliRun& run) {
  if (run.only != ALLMEMORIES) {
    cleararrays();
    zeroarrays();
    if (within(run, IDREGION)) completeregion(*run.device, IDREGION);
    if (within(run, CONFIGREGION)) completeregion(*run.device, CONFIGREGION);
    return programchip(run, true);
  }
  erasewhole(waitsfor(run));
  Tally tally;
  if (!checkerased(run, tally)) return differs(run, false);
  if (unproven(run, false)) return NOPORT;
  result(run, "Terminado: el PIC se lee borrado.");
  return DONE;
}

int readchip(const CliRun& run) {
  const ChipRow& row = *run.device;
  ChipWords chip = erasedwords();
  Area areas[4];
  chipareas(areas, chip);
  onlyareas(run, areas);
  Pass read = clipass(READWORDS);
  pass("Leyendo", read, areas);
  bool locked = within(run, PROGRAMREGION) &&
                protects(row, within(run, CONFIGREGION) ? chip.config : chipconfig(row));
  // The output may take its time (a FIFO waits for its reader, a pipe for
  // room): the voltage is off by then.
  allpinslow();
  std::string text;
  if (run.listing) {
    std::string list = listing(row, chip, run.only);
    text = platform::cp437tolocale(list.data(), list.size());  // a text file, in the user's character set
  } else {
    HexRegion regions[4];
    for (int i = 0; i < 4; ++i) regions[i] = {areas[i].base, areas[i].words, areas[i].count};
    text = hexfiletext(run.format, regions, 4);
  }
  bool standard = tostdout(run);
  if (standard) platform::outbytes(text);
  else if (platform::Why why = platform::writeoutput(run.file, text, true)) return unwritable(named(run.file), why);
  if (locked) {
    platform::error("%s", PROTECTEDCHIP);
    return differs(run, read.tally.present > 0);
  }
  if (unproven(run, read.tally.present > 0)) return NOPORT;
  if (!standard) result(run, "Lectura completa: " + named(run.file));
  return DONE;
}

// The device ID and the configuration word, decoded in the layout of the
// chip the ID names, else of the one -d names.
int identifychip(const CliRun& run) {
  word id = readconfigword(deviceidaddress());
  const ChipRow* found = chipwithid(id);
  int status = DIFFERS;
  if (found) {
    platform::out("%s, revisión %u\n"_cp, found->name, unsigned(id & ~found->id.mask & 0x3FFF));
    status = DONE;
  } else if (noid(id)) {
    std::vector<const char*> none;
    for (const ChipRow& row : CHIPS)
      if (!row.id.address) none.push_back(row.name);
    std::string without;
    for (size_t i = 0; i < none.size(); ++i)
      without += std::string(i == 0 ? "" : i + 1 == none.size() ? " o " : ", ") + none[i];
    platform::out("No se encontró ningún ID de dispositivo (%04X): un %s no lo tiene, "
                  "o el zócalo o el circuito no contesta.\n"_cp,
                  id, without.c_str());
  } else {
    platform::out("ID de dispositivo %04X: desconocido\n", id);
  }
  const ChipRow* layout = found ? found : run.device;
  word config = readconfigword(layout ? layout->configaddr : CHIPS[0].configaddr);
  platform::out("%s %04X\n", "Palabra de configuración:"_cp, config);
  if (layout) platform::out("%s", configsettings(*layout, config).c_str());
  else platform::out("%s\n", "  (-d nombra el PIC para descifrar sus ajustes)");
  if (unproven(run, !noid(id) || !noid(config))) return NOPORT;
  return status;
}

// The file as a write would leave the chip: erased where it gives nothing.
int showfile(const CliRun& run) {
  const ChipRow& row = *run.device;
  ChipWords chip = erasedwords();
  for (word i = 0; i < row.psize; ++i)
    if (PHELD[i]) chip.program[i] = PMEM[i] & 0x3FFF;
  for (word i = 0; i < row.idwords; ++i)
    if (IHELD[i]) chip.id[i] = IMEM[i] & 0x3FFF;
  chip.config = CMEM[0] & CMASK;
  for (word i = 0; i < row.eebytes; ++i)
    if (DHELD[i]) chip.eeprom[i] = DMEM[i] & 0x00FF;
  platform::out("%s", listing(row, chip, ALLMEMORIES).c_str());
  return DONE;
}

}  // namespace

int clicommand(const CliRun& given, StartPc startpc) {
  CliRun r = given;
  if (r.device) choosedevice(*r.device);
  std::vector<platform::RunFile> files;
  if (r.command == WRITECOMMAND || r.command == VERIFYCOMMAND || r.command == SHOWCOMMAND) {
    int status = loadfile(r);
    if (status >= 0) return status;
    if (r.command == SHOWCOMMAND) return showfile(r);
    files.push_back({r.file, "el archivo de entrada"});
  }
  if (r.command == READCOMMAND) {
    // Before the chip is read: an output that cannot be written is said
    // at once.
    if (!tostdout(r))
      if (platform::Why why = platform::canwriteoutput(r.file, true)) return unwritable(named(r.file), why);
    files.push_back({r.file == "-" ? "/dev/stdout" : r.file, "el archivo de salida"});
  }
  startpc(files);
  setprogress(platform::outisterminal(), r.quiet == 0 && !tostdout(r));
  int status = openandprobe(r);
  if (status >= 0) return status;
  if (r.command != IDCOMMAND && r.device && r.device->id.address && (status = checkid(r)) >= 0) return status;
  switch (r.command) {
    case WRITECOMMAND: return programchip(r, false);
    case VERIFYCOMMAND: return verifychip(r);
    case BLANKCOMMAND: return blankchip(r);
    case READCOMMAND: return readchip(r);
    case IDCOMMAND: return identifychip(r);
    default: return erasechip(r);
  }
}

void runcli(const CliRun& r, StartPc startpc) {
  int status = clicommand(r, startpc);
  allpinslow();
  platform::exitprogram(endoutput(status));
}

int endoutput(int status) {
  int error = platform::closeout();
  if (!error) return status;
  platform::error("%s: no se puede escribir: %s", "salida estándar"_cp, platform::systemreason(error).c_str());
  return status == DONE ? USAGE : status;
}
