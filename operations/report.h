// What the operations tell the front end that runs them. The interactive
// screens print their texts from these calls, the command line draws its
// progress; the operations themselves print nothing.
#pragma once

#include "chips/chips.h"

// The erase's phases: ID and configuration words (lifting code protection),
// program memory, data EEPROM.
enum { ERASINGCONFIG, ERASINGPROGRAM, ERASINGDATA };

// The interactive program's two commands that walk the memories, which its
// screen names at each one ("programando...", "verificando..."); None: a
// pass of the command line's, which names none.
enum class MenuMode : byte { None, Verify, Program };

// Each call says nothing unless the front end's report says it.
class Report {
 public:
  virtual ~Report() = default;
  virtual void region(Kind) {}         // a memory's pass is about to begin
  virtual void pass(MenuMode) {}       // the memory's pass starts, with the mode it was given
  virtual void at(word) {}             // a word is about to be written or read
  virtual void mismatch(word, word, word) {}  // its address, the word expected, the word found
  virtual void unsteady(word) {}       // a word whose reads never agreed three times, at this address
  virtual void erasing(int) {}         // an erase phase is about to begin
};
