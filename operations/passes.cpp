#include "operations/passes.h"

#include "hardware/serial.h"
#include "operations/cycle.h"
#include "operations/families.h"
#include "platform/process/shutdown.h"

namespace {

// The word a cell is written with: the file's bits the memory has, its
// unimplemented bits set.
word written(const ChipMemory& m, word value) { return word((value & m.mask) | m.fill); }

word readback(Port& port, const ChipMemory& m) {
  sendcmd(port, m.read);
  return recvdata(port) & cellbits(m);
}

// The word at the counter read until three reads agree: a read moves no
// counter. False where READS reads never did; value is then the last.
bool readsteady(Port& port, byte command, word bits, word& value) {
  word seen[READS];
  for (int n = 0; n < READS; ++n) {
    sendcmd(port, command);
    value = seen[n] = recvdata(port) & bits;
    int same = 0;
    for (int k = 0; k <= n; ++k) same += seen[k] == value;
    if (same == AGREEING) return true;
  }
  return false;
}

bool same(const ChipMemory& m, word a, word b) { return ((a ^ b) & m.mask) == 0; }

// One word at the counter; false ends the pass.
bool visit(Context& ctx, Pass& p, const Span& a, word i) {
  const ChipMemory& m = *a.memory;
  Port& port = ctx.port;
  word address = word(m.hexaddress + i);
  ctx.report.at(address);
  if (p.kind == READWORDS) {
    word v = 0;
    if (p.steady && !readsteady(port, m.read, cellbits(m), v)) {
      ++p.tally.unsteady;
      ctx.report.unsteady(address);
      a.words[i] = v;
      return !p.stopatfirst;
    }
    if (!p.steady) v = readback(port, m);
    a.words[i] = v;
    p.tally.present += v != erasedvalue(m) && v != 0;
    return true;
  }
  word want = written(m, a.words[i]);
  word found = 0;
  bool cycle = p.kind == WRITEWORDS;
  if (p.kind == WRITEERASED) {
    cycle = !same(m, want, erasedvalue(m));  // the erased cell holds all ones already
  } else if (p.kind == REWRITEWORDS) {
    found = readback(port, m);
    cycle = !same(m, found, want);
  }
  if (cycle) {
    sendcmd(port, m.load);
    senddata(port, want);
    familyops(ctx.chip).program(ctx, m, p.kind == WRITEERASED);
    ++p.tally.cycles;
  } else if (p.kind != CHECKWORDS) {
    ++p.tally.nocycle;
  }
  // A rewrite that found the word in place has read it back already.
  if (cycle || p.kind != REWRITEWORDS) found = readback(port, m);
  if (same(m, found, want)) {
    p.tally.present += want != erasedvalue(m);
    return true;
  }
  ++p.tally.differ;
  ctx.report.mismatch(address, want, found);
  return !p.stopatfirst;
}

// One latch row of a memory whose cycle programs several cells: each cell
// loaded, those the pass does not visit with the erased value, and one
// cycle for the row, only where a visited word needs it. The counter only
// counts up, so nothing of the row can be read back here: the verify that
// follows a write reads it.
void visitrow(Context& ctx, Pass& p, const Span& a, word first, unsigned& counter) {
  const ChipMemory& m = *a.memory;
  Port& port = ctx.port;
  word last = word(first + m.latch - 1);
  auto visited = [&](word i) { return i < a.count && (!a.held || a.held[i]); };
  auto want = [&](word i) { return visited(i) ? written(m, a.words[i]) : cellbits(m); };
  // A word that holds the erased value needs no cycle of its own: it only
  // rides in its row's.
  unsigned needing = 0, words = 0;
  for (word i = first; i <= last; ++i) {
    if (!visited(i)) continue;
    ++words;
    needing += p.kind == WRITEWORDS || !same(m, want(i), erasedvalue(m));
  }
  p.tally.nocycle += words - needing;
  if (!needing) {
    for (word i = first; i <= last && i < a.count; ++i, ++counter) {
      if (visited(i)) ctx.report.at(word(m.hexaddress + i));
      sendcmd(port, icsp::INCREMENT);
    }
    return;
  }
  for (word i = first; i <= last; ++i) {
    if (visited(i)) ctx.report.at(word(m.hexaddress + i));
    sendcmd(port, m.load);
    senddata(port, want(i));
    if (i < last) {
      sendcmd(port, icsp::INCREMENT);
      ++counter;
    }
  }
  // The cycle programs the row the counter is in: it is started before the
  // counter crosses into the next.
  familyops(ctx.chip).program(ctx, m, p.kind == WRITEERASED);
  p.tally.cycles += needing;
  sendcmd(port, icsp::INCREMENT);
  ++counter;
}

// The pass over one span's words from the chip's current address: the pass
// announced, then each word, the counter advanced past it. False when a
// word ends the pass; the counter then stays on it.
bool visitwords(Context& ctx, Pass& p, const Span& a, unsigned& counter) {
  ctx.report.pass(p.mode);
  bool rows = a.memory->latch > 1 && (p.kind == WRITEWORDS || p.kind == WRITEERASED);
  for (word i = 0; i < a.count;) {
    if (rows) {
      visitrow(ctx, p, a, i, counter);
      i = word(i + a.memory->latch);
      continue;
    }
    bool visited = !a.held || a.held[i];
    bool ok = !visited || visit(ctx, p, a, i);
    // The counter leaves a configuration word the family needs it to leave
    // even when the word did not take; its cycle held signals until here.
    bool stepout = visited && a.memory->kind == Kind::Config && familyops(ctx.chip).stepspastconfig;
    if (!ok && !stepout) return false;
    sendcmd(ctx.port, icsp::INCREMENT);
    ++counter;
    if (stepout) platform::releasesignals();
    if (!ok) return false;
    ++i;
  }
  return true;
}

Span spanof(const Store& s, word count, bool all) { return {s.memory, s.words, all ? nullptr : s.held, count}; }

}  // namespace

