// When the operations flush, on a programmer that queues: the frames held
// until a flush and then sent, in order, through the parallel port to the
// simulated chip, which judges every edge. A write runs at most one word
// past a read-back not yet compared, a configuration word goes out only
// once every read-back before it was compared, a verify or a read reads a
// whole memory before it compares, the interactive program compares each
// word as it goes, and a retry or a re-read waits for the reads it depends
// on; whatever the queue, the chip ends as it would on the parallel port.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "chips/chips.h"
#include "image/image.h"
#include "operations/families.h"
#include "operations/passes.h"
#include "programmer/parallel.h"
#include "sim/sim.h"
#include "support/queued.h"
#include "support/samples.h"

namespace {

using Event = QueueingProgrammer::Event;

const TestChip& testchip(const char* name) {
  for (const TestChip& t : chiptypes())
    if (std::string(t.name) == name) return t;
  throw std::logic_error(name);
}

// What a pass told its front end.
struct Seen : Report {
  struct Mismatch {
    word address, expected, found;
    bool operator==(const Mismatch&) const = default;
  };
  std::vector<Mismatch> mismatches;
  void mismatch(word a, word e, word f) override { mismatches.push_back({a, e, f}); }
};

// The cell of the simulated chip at a HEX word address.
unsigned chipword(unsigned address) {
  const sim::Memory& m = sim::chip().mem;
  if (address < IDBASE) return m.program[address];
  if (address < IDBASE + 4) return m.id[address - IDBASE];
  if (address == CONFIGADDR) return m.config;
  if (address == CONFIGADDR + 1) return m.config2;
  return m.eeprom[address - EEBASE];
}

class Frames : public ::testing::Test {
 protected:
  void TearDown() override { sim::stopsim(); }

  // A fresh, erased chip of the type (or one with a fault), and an image
  // of the words given, on the row of the same name.
  void start(const char* name, const std::map<unsigned, unsigned>& words, sim::Fault fault = {}) {
    type = &testchip(name);
    row = chipnamed(name);
    ASSERT_TRUE(row);
    ASSERT_TRUE(sim::startsim({type->sim, "", fault}));
    buffer = std::make_unique<ImageBuffer>(*row);
    Image& image = buffer->image();
    for (const auto& [address, value] : words) {
      Store* s = image.at(address);
      ASSERT_TRUE(s) << std::hex << address;
      word i = word(address - s->first());
      s->words[i] = word(value);
      s->held[i] = true;
      if (*s->used <= i) *s->used = word(i + 1);
    }
    ctx = std::make_unique<Context>(Context{*row, image, queued, seen});
    ctx->documented = true;
  }
  // The same context on the parallel port itself, for what it gives.
  Context direct() { return Context{*row, buffer->image(), parallel, seen, true}; }

  // Runs a pass over the image's words; the queue is empty after it.
  bool run(Pass& pass) {
    bool ok = runpass(*ctx, pass, imagespans(buffer->image()));
    EXPECT_EQ(queued.waiting(), 0u);
    return ok;
  }
  void erase() {
    familyops(*row).eraseall(*ctx);
    EXPECT_EQ(queued.waiting(), 0u);
  }
  void expectjudged() {
    EXPECT_EQ(queued.unflushed, 0u);
    for (const auto& v : sim::chip().violations()) ADD_FAILURE() << v.what;
  }

  // Whether the log's event i went out before event j was queued: a flush,
  // or a full batch, between them.
  bool sentbefore(size_t i, size_t j) const {
    for (size_t k = i + 1; k < j; ++k)
      if (queued.log[k].kind == Event::Flush || queued.log[k].kind == Event::Full) return true;
    return false;
  }
  // The most programming cycles (their waits) queued after a read and
  // before it went out.
  unsigned cyclespastareadback() const {
    unsigned most = 0;
    const auto& log = queued.log;
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].kind != Event::Read) continue;
      unsigned cycles = 0;
      for (size_t k = i + 1; k < log.size() && log[k].kind != Event::Flush && log[k].kind != Event::Full; ++k)
        cycles += log[k].kind == Event::Wait;
      most = std::max(most, cycles);
    }
    return most;
  }
  // The index in the log of the first data frame at this address.
  size_t dataat(unsigned address) const {
    for (size_t i = 0; i < queued.log.size(); ++i)
      if (queued.log[i].kind == Event::Data && queued.log[i].address == address &&
          queued.log[i].command != icsp::LOADCONFIG)
        return i;
    return queued.log.size();
  }

  const TestChip* type = nullptr;
  const ChipRow* row = nullptr;
  std::unique_ptr<ImageBuffer> buffer;
  Port port{0x378};
  ParallelProgrammer parallel{port};
  QueueingProgrammer queued{parallel};
  Seen seen;
  std::unique_ptr<Context> ctx;
};

// Program words 0-15, none of them erased.
std::map<unsigned, unsigned> sixteen() {
  std::map<unsigned, unsigned> words;
  for (unsigned i = 0; i < 16; ++i) words[i] = 0x1000 + i;
  return words;
}

