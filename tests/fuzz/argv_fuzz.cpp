// Fuzzes the command line's parser with argument vectors (the input split
// at NUL bytes): it always ends, and a command line it accepts is one the
// commands can run: a known command, its file where it takes one ("-" among
// them), a chip type (or auto) where it needs one, some of the chip's
// memories (for a chip named or read), a port by its number or its device
// file, a USB adapter or GPIO lines; or --discard-backup alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/gpio/wiring.h"
#include "programmer/ftdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"velko"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += char(data[i]);
    }
  }
  words.push_back(word);
  if (words.size() > 64) return 0;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  CliRun run;
  int status = -1;
  if (!parsecli(int(words.size()), argv.data(), run, status)) {
    if (status != DONE && status != USAGE) std::abort();
    return 0;
  }
  // --discard-backup stands alone: no command, no file, no chip, no port.
  if (!run.discard.empty()) {
    if (!run.file.empty() || run.device || run.autodetect || !run.port.empty()) std::abort();
    return 0;
  }
  bool takesfile = run.command == WRITECOMMAND || run.command == VERIFYCOMMAND || run.command == READCOMMAND ||
                   run.command == SHOWCOMMAND;
  if (takesfile == run.file.empty()) std::abort();
  // The chip: named, or read from its device ID (-d auto), or found by the
  // commands that take none.
  if (!run.device && !run.autodetect && run.command != ERASECOMMAND && run.command != IDCOMMAND &&
      run.command != DIAGNOSECOMMAND)
    std::abort();
  // Some of the memories (--only, --keep-eeprom) need the chip: named, or
  // read from its device ID before anything is erased.
  if (!run.device && !run.autodetect && run.only != ALLMEMORIES) std::abort();
  if (run.only == 0 || (run.only & ~ALLMEMORIES)) std::abort();
  // "-" is standard input for the HEX file of write, verify and show, and
  // standard output for read's: every command that takes a file takes it.
  if (run.port.empty() ? false
                        : run.port[0] != '/' && !isadapter(run.port) && !platform::gpionamed(run.port) &&
                              (run.port.size() != 1 || run.port[0] < '1' || run.port[0] > '3'))
    std::abort();
  return 0;
}
