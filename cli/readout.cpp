// The read, id and show commands of the command line.
#include "cli/command.h"

namespace command {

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
  std::string locked = within(run, Kind::Program) ? protectednote(row, config) : "";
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
  if (!locked.empty()) platform::error("%s", locked.c_str());
  if (hidden) platform::error("%s", PROTECTEDDATA);
  if (!locked.empty() || hidden) return differs(run, read.tally.present > 0);
  if (unproven(run, read.tally.present > 0)) return NOPORT;
  if (!standard) result(run, "Lectura completa: " + named(run.file));
  return DONE;
}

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

}  // namespace command