// A word that does not take stops a write on the word after it at the
// latest: its read-back is compared before a second word goes out.
TEST_F(Frames, AWriteRunsAtMostOneWordPastAReadBackNotYetCompared) {
  for (const char* name : {"16F84A", "16F628A"}) {
    SCOPED_TRACE(name);
    sim::Fault dead;
    dead.deadcell = 5;
    start(name, sixteen(), dead);
    Pass write{WRITEERASED, true, MenuMode::None, {}};
    EXPECT_FALSE(run(write));
    EXPECT_EQ(seen.mismatches, (std::vector<Seen::Mismatch>{{5, 0x1005, 0x3FFF}}));
    EXPECT_LE(cyclespastareadback(), 1u);
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(chipword(i), 0x1000 + i) << i;
    EXPECT_EQ(chipword(7), 0x3FFFu);  // word 6 at most, never two past
    expectjudged();
    // The parallel port sends each frame at once: the write stops on the word.
    sim::stopsim();
    seen.mismatches.clear();
    ASSERT_TRUE(sim::startsim({type->sim, "", dead}));
    Context now = direct();
    Pass same{WRITEERASED, true, MenuMode::None, {}};
    EXPECT_FALSE(runpass(now, same, imagespans(buffer->image())));
    EXPECT_EQ(chipword(6), 0x3FFFu);
    sim::stopsim();
    queued.log.clear();
    seen.mismatches.clear();
  }
}

// A configuration word that protects the chip is a memory of its own: every
// read-back before it has been compared, and a word before it that did not
// take keeps it from going out.
TEST_F(Frames, AProtectingWordGoesOutOnlyOnceEveryReadBackBeforeItWasCompared) {
  // Fifteen words: the last one's read-back is the one a write may still
  // have open when its memory ends.
  std::map<unsigned, unsigned> words = sixteen();
  words.erase(15);
  words[CONFIGADDR] = testchip("16F84A").protectedconfig;
  start("16F84A", words);
  Pass write{WRITEERASED, true, MenuMode::None, {}};
  EXPECT_TRUE(run(write));
  size_t config = dataat(CONFIGADDR);
  ASSERT_LT(config, queued.log.size());
  for (size_t i = 0; i < config; ++i) {
    if (queued.log[i].kind == Event::Read) {
      EXPECT_TRUE(sentbefore(i, config)) << i;
    }
  }
  EXPECT_EQ(chipword(CONFIGADDR), words[CONFIGADDR]);
  expectjudged();

  sim::Fault dead;
  dead.deadcell = 14;  // the last word before the configuration space
  start("16F84A", words, dead);
  queued.log.clear();
  Pass again{WRITEERASED, true, MenuMode::None, {}};
  EXPECT_FALSE(run(again));
  EXPECT_EQ(dataat(CONFIGADDR), queued.log.size());  // never sent
  EXPECT_EQ(chipword(CONFIGADDR), 0x3FFFu);
  expectjudged();
}

// A compare reads a whole memory before it looks at any of its words, and
// finds what the parallel port finds, word for word.
TEST_F(Frames, AVerifyReadsAWholeMemoryBeforeItCompares) {
  std::map<unsigned, unsigned> words = sixteen();
  for (unsigned i = 0; i < 4; ++i) words[IDBASE + i] = i + 1;
  words[CONFIGADDR] = 0x3FF1;
  for (unsigned i = 0; i < 8; ++i) words[EEBASE + i] = 0x40 + i;
  start("16F84A", words);
  Pass write{WRITEERASED, true, MenuMode::None, {}};
  ASSERT_TRUE(run(write));
  sim::chip().mem.program[3] = 0x0000;
  sim::chip().mem.eeprom[2] = 0x00;
  for (PassKind kind : {CHECKWORDS, READWORDS}) {
    SCOPED_TRACE(int(kind));
    queued.log.clear();
    seen.mismatches.clear();
    Pass check{kind, false, MenuMode::None, {}};
    Spans spans = imagespans(buffer->image());
    ImageBuffer copy(*row);
    if (kind == READWORDS) spans = chipspans(copy.image());
    EXPECT_EQ(runpass(*ctx, check, spans), kind == READWORDS);
    EXPECT_EQ(queued.waiting(), 0u);
    // One flush a memory, after all of its reads.
    std::vector<unsigned> between{0};
    for (const Event& e : queued.log) {
      if (e.kind == Event::Read) ++between.back();
      if (e.kind == Event::Flush && between.back()) between.push_back(0);
    }
    std::vector<unsigned> want = {16, 4, 1, 8, 0};
    if (kind == READWORDS) want = {1024, 4, 1, 64, 0};
    EXPECT_EQ(between, want);
    // What the parallel port reads and finds.
    std::vector<Seen::Mismatch> found = seen.mismatches;
    std::vector<word> read(spans.list[0].words, spans.list[0].words + spans.list[0].count);
    seen.mismatches.clear();
    Context now = direct();
    Pass same{kind, false, MenuMode::None, {}};
    runpass(now, same, spans);
    EXPECT_EQ(found, seen.mismatches);
    EXPECT_EQ(check.tally.differ, same.tally.differ);
    EXPECT_EQ(check.tally.present, same.tally.present);
    EXPECT_EQ(read, std::vector<word>(spans.list[0].words, spans.list[0].words + spans.list[0].count));
    if (kind == CHECKWORDS)
      EXPECT_EQ(found, (std::vector<Seen::Mismatch>{{0x0003, 0x1003, 0x0000}, {0x2102, 0x42, 0x00}}));
    else
      EXPECT_EQ(read[3], 0x0000);
  }
  expectjudged();
}

