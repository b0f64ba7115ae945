// The stages of one command-line run, shared by the files that hold
// them: reading the HEX file (load.cpp), meeting the chip (chipreads.cpp),
// keeping what an erase takes (keep.cpp), writing and erasing (write.cpp),
// reading it out (readout.cpp), and the run itself (commands.cpp). Only
// cli/ includes it.
#pragma once

#include <strings.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/causes.h"
#include "cli/cli.h"
#include "cli/listing.h"
#include "cli/messages.h"
#include "cli/notes.h"
#include "cli/progress.h"
#include "cli/runport.h"
#include "image/configcheck.h"
#include "image/hexfile.h"
#include "image/image.h"
#include "image/intelhex.h"
#include "operations/families.h"
#include "operations/passes.h"
#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/outfile.h"
#include "platform/files/textfile.h"
#include "platform/pc/io.h"
#include "platform/process/env.h"
#include "platform/process/shutdown.h"

namespace command {

// One run of the command line: its options, and the chip's row, image,
// the port's programmer and progress as the operations' context. Without
// -d (erase, id) the row is the one the device ID names, else the table's
// first: every chip without a device ID takes the same erase.
struct Cli {
  Cli(const CliRun& given, const ChipRow& row, RunPort& p, Progress& shown)
      : run(given), image(row), port(p), progress(shown), ctx{row, image.image(), p.programmer(), progress} {
    ctx.documented = !run.slow && run.device;
  }
  CliRun run;
  ImageBuffer image;
  // The port once opened: its LPT number, and the note of an unfinished
  // restore on it that this run restores (path "": none).
  struct Opened {
    int lpt = 0;
    Note restoring;
  } opened;
  RunPort& port;
  Progress& progress;
  CliDiagnostics diagnostics;
  Context ctx;
  // The configuration word as the device ID's mode entry read it, for the
  // write that follows to take instead of a mode entry of its own.
  std::optional<word> config;
  // Something read proves that a chip answers: a device ID, or a word that
  // is neither what nothing reads (3FFF, the released line) nor 0000.
  bool answered = false;

