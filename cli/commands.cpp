#include <cstring>
#include <string>

#include "cli/cli.h"
#include "cli/progress.h"
#include "hardware/lines.h"
#include "image/hexfile.h"
#include "image/hexwrite.h"
#include "image/load.h"
#include "operations/passes.h"
#include "operations/program.h"
#include "operations/report.h"
#include "platform/console.h"
#include "platform/charset.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/io.h"
#include "platform/outfile.h"
#include "platform/shutdown.h"
#include "platform/streams.h"
#include "platform/textfile.h"

namespace {

// A name from the command line, as the messages (CP437) show it.
std::string shown(const std::string& name) { return platform::shownname(name); }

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

// Reads the file into the image with the load command's reader and rules,
// and settles the configuration word: --config's, the file's, or the
// device's default with the load's warning. A status to end with, or -1.
int loadfile(const CliRun& run) {
  platform::TextFile* f = platform::textopenlocal(run.file.c_str());
  if (!f) {
    platform::error("%s: %s", shown(run.file).c_str(), "No se puede abrir el archivo.");
    return USAGE;
  }
  byte loaded = readhexfile(f);
  platform::textclose(f);
  platform::reportunshown();
  if (!loaded) {
    platform::error("%s: %s", shown(run.file).c_str(), "no se pudo cargar el archivo.");
    return USAGE;
  }
  if (word(PUSED + IUSED + CUSED + DUSED) == 0) {
    platform::error("%s: %s", shown(run.file).c_str(), "el archivo no contiene ninguna palabra.");
    return USAGE;
  }
  word config;
  if (!run.config.empty() && parseconfig(run.config, config)) {
    CMEM[0] = config;
    CUSED = 1;
  } else if (int problem = configproblem()) {
    printconfigwarning(problem);
    if (problem == NOCONFIG) {
      platform::println("%s", "Puede especificar otra configuración en el assembler o con --config."_cp);
      CMEM[0] = DEFAULTCONFIG;
      CUSED = 1;
    }
  }
  CHELD[0] = true;
  return -1;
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
int openport(const CliRun& run) {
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
  }
  return -1;
}

unsigned heldwords(const Area areas[4]) {
  unsigned n = 0;
  for (int r = 0; r < 4; ++r)
    for (word i = 0; i < areas[r].count; ++i) n += !areas[r].held || areas[r].held[i];
  return n;
}

unsigned allwords(const Area areas[4]) {
  return unsigned(areas[0].count + areas[1].count + areas[2].count + areas[3].count);
}

bool pass(const char* phase, int kind, const Area areas[4], Tally& tally) {
  clearmismatches();
  beginphase(phase, kind == READWORDS ? allwords(areas) : heldwords(areas));
  bool ok = passareas(kind, areas, tally);
  endphase();
  return ok;
}

void printmismatches(bool aserror) {
  for (const Mismatch& m : mismatches()) {
    const char* format = "Error en %04X: Esperando %04X, encontrado %04X.";
    if (aserror) platform::error(format, m.address, m.expected, m.found);
    else platform::out((std::string(format) + "\n").c_str(), m.address, m.expected, m.found);
  }
}

// The chip's configuration word, read on its own.
word chipconfig() {
  ChipWords chip = erasedwords();
  Area areas[4];
  chipareas(areas, chip);
  onlyarea(areas, CONFIGREGION);
  Tally tally;
  const Report* shown = REPORT;
  REPORT = &SILENT;
  passareas(READWORDS, areas, tally);
  REPORT = shown;
  return chip.config;
}

const char* const PROTECTEDCHIP = "El PIC está protegido: su memoria de programa se lee como 0."_cp;

int writechip(const CliRun& run) {
  bool incremental = run.incremental;
  if (incremental && protects(chipconfig())) {
    platform::out("%s\n", "El PIC está protegido: se borra y se escribe entero."_cp);
    incremental = false;
  }
  Area areas[4];
  imageareas(areas);
  // Protection goes on last: the words it hides are written and verified
  // while they can still be read.
  bool protecting = protects(CMEM[0] & CMASK);
  if (protecting) areas[CONFIGREGION].count = 0;
  Tally tally;
  if (!incremental) {
    beginphase("Borrando", 3, "fases");
    eraseall();
    endphase();
  }
  if (!pass("Escribiendo", incremental ? REWRITEWORDS : WRITEERASED, areas, tally)) {
    printmismatches(true);
    return DIFFERS;
  }
  Tally check;
  if (!pass("Verificando", CHECKWORDS, areas, check)) {
    printmismatches(true);
    platform::error("%u palabras difieren.", mismatchcount());
    return DIFFERS;
  }
  if (protecting) {
    Area config[4];
    imageareas(config);
    onlyarea(config, CONFIGREGION);
    if (!pass("Protegiendo", REWRITEWORDS, config, tally)) {
      printmismatches(true);
      return DIFFERS;
    }
  }
  platform::out("%s %u palabras escritas con ciclo de escritura, %u sin él.\n"_cp,
                "Programación completa."_cp, tally.cycles, tally.nocycle);
  if (protecting)
    platform::out("%s\n", "El PIC ahora está protegido: ya no se puede verificar ni leer."_cp);
  return DONE;
}

int verifychip() {
  Area areas[4];
  imageareas(areas);
  Tally tally;
  if (pass("Verificando", CHECKWORDS, areas, tally)) {
    platform::out("%s %u palabras coinciden.\n"_cp, "Verificación completa:"_cp, heldwords(areas));
    return DONE;
  }
  printmismatches(false);
  platform::out("%u palabras difieren.\n", mismatchcount());
  if (protects(chipconfig())) platform::out("%s\n", PROTECTEDCHIP);
  return DIFFERS;
}

int blankchip() {
  ChipWords erased = erasedwords();
  Area areas[4];
  chipareas(areas, erased);
  Tally tally;
  if (pass("Comprobando", CHECKWORDS, areas, tally)) {
    platform::out("%s\n", "El PIC está borrado."_cp);
    return DONE;
  }
  const Mismatch& first = mismatches().front();
  platform::out("%s %04X contiene %04X; %u palabras no están borradas.\n"_cp,
                "El PIC no está borrado:"_cp, first.address, first.found, mismatchcount());
  if (protects(chipconfig())) platform::out("%s\n", PROTECTEDCHIP);
  return DIFFERS;
}

int readchip(const CliRun& run) {
  ChipWords chip = erasedwords();
  Area areas[4];
  chipareas(areas, chip);
  Tally tally;
  pass("Leyendo", READWORDS, areas, tally);
  // The output may take its time (a FIFO waits for its reader, a pipe for
  // room): the voltage is off by then.
  allpinslow();
  HexRegion regions[4];
  for (int i = 0; i < 4; ++i) regions[i] = {areas[i].base, areas[i].words, areas[i].count};
  std::string text = hexfiletext(run.format, regions, 4);
  bool standard = tostdout(run);
  if (standard) platform::outbytes(text);
  else if (platform::Why why = platform::writeoutput(run.file, text, true)) return unwritable(shown(run.file), why);
  if (protects(chip.config)) {
    platform::error("%s", PROTECTEDCHIP);
    return DIFFERS;
  }
  if (!standard) platform::out("%s %s\n", "Lectura completa:", shown(run.file).c_str());
  return DONE;
}

int erasechip() {
  beginphase("Borrando", 3, "fases");
  eraseall();
  endphase();
  platform::out("%s\n", "Terminado.");
  return DONE;
}

}  // namespace

