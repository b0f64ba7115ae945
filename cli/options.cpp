#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "chips/refused.h"
#include "cli/cli.h"
#include "cli/serial.h"
#include "image/intelhex.h"
#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/process/env.h"
#include "platform/console/streams.h"
#include "platform/gpio/wiring.h"
#include "screen/build.h"

#ifndef VELKO_VERSION
// The build normally gives the version; without it the program still compiles and prints a
// question mark.
#define VELKO_VERSION "?"
#endif

namespace {

// The help within 80 columns. Its first sentence, which names the chip
// types from the chip table, is wrapped when printed.
constexpr size_t HELPWIDTH = 80;
const char* const HELPUSAGE = "Uso: velko [OPCIONES] ORDEN [ARCHIVO]\n"
                              "     velko [-q] --discard-backup COPIA\n";
const char* const HELP =
    "Sin argumentos, velko es el programa interactivo.\n"
    "\n"
    "Las órdenes:\n"
    "  write ARCHIVO   borra el PIC, escribe cada palabra del archivo y verifica\n"
    "  batch ARCHIVO   write en un PIC tras otro: pulse Intro entre uno y otro, o S\n"
    "                  para terminar (una línea de la entrada estándar por PIC)\n"
    "  verify ARCHIVO  compara el PIC con el archivo\n"
    "  erase           borra todo el PIC, protección de código incluida, y\n"
    "                  comprueba que se lea borrado\n"
    "  blank           comprueba que el PIC esté borrado\n"
    "  read ARCHIVO    lee todo el PIC en ARCHIVO (Intel HEX, o un listado con\n"
    "                  --format list; - es la salida estándar)\n"
    "  id              lee el ID de dispositivo y la palabra de configuración\n"
    "  show ARCHIVO    muestra el archivo en un listado, como write dejaría el PIC\n"
    "                  (con -d; no usa el puerto)\n"
    "  diagnose        comprueba el circuito y el PIC sin escribir nada, y dice la\n"
    "                  causa probable de lo que falle (-d opcional)\n"
    "  ARCHIVO -       en write, verify y show, la entrada estándar, leída entera\n"
    "                  antes de abrir el puerto (no en batch); en read, la salida\n"
    "                  estándar\n"
    "\n"
    "Las opciones:\n"
    "  -d, --device PIC|auto   el PIC del zócalo (16F84A, PIC16F84A o, como en\n"
    "                          gputils, p16f84a), o auto: el que nombra su ID de\n"
    "                          dispositivo (obligatorio salvo para id, y para erase\n"
    "                          de un PIC con ID de dispositivo; --list-devices los\n"
    "                          nombra)\n"
    "  -p, --port N|RUTA|ftdi|gpio\n"
    "                          LPT1 a LPT3 (o 1 a 3), un dispositivo ppdev como\n"
    "                          /dev/parport0, un adaptador USB FTDI: ftdi (el\n"
    "                          único), ftdi:SERIE o ftdi:usb:LUGAR, o líneas GPIO:\n"
    "                          gpio (las de una Raspberry Pi en gpiochip0),\n"
    "                          gpio:CHIP o\n"
    "                          gpio:CHIP:clk=N,data=N,busy=N,dir=N,vpp=N,d0=N\n"
    "                          (dos chips unidos por +) (si falta: VKLPT, o 1);\n"
    "                          una lista (1,2,3, o -p otra vez) trabaja en todos\n"
    "                          a la vez\n"
    "  -c, --config PALABRA|LISTA\n"
    "                          reemplaza la palabra de configuración del archivo:\n"
    "                          cuatro dígitos hexadecimales, o ajustes como\n"
    "                          xt,wdt=off,pwrt=on,cp=off (oscilador xt, lp, rc o hs;\n"
    "                          wdt, pwrt y cp on u off; los que faltan, como por\n"
    "                          omisión: rc,wdt=off,pwrt=on,cp=off); en los demás\n"
    "                          PIC, los nombres de su cabecera de gputils\n"
    "                          (fosc=intoscio,mclre=on,lvp=off, o los antiguos:\n"
    "                          xt_osc,wdt=off), y config2: para la segunda palabra\n"
    "                          del 16F87 y el 16F88\n"
    "      --only LISTA        sólo esas memorias, separadas por comas: program, id,\n"
    "                          config, eeprom (write, verify, read, blank, erase)\n"
    "      --keep-eeprom       write: conserva la EEPROM del PIC\n"
    "                          (--only program,id,config)\n"
    "      --backup ARCHIVO    write, erase: guarda ahí lo que se conserva a través\n"
    "                          de un borrado (si falta: en la carpeta de estado)\n"
    "      --incremental       write: sin borrar, escribe sólo las palabras que\n"
    "                          difieren\n"
    "      --serial INICIO[:PASO]@eeprom:DIR[:BYTES]\n"
    "      --serial INICIO[:PASO]@retlw:DIR[:PALABRAS]\n"
    "                          write, batch: un número de serie en cada PIC, en la\n"
    "                          EEPROM o como RETLW (si faltan: PASO 1, 4 bytes)\n"
    "      --sqtp ARCHIVO      write, batch: los números de un archivo SQTP, uno\n"
    "                          por PIC\n"
    "      --serial-state ARCHIVO\n"
    "                          el siguiente número de serie (si falta: ARCHIVO.serie,\n"
    "                          junto al archivo HEX)\n"
    "      --log ARCHIVO       añade una línea JSON por PIC al registro\n"
    "      --discard-backup COPIA\n"
    "                          sola: deja de pedir que se restaure la copia COPIA\n"
    "                          (quita su nota; la copia se queda)\n"
    "      --slow              write, erase: 20 ms por ciclo, no el tiempo\n"
    "                          documentado\n"
    "      --format inhx32|inhx8m|list\n"
    "                          read: el formato del archivo (si falta: inhx32); list,\n"
    "                          un listado para leer\n"
    "  -F, --force             sigue aunque el circuito no conteste a la prueba, el\n"
    "                          ID de dispositivo no sea el de -d (pero no si se lee\n"
    "                          3FFF o 0000), la palabra de configuración parezca\n"
    "                          hecha para otro PIC, al archivo le falte el registro\n"
    "                          de fin o dos de sus registros den a una palabra\n"
    "                          valores distintos (toma el último)\n"
    "  -q, --quiet             sin progreso; -qq: nada más que los errores (ni la\n"
    "                          línea del resultado ni los avisos)\n"
    "  -h, --help              muestra esta ayuda\n"
    "  -V, --version           muestra la versión\n"
    "      --list-devices      los PIC que -d conoce, uno por línea\n"
    "      --list-settings     los ajustes que -c toma para el PIC de -d (sin -d:\n"
    "                          los de todos), uno por línea\n"
    "\n"
    "Los resultados van a la salida estándar; los errores y las diferencias, a la\n"
    "salida de errores.\n"
    "\n"
    "Estado de salida: 0 hecho y el PIC coincide; 1 el PIC no coincide (escritura o\n"
    "verificación fallida, no está borrado, lectura de un PIC protegido, ningún ID\n"
    "de dispositivo conocido, lecturas que no coinciden); 2 error en la línea de\n"
    "órdenes o en un archivo; 3 el puerto o el circuito, el ID de dispositivo no es\n"
    "el de -d, o nada de lo leído prueba que haya un PIC; 4 el PIC quedó escrito y\n"
    "verificado, pero su línea del registro (--log) no se pudo escribir; 5 no\n"
    "quedan números de serie (el PIC sin tocar); con varios PIC o puertos, el\n"
    "primero de 2, 3, 1, 4 y 5 que haya dado alguno; 128+n la señal n.\n"_cp;

// Two names may share one command code: batch is WRITECOMMAND too, and parsecli tells them apart
// by the name. A search by code finds the first row, so write must stay ahead of batch.
struct Command {
  const char* name;
  int command;
  bool takesfile;
};
const Command COMMANDS[] = {
    {"write", WRITECOMMAND, true}, {"batch", WRITECOMMAND, true}, {"verify", VERIFYCOMMAND, true}, {"erase", ERASECOMMAND, false},
    {"blank", BLANKCOMMAND, false}, {"read", READCOMMAND, true},   {"id", IDCOMMAND, false},
    {"show", SHOWCOMMAND, true},    {"diagnose", DIAGNOSECOMMAND, false},
};

// --only's names of the memories.
struct MemoryName {
  const char* name;
  Kind kind;
};
constexpr MemoryName MEMORYNAMES[] = {
    {"program", Kind::Program}, {"id", Kind::Id}, {"config", Kind::Config}, {"eeprom", Kind::Eeprom}};

enum { INCREMENTAL = 256, FORMAT, SLOW, LISTDEVICES, ONLY, KEEPEEPROM, BACKUP, SERIAL, SQTP, SERIALSTATE, LOG, DISCARD,
       LISTSETTINGS };

// The colon in front makes getopt return ':' for a missing value instead of '?', which is how the
// two mistakes get messages of their own.
const char SHORT[] = ":d:p:c:FqhV";

const option OPTIONS[] = {
    {"device", required_argument, nullptr, 'd'}, {"port", required_argument, nullptr, 'p'},
    {"config", required_argument, nullptr, 'c'}, {"incremental", no_argument, nullptr, INCREMENTAL},
    {"format", required_argument, nullptr, FORMAT}, {"force", no_argument, nullptr, 'F'},
    {"quiet", no_argument, nullptr, 'q'}, {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'}, {"slow", no_argument, nullptr, SLOW},
    {"list-devices", no_argument, nullptr, LISTDEVICES}, {"only", required_argument, nullptr, ONLY},
    {"keep-eeprom", no_argument, nullptr, KEEPEEPROM}, {"backup", required_argument, nullptr, BACKUP},
    {"serial", required_argument, nullptr, SERIAL}, {"sqtp", required_argument, nullptr, SQTP},
    {"serial-state", required_argument, nullptr, SERIALSTATE}, {"log", required_argument, nullptr, LOG},
    {"discard-backup", required_argument, nullptr, DISCARD}, {"list-settings", no_argument, nullptr, LISTSETTINGS},
    {nullptr, 0, nullptr, 0},
};

// A command line that cannot run: one line on stderr, status 2. The
// format's first %s is what, as it is, and %% a % (a format such as
// configmistake's, which doubles the %s of what the user typed); the
// pointer to --help follows a mistake in the command line's form, not in a
// value.
bool usage(int& status, const std::string& format, const std::string& what, bool hint = true) {
  std::string text;
  bool placed = false;
  for (size_t i = 0; i < format.size(); ++i) {
    bool escape = format[i] == '%' && i + 1 < format.size();
    if (escape && format[i + 1] == '%') {
      text += '%';
      ++i;
    } else if (escape && format[i + 1] == 's' && !placed) {
      text += what;
      placed = true;
      ++i;
    } else {
      text += format[i];
    }
  }
  platform::error("%s%s", text.c_str(), hint ? " (velko --help muestra las opciones)" : "");
  status = USAGE;
  return false;
}

// The chip table's part names: "16C84, 16F84, 16F83 o 16F84A".
std::string devicelist() { return chipnames(", ", " o "); }


// An adapter as -p names it: ftdi, ftdi:SERIAL (printable, no comma),
// ftdi:usb:BUS-PORT[.PORT...] (as Linux names its place on the bus).
bool adapternamed(const std::string& text) {
  if (text == "ftdi") return true;
  if (text.rfind("ftdi:usb:", 0) == 0) {
    std::string place = text.substr(9);
    size_t dash = place.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == place.size() || place.back() == '.') return false;
    for (size_t i = 0; i < place.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(place[i])) && !(i == dash || (i > dash && place[i] == '.' && place[i - 1] != '.')))
        return false;
    return true;
  }
  if (text.rfind("ftdi:", 0) != 0 || text.size() == 5) return false;
  for (size_t i = 5; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) <= ' ' || static_cast<unsigned char>(text[i]) >= 0x7F) return false;
  return true;
}

