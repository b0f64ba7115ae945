#include "operations/passes.h"

#include <cstdint>
#include <deque>
#include <vector>

#include "operations/cycle.h"
#include "operations/families.h"
#include "platform/process/shutdown.h"

namespace {

// The word a cell is written with: the file's bits the memory has, its
// unimplemented bits set.
word written(const ChipMemory& m, word value) { return word((value & m.mask) | m.fill); }

// The word at the counter read until three reads agree: a read moves no
// counter. False where READS reads never did; value is then the last. No
// fewer than three reads can agree: those go out together, and each later
// one only once the reads before it have been looked at.
bool readsteady(Programmer& programmer, byte command, word bits, word& value) {
  Reading reads[READS];
  word seen[READS];
  int sent = 0;
  for (int n = 0; n < READS; ++n) {
    if (n == sent) {
      for (int more = n == 0 ? AGREEING : 1; more > 0; --more) programmer.read(command, reads[sent++]);
      programmer.flush();
    }
    value = seen[n] = reads[n].value() & bits;
    int same = 0;
    for (int k = 0; k <= n; ++k) same += seen[k] == value;
    if (same == AGREEING) return true;
  }
  return false;
}

bool same(const ChipMemory& m, word a, word b) { return ((a ^ b) & m.mask) == 0; }

// A word read and not yet looked at: compared with what it should hold, or
// (READWORDS) taken into its span.
struct Pending {
  const Span* span;
  word index;
  word want;
  Reading reading;
};

// A word's steady read on a programmer that queues: its first AGREEING
// reads queued together with the rest of its memory's, looked at once the
// memory is read.
struct Steady {
  const Span* span;
  word index;
  Reading reads[AGREEING];
};

// One walk of a pass over its spans: the reads not yet looked at, oldest
// first. On a programmer that sends each frame at once (batch() 0) every
// read is looked at as soon as it is made, so a pass goes word by word. On
// one that queues, a pass reads ahead as far as its kind allows (ahead),
// and a flush sends what it holds once a choice needs a read's value.
struct Walk {
  Context& ctx;
  Pass& pass;
  std::deque<Pending> pending;
  std::deque<Steady> steady;  // a deque: the programmer holds each reading's place
  size_t ahead;
  Walk(Context& c, Pass& p) : ctx(c), pass(p), ahead(c.programmer.batch() ? lookahead(p) : 0) {}
  // A pass is a phase: what it queued has gone out when it ends, and
  // nothing is left queued into a reading that goes.
  ~Walk() { ctx.programmer.flush(); }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // The interactive program compares each word before it sends the next;
  // a write runs at most one word past a read-back not yet compared, so
  // that a word that did not take stops it there; a compare or a read may
  // read a whole memory first.
  static size_t lookahead(const Pass& p) {
    if (p.inorder) return 0;
    if (p.kind == CHECKWORDS || p.kind == READWORDS) return SIZE_MAX;
    return 1;
  }
};

// A read looked at. False where a word differed.
bool take(Walk& w, Pending& c) {
  const ChipMemory& m = *c.span->memory;
  Pass& p = w.pass;
  word found = word(c.reading.value() & cellbits(m));
  if (p.kind == READWORDS) {
    c.span->words[c.index] = found;
    p.tally.present += found != erasedvalue(m) && found != 0;
    return true;
  }
  if (same(m, found, c.want)) {
    p.tally.present += c.want != erasedvalue(m);
    return true;
  }
  ++p.tally.differ;
  w.ctx.report.mismatch(word(m.hexaddress + c.index), c.want, found);
  return false;
}

// Looks at the reads that are there, and at the oldest until no more than
// keep are left, flushing where one is not there yet. False where a word
// differed in a pass that stops at the first: what was read after it is
// then not looked at.
bool settle(Walk& w, size_t keep) {
  while (!w.pending.empty() && (w.pending.size() > keep || w.pending.front().reading.ready())) {
    Pending& c = w.pending.front();
    if (!c.reading.ready()) w.ctx.programmer.await(c.reading);
    bool ok = take(w, c);
    w.pending.pop_front();
    if (!ok && w.pass.stopatfirst) {
      if (!w.pending.empty() && !w.pending.back().reading.ready()) w.ctx.programmer.flush();
      w.pending.clear();
      return false;
    }
  }
  return true;
}

// The word at the counter read, to be looked at as the walk allows.
bool readahead(Walk& w, const Span& a, word i, word want) {
  Pending& c = w.pending.emplace_back(Pending{&a, i, want, {}});
  w.ctx.programmer.read(a.memory->read, c.reading);
  return settle(w, w.ahead);
}

// One word at the counter; false ends the pass.
bool visit(Walk& w, const Span& a, word i) {
  Context& ctx = w.ctx;
  Pass& p = w.pass;
  const ChipMemory& m = *a.memory;
  Programmer& programmer = ctx.programmer;
  word address = word(m.hexaddress + i);
  ctx.report.at(address);
  if (p.kind == READWORDS) {
    if (!p.steady) return readahead(w, a, i, 0);
    if (w.ahead) {
      Steady& s = w.steady.emplace_back();
      s.span = &a;
      s.index = i;
      for (Reading& r : s.reads) programmer.read(m.read, r);
      return true;
    }
    word v = 0;
    bool steady = readsteady(programmer, m.read, cellbits(m), v);
    a.words[i] = v;
    if (!steady) {
      ++p.tally.unsteady;
      ctx.report.unsteady(address);
      return !p.stopatfirst;
    }
    p.tally.present += v != erasedvalue(m) && v != 0;
    return true;
  }
  word want = written(m, a.words[i]);
  word found = 0;
  bool cycle = p.kind == WRITEWORDS;
  if (p.kind == WRITEERASED) {
    cycle = !same(m, want, erasedvalue(m));  // the erased cell holds all ones already
  } else if (p.kind == REWRITEWORDS) {
    // Whether to write depends on what the cell holds: read and sent
    // first, and what was read before it looked at.
    Reading r;
    programmer.read(m.read, r);
    programmer.flush();
    if (!settle(w, 0)) return false;
    found = word(r.value() & cellbits(m));
    cycle = !same(m, found, want);
  }
  if (cycle) {
    programmer.command(m.load, want);
    familyops(ctx.chip).program(ctx, m, p.kind == WRITEERASED);
    ++p.tally.cycles;
  } else if (p.kind != CHECKWORDS) {
    ++p.tally.nocycle;
  }
  // A rewrite that found the word in place has read it back already.
  if (cycle || p.kind != REWRITEWORDS) return readahead(w, a, i, want);
  p.tally.present += want != erasedvalue(m);
  return true;
}

// One latch row of a memory whose cycle programs several cells: each cell
// loaded, those the pass does not visit with the erased value, and one
// cycle for the row, only where a visited word needs it. The counter only
// counts up, so nothing of the row can be read back here: the verify that
// follows a write reads it.
void visitrow(Walk& w, const Span& a, word first, unsigned& counter) {
  Context& ctx = w.ctx;
  Pass& p = w.pass;
  const ChipMemory& m = *a.memory;
  Programmer& programmer = ctx.programmer;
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
      programmer.command(icsp::INCREMENTADDRESS);
    }
    return;
  }
  for (word i = first; i <= last; ++i) {
    if (visited(i)) ctx.report.at(word(m.hexaddress + i));
    programmer.command(m.load, want(i));
    if (i < last) {
      programmer.command(icsp::INCREMENTADDRESS);
      ++counter;
    }
  }
  // The cycle programs the row the counter is in: it is started before the
  // counter crosses into the next.
  familyops(ctx.chip).program(ctx, m, p.kind == WRITEERASED);
  p.tally.cycles += needing;
  programmer.command(icsp::INCREMENTADDRESS);
  ++counter;
}

