// A batch: chip after chip on one port, each written and verified as write
// does, a line of standard input between them (Enter, or S to end), so that
// a person, a foot switch or a script drives it.
#include <string>

#include "cli/messages.h"
#include "cli/production.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/process/shutdown.h"

namespace {

class Batch : public ChipRecord {
 public:
  Batch(const Production& p, const CliRun& run) : ChipRecord(p, run) {}

  bool nextchip() override {
    // An output that broke (a closed pipe, a full disk) ends the batch
    // after the chip under way, as it ends any run: no more chips whose
    // results nobody sees. The line that says so comes at the end.
    if (!stop_ && !platform::outerror()) platform::out("%s\n", BATCHPROMPT);
    if (platform::outerror()) status_ = worststatus(status_, USAGE);
    if (stop_ || platform::outerror()) return false;
    std::string line;
    int got = platform::inputline(line, LONGESTINPUT);
    if (got < 0) status_ = worststatus(status_, inputtoolong());
    if (got <= 0) return false;
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && (line[first] == 'S' || line[first] == 's')) return false;
    beginchip(++chips);
    return true;
  }

  void chipended(int status) override {
    // Without its record a chip is not made: the batch ends with it.
    bool recorded = endchip(status);
    // No serial left for this chip: none for the next either.
    if (!recorded || status == NOSERIAL) stop_ = true;
    status_ = worststatus(status_, recorded ? status : worststatus(status, RECORDLOST));
    (status == DONE ? passed : failed)++;
    std::string serial = serialshown();
    // Each chip's line and the totals are the batch's results: -qq leaves
    // them out.
    if (run_.quiet < 2)
      platform::out("PIC %u: %s%s; %s %s.\n"_cp, chips,
                    serial.empty() ? "" : ("número de serie "_cp + serial + ", ").c_str(),
                    status == DONE ? "correcto" : "fallido", "van", tally().c_str());
    if (!recorded) platform::error("%s", "el lote termina aquí: el registro de cada PIC no se puede escribir."_cp);
  }

  // "3 correctos, 1 fallido".
  std::string tally() const {
    return counted(passed, "correcto", "correctos") + ", " + counted(failed, "fallido", "fallidos");
  }

  void totals() const {
    if (run_.quiet < 2) platform::out("Total: %s, %s.\n", counted(chips, "PIC", "PIC").c_str(), tally().c_str());
  }
  // The totals of a batch a signal ends, from the shutdown.
  static void interruptedtotals() {
    if (RUNNING) RUNNING->totals();
  }

  static inline const Batch* RUNNING = nullptr;
  unsigned chips = 0, passed = 0, failed = 0;
  int status_ = DONE;
  bool stop_ = false;  // the batch ends before another chip
};

}  // namespace

int runbatch(const CliRun& given, StartPc startpc, const Production& p) {
  CliRun run = given;
  Batch batch(p, run);
  run.hooks = &batch;
  Batch::RUNNING = &batch;
  platform::atshutdown(platform::Hook::Report, Batch::interruptedtotals);
  int status = batchcommand(run, startpc);
  Batch::RUNNING = nullptr;
  if (status >= 0) return status;
  batch.totals();
  // Nothing went wrong, and not one chip came: nothing was done.
  return batch.status_;
}

int runone(const CliRun& given, StartPc startpc, const Production& p) {
  if (given.batch) return runbatch(given, startpc, p);
  CliRun run = given;
  ChipRecord record(p, run);
  run.hooks = &record;
  record.beginchip();
  int status = clicommand(run, startpc);
  if (!record.endchip(status)) status = worststatus(status, RECORDLOST);
  return status;
}
