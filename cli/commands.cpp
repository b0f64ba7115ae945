#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "device/device.h"
#include "hardware/lines.h"
#include "image/hexfile.h"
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

// Reads the file into the image with the load command's reader and rules,
// and settles the configuration word: --config's, the file's, or the
// device's default with the load's warning. A status to end with, or -1.
int loadfile(const CliRun& run) {
  platform::TextFile* f = platform::textopenlocal(run.file.c_str());
  if (!f) {
    platform::error("%s: %s", named(run.file).c_str(), "No se puede abrir el archivo.");
    return USAGE;
  }
  byte loaded = readhexfile(f, CLIDIAGNOSTICS);
  platform::textclose(f);
  reportunshown();
  if (!loaded) {
    platform::error("%s: %s", named(run.file).c_str(), "no se pudo cargar el archivo.");
    return USAGE;
  }
  if (word(PUSED + IUSED + CUSED + DUSED) == 0) {
    platform::error("%s: %s", named(run.file).c_str(), "el archivo no contiene ninguna palabra.");
    return USAGE;
  }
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
int openandprobe(const CliRun& run) {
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

void printmismatches(bool aserror) {
  for (const Mismatch& m : mismatches()) {
    const char* format = "Error en %04X: Esperando %04X, encontrado %04X.";
    if (aserror) platform::error(format, m.address, m.expected, m.found);
    else platform::out((std::string(format) + "\n").c_str(), m.address, m.expected, m.found);
  }
}

// The chip's configuration word, read on its own.
word chipconfig(const ChipRow& row) { return readconfigword(row.configaddr); }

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

const char* const PROTECTEDCHIP = "El PIC está protegido: su memoria de programa se lee como 0."_cp;

int writechip(const CliRun& run) {
  const ChipRow& chip = *run.device;
  CycleWaits waits = waitsfor(run);
  bool incremental = run.incremental;
  if (incremental && protects(chip, chipconfig(chip))) {
    platform::out("%s\n", "El PIC está protegido: se borra y se escribe entero."_cp);
    incremental = false;
  }
  Area areas[4];
  imageareas(areas);
  // Protection goes on last: the words it hides are written and verified
  // while they can still be read.
  bool protecting = protects(chip, CMEM[0] & CMASK);
  if (protecting) areas[CONFIGREGION].count = 0;
  if (!incremental) {
    beginphase("Borrando", 3, "fases");
    eraseall(waits, CLIREPORT);
    endphase();
  }
  timeareas(areas, waits, !incremental);
  Pass write = clipass(incremental ? REWRITEWORDS : WRITEERASED);
  if (!pass("Escribiendo", write, areas)) {
    printmismatches(true);
    return DIFFERS;
  }
  Pass check = clipass(CHECKWORDS);
  if (!pass("Verificando", check, areas)) {
    printmismatches(true);
    platform::error("%u palabras difieren.", mismatchcount());
    return DIFFERS;
  }
  if (protecting) {
    Area config[4];
    imageareas(config);
    onlyarea(config, CONFIGREGION);
    timeareas(config, waits, false);
    write.kind = REWRITEWORDS;
    if (!pass("Protegiendo", write, config)) {
      printmismatches(true);
      return DIFFERS;
    }
  }
  platform::out("%s %u palabras escritas con ciclo de escritura, %u sin él.\n"_cp,
                "Programación completa."_cp, write.tally.cycles, write.tally.nocycle);
  if (protecting)
    platform::out("%s\n", "El PIC ahora está protegido: ya no se puede verificar ni leer."_cp);
  return DONE;
}

int verifychip(const CliRun& run) {
  Area areas[4];
  imageareas(areas);
  Pass check = clipass(CHECKWORDS);
  if (pass("Verificando", check, areas)) {
    platform::out("%s %u palabras coinciden.\n"_cp, "Verificación completa:"_cp, heldwords(areas));
    return DONE;
  }
  printmismatches(false);
  platform::out("%u palabras difieren.\n", mismatchcount());
  if (protects(*run.device, chipconfig(*run.device))) platform::out("%s\n", PROTECTEDCHIP);
  return DIFFERS;
}

int blankchip(const CliRun& run) {
  ChipWords erased = erasedwords();
  Area areas[4];
  chipareas(areas, erased);
  Pass check = clipass(CHECKWORDS);
  if (pass("Comprobando", check, areas)) {
    platform::out("%s\n", "El PIC está borrado."_cp);
    return DONE;
  }
  const Mismatch& first = mismatches().front();
  platform::out("%s %04X contiene %04X; %u palabras no están borradas.\n"_cp,
                "El PIC no está borrado:"_cp, first.address, first.found, mismatchcount());
  if (protects(*run.device, chipconfig(*run.device))) platform::out("%s\n", PROTECTEDCHIP);
  return DIFFERS;
}

int readchip(const CliRun& run) {
  ChipWords chip = erasedwords();
  Area areas[4];
  chipareas(areas, chip);
  Pass read = clipass(READWORDS);
  pass("Leyendo", read, areas);
  // The output may take its time (a FIFO waits for its reader, a pipe for
  // room): the voltage is off by then.
  allpinslow();
  HexRegion regions[4];
  for (int i = 0; i < 4; ++i) regions[i] = {areas[i].base, areas[i].words, areas[i].count};
  std::string text = hexfiletext(run.format, regions, 4);
  bool standard = tostdout(run);
  if (standard) platform::outbytes(text);
  else if (platform::Why why = platform::writeoutput(run.file, text, true)) return unwritable(named(run.file), why);
  if (protects(*run.device, chip.config)) {
    platform::error("%s", PROTECTEDCHIP);
    return DIFFERS;
  }
  if (!standard) platform::out("%s %s\n", "Lectura completa:", named(run.file).c_str());
  return DONE;
}

int erasechip(const CliRun& run) {
  beginphase("Borrando", 3, "fases");
  eraseall(waitsfor(run), CLIREPORT);
  endphase();
  platform::out("%s\n", "Terminado.");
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
  return status;
}

}  // namespace

int clicommand(const CliRun& given, StartPc startpc) {
  CliRun r = given;
  if (r.device) choosedevice(*r.device);
  std::vector<platform::RunFile> files;
  if (r.command == WRITECOMMAND || r.command == VERIFYCOMMAND) {
    int status = loadfile(r);
    if (status >= 0) return status;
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
  setprogress(platform::outisterminal() && !r.quiet, !tostdout(r));
  int status = openandprobe(r);
  if (status >= 0) return status;
  if (r.command != IDCOMMAND && r.device && r.device->id.address && (status = checkid(r)) >= 0) return status;
  switch (r.command) {
    case WRITECOMMAND: return writechip(r);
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
