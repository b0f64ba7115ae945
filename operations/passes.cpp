#include "operations/passes.h"

#include "hardware/serial.h"
#include "operations/cycle.h"

namespace {

word readback(const Area& a) {
  sendcmd(a.read);
  return recvdata() & a.mask;
}

// One word at the counter; false ends the pass.
bool visit(Pass& p, const Area& a, word i) {
  word address = word(a.base + i);
  p.report->at(address);
  if (p.kind == READWORDS) {
    word v = a.words[i] = readback(a);
    p.tally.present += v != a.mask && v != 0;
    return true;
  }
  word want = a.words[i] & a.mask;
  word found = 0;
  bool cycle = p.kind == WRITEWORDS;
  if (p.kind == WRITEERASED) {
    cycle = want != a.mask;  // the erased cell holds all ones already
  } else if (p.kind == REWRITEWORDS) {
    found = readback(a);
    cycle = found != want;
  }
  if (cycle) {
    sendcmd(a.load);
    senddata(want);
    runcycle(a.begin, a.wait);
    ++p.tally.cycles;
  } else if (p.kind != CHECKWORDS) {
    ++p.tally.nocycle;
  }
  // A rewrite that found the word in place has read it back already.
  if (cycle || p.kind != REWRITEWORDS) found = readback(a);
  if (found == want) {
    p.tally.present += want != a.mask;
    return true;
  }
  ++p.tally.differ;
  p.report->mismatch(address, want, found);
  return p.kind == CHECKWORDS && !p.stopatfirst;
}

// The chosen device's row; before one is chosen (only a test runs a pass
// then) the first row's.
const ChipRow& chosen() {
  const ChipRow* row = chiprow(DEVICE);
  return row ? *row : CHIPS[0];
}

// A bulk erase as the chip's documents give it: load data with 0x3FFF, the
// erase command (which takes no data frame), begin programming and the wait.
void bulkerase(byte load, byte erasecommand, int wait) {
  sendcmd(load);
  senddata(0x3FFF);
  sendcmd(erasecommand);
  runcycle(BEGINPROGRAMMING, wait);
}

}  // namespace

bool visitwords(Pass& p, const Area& a) {
  p.report->pass(p.mode);
  for (word i = 0; i < a.count; ++i) {
    if ((!a.held || a.held[i]) && !visit(p, a, i)) return false;
    sendcmd(INCREMENTADDRESS);
  }
  return true;
}

bool visitarea(Pass& p, const Area& a) {
  p.report->region(a.which);
  return visitwords(p, a);
}

Pass programpass(int mode) { return {mode == 1 ? WRITEWORDS : CHECKWORDS, true, REPORT, mode, {}}; }

byte programall(int mode, word mask, byte writecommand, byte readcommand, word* array, word base, word used) {
  Area a = {PROGRAMREGION, base, mask, writecommand, readcommand, array, nullptr, used, BEGINPROGRAMMING, PROGRAMWAIT};
  Pass p = programpass(mode);
  return visitwords(p, a);
}

void imageareas(Area areas[4]) {
  const ChipRow& c = chosen();
  const byte B = BEGINPROGRAMMING;
  areas[0] = {PROGRAMREGION, 0x0000, 0x3FFF, LOADPROGRAM, READPROGRAM, PMEM, PHELD, PUSED, B, PROGRAMWAIT};
  areas[1] = {IDREGION, c.idbase, 0x3FFF, LOADPROGRAM, READPROGRAM, IMEM, IHELD, IUSED, B, PROGRAMWAIT};
  areas[2] = {CONFIGREGION, c.configaddr, CMASK, LOADPROGRAM, READPROGRAM, CMEM, CHELD, CUSED, B, PROGRAMWAIT};
  areas[3] = {DATAREGION, c.eebase, 0x00FF, LOADDATA, READDATA, DMEM, DHELD, DUSED, B, PROGRAMWAIT};
}

