// What a command-line run reads of the chip before and while it works:
// the port probed, a pass with its progress, the differences a compare
// found, an erased check, the device ID.
#include "cli/command.h"

namespace command {

int openandprobe(Cli& cli) {
  CliRun& run = cli.run;
  int n = openrunport(run, cli.port);
  if (!n) return cli.port.refused;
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

bool unproven(const CliRun& run, bool present) {
  if (!run.forced || present) return false;
  platform::error("%s", "el circuito no contestó a la prueba, y nada de lo leído prueba que haya un PIC en el "
                        "zócalo."_cp);
  return true;
}

int differs(const CliRun& run, bool present) { return unproven(run, present) ? NOPORT : DIFFERS; }

void onlyspans(const CliRun& run, Spans& spans) {
  for (int r = 0; r < spans.count; ++r)
    if (!within(run, spans.list[r].memory->kind)) spans.list[r].count = 0;
}

Pass clipass(PassKind kind) { return {kind, kind != CHECKWORDS, MenuMode::None, {}}; }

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

word chipconfig(Cli& cli) { return readconfigword(cli.ctx, memoryof(cli.chip(), Kind::Config)->address); }


std::string protectednote(const ChipRow& row, word config) {
  ProtectedWords p = protectedwords(row, config);
  if (!p.count) return "";
  if (p.count == memoryof(row, Kind::Program)->cells) return PROTECTEDCHIP;
  return platform::format("El PIC está protegido de %04X a %04X: esa parte de su memoria de programa se lee como 0."_cp,
                          p.first, p.first + p.count - 1);
}

void mismatchlines(const Cli& cli) {
  for (const Mismatch& m : cli.progress.mismatches())
    platform::error("Error en %04X: Esperando %04X, encontrado %04X.", m.address, m.expected, m.found);
}

void differences(Cli& cli, const std::string& count) {
  mismatchlines(cli);
  platform::error("%s", count.c_str());
  if (!cli.run.device) return;
  bool program = within(cli.run, Kind::Program);
  bool eeprom = within(cli.run, Kind::Eeprom) && cli.file().find(Kind::Eeprom) && cli.chip().layout->dataprotection;
  if (!program && !eeprom) return;
  word config = chipconfig(cli);
  if (std::string note = program ? protectednote(cli.chip(), config) : ""; !note.empty())
    platform::error("%s", note.c_str());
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

bool noid(word id) { return id == 0x0000 || id == 0x3FFF; }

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

}  // namespace command
