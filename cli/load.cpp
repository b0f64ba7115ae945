// The HEX file of a command-line run read into its image with the load
// command's reader and the command line's rules, and its configuration
// word settled.
#include "cli/command.h"

namespace command {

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

bool tostdout(const CliRun& run) {
  return run.command == READCOMMAND && (run.file == "-" || platform::samefile(run.file, "/dev/stdout"));
}

int unwritable(const std::string& name, const platform::Why& why) {
  platform::error("%s: no se puede escribir: %s", name.c_str(), platform::spanishreason(why).c_str());
  return USAGE;
}

bool within(const CliRun& run, Kind kind) { return (run.only & memorybit(kind)) != 0; }

void result(const CliRun& run, const std::string& text) {
  if (run.quiet < 2) platform::out("%s\n", text.c_str());
}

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

Store& configstore(Cli& cli) { return *cli.file().find(Kind::Config); }

// --config's words put into the image, in the chip's layout; a status to
// end with where they name no word of it, or -1.
int takeconfig(Cli& cli) {
  const CliRun& run = cli.run;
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
  return -1;
}

// Before a write: a configuration word made for another chip, or one that
// locks the chip out of this circuit, is refused unless forced. A status to
// end with, or -1.
int checkconfig(Cli& cli) {
  const CliRun& run = cli.run;
  Store& config = configstore(cli);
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
  if (int status = takeconfig(cli); status >= 0) return status;
  Store& config = configstore(cli);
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
  return checkconfig(cli);
}

}  // namespace command
