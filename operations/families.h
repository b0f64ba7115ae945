// The programming families' sequences: what differs between chips that
// take different commands, as a small table of operations per family
// (chips/families.h holds each family's command codes). A row names its
// family; the passes and the commands call these.
#pragma once

#include "chips/chips.h"
#include "operations/context.h"

struct FamilyOps {
  // Erases the whole chip, code protection lifted, reporting each phase;
  // the chip stays in program/verify mode. Each erase is a phase of its
  // own: it has gone out (flushed) when it returns.
  void (*eraseall)(Context& ctx);
  int erasephases;  // the phases eraseall reports
  // Erases one memory whose erase is Erase::Bulk, from a new mode entry,
  // every other memory kept.
  void (*erasememory)(Context& ctx, const ChipMemory& memory);
  // The programming cycle of what the memory's load has latched at the
  // counter; erased: an erase has just left the cells erased.
  void (*program)(Context& ctx, const ChipMemory& memory, bool erased);
  // Whether a cell's cycle erases it first, so that a word that differs can
  // be rewritten in place.
  bool rewritesinplace;
  // Whether the counter must leave a configuration word it wrote before the
  // programming voltage falls: the chip cannot be read again until a
  // power-on reset otherwise, which this circuit cannot give. Its cycle then
  // holds signals until the pass has stepped past it.
  bool stepspastconfig = false;
};

const FamilyOps& familyops(Family family);
inline const FamilyOps& familyops(const ChipRow& row) { return familyops(row.family); }