// The port as -p names it: LPT1 to LPT3 in either case, or 1 to 3, as its
// number; a device file's path, or an adapter, as it is. False for
// anything else.
bool portnamed(const std::string& text, std::string& port) {
  std::string number = strncasecmp(text.c_str(), "lpt", 3) == 0 ? text.substr(3) : text;
  if (number.size() == 1 && number[0] >= '1' && number[0] <= '3') port = number;
  else if (text[0] == '/' || adapternamed(text)) port = text;
  else return false;
  return true;
}

// The option as the user wrote it, for a message about it: index is
// getopt's, past the option (and past its value when that came apart).
std::string optionname(char** argv, int index, int code, const char* value) {
  // The pointers are compared, not the texts. After "-p 4" the last argument passed is the value
  // itself, so the option is one further back; after "--port=4" the value points inside the
  // option's own argument and nothing moves.
  if (value && index >= 2 && value == argv[index - 1]) --index;
  if (index > 0 && argv[index - 1] && argv[index - 1][0] == '-') {
    std::string given = argv[index - 1];
    // With no '=' find gives npos, and substr then returns the whole option.
    if (given.rfind("--", 0) == 0) return given.substr(0, given.find('='));
  }
  // A short option may sit in a cluster, so it is named by its code: in "-qp" the one that lacks a
  // value is shown as -p, not as the cluster.
  return std::string("-") + char(code);
}

