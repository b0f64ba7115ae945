#include "cli/causes.h"

#include <algorithm>

#include "cli/runport.h"
#include "hardware/adapterpins.h"
#include "image/image.h"
#include "operations/passes.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/pc/io.h"

namespace {

// Each cause once. The voltages are those the circuit test lists for its
// stage: the test sets the lines, the user measures from socket pin 5.
constexpr CauseRow CAUSEROWS[] = {
    {Cause::NoCircuit, "ningún circuito contesta en este puerto: el cable está suelto, o el circuito está en otro "
                       "puerto (-p)"_cp,
     "menos de 0.8 V en la unión de D1, D2 y R1"_cp, 4,
     "si ahí se lee bien, revise el cable (pata 11 del conector, Busy) y el número de puerto"_cp},
    {Cause::NoVdd, "el circuito no tiene alimentación (pata 14 y la alimentación)"_cp, "4.75 a 5.25 V en la pata 14", 1,
     "encienda el circuito; revise la fuente y su conexión"_cp},
    {Cause::DataLow, "la línea de datos (pata 13) está a masa"_cp, "más de 4 V en la pata 13, con la línea soltada"_cp,
     3, "busque un corto de la pata 13 a masa"},
    {Cause::NoVpp, "la tensión de programación no llega a la pata 4 (Vpp)"_cp, "12 a 14 V en la pata 4", 2,
     "revise la fuente de Vpp y el transistor que la conmuta"},
    {Cause::ClockOpen, "el reloj no llega a la pata 12"_cp, "más de 4 V en la pata 12"_cp, 2,
     "revise la conexión de la pata 12 con el conector (pata 1, Strobe)"_cp},
    {Cause::DataOpen, "la línea de datos no llega a la pata 13"_cp, "más de 4 V en la pata 13"_cp, 2,
     "revise la conexión de la pata 13 con el conector (pata 14, Auto Feed)"_cp},
    {Cause::DataHigh, "la línea de datos (pata 13) está pegada a Vdd"_cp, "menos de 0.8 V en la pata 13", 1,
     "busque un corto de la pata 13 a la pata 14"},
    {Cause::Empty, "el zócalo está vacío, o el PIC mal colocado"_cp, nullptr, 0,
     "coloque el PIC con cada pata en su sitio"},
    {Cause::PgmFloat, "la pata PGM está al aire: el PIC lee mal la entrada al modo de programación"_cp,
     "menos de 0.8 V en la pata PGM", 0,
     "ponga una resistencia de 10 kΩ de la pata PGM a masa (velko --list-devices dice cuál es)"_cp},
    {Cause::Noise, "las lecturas no son estables: ruido, un cable largo o un mal contacto"_cp,
     "4.75 a 5.25 V, sin variar, en la pata 14", 1,
     "use un cable de menos de 2 m y revise los contactos del zócalo y del conector"_cp},
    {Cause::ClockEdges, "el reloj (pata 12) da flancos de más o de menos: cada palabra se lee corrida una"_cp,
     "más de 4 V en la pata 12 con el reloj alto"_cp, 2,
     "use un cable más corto, con la masa del conector (patas 18 a 25) unida a la pata 5"_cp},
    {Cause::FirstFrame, "la primera orden tras subir Vpp se pierde: la tensión de la pata 4 (Vpp) sube despacio"_cp,
     "12 a 14 V en la pata 4", 2, "revise el transistor que conmuta Vpp y lo que carga la pata 4"},
    {Cause::Protected, "el PIC está protegido (protección de código)"_cp, nullptr, 0,
     "bórrelo con velko erase, con -d si no tiene ID de dispositivo: se pierde lo que tiene"_cp},
    {Cause::DataProtected, "la EEPROM está protegida (CPD, en la palabra de configuración): se lee como 0"_cp, nullptr,
     0, "bórrelo con velko erase, con -d si no tiene ID de dispositivo: se pierde lo que tiene"_cp},
    {Cause::Worn, "el PIC está gastado: sus celdas ya no toman lo que se escribe"_cp, nullptr, 0, "pruebe con otro PIC"},
    {Cause::OtherChip, "el PIC del zócalo es de otro tipo"_cp, nullptr, 0, "nómbrelo con -d (velko id lo lee)"_cp},
    {Cause::NoIdChip, "el PIC no tiene ID de dispositivo", nullptr, 0, "nómbrelo con -d"_cp},
    {Cause::ErasedNoId, "un PIC sin ID de dispositivo y borrado, que se lee igual", nullptr, 0,
     "escriba un programa con velko write: su verificación lo prueba"_cp},
    {Cause::Lockout, "el PIC quedó fuera del alcance de este circuito: su palabra de configuración elige el oscilador "
                     "interno con MCLR desactivado, y ejecuta su programa antes de que este circuito suba Vpp"_cp,
     nullptr, 0, "recupérelo con un programador que suba Vpp antes que Vdd, y bórrelo; luego use _MCLRE_ON o un "
                 "oscilador externo"_cp},
    {Cause::OtherProgram, "el PIC contiene otro programa", nullptr, 0, nullptr},
    {Cause::Blank, "el PIC está borrado"_cp, nullptr, 0, nullptr},
};

// Separates worn cells from different contents: after a write or an erase, a mismatch on a chip
// that answers means the cells did not take the data, while after another command it falls through
// to the rows for a blank chip or another program.
bool writes(int command) { return command == WRITECOMMAND || command == ERASECOMMAND; }

// The patterns, the first that fits deciding. A line that does not answer
// the probe explains everything read after it; unstable reads make every
// other pattern doubtful; the device ID, read first, tells the rest.
constexpr SymptomRow SYMPTOMROWS[] = {
    {"la línea de datos se lee alta aunque el PC la maneja"_cp, NOPORT, {Cause::NoCircuit},
     [](const Facts& f) { return f.nocircuit; }},
    {"la línea de datos se lee baja aunque está soltada"_cp, NOPORT, {Cause::NoVdd, Cause::DataLow},
     [](const Facts& f) { return f.junctionlow; }},
    {"dos lecturas de la misma palabra no coinciden", DIFFERS, {Cause::Noise},
     [](const Facts& f) { return f.unstable; }},
    {"el ID de dispositivo se lee invertido", DIFFERS, {Cause::PgmFloat}, [](const Facts& f) { return f.inverted; }},
    {"el ID de dispositivo es de otro PIC, o de ninguno conocido", DIFFERS, {Cause::OtherChip},
     [](const Facts& f) { return f.otherchip; }},
    {"todo se lee 0000, también la palabra de configuración"_cp, DIFFERS,
     {Cause::Protected, Cause::DataLow, Cause::NoVdd}, [](const Facts& f) { return f.allzero; }},
    {"la palabra de configuración elige el oscilador interno con MCLR desactivado"_cp, DIFFERS, {Cause::Lockout},
     [](const Facts& f) { return f.lockedout; }},
    {"la palabra de configuración protege el código: lo protegido se lee 0000"_cp, DIFFERS, {Cause::Protected},
     [](const Facts& f) { return f.protectedchip; }},
    {"la palabra de configuración protege la EEPROM (CPD): se lee 0000"_cp, DIFFERS, {Cause::DataProtected},
     [](const Facts& f) { return f.protecteddata; }},
    {"cada palabra se lee como la anterior", NOPORT, {Cause::ClockEdges}, [](const Facts& f) { return f.shifted; }},
    {"sólo la primera palabra difiere"_cp, NOPORT, {Cause::FirstFrame}, [](const Facts& f) { return f.firstonly; }},
    {"todo se lee 3FFF, y la última palabra que --force escribió en este puerto elige el oscilador interno con MCLR "
     "desactivado"_cp,
     NOPORT, {Cause::Lockout, Cause::NoVpp, Cause::ClockOpen, Cause::DataOpen, Cause::DataHigh, Cause::Empty},
     [](const Facts& f) { return f.allerased && !f.answered && f.forcedlockout; }},
    {"todo se lee 3FFF, como la línea soltada"_cp, NOPORT,
     {Cause::NoVpp, Cause::ClockOpen, Cause::DataOpen, Cause::DataHigh, Cause::Empty},
     [](const Facts& f) { return f.allerased && !f.answered && !f.mayhavenoid; }},
    {"todo se lee 3FFF, como la línea soltada o un PIC borrado sin ID de dispositivo"_cp, NOPORT,
     {Cause::NoVpp, Cause::ClockOpen, Cause::DataOpen, Cause::DataHigh, Cause::Empty, Cause::ErasedNoId},
     [](const Facts& f) { return f.allerased && !f.answered; }},
    {"palabras que no toman lo escrito, aunque el PIC contesta", DIFFERS, {Cause::Worn},
     [](const Facts& f) { return f.mismatched && writes(f.command); }},
    {"el PIC contesta y se lee borrado", DIFFERS, {Cause::Blank},
     [](const Facts& f) { return f.mismatched && f.allerased; }},
    {"el PIC contesta bien, con otras palabras", DIFFERS, {Cause::OtherProgram},
     [](const Facts& f) { return f.mismatched; }},
    {"el PIC contesta, pero no tiene ID de dispositivo", DIFFERS, {Cause::NoIdChip},
     [](const Facts& f) { return f.wantsid; }},
};

// A device ID that names no chip: nothing answers (the line floats high, a
// dead line reads low), or a chip without one.
bool noid(word id) { return id == 0x0000 || id == 0x3FFF; }

// Whether any row the word is the device ID of has a PGM pin.
bool withpgm(word id) {
  for (const ChipRow* row : chipswithid(id))
    if (row->pgm) return true;
  return false;
}

}  // namespace