Span* Spans::find(Kind kind) {
  for (int i = 0; i < count; ++i)
    if (list[i].memory->kind == kind) return &list[i];
  return nullptr;
}

Spans imagespans(Image& image) {
  Spans spans;
  for (int i = 0; i < image.count; ++i) spans.list[spans.count++] = spanof(image.stores[i], *image.stores[i].used, false);
  return spans;
}

Spans chipspans(Image& image) {
  Spans spans;
  for (int i = 0; i < image.count; ++i) spans.list[spans.count++] = spanof(image.stores[i], image.stores[i].size, true);
  return spans;
}

void onlykinds(Spans& spans, std::initializer_list<Kind> kinds) {
  for (int i = 0; i < spans.count; ++i) {
    bool kept = false;
    for (Kind k : kinds) kept = kept || spans.list[i].memory->kind == k;
    if (!kept) spans.list[i].count = 0;
  }
}

unsigned heldwords(const Spans& spans) {
  unsigned n = 0;
  for (int r = 0; r < spans.count; ++r)
    for (word i = 0; i < spans.list[r].count; ++i) n += !spans.list[r].held || spans.list[r].held[i];
  return n;
}

unsigned allwords(const Spans& spans) {
  unsigned n = 0;
  for (int r = 0; r < spans.count; ++r) n += spans.list[r].count;
  return n;
}

namespace {

// Load configuration's data frame on the way to the configuration space:
// 3FFF, which no cycle turns into anything; on a chip that latches it as
// its first ID word, the ID0 a writing pass gives it, which that word's
// own cycle, the first in the configuration space, then programs.
word configframe(const Context& ctx, const Spans& spans, const Pass& pass) {
  if (ctx.configload) return *ctx.configload;
  const Span* ids = const_cast<Spans&>(spans).find(Kind::Id);
  bool writes = pass.kind == WRITEWORDS || pass.kind == WRITEERASED;
  if (!ctx.chip.id0fromload || !writes || !ids || !ids->count || (ids->held && !ids->held[0])) return 0x3FFF;
  return written(*ids->memory, ids->words[0]);
}

}  // namespace

bool walkspans(Context& ctx, const Spans& spans, Pass& pass, bool dataentry) {
  Port& port = ctx.port;
  vppreset(ctx);
  unsigned counter = 0;
  bool configspace = false;
  for (int r = 0; r < spans.count; ++r) {
    const Span& a = spans.list[r];
    const ChipMemory& m = *a.memory;
    if (m.kind == Kind::Eeprom) {
      if (!dataentry) continue;
      vppreset(ctx);  // the data EEPROM counts from 0 again
      counter = 0;
      configspace = false;
    } else if (m.address >= 0x2000) {
      if (!configspace) {
        // Moves the counter to 0x2000; no programming cycle follows,
        // nothing is written.
        sendcmd(port, icsp::LOADCONFIG);
        senddata(port, configframe(ctx, spans, pass));
        counter = 0x2000;
        configspace = true;
      }
      // Past the words the pass visited, to this memory.
      for (; counter < m.address; ++counter) sendcmd(port, icsp::INCREMENT);
    }
    ctx.report.region(m.kind);
    if (!visitwords(ctx, pass, a, counter)) return false;
  }
  return true;
}

bool runpass(Context& ctx, Pass& pass, const Spans& spans) {
  unsigned before = pass.tally.differ;
  const Span* eeprom = const_cast<Spans&>(spans).find(Kind::Eeprom);
  return walkspans(ctx, spans, pass, eeprom && eeprom->count > 0) && pass.tally.differ == before;
}

void readconfigwords(Context& ctx, const word* addresses, word* words, int count, bool* steady) {
  Port& port = ctx.port;
  vppreset(ctx);
  sendcmd(port, icsp::LOADCONFIG);
  senddata(port, 0x3FFF);
  word at = 0x2000;
  for (int i = 0; i < count; ++i) {
    for (; at < addresses[i]; ++at) sendcmd(port, icsp::INCREMENT);
    if (steady) {
      steady[i] = readsteady(port, icsp::READPROGRAM, 0x3FFF, words[i]);
      if (!steady[i]) ctx.report.unsteady(addresses[i]);
      continue;
    }
    sendcmd(port, icsp::READPROGRAM);
    words[i] = recvdata(port) & 0x3FFF;
  }
}

word readconfigword(Context& ctx, word address) {
  word w = 0;
  readconfigwords(ctx, &address, &w, 1);
  return w;
}
