// The one write/verify pass, for both front ends: every word of a memory
// written and read back, compared, or read, with the family's programming
// cycle. The interactive program's program and verify walk every word up to
// a memory's used count, stop at the first mismatch and write even the
// erased value; the command line visits only the words a file gave, writes
// only what an erased chip lacks or what differs, and compares every word.
// The chip's address counter is brought to each memory as the program
// command brings it; words between those a pass visits are stepped over.
#pragma once

#include <initializer_list>

#include "operations/context.h"

// What a pass does with each word it visits.
enum class PassKind : byte {
  CHECKWORDS,    // read back and compare
  WRITEWORDS,    // write, read back and compare
  WRITEERASED,   // into an erased chip: write where the word is not the erased
                 // value (all bits 1), read back and compare
  REWRITEWORDS,  // read first; write and read back only where it differs
  READWORDS,     // read into the span's words
};
using enum PassKind;

// One memory as a pass sees it.
struct Span {
  const ChipMemory* memory;
  word* words;
  const bool* held;  // the words to visit; null: all
  word count;        // words from the first
};

// A chip's memories as a pass takes them, in the order the chip's address
// counter meets them.
struct Spans {
  Span list[MAXMEMORIES];
  int count = 0;
  Span* find(Kind kind);
};

struct Tally {
  unsigned cycles = 0;   // words written with a programming cycle
  unsigned nocycle = 0;  // written words that needed none
  unsigned differ = 0;   // words whose read-back differed
  // Words that show a chip answers: read back equal to a word that is not
  // the erased value, or read (READWORDS) as neither the erased value nor
  // 0. Nothing attached reads all ones (the released line floats high), a
  // missing port all zeros.
  unsigned present = 0;
  // Words a steady pass read eight times without three reads that agree.
  unsigned unsteady = 0;
};

// A pass: what it does with each word, whether a mismatch ends it, and
// what it counted.
struct Pass {
  PassKind kind;
  bool stopatfirst;  // a mismatch ends the pass (the command line's writes, the menu's program and verify)
  MenuMode mode = MenuMode::None;  // what the report's pass() is told at each memory
  Tally tally;
  // READWORDS: each word taken only when three of its reads agree (at most
  // READS of them); one that never does is reported unsteady and ends a
  // pass that stops at the first.
  bool steady = false;
  // Each word compared before the next is sent, whatever the programmer
  // could queue: the interactive program's order, its screen showing each
  // address as it goes and the first mismatch where it is found.
  bool inorder = false;
};

// The reads of one word a steady read may take to find three that agree.
// A line that misreads one bit in a thousand gives two equal wrong reads
// of a 14-bit word now and then; three alike, never in practice.
inline constexpr int READS = 8;
inline constexpr int AGREEING = 3;

// The image's memories: the words the loaded file gave, up to each used
// count.
Spans imagespans(Image& image);
// Every cell of each memory of the image, as a pass reads them or compares
// with them.
Spans chipspans(Image& image);
// Leaves only the memories of these kinds to be visited.
void onlykinds(Spans& spans, std::initializer_list<Kind> kinds);
// How many words the spans' passes visit: those held, or every one.
unsigned heldwords(const Spans& spans);
unsigned allwords(const Spans& spans);

// Brings the chip into program/verify mode and its address counter to each
// span in turn, the configuration space after load configuration, the
// EEPROM after a new mode entry (which a pass that has no EEPROM to visit
// may leave out). False as soon as a span's pass is.
bool walkspans(Context& ctx, const Spans& spans, Pass& pass, bool dataentry = true);

// Runs one pass over the spans in program/verify mode. Returns false when a
// word differed.
bool runpass(Context& ctx, Pass& pass, const Spans& spans);

// Enters program/verify mode and reads the word at a device address from
// 0x2000 up (the ID words, the device ID, the configuration word): load
// configuration, which writes nothing without a begin programming, then
// increments to it.
word readconfigword(Context& ctx, word address);
// The same for several words in one mode entry, at addresses in rising
// order. With steady, each word is read until three reads agree, at most
// READS times, and steady[i] says whether they did (the word is then the
// value they agree on, else the last read).
void readconfigwords(Context& ctx, const word* addresses, word* words, int count, bool* steady = nullptr);
