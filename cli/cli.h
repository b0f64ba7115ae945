// The command-line mode, for scripts and Makefiles: write, verify, erase,
// blank-check or read the chip, with the interactive program's own
// programming cycle, read-back and erase.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "platform/files/outfile.h"

struct Image;
struct Pass;

enum { WRITECOMMAND, VERIFYCOMMAND, ERASECOMMAND, BLANKCOMMAND, READCOMMAND, IDCOMMAND, SHOWCOMMAND, DIAGNOSECOMMAND };

// The chip's memories as --only names them, one bit each by kind.
inline constexpr unsigned memorybit(Kind kind) { return 1u << unsigned(kind); }
inline constexpr unsigned ALLMEMORIES =
    memorybit(Kind::Program) | memorybit(Kind::Id) | memorybit(Kind::Config) | memorybit(Kind::Eeprom);

// Exit statuses: the chip agrees; it does not (a mismatch, not blank, a
// protected read, no known device ID); the command line or a file is
// wrong; the port or the circuit is, or the chip is not the one -d names;
// the chip was written and verified but its record could not be written;
// no serial number was left for it (the chip untouched).
enum { DONE = 0, DIFFERS = 1, USAGE = 2, NOPORT = 3, RECORDLOST = 4, NOSERIAL = 5 };

// What a write tells a production run about each chip as it goes (its
// serial number, the record of every chip); every method's default does
// nothing.
class ChipHooks {
 public:
  virtual ~ChipHooks() = default;
  // The file is loaded into image for this chip: a status to end with, or
  // -1.
  virtual int loaded(const ChipRow&, Image&) { return -1; }
  // The device ID read from the chip.
  virtual void identified(word) {}
  // The chip is about to be written from image: a status to end with, or
  // -1.
  virtual int writing(const ChipRow&, Image&) { return -1; }
  // A pass has ended, with mismatches words that differed.
  virtual void passed(const Pass&, unsigned) {}
  // A batch: whether another chip is in the socket (false: the batch ends),
  // and what became of each.
  virtual bool nextchip() { return false; }
  virtual void chipended(int) {}
  // The chip's number in a batch; 0 for none.
  virtual unsigned chipnumber() const { return 0; }
};

struct CliRun {
  int command = WRITECOMMAND;
  std::string file;                 // the HEX file; "-" is stdout for read, stdin for write, verify and show
  std::shared_ptr<const std::string> input;  // the HEX file read whole from stdin ("-"), once read
  const ChipRow* device = nullptr;  // null: not given (erase, id), or -d auto
  bool autodetect = false;          // -d auto: the chip the device ID names
  std::string port;                 // "1" to "3" or a ppdev path; "": VKLPT, else 1
  std::string config;               // --config as given; "": the file's word
  bool incremental = false;
  bool slow = false;                // 20 ms cycles, not the documented times
  bool force = false;
  int quiet = 0;                    // -q: no phase lines; -qq: no result line either
  int format = 0;                   // INHX32 or INHX8M (image/intelhex.h)
  bool formatgiven = false;         // --format named it
  bool listing = false;             // --format list: the chip as a person reads it
  unsigned only = ALLMEMORIES;      // --only, --keep-eeprom: the memories the command takes
  bool forced = false;              // the probe failed and --force went on
  bool keepeeprom = false;          // --keep-eeprom (only is then program, id and config)
  std::string backup;               // --backup: where what is kept across an erase is saved
  bool batch = false;               // batch: a write of chip after chip
  std::vector<std::string> ports;   // -p's ports, where it names more than one: the command on each at once
  std::string serial;               // --serial, as given (parsed by the production run)
  std::string sqtp, serialstate, log;  // --sqtp, --serial-state, --log: files
  std::string discard;              // --discard-backup: the backup whose note goes; the run does nothing else
  std::vector<std::string> args;    // the arguments as given, for the record of every chip
  std::vector<std::string> pcfiles; // the files the PC keeps (the simulator's chip files), no output's
  int live = -1;                    // progress drawn in place: -1 on a terminal; 0 or 1 whatever stdout is
  ChipHooks* hooks = nullptr;
};

// Whether the run's HEX file is standard input ("-" for write, verify and
// show), and its path for a comparison with another file: /dev/stdin then.
bool fromstdin(const CliRun& run);
std::string inputpath(const CliRun& run);
// Reads standard input whole, before anything else is done, where it is
// the HEX file. A status to end with (said), or -1.
int readstdin(CliRun& run);

// Reads the command line. False when the run ends here (help, version, or a
// mistake, reported on stderr), with the exit status to end with.
bool parsecli(int argc, char** argv, CliRun& run, int& status);
// A command's name on the command line ("write" for WRITECOMMAND).
const char* commandname(int command);

// The configuration words that --config names for the chosen device: four
// hexadecimal digits, or settings such as "xt,wdt=off,pwrt=on,cp=off" (the
// ones left out as in the device's default word); "config2:" before a
// setting or the digits names the second word, where the chip has one. A
// word of which nothing was given stays the file's. False when the text
// names no word, with bad the item that is wrong.
struct ConfigWords {
  word value[2] = {};
  bool given[2] = {};
  bool whole[2] = {};  // given as four digits
};
bool parseconfig(const ChipRow& row, const std::string& text, ConfigWords& words, std::string* bad = nullptr);
// The usage line of a --config that parseconfig refused: "configuración
// inválida: %s", naming the item that is wrong.
std::string configmistake(const std::string& text, const std::string& bad);

// Starts the PC; files are the command's own (its input, or read's output),
// which the signal trace may not be; lpt the LPT the run uses (1 to 3; 0:
// a device file), so that a simulated PC takes the chip files of that port
// alone and runs on other ports go on beside it.
using StartPc = void (*)(const std::vector<platform::RunFile>& files, int lpt);

// Runs the command and returns its exit status. The PC is started with
// startpc once the file has been read (or read's output found writable),
// before the port is opened; show starts none.
int clicommand(const CliRun& run, StartPc startpc);
// The same, then the lines idle and the program ended with that status.
[[noreturn]] void runcli(const CliRun& run, StartPc startpc);

// The LPT number, 1 to 3, of the port the run names (-p, else VKLPT, else
// LPT1); 0 for a device file or GPIO lines.
int lptnumber(const CliRun& run);

// A batch: the file loaded and the circuit probed once, then chip after
// chip while run.hooks->nextchip() says one is there, each with its device
// ID checked and written as write writes it, the lines idle between them.
// A status to end with where it could not begin, else -1.
int batchcommand(const CliRun& run, StartPc startpc);

// --discard-backup: the notes that name that backup removed, the backup
// kept. The exit status: 2 where no note names it.
int discardnote(const CliRun& run);

// Closes stdout at the end of the run's output. A write to it that failed
// is said on stderr and turns a status of 0 into 2.
int endoutput(int status);