void timeareas(Area areas[4], const CycleWaits& waits, bool erased) {
  for (int i = 0; i < 4; ++i) {
    bool eeprom = areas[i].which == DATAREGION;
    areas[i].begin = erased && !eeprom ? waits.erasedbegin : BEGINPROGRAMMING;
    areas[i].wait = eeprom ? waits.eeprom : erased ? waits.erasedwait : waits.program;
  }
}

word regioncells(const ChipRow& row, int which) {
  const word cells[4] = {row.psize, row.idwords, 1, row.eebytes};
  return cells[which];
}

ChipWords erasedwords() {
  ChipWords chip;
  for (word& w : chip.program) w = 0x3FFF;
  for (word& w : chip.id) w = 0x3FFF;
  chip.config = 0x3FFF;
  for (word& w : chip.eeprom) w = 0x00FF;
  return chip;
}

void chipareas(Area areas[4], ChipWords& chip) {
  imageareas(areas);
  word* words[4] = {chip.program, chip.id, &chip.config, chip.eeprom};
  for (int i = 0; i < 4; ++i) {
    areas[i].words = words[i];
    areas[i].held = nullptr;
    areas[i].count = regioncells(chosen(), i);
  }
}

void onlyarea(Area areas[4], int which) {
  for (int i = 0; i < 4; ++i)
    if (i != which) areas[i].count = 0;
}

bool walkareas(const Area areas[4], Pass& pass, bool dataentry) {
  vppreset();
  if (!visitarea(pass, areas[0])) return false;
  // Moves the counter to 0x2000; no programming cycle follows, nothing is written.
  sendcmd(LOADCONFIG);
  senddata(DEFAULTCONFIG);
  if (!visitarea(pass, areas[1])) return false;
  // Past the ID words the program visited, to the configuration word.
  for (word i = 0; i < word(areas[2].base - areas[1].base - areas[1].count); ++i) sendcmd(INCREMENTADDRESS);
  if (!visitarea(pass, areas[2])) return false;
  if (!dataentry) return true;
  vppreset();  // the data EEPROM counts from 0 again
  return visitarea(pass, areas[3]);
}

word readconfigword(word address) {
  vppreset();
  sendcmd(LOADCONFIG);
  senddata(0x3FFF);
  for (word at = 0x2000; at < address; ++at) sendcmd(INCREMENTADDRESS);
  sendcmd(READPROGRAM);
  return recvdata() & 0x3FFF;
}

bool runpass(Pass& pass, const Area areas[4]) {
  unsigned before = pass.tally.differ;
  return walkareas(areas, pass, areas[3].count > 0) && pass.tally.differ == before;
}

void eraseall(const CycleWaits& waits, const Report& report) {
  vppreset();
  report.erasing(ERASINGCONFIG);
  sendcmd(LOADCONFIG);
  senddata(0x3FFF);
  for (int i = 0; i < 7; ++i) sendcmd(INCREMENTADDRESS);  // to 0x2007
  // The protection-disable sequence: after load configuration it erases
  // program memory, the ID words and the configuration word, protection
  // and all.
  sendcmd(1);
  sendcmd(7);
  runcycle(BEGINPROGRAMMING, waits.erase);
  sendcmd(1);
  sendcmd(7);
  report.erasing(ERASINGPROGRAM);
  bulkerase(LOADPROGRAM, ERASEPROGRAM, waits.erase);
  report.erasing(ERASINGDATA);
  bulkerase(LOADDATA, ERASEDATA, waits.eeerase);
}

void eraseregion(int which, const CycleWaits& waits) {
  vppreset();  // the counter at 0: in program memory
  if (which == PROGRAMREGION) bulkerase(LOADPROGRAM, ERASEPROGRAM, waits.erase);
  else if (which == DATAREGION) bulkerase(LOADDATA, ERASEDATA, waits.eeerase);
}