// The interactive program compares each word before it sends the next,
// and stops at the first that differs, whatever the programmer could queue.
TEST_F(Frames, TheInteractiveOrderComparesEachWordAsItGoes) {
  sim::Fault dead;
  dead.deadcell = 5;
  start("16F84A", sixteen(), dead);
  ctx->documented = false;
  Pass program{WRITEWORDS, true, MenuMode::Program, {}};
  program.inorder = true;
  EXPECT_FALSE(run(program));
  EXPECT_EQ(seen.mismatches, (std::vector<Seen::Mismatch>{{5, 0x1005, 0x3FFF}}));
  const auto& log = queued.log;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].kind == Event::Read) {
      EXPECT_EQ(log.at(i + 1).kind, Event::Flush) << i;
    }
  }
  EXPECT_EQ(chipword(6), 0x3FFFu);
  expectjudged();
}

// A read that must agree with two others goes out with them; each read
// after those, only once the ones before it were looked at. A rewrite
// decides on what it read: the read has gone out before the word does.
TEST_F(Frames, ARetryOrARewriteWaitsForTheReadsItDependsOn) {
  start("16F628A", {});
  queued.misread = {1, 4};  // the second read, and the fifth
  const word at[2] = {0x2006, CONFIGADDR};
  word read[2];
  bool steady[2];
  readconfigwords(*ctx, at, read, 2, steady);
  EXPECT_EQ(queued.waiting(), 0u);
  EXPECT_TRUE(steady[0]);
  EXPECT_TRUE(steady[1]);
  EXPECT_TRUE(fitsid(*row, read[0])) << read[0];
  EXPECT_EQ(read[1], chipword(CONFIGADDR) & 0x3FFF);
  // The device ID: three reads together, one more after a flush. The
  // configuration word: three together again, and a fourth on its own.
  std::string shape;
  for (const Event& e : queued.log)
    if (e.kind == Event::Read || e.kind == Event::Flush) shape += e.kind == Event::Read ? 'r' : '|';
  EXPECT_EQ(shape, "rrr|r|rrr|r|");
  expectjudged();

  std::map<unsigned, unsigned> words = sixteen();
  start("16F84A", words);
  for (unsigned i = 0; i < 16; i += 2) sim::chip().mem.program[i] = word(0x1000 + i);  // half in place
  queued.log.clear();
  Pass rewrite{REWRITEWORDS, true, MenuMode::None, {}};
  EXPECT_TRUE(run(rewrite));
  EXPECT_EQ(rewrite.tally.cycles, 8u);
  EXPECT_EQ(rewrite.tally.nocycle, 8u);
  for (size_t i = 0; i < queued.log.size(); ++i) {
    const Event& load = queued.log[i];
    if (load.kind != Event::Data || load.command != icsp::LOADPROGRAM) continue;
    size_t r = i;
    while (r > 0 && !(queued.log[r].kind == Event::Read && queued.log[r].address == load.address)) --r;
    EXPECT_TRUE(sentbefore(r, i)) << load.address;
  }
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(chipword(i), 0x1000 + i) << i;
  expectjudged();
}

// A whole write as the command line makes it, through the queue, on each
// family: the erase, the write, the verify; the chip ends holding the file,
// every edge judged, nothing left queued after a phase.
TEST_F(Frames, AWholeWriteThroughTheQueueOnEveryFamily) {
  for (const char* name : {"16F84A", "16F628A", "16F88", "16F716"}) {
    SCOPED_TRACE(name);
    const TestChip& t = testchip(name);
    std::map<unsigned, unsigned> words = sample(t, t.defaultconfig);
    start(name, words);
    erase();
    Pass write{WRITEERASED, true, MenuMode::None, {}};
    EXPECT_TRUE(run(write));
    EXPECT_LE(cyclespastareadback(), 1u);
    Pass verify{CHECKWORDS, false, MenuMode::None, {}};
    EXPECT_TRUE(run(verify));
    EXPECT_EQ(verify.tally.differ, 0u);
    Image& image = buffer->image();
    for (int m = 0; m < image.count; ++m) {
      const Store& s = image.stores[m];
      for (word i = 0; i < s.size; ++i) {
        if (s.held[i]) {
          EXPECT_EQ(chipword(s.first() + i) & s.memory->mask, s.words[i] & s.memory->mask) << std::hex << s.first() + i;
        }
      }
    }
    expectjudged();
    sim::stopsim();
    queued.log.clear();
  }
}

}  // namespace