  const ChipRow& chip() const { return ctx.chip; }
  Image& file() { return image.image(); }
};

// The messages of a chip whose protection hides what it holds.
inline const char* const PROTECTEDCHIP = "El PIC está protegido: su memoria de programa se lee como 0."_cp;
inline const char* const PROTECTEDDATA = "La EEPROM del PIC está protegida (CPD): se lee como 0."_cp;
// What a protected chip's program memory reads, where it is protected:
// PROTECTEDCHIP for all of it, the range for part of it (CP_50, CP_HALF),
// "" where the word protects none of it (the 16F627's CP_50).
std::string protectednote(const ChipRow& row, word config);

// The memories outside --only that an erase of the whole chip takes, kept:
// read first and saved in a backup; named by a note in the state folder
// from the moment the erase begins; written back and verified with every
// termination signal held. Once that is done the note goes, and so does a
// backup velko named; both go too where nothing was erased after all.
struct Keep {
  Note note;            // the backup (note.backup) and, once written, its note (note.path)
  std::string shown;    // the backup as the messages name it: as --backup gave it, or the state folder's
  bool named = false;   // --backup named it: it stays
  bool erased = false;  // the erase has begun: what was kept is needed
  bool done = false;    // written back and verified
  std::string chip;     // "PIC 3: " in a batch, before each of its lines
  Keep() = default;
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;
  ~Keep() {
    if (!erased) discard();
  }
  // Nothing was erased: neither the note nor a backup of velko's is needed.
  void discard() {
    if (!note.path.empty()) removenote(note);
    if (!named && !note.backup.empty()) platform::removeoutput(note.backup);
    note.path.clear();
    note.backup.clear();
  }
};

// What the shutdown says when a signal or a failure ends a run whose
// restore did not finish: the shutdown hook has no other way to it.
extern Keep* KEEPING;

// ---- The HEX file, read into the run's image (load.cpp) ----

// A name from the command line, as the messages (CP437) show it.
std::string named(const std::string& name);

// Whether read writes to stdout: "-", or a name of the file stdout is
// (/dev/stdout), which is written in the same way, through the same
// descriptor, without the progress lines.
bool tostdout(const CliRun& run);

// An output that cannot be written: one line naming it and the reason.
int unwritable(const std::string& name, const platform::Why& why);

bool within(const CliRun& run, Kind kind);

// The command's result on stdout: its last line, which -qq leaves out too.
// A command that fails says why on stderr instead.
void result(const CliRun& run, const std::string& text);

// Every cell of the image's memories of this kind held, those the file
// left out at the erased value: as a write leaves them.
void completekind(Image& image, Kind kind);

// The image's first configuration word.
Store& configstore(Cli& cli);

// Reads the file into the image with the load command's reader and rules,
// and settles the configuration word: --config's, the file's, or the
// device's default with the load's warning. A status to end with, or -1.
int loadfile(Cli& cli);

// ---- The chip met: the port probed, the passes, the compares, the device ID (chipreads.cpp) ----

// Opens the port and probes the circuit, as the interactive start-up does.
int openandprobe(Cli& cli);

// Whether a run forced past a failed probe read nothing that shows a chip
// in the socket: then said, as its result. An erased chip reads like an
// empty socket, and a missing port like a protected chip, so only a word
// that is neither proves one.
bool unproven(const CliRun& run, bool present);

// A run whose chip differs: status 1, or 3 where nothing it read proved a
// chip there.
int differs(const CliRun& run, bool present);

// Leaves only the memories of --only to be visited.
void onlyspans(const CliRun& run, Spans& spans);

// A pass of the command line: a write ends at the first word that does not
// take, a compare goes through every word.
Pass clipass(PassKind kind);

bool pass(Cli& cli, const char* phase, Pass& p, const Spans& spans);

// The chip's configuration word, read on its own.
word chipconfig(Cli& cli);

// The words of the last pass that differed, the first ten, on stderr.
void mismatchlines(const Cli& cli);

// What a compare that found words differ says, on stderr: the first of
// them, the count, and why a protected chip's program memory differs.
void differences(Cli& cli, const std::string& count);

// The chip's memories of --only, or those outside it: "los ID, la EEPROM"
// (never a memory the chip lacks, such as the 16F716's EEPROM).
std::string memories(const Cli& cli, bool inside);

// Checks that the memories of --only read erased: false, said, where not.
bool checkerased(Cli& cli, Tally& tally);

// A device ID that is no chip's: nothing answers (the line floats high,
// or a missing port reads low), or a chip without one is in the socket.
bool noid(word id);

// The chips of the table without a device ID: "PIC16C84, PIC16F84 o
// PIC16F83".
std::string withoutid();

// The device ID read until three reads agree, and with it, in the same
// mode entry, the configuration word; false, said, where the ID's reads
// never agreed: nothing then proves which chip is there.
bool readid(Cli& cli, word& id);

// Before anything else is read or changed: the device ID is read whatever
// chip -d names. A chip that has one must answer with its own, as -d's row
// gives it (its ID and revision mask); an ID of 3FFF or 0000 proves no chip
// there at all, and not even --force goes past it. One that has none must
// not answer with another chip's, and any other value may be a chip velko
// does not know (a 16F628 without the A, a 16F87x) that this chip's
// sequences would treat wrongly. A status to end with, or -1.
int checkid(Cli& cli);

// ---- What a write keeps across an erase (keep.cpp) ----

void announcerestore(int);

// The memories of the chip's that --only leaves out: what an erase of the
// whole chip would take from them.
unsigned outside(const Cli& cli);

// The backup of what was read, saved before the erase: a HEX file of the
// memories kept, which a write with --only of just those restores. Its
// note waits for the erase. A status to end with, or -1.
int savebackup(Cli& cli, Keep& keep);

// The note that names the backup, written as the erase is about to begin,
// so that a run ended before it leaves none. Without a note a process
// killed during the erase would leave what was kept in a backup nothing
// names again: the run stops here. A status to end with, or -1.
int notebackup(Keep& keep);

// A restore that finished: its note and, unless --backup named it, its
// backup go.
void restored(Keep& keep);

// A restore that did not: the backup and its note stay, and how to use it
// is said.
int unrestored(const Keep& keep, int status);

// The notes left on this port by runs whose restore did not finish (a
// process killed, a machine that stopped, a write-back that failed): said
// at every run. A run that would erase the chip (write, erase, batch) is
// refused while one is pending, or while a note is suspicious, unless it
// is the restore itself: a write of a noted backup (the same file) with the
// note's --only list, whose note goes once it verifies. A status to end
// with, or -1.
int pendingrestore(Cli& cli);

// Before the erase that takes them: the memories outside --only read into
// the image, so that the write puts them back. Protected program memory
// reads as 0: it cannot be kept; nor can an EEPROM whose protection (CPD)
// the configuration word turns on, which reads as 0 too. A status to end
// with, or -1.
int keepoutside(Cli& cli, Tally& tally, word current, bool locked);

// ---- Writing and erasing (write.cpp) ----

// The erase of the whole chip, code protection lifted.
void erasewhole(Cli& cli);

// Writes the image into the chip and verifies it, leaving every memory of
// --only as a write of the whole file would and the others as they were,
// as WRITECASES decides. With erasing (erase --only), the image holds the
// erased ID and configuration words of --only, and the memories of --only
// are checked erased at the end. A status to end with.
int programchip(Cli& cli, bool erasing);

int verifychip(Cli& cli);

int blankchip(Cli& cli);

int erasechip(Cli& cli);

// ---- Reading the chip out (readout.cpp) ----

int readchip(Cli& cli);

// The device ID and the configuration words, decoded in the layout of the
// chip the ID names, else of the one -d names.
int identifychip(Cli& cli);

// The file as a write would leave the chip: erased where it gives nothing.
int showfile(Cli& cli);

// ---- The run (commands.cpp) ----

// The PC started, the port opened and the circuit probed.
int start(Cli& cli, StartPc startpc);

}  // namespace command