Facts factsof(const Evidence& e) {
  const Look& l = e.look;
  Facts f{};
  f.command = e.command;
  f.nocircuit = l.drivenhigh || l.drivenlow;
  f.junctionlow = !l.released;
  word id = l.id[0], config = l.config[0];
  f.unstable = e.unsteady || l.id[0] != l.id[1] || l.config[0] != l.config[1];
  for (const Look::Read& r : l.words) f.unstable = f.unstable || r.first != r.second;
  // A word the command found that reads otherwise now, twice alike.
  for (const Mismatch& m : e.mismatches)
    for (const Look::Read& r : l.words)
      if (r.address == m.address && r.first == r.second && r.first != m.found) f.unstable = true;
  bool known = !chipswithid(id).empty();
  f.inverted = !known && !noid(id) && withpgm(word(~id & 0x3FFF));
  // -d's own row decides, by its ID and revision mask.
  f.otherchip = known ? e.device && !fitsid(*e.device, id) : !noid(id) && !f.inverted;
  f.allzero = id == 0 && config == 0;
  f.allerased = config == 0x3FFF;
  f.answered = known || !noid(config);
  auto look = [&](word value, word erased) {
    f.allzero = f.allzero && value == 0;
    f.allerased = f.allerased && value == erased;
    f.answered = f.answered || (value != 0 && value != erased);
  };
  for (const Look::Read& r : l.words) look(r.first, r.erased);
  for (const Mismatch& m : e.mismatches) {
    const Look::Read* r = nullptr;
    for (const Look::Read& w : l.words)
      if (w.address == m.address) r = &w;
    look(m.found, r ? r->erased : word(m.address >= 0x2100 ? 0x00FF : 0x3FFF));
  }
  // A chip that answers without a device ID, where one was needed.
  bool wanted = e.command == IDCOMMAND || e.autodetect || (e.device ? e.device->id.address : e.command == ERASECOMMAND);
  f.wantsid = wanted && noid(id) && f.answered;
  f.otherchip = f.otherchip || (f.wantsid && e.device && e.device->id.address);
  const ChipRow& row = l.row ? *l.row : CHIPS[0];
  f.protectedchip = !noid(config) && protectedwords(row, config).count > 0;
  f.protecteddata = !noid(config) && protectsdata(row, config);
  f.lockedout = !noid(config) && row.layout->lockout.count && locksout(row, config);
  f.forcedlockout = e.forced.has_value();
  // A write would have taken on an erased chip.
  f.mayhavenoid = e.command != WRITECOMMAND && !(e.device ? e.device->id.address : known);
  f.mismatched = e.mismatchcount > 0;
  // Three or more words in a row, each found as the one before it was
  // expected: the counter or the frames are a clock edge off.
  const std::vector<Mismatch>& w = e.mismatches;
  f.shifted = w.size() >= 3;
  for (size_t i = 1; i < w.size(); ++i)
    f.shifted = f.shifted && w[i].address == w[i - 1].address + 1 && w[i].found == w[i - 1].expected;
  // A mode entry starts program memory at 0 and the EEPROM at its first
  // byte.
  f.firstonly = e.command == VERIFYCOMMAND && f.answered && e.mismatchcount == 1 && w.size() == 1 &&
                (w[0].address == 0x0000 || w[0].address == 0x2100);
  return f;
}

