// What a write keeps across an erase, between runs: the backup of the
// memories it read before the erase, and the note in the state folder that
// names it from the moment the erase begins until those memories are
// written back and verified. A note outlives a process killed (SIGKILL) or
// a machine that stopped in between, and a write-back that failed: every
// later run on that port says where the backup is and how to restore it,
// and none erases the chip until it is restored or the user discards the
// note. Notes and backups are read as carefully as they are written: by
// descriptor, never through a link, the user's own, regular, small, and
// parsed strictly; a file that fails is named as suspicious and never
// printed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "chips/chips.h"

// One pending restore.
struct Note {
  std::string path;        // the note's file, in the state folder
  std::string port;        // what the port is (platform::portname)
  std::string portarg;     // -p as the restore command gives it; "" for none
  const ChipRow* chip = nullptr;
  unsigned kept = 0;       // the memories the backup holds, a bit each by kind
  std::string backup;      // the backup, an absolute path
  unsigned batchchip = 0;  // its chip's number in a batch; 0 for none
  // The backup as the note's reader found it: "" when it is whole and
  // velko's, else why not (it is gone, a link, another user's, not a HEX
  // file of those memories); its device and inode where it could be read.
  std::string unreadable;
  dev_t device = 0;
  ino_t inode = 0;
};

// A file named as a note of the port that fails a check: named, never read
// further, never printed.
struct Suspect {
  std::string path;
  std::string problem;  // CP437
};

struct Notes {
  std::string folder;            // the state folder
  bool foreign = false;          // it is there but not a folder of the user's own: nothing in it is read
  std::vector<Note> notes;
  std::vector<Suspect> suspects;
};

// The notes in the state folder for the port named by portname, or for
// every port where portname is empty.
Notes readnotes(const std::string& portname);

// Writes note (every field but path set) into the state folder under a
// name of its own, never another run's: note.path is then its file. "", or
// why it could not be written (CP437).
std::string writenote(Note& note);
// Removes a note that is done with: "", or why it could not (CP437).
std::string removenote(const Note& note);

// The backup of what a write keeps, saved in the state folder under a name
// of its own (the chip, the memories, the time to the nanosecond, the
// process, the chip's number in a batch) that no other run's takes: its
// path, or "" with why not.
std::string savestatebackup(const ChipRow& chip, unsigned kept, unsigned batchchip, const std::string& text,
                            std::string& why);

// The command that restores exactly what a note's backup holds, as a shell
// takes it pasted (every argument quoted where it needs it).
std::string restorecommand(const Note& note);
// --only's list of memories ("id,config,eeprom"), those the chip has.
std::string onlylist(const ChipRow& chip, unsigned memories);
// A word as a POSIX shell reads it back: bare when it is plain, else in
// single quotes, or $'...' for control characters.
std::string shellquoted(const std::string& word);

// The last configuration word a forced write put on a port that locks the
// chip out of this circuit (chips/row.h, Lockout): a chip so locked runs
// its own program before Vpp rises and reads like a circuit that does not
// answer. Its note ("bloqueo-" and the port's hash, a JSON line: the port,
// the chip, the word) is replaced by the next such write and removed by a
// write or an erase that succeeds on the port; read as carefully as the
// notes above, it is no note where it fails.
struct ForcedLockout {
  const ChipRow* row;
  word config;
};
void keeplockout(const std::string& portname, const ChipRow& row, word config);
void forgetlockout(const std::string& portname);
std::optional<ForcedLockout> forcedlockout(const std::string& portname);