// The counter to word index of memory m from a new mode entry: the
// counter only counts up.
void moveto(Context& ctx, const ChipMemory& m, unsigned index) {
  Programmer& programmer = ctx.programmer;
  vppreset(ctx);
  unsigned at = 0, target = index;
  if (m.kind != Kind::Eeprom && m.address >= 0x2000) {
    programmer.command(icsp::LOADCONFIG, ctx.configload ? *ctx.configload : 0x3FFF);
    at = 0x2000;
    target = m.address + index;
  }
  for (; at < target; ++at) programmer.command(icsp::INCREMENTADDRESS);
}

// The steady reads queued for span a looked at, the counter at counter
// (past them). A word whose first reads do not agree is read again as on
// a programmer that sends each frame at once, its reads looked at one by
// one: the counter goes back to it through a new mode entry, and back to
// counter after. False where one never agreed in a pass that stops at the
// first.
bool settlesteady(Walk& w, const Span& a, unsigned counter) {
  Context& ctx = w.ctx;
  Pass& p = w.pass;
  const ChipMemory& m = *a.memory;
  std::vector<word> again;
  for (Steady& s : w.steady) {
    if (!s.reads[AGREEING - 1].ready()) ctx.programmer.await(s.reads[AGREEING - 1]);
    word v = word(s.reads[0].value() & cellbits(m));
    bool agree = true;
    for (Reading& r : s.reads) agree = agree && word(r.value() & cellbits(m)) == v;
    if (!agree) {
      again.push_back(s.index);
      continue;
    }
    a.words[s.index] = v;
    p.tally.present += v != erasedvalue(m) && v != 0;
  }
  w.steady.clear();
  if (again.empty()) return true;
  for (word i : again) {
    moveto(ctx, m, i);
    word v = 0;
    bool steady = readsteady(ctx.programmer, m.read, cellbits(m), v);
    a.words[i] = v;
    if (steady) {
      p.tally.present += v != erasedvalue(m) && v != 0;
      continue;
    }
    ++p.tally.unsteady;
    ctx.report.unsteady(word(m.hexaddress + i));
    if (p.stopatfirst) return false;
  }
  moveto(ctx, m, m.kind != Kind::Eeprom && m.address >= 0x2000 ? counter - m.address : counter);
  return true;
}