// Returns a reference into the static table, so it stays valid for the life of the program.
const CauseRow& causeof(Cause cause) {
  for (const CauseRow& c : CAUSEROWS)
    if (c.cause == cause) return c;
  return CAUSEROWS[0];  // not reached: every cause has its row
}

// Gives an empty string when the row has neither a measurement nor an action, as for OtherProgram
// and Blank; callers test for that before adding a separator.
std::string check(const CauseRow& c) {
  std::string text;
  if (c.measure) {
    text = std::string("mida ") + c.measure;
    if (c.stage) text += platform::format(" (prueba %d del circuito: menú del PIC, P)"_cp, c.stage);
  }
  if (c.todo) text += (text.empty() ? "" : "; ") + std::string(c.todo);
  return text;
}

// Compares the leading cause alone: NoVdd finds the row for the data line read low, but DataLow,
// which is listed second there, gives null.
const SymptomRow* symptomwith(Cause first) {
  for (const SymptomRow& s : SYMPTOMROWS)
    if (s.causes[0] == first) return &s;
  return nullptr;
}

const SymptomRow* judge(const Evidence& e) { return judge(factsof(e)); }

const SymptomRow* judge(const Facts& f) {
  for (const SymptomRow& s : SYMPTOMROWS)
    if (s.fits(f)) return &s;
  return nullptr;
}