// A value of nothing but blanks, or none at all: "-c ''" names no word.
bool blankvalue(const char* value) { return std::string(value).find_first_not_of(" \t") == std::string::npos; }

// --only's list: each memory once, in any order and either case. The
// memories' bits, or a mistake for usage() with the item it is about.
bool parseonly(const std::string& text, unsigned& only, const char*& mistake, std::string& item) {
  only = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const MemoryName* memory = nullptr;
    for (const MemoryName& m : MEMORYNAMES)
      if (strcasecmp(item.c_str(), m.name) == 0) memory = &m;
    // An empty item would leave the message with nothing to show, so the whole list takes its
    // place. This also catches a comma at the end: "program," leaves an empty second item.
    if (item.empty()) {
      item = text;
      mistake = "--only: falta una memoria en la lista: %s (program, id, config o eeprom, separadas por comas)";
      return false;
    }
    if (!memory) {
      mistake = "--only: memoria desconocida: %s (program, id, config o eeprom)";
      return false;
    }
    // The bits gathered so far double as the record of what was named, so "id,ID" is refused at
    // its second item.
    if (only & memorybit(memory->kind)) {
      mistake = "--only: %s está repetida"_cp;
      return false;
    }
    only |= memorybit(memory->kind);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// One line per chip of the table: its name as -d takes it first, then its
// memories, whether the device menu offers it, whether it has been tried
// on a real chip, and what the circuit needs for it. Lines of comment start
// with "#".
void listdevices() {
  platform::out("%s", "# PIC: memoria de programa, EEPROM, palabras de configuración; cápsula y zócalo; menú; probado en "
                      "un PIC real\n"_cp);
  for (const ChipRow& row : CHIPS) {
    word configs = cellsof(row, Kind::Config), eeprom = cellsof(row, Kind::Eeprom);
    std::string menu = row.menukey ? std::string("menú: "_cp) + row.menukey : std::string("fuera del menú"_cp);
    platform::out("%-8s %4u palabras, %s, %u %s; %s; %s; %s%s%s\n"_cp, row.name + 3, cellsof(row, Kind::Program),
                  eeprom ? ("EEPROM de " + std::to_string(eeprom) + " bytes").c_str() : "sin EEPROM", configs,
                  configs == 1 ? "palabra de configuración"_cp : "palabras de configuración"_cp,
                  row.package ? row.package : "DIP de 18 patas, en el zócalo"_cp, menu.c_str(),
                  row.tested ? "probado en un PIC real" : "no probado en un PIC real",
                  row.circuitnote ? "; " : "", row.circuitnote ? row.circuitnote : "");
  }
  platform::out("%s", "# Sólo se han probado en el simulador y con los controladores del puerto paralelo.\n"_cp);
}

// The settings --config takes for a chip, as it names them: each field's
// choices as name=choice, the oscillator's (the first word's first field)
// bare too, those of a second word after "config2:". gputils' other names
// for them are taken as well, but not listed.
std::vector<std::string> settingsof(const ChipRow& row) {
  std::vector<std::string> names;
  bool second = false;
  for (const ChipMemory& m : row.memories) {
    if (m.kind != Kind::Config) continue;
    const ConfigLayout& layout = layoutof(row, m);
    const std::string before = second ? "config2:" : "";
    for (int f = 0; f < layout.count; ++f) {
      const ConfigField& field = layout.fields[f];
      for (int c = 0; c < field.count; ++c) {
        if (f == 0 && !second) names.push_back(field.choices[c].name);
        names.push_back(before + field.name + "=" + field.choices[c].name);
      }
    }
    second = true;
  }
  return names;
}

// --list-settings: one setting a line, of -d's chip, or each of every
// chip's once (-d auto, or none: what a chip the device ID names may take).
void listsettings(const ChipRow* device) {
  std::vector<std::string> names;
  for (const ChipRow& row : CHIPS) {
    if (device && device != &row) continue;
    for (const std::string& name : settingsof(row))
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  for (const std::string& name : names) platform::out("%s\n", name.c_str());
}

// The text in lines of at most width characters (CP437, one byte each),
// broken at blanks, each with its line end.
std::string wrapped(const std::string& text, size_t width) {
  std::string lines, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t blank = text.find(' ', start);
    std::string item = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    // The 1 is for the blank that would join the two: with a width of 10, a line of 5 takes an
    // item of 4 but not one of 5. An item longer than the width is not broken and gets a line to
    // itself.
    if (!line.empty() && line.size() + 1 + item.size() > width) {
      lines += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
    // The blank itself is passed over, so the next item starts right after it; without a blank the
    // start moves to the end and the loop stops.
    start = blank == std::string::npos ? text.size() : blank + 1;
  }
  return lines + line + "\n";
}

// An argument as a message shows it.
std::string shown(const std::string& argument) { return platform::shownname(argument); }

// What the user typed, put into a format: each % doubled, by appending (an
// insert makes GCC 12 at -O2 warn falsely of overlapping copies,
// -Wrestrict, inside std::string's _M_replace).
std::string percentsdoubled(const std::string& text) {
  std::string doubled;
  for (char c : text) {
    doubled += c;
    if (c == '%') doubled += '%';
  }
  return doubled;
}

// --help or --version: what they wrote must have reached stdout.
bool printed(int& status) {
  // The false return makes parsecli stop here as it does for a mistake, but with the status that
  // endoutput gives.
  status = endoutput(DONE);
  return false;
}

}  // namespace

namespace {

// What the production options need: -1, or the usage status (said).
int productionusage(CliRun& run, int& status) {
  bool writes = run.command == WRITECOMMAND;
  const char* writeonly = "%s sólo vale para write y batch"_cp;
  if (!run.serial.empty() && !writes) return usage(status, writeonly, "--serial"), status;
  if (!run.sqtp.empty() && !writes) return usage(status, writeonly, "--sqtp"), status;
  if (!run.serial.empty() && !run.sqtp.empty())
    return usage(status, "%s y --sqtp no van juntas: los números vienen de uno o de otro"_cp, "--serial"), status;
  if (!run.serialstate.empty() && run.serial.empty() && run.sqtp.empty())
    return usage(status, "%s sólo vale con --serial o --sqtp"_cp, "--serial-state"), status;
  SerialSpec spec;
  std::string mistake;
  if (!run.serial.empty() && !parseserial(run.serial, spec, mistake))
    return usage(status,
                 ("--serial: no se entiende «"_cp + percentsdoubled(platform::shownname(mistake)) +
                  "» en %s (INICIO[:PASO]@eeprom:DIR[:BYTES] o INICIO[:PASO]@retlw:DIR[:PALABRAS], de 1 a 8)"_cp)
                     .c_str(),
                 shown(run.serial), false),
           status;
  if (!run.log.empty() && run.command == SHOWCOMMAND) return usage(status, "%s: show no usa ningún PIC"_cp, "--log"), status;
  if (run.batch && run.autodetect)
    return usage(status, "%s: batch escribe PIC de un solo tipo; nómbrelo con -d"_cp, "-d auto"), status;
  const char* chosen = platform::getenvvar("VKLPT");
  if (run.port.empty() && chosen && platform::gpionamed(chosen)) {
    platform::GpioWiring wiring;
    std::string problem;
    if (!platform::parsegpiowiring(chosen, wiring, problem)) return usage(status, "VKLPT=%s: " + percentsdoubled(problem), shown(chosen), false), status;
  }
  if (run.ports.size() > 1) {
    if (run.command == READCOMMAND || run.command == SHOWCOMMAND)
      return usage(status, "%s: read y show usan un solo puerto", "-p"), status;
    const char* trace = platform::getenvvar("VKTRACE");
    if (trace && *trace) return usage(status, "%s: la traza es de un solo puerto; quítela o use un solo -p"_cp, "VKTRACE"), status;
  }
  return -1;
}

}  // namespace

const char* commandname(int command) {
  // For WRITECOMMAND this gives "write" even in a batch run, as the first row with the code wins.
  // A code that is not in the table gives an empty name.
  for (const Command& c : COMMANDS)
    if (c.command == command) return c.name;
  return "";
}

namespace {

// What the options said that is no part of the run itself.
struct Given {
  bool onlygiven = false, keepeeprom = false, settings = false;
  int others = 0;  // options given besides -q and --discard-backup
};

// -p's list, or -p again: every port named, each once. False, said, for a
// port that is none, or one named twice.
bool takeports(const char* optarg, CliRun& run, int& status) {
    // A list, or -p again: every port named, each once. GPIO lines are
    // one port, whose naming has commas of its own.
    std::string list = optarg;
    if (platform::gpionamed(list)) {
      platform::GpioWiring wiring;
      std::string problem;
      if (!platform::parsegpiowiring(list, wiring, problem))
        return usage(status, "-p %s: " + percentsdoubled(problem), shown(list), false);
      if (!run.ports.empty()) return usage(status, "-p %s: las líneas GPIO son el único puerto de la ejecución"_cp, shown(list), false);
      run.ports.push_back(list);
      run.port = list;
      return true;
    }
    if (!run.ports.empty() && platform::gpionamed(run.ports[0]))
      return usage(status, "-p %s: las líneas GPIO son el único puerto de la ejecución"_cp, shown(run.ports[0]), false);
    for (size_t start = 0;;) {
      size_t comma = list.find(',', start);
      std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start), port;
      if (item.empty() || !portnamed(item, port)) {
        // -p 16F84A: the chip's option was meant.
        std::string meant = chipnamed(item.c_str()) ? "; ¿quiso decir -d "_cp + shown(item) + "?" : "";
        return usage(status,
                     "puerto desconocido: %s (LPT1 a LPT3, 1 a 3, un dispositivo como /dev/parport0, o ftdi, "
                     "ftdi:SERIE o ftdi:usb:LUGAR)" + meant,
                     shown(item.empty() ? list : item), false);
      }
      if (std::find(run.ports.begin(), run.ports.end(), port) != run.ports.end())
        return usage(status, "-p: el puerto %s está repetido"_cp, shown(item), false);
      run.ports.push_back(port);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  run.port = run.ports[0];
  return true;
}

// What one option ends the parse with: nothing yet (NEXT), or parsecli's
// result.
using Ended = std::optional<bool>;
constexpr Ended NEXT = std::nullopt;

Ended takeoption(int code, char** argv, CliRun& run, Given& g, int& status) {
  switch (code) {
    case 'd':
      // Before anything else: the port is not even opened for a chip the
      // programming voltage would harm.
      if (const char* refused = refusedchip(optarg)) return Ended{usage(status, refusal(refused), "", false)};
      run.autodetect = strcasecmp(optarg, "auto") == 0;
      run.device = run.autodetect ? nullptr : chipnamed(optarg);
      if (!run.device && !run.autodetect)
        return Ended{usage(status, ("tipo de PIC desconocido: %s (" + chipnames(", ", ", ") + " o auto)").c_str(),
                     shown(optarg), false)};
      return NEXT;
    case 'p': return takeports(optarg, run, status) ? NEXT : Ended{false};
    case SERIAL: run.serial = optarg; return NEXT;
    case SQTP: run.sqtp = optarg; return NEXT;
    case SERIALSTATE: run.serialstate = optarg; return NEXT;
    case LOG: run.log = optarg; return NEXT;
    case DISCARD: run.discard = optarg; return NEXT;
    case 'c': run.config = optarg; return NEXT;
    case INCREMENTAL: run.incremental = true; return NEXT;
    case SLOW: run.slow = true; return NEXT;
    case FORMAT:
      run.formatgiven = true;
      if (strcasecmp(optarg, "inhx32") == 0) run.format = INHX32;
      else if (strcasecmp(optarg, "inhx8m") == 0) run.format = INHX8M;
      else if (strcasecmp(optarg, "list") == 0) run.listing = true;
      else return Ended{usage(status, "formato desconocido: %s (inhx32, inhx8m o list)", shown(optarg), false)};
      return NEXT;
    case ONLY: {
      g.onlygiven = true;
      const char* mistake = nullptr;
      std::string item;
      if (!parseonly(optarg, run.only, mistake, item)) return Ended{usage(status, mistake, shown(item), false)};
      return NEXT;
    }
    case KEEPEEPROM: g.keepeeprom = true; return NEXT;
    case BACKUP: run.backup = optarg; return NEXT;
    case 'F': run.force = true; return NEXT;
    case 'q': ++run.quiet; return NEXT;
    case 'h':
      platform::out("%s%s%s", HELPUSAGE,
                    wrapped("Escribe, verifica, borra, comprueba o lee un PIC: " + devicelist() + ".", HELPWIDTH).c_str(),
                    HELP);
      return Ended{printed(status)};
    case LISTDEVICES:
      listdevices();
      return Ended{printed(status)};
    case LISTSETTINGS: g.settings = true; return NEXT;
    case 'V':
      platform::out("velko %s (%s)\n", VELKO_VERSION, buildstamp());
      return Ended{printed(status)};
    case ':':
      return Ended{usage(status, "la opción %s necesita un valor"_cp, shown(optionname(argv, optind, optopt, nullptr)))};
    default: {
      // optopt holds a known option's code when a long option was given
      // a value it takes none of ("--force=yes", just passed); an
      // unknown letter of a short option; or 0 for an unknown long one.
      bool known = optopt >= 256 || (optopt > 0 && optopt != ':' && std::strchr(SHORT, optopt));
      if (known) return Ended{usage(status, "%s: la opción no admite valor"_cp, shown(argv[optind - 1]), false)};
      std::string given = optopt ? std::string("-") + char(optopt) : std::string(argv[optind - 1]);
      return Ended{usage(status, "opción desconocida: %s"_cp, shown(given))};
    }
  }
  return NEXT;
}

// The command and its file, after the options. False, said, where either
// is missing or unknown, or an argument is left over.
bool takecommand(int argc, char** argv, CliRun& run, int& status) {
  if (optind >= argc)
    return usage(status, "falta la orden: %s", "write, batch, verify, erase, blank, read, id, show o diagnose");
  const char* name = argv[optind++];
  const Command* command = nullptr;
  for (const Command& c : COMMANDS)
    if (std::strcmp(name, c.name) == 0) command = &c;
  if (!command) return usage(status, "orden desconocida: %s", shown(name));
  run.command = command->command;
  run.batch = std::strcmp(name, "batch") == 0;
  if (command->takesfile) {
    if (optind >= argc) return usage(status, "falta el archivo de la orden %s", name);
    run.file = argv[optind++];
    if (run.file.empty()) return usage(status, "falta el archivo de la orden %s", name);
  }
  if (optind < argc) return usage(status, "sobra el argumento: %s", shown(argv[optind]));
  return true;
}

// The options that only some commands take, or that do not go together.
bool checkcombinations(CliRun& run, const Given& g, int& status) {
  if (int refused = productionusage(run, status); refused >= 0) return false;
  if (g.keepeeprom && run.command != WRITECOMMAND) return usage(status, "%s sólo vale para write"_cp, "--keep-eeprom");
  if (g.keepeeprom && g.onlygiven)
    return usage(status, "%s y --only no van juntas: --keep-eeprom es --only program,id,config", "--keep-eeprom");
  if (g.keepeeprom) run.only = ALLMEMORIES & ~memorybit(Kind::Eeprom);
  run.keepeeprom = g.keepeeprom;
  if (!run.backup.empty() && run.command != WRITECOMMAND && run.command != ERASECOMMAND)
    return usage(status, "%s sólo vale para write y erase"_cp, "--backup");
  if (g.onlygiven && (run.command == IDCOMMAND || run.command == SHOWCOMMAND))
    return usage(status, "%s sólo vale para write, verify, read, blank y erase"_cp, "--only");
  // diagnose takes -p, -d and -q alone: it always goes on to the end, and
  // reads no file and no memory but program memory's first words.
  if (run.command == DIAGNOSECOMMAND && (run.force || g.onlygiven))
    return usage(status, "%s no vale para diagnose", run.force ? "--force" : "--only");
  // The memories an erase of some of them leaves as they were depend on the chip.
  bool needsdevice = run.command != IDCOMMAND && run.command != DIAGNOSECOMMAND &&
                     (run.command != ERASECOMMAND || run.only != ALLMEMORIES);
  if (!run.device && !run.autodetect && needsdevice)
    return usage(status, "falta el tipo de PIC: %s", ("-d " + chipnames(", ", ", ") + " o auto").c_str());
  if (run.autodetect && run.command == SHOWCOMMAND)
    return usage(status, "%s: show no usa el puerto ni lee el PIC; nombre el PIC con -d"_cp, "-d auto");
  if (run.incremental && run.command != WRITECOMMAND)
    return usage(status, "%s sólo vale para write"_cp, "--incremental");
  if (run.slow && run.command != WRITECOMMAND && run.command != ERASECOMMAND)
    return usage(status, "%s sólo vale para write y erase"_cp, "--slow");
  if (run.formatgiven && run.command != READCOMMAND)
    return usage(status, "%s sólo vale para read"_cp, "--format");
  // show lists what a write with it would leave.
  if (!run.config.empty() && run.command != WRITECOMMAND && run.command != VERIFYCOMMAND &&
      run.command != SHOWCOMMAND)
    return usage(status, "%s sólo vale para write, verify y show"_cp, "--config");
  if (!run.config.empty() && !(run.only & memorybit(Kind::Config)))
    return usage(status, "%s: la palabra de configuración queda fuera de --only"_cp, "--config");
  // Standard input is a batch's: a line for each chip.
  if (run.file == "-" && run.batch)
    return usage(status, "%s: batch lee de la entrada estándar una línea por PIC; nombre el archivo HEX"_cp, "-");
  if (run.file == "-" && (!run.serial.empty() || !run.sqtp.empty()) && run.serialstate.empty())
    return usage(status,
                 "%s: el siguiente número de serie se guarda junto al archivo HEX, y la entrada estándar no está en "
                 "ninguna carpeta; nombre el archivo de estado con --serial-state"_cp,
                 "-");
  ConfigWords config;
  std::string bad;
  if (!run.config.empty() && run.device && !parseconfig(*run.device, run.config, config, &bad))
    return usage(status, configmistake(run.config, bad).c_str(), shown(run.config), false);
  return true;
}

}  // namespace

bool parsecli(int argc, char** argv, CliRun& run, int& status) {
  Given g;
  run.args.assign(argv + 1, argv + argc);  // as given: getopt moves them about
  opterr = 0;
  optind = 0;  // glibc: 0 also forgets where it stood in the last cluster of short options
  for (;;) {
    int code = getopt_long(argc, argv, SHORT, OPTIONS, nullptr);
    if (code == -1) break;
    if (code != ':' && code != '?' && optarg && blankvalue(optarg))
      return usage(status, "la opción %s necesita un valor"_cp, shown(optionname(argv, optind, code, optarg)));
    if (code != 'q' && code != DISCARD) ++g.others;
    if (Ended ended = takeoption(code, argv, run, g, status)) return *ended;
  }
  // The chip -d names may come after it: listed once every option is read.
  if (g.settings) {
    listsettings(run.device);
    return printed(status);
  }
  // The note of a restore that will not be done, let go: no command, no
  // chip, no port.
  if (!run.discard.empty()) {
    if (g.others || optind < argc) return usage(status, "%s va sola (con -q a lo sumo), sin orden", "--discard-backup");
    return true;
  }
  return takecommand(argc, argv, run, status) && checkcombinations(run, g, status);
}

// "configuración inválida: %s", and the item that is wrong where the list
// has more than one.
std::string configmistake(const std::string& text, const std::string& bad) {
  std::string format = "configuración inválida: %s"_cp;
  if (bad.empty() || bad == text) return format;
  // Appended piece by piece: at -O2 GCC 12 warns falsely of overlapping
  // copies (-Wrestrict, inside std::string's _M_replace) on a literal added
  // to a temporary string.
  std::string mistake = format;
  mistake += " (no se entiende «"_cp;
  mistake += percentsdoubled(platform::shownname(bad));
  mistake += "»)"_cp;
  return mistake;
}
