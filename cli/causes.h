// Why a command failed, as far as the circuit's and the chip's answers
// tell: what was read, matched against the patterns a broken circuit or a
// bad chip leaves, and each pattern's probable causes, most likely first,
// each naming the socket pin or part, the voltage to measure there and the
// stage of the circuit test (device menu, P) that sets the lines for it.
// diagnose prints them in full; a command that fails on the chip's
// answers ends with one line of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/notes.h"
#include "cli/progress.h"
#include "programmer/programmer.h"

enum class Cause : byte {
  None,  // the end of a pattern's list
  NoCircuit, NoVdd, DataLow, NoVpp, ClockOpen, DataOpen, DataHigh, Empty, PgmFloat, Noise, ClockEdges,
  FirstFrame, Protected, DataProtected, Worn, OtherChip, NoIdChip, ErasedNoId, OtherProgram, Blank, Lockout,
};

struct CauseRow {
  Cause cause;
  const char* what;     // the cause, with the socket pin or part it concerns
  const char* measure;  // what a voltmeter reads there in a working circuit; null: nothing to measure
  int stage;            // the circuit test's stage that shows it; 0: none
  const char* todo;     // what to do about it; null: nothing more
};
const CauseRow& causeof(Cause cause);
// What to check for a cause: "mida 12 a 14 V en la pata 4 (prueba 2 del
// circuito: menú del PIC, P)", and what to do; "" where there is nothing.
std::string check(const CauseRow& c);

// What the circuit and the chip showed, read without writing anything.
struct Look {
  // The data line read back through Busy (1: high), driven high by the
  // PC, driven low, and released.
  bit drivenhigh = 0, drivenlow = 0, released = 1;
  // Each read twice, in a mode entry of its own.
  word id[2] = {0x3FFF, 0x3FFF}, config[2] = {0x3FFF, 0x3FFF};
  // Words read twice, in two passes: the program memory's first ones, and
  // those a command found wrong, with what an erased cell reads.
  struct Read {
    word address, first, second, erased;
  };
  std::vector<Read> words;
  const ChipRow* row = nullptr;  // the chip the words were read as
};

// What a pattern is judged on.
struct Evidence {
  int command = DIAGNOSECOMMAND;
  const ChipRow* device = nullptr;  // the chip -d names; null: none
  bool autodetect = false;          // -d auto
  Look look;
  std::vector<Mismatch> mismatches;  // the failing pass's, the first of them
  unsigned mismatchcount = 0;
  bool unsteady = false;  // the command read a word whose reads never agreed three times
  std::optional<ForcedLockout> forced;  // the port's note of a forced word that locks the chip out
};

// What a pattern is decided on, worked out of the evidence.
struct Facts {
  int command;
  bool nocircuit;    // the line reads high while the PC drives it: nothing holds the junction low
  bool junctionlow;  // it reads low while released: nothing pulls it up
  bool unstable;     // two reads of one word disagree, or a word reads now other than it did
  bool inverted;     // the device ID reads as the complement of a chip's that has a PGM pin
  bool otherchip;    // the device ID is another chip's than -d's, or no known chip's
  bool wantsid;      // the command needs the device ID, and none was read
  bool allzero;      // the device ID, the configuration word and every word read 0000
  bool allerased;    // the configuration word and every word read erased
  bool protectedchip;  // the configuration word turns code protection on
  bool protecteddata;  // the configuration word protects the EEPROM (CPD)
  bool lockedout;      // the configuration word read locks the chip out of this circuit
  bool forcedlockout;  // a forced write put such a word on this port last
  bool answered;     // something read proves a chip answers
  bool mayhavenoid;  // an erased chip without device ID may be what reads erased
  bool mismatched;   // the command found words that differ
  bool shifted;      // each word found holds the one expected before it
  bool firstonly;    // a verify found only the first word of a mode entry wrong
};

Facts factsof(const Evidence& e);

struct SymptomRow {
  const char* seen;       // what was read, in a few words
  int status;             // what diagnose ends with
  Cause causes[6];        // most likely first
  bool (*fits)(const Facts&);
};
// The pattern the evidence fits, the patterns tried in their order and the
// first that fits deciding; null for none: the circuit and the chip
// answered as they should.
const SymptomRow* judge(const Evidence& e);
// The same on the facts worked out of it.
const SymptomRow* judge(const Facts& f);
// The first pattern whose most likely cause this is.
const SymptomRow* symptomwith(Cause first);
// The one line a failing command ends with, after "velko: ".
std::string causeline(const SymptomRow& s, bool adapter = false);
// A cause's text for a circuit on a USB adapter: each connector pin it
// names followed by the adapter's pin that drives or reads it.
std::string onadapter(std::string text);

// The look: the data line driven and released, the device ID and the
// configuration word twice, and twice program memory's first words (as
// many as first) and every memory up to the words found wrong. As the
// chip -d names, else as the one the device ID names, else as the
// table's first. The voltage is off at the end.
Look lookat(Programmer& programmer, const ChipRow* device, word first, const std::vector<Mismatch>& wrong = {});

// After a command: where it failed on the chip's or the circuit's answers
// (status 1 or 3 with the port open), one line with the probable cause.
struct RunPort;
void explainfailure(const CliRun& run, RunPort& port, const Progress& progress, int status);

// velko diagnose: every check printed with what it read, then the probable
// causes; nothing is written to the chip. The exit status.
int diagnose(const CliRun& run, RunPort& port, StartPc startpc);