std::string onadapter(std::string text) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  };
  for (const AdapterPin& p : ADAPTERPINS) {
    std::string named = platform::format("pata %d del conector, %s", p.connector, p.signal);
    replace(named, named + "; " + p.pin + " del adaptador");
    named = platform::format("(pata %d, %s)", p.connector, p.signal);
    replace(named, named.substr(0, named.size() - 1) + "; " + p.pin + " del adaptador)");
  }
  replace("(patas 18 a 25)", "(patas 18 a 25; GND del adaptador)");
  return text;
}

std::string causeline(const SymptomRow& s, bool adapter) {
  std::string line;
  if (s.causes[1] == Cause::None) {
    const CauseRow& c = causeof(s.causes[0]);
    std::string todo = check(c);
    line = "causa probable: " + std::string(c.what) + (todo.empty() ? "" : ": " + todo) + ".";
  } else {
    line = "causa probable, de la más a la menos probable: "_cp;
    for (const Cause& c : s.causes)
      if (c != Cause::None) line += std::string(causeof(c).what) + "; ";
    line += "velko diagnose comprueba el circuito paso a paso.";
  }
  return adapter ? onadapter(line) : line;
}

Look lookat(Programmer& programmer, const ChipRow* device, word first, const std::vector<Mismatch>& wrong) {
  Look look;
  LineReads line = programmer.readline();
  look.drivenhigh = line.drivenhigh;
  look.drivenlow = line.drivenlow;
  look.released = line.released;
  Report quiet;
  ImageBuffer reads(device ? *device : CHIPS[0]);
  {
    Context ctx{device ? *device : CHIPS[0], reads.image(), programmer, quiet};
    for (word& id : look.id) id = readconfigword(ctx, deviceidaddress());
  }
  // Rows that share an ID share their memories' places: the first reads
  // as any of them.
  std::vector<const ChipRow*> known = chipswithid(look.id[0]);
  const ChipRow& row = device ? *device : !known.empty() ? *known[0] : CHIPS[0];
  look.row = &row;
  ImageBuffer buffer(row);
  Context ctx{row, buffer.image(), programmer, quiet};
  const ChipMemory& config = *memoryof(row, Kind::Config);
  for (word& c : look.config) c = readconfigword(ctx, config.address);
  // Program memory's first words, and each memory up to the last word
  // found wrong in it.
  Spans all = chipspans(buffer.image()), spans;
  for (int i = 0; i < all.count; ++i) {
    Span s = all.list[i];
    word upto = s.memory->kind == Kind::Program ? first : 0;
    for (const Mismatch& m : wrong)
      if (s.memory->kind != Kind::DeviceId && m.address >= s.memory->hexaddress &&
          m.address < s.memory->hexaddress + s.memory->cells)
        upto = std::max(upto, word(m.address - s.memory->hexaddress + 1));
    s.count = std::min(upto, s.memory->cells);
    if (s.count) spans.list[spans.count++] = s;
  }
  std::vector<word> once;
  for (int pass = 0; pass < 2; ++pass) {
    Pass read{READWORDS, false, MenuMode::None, {}};
    runpass(ctx, read, spans);
    for (int i = 0; i < spans.count; ++i) {
      const Span& s = spans.list[i];
      for (word w = 0; w < s.count; ++w) {
        if (pass == 0) look.words.push_back({word(s.memory->hexaddress + w), s.words[w], 0, erasedvalue(*s.memory)});
        else once.push_back(s.words[w]);
      }
    }
  }
  for (size_t i = 0; i < look.words.size(); ++i) look.words[i].second = once[i];
  programmer.leave();
  return look;
}

void explainfailure(const CliRun& run, RunPort& port, const Progress& progress, int status) {
  if (run.command == DIAGNOSECOMMAND || (status != DIFFERS && status != NOPORT) || !port.open())
    return;
  Evidence e;
  e.command = run.command;
  e.device = run.device;
  e.autodetect = run.autodetect;
  e.mismatches = progress.mismatches();
  e.mismatchcount = progress.mismatchcount();
  e.unsteady = progress.unsteadyseen();
  e.forced = forcedlockout(port.key());
  e.look = lookat(port.programmer(), run.device, 16, e.mismatches);
  // What failed reads well now: the reads are not stable.
  const SymptomRow* s = judge(e);
  if (!s) s = symptomwith(Cause::Noise);
  platform::error("%s", causeline(*s, port.adapter != nullptr).c_str());
}