// The pass over one span's words from the chip's current address: the pass
// announced, then each word, the counter advanced past it. False when a
// word ends the pass; the counter then stays on it, or (on a programmer
// that queues) on the word after it. Every read of the span has been looked
// at when it returns, before the next memory's first frame: a configuration
// word, which may protect what was written before it, is a memory of its
// own, and goes out only once every read-back before it was compared.
bool visitwords(Walk& w, const Span& a, unsigned& counter) {
  Context& ctx = w.ctx;
  Pass& p = w.pass;
  ctx.report.pass(p.mode);
  bool rows = a.memory->latch > 1 && (p.kind == WRITEWORDS || p.kind == WRITEERASED);
  for (word i = 0; i < a.count;) {
    if (rows) {
      visitrow(w, a, i, counter);
      i = word(i + a.memory->latch);
      continue;
    }
    bool visited = !a.held || a.held[i];
    bool ok = !visited || visit(w, a, i);
    // The counter leaves a configuration word the family needs it to leave
    // even when the word did not take; its cycle held signals until here.
    bool stepout = visited && a.memory->kind == Kind::Config && familyops(ctx.chip).stepspastconfig;
    if (!ok && !stepout) return false;
    ctx.programmer.command(icsp::INCREMENTADDRESS);
    ++counter;
    if (stepout) platform::releasesignals();
    if (!ok) return false;
    ++i;
  }
  return settle(w, 0) && settlesteady(w, a, counter);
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
  Programmer& programmer = ctx.programmer;
  Walk walk(ctx, pass);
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
        programmer.command(icsp::LOADCONFIG, configframe(ctx, spans, pass));
        counter = 0x2000;
        configspace = true;
      }
      // Past the words the pass visited, to this memory.
      for (; counter < m.address; ++counter) programmer.command(icsp::INCREMENTADDRESS);
    }
    ctx.report.region(m.kind);
    if (!visitwords(walk, a, counter)) return false;
  }
  return true;
}

bool runpass(Context& ctx, Pass& pass, const Spans& spans) {
  unsigned before = pass.tally.differ;
  const Span* eeprom = const_cast<Spans&>(spans).find(Kind::Eeprom);
  return walkspans(ctx, spans, pass, eeprom && eeprom->count > 0) && pass.tally.differ == before;
}

void readconfigwords(Context& ctx, const word* addresses, word* words, int count, bool* steady) {
  Programmer& programmer = ctx.programmer;
  vppreset(ctx);
  programmer.command(icsp::LOADCONFIG, 0x3FFF);
  std::vector<Reading> reads(steady ? 0 : size_t(count));
  word at = 0x2000;
  for (int i = 0; i < count; ++i) {
    for (; at < addresses[i]; ++at) programmer.command(icsp::INCREMENTADDRESS);
    if (steady) {
      steady[i] = readsteady(programmer, icsp::READPROGRAM, 0x3FFF, words[i]);
      if (!steady[i]) ctx.report.unsteady(addresses[i]);
      continue;
    }
    programmer.read(icsp::READPROGRAM, reads[size_t(i)]);
  }
  if (steady) return;
  programmer.flush();
  for (int i = 0; i < count; ++i) words[i] = reads[size_t(i)].value() & 0x3FFF;
}

word readconfigword(Context& ctx, word address) {
  word w = 0;
  readconfigwords(ctx, &address, &w, 1);
  return w;
}