int clicommand(const CliRun& r, StartPc startpc) {
  std::vector<platform::RunFile> files;
  if (r.command == WRITECOMMAND || r.command == VERIFYCOMMAND) {
    int status = loadfile(r);
    if (status >= 0) return status;
    files.push_back({r.file, "the input file"});
  }
  if (r.command == READCOMMAND) {
    // Before the chip is read: an output that cannot be written is said
    // at once.
    if (!tostdout(r))
      if (platform::Why why = platform::canwriteoutput(r.file, true)) return unwritable(shown(r.file), why);
    files.push_back({r.file == "-" ? "/dev/stdout" : r.file, "the output file"});
  }
  startpc(files);
  REPORT = &CLIREPORT;
  setprogress(platform::outisterminal() && !r.quiet, !tostdout(r));
  int status = openport(r);
  if (status >= 0) return status;
  switch (r.command) {
    case WRITECOMMAND: return writechip(r);
    case VERIFYCOMMAND: return verifychip();
    case BLANKCOMMAND: return blankchip();
    case READCOMMAND: return readchip(r);
    default: return erasechip();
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
  platform::error("%s: no se puede escribir: %s", "salida estándar"_cp,
                  platform::localetocp437(std::strerror(error)).c_str());
  return status == DONE ? USAGE : status;
}
