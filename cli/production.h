// Production: a serial number of its own in every chip, a record of every
// chip (one JSON line each), batches of chip after chip, and several ports
// at once, each in a process of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/serial.h"
#include "platform/files/records.h"

// What a batch asks before each chip, a line of its own.
inline constexpr char BATCHPROMPT[] = "Coloque el siguiente PIC y pulse Intro (S para terminar)";
// The longest line of a batch's input, in bytes: a person, a foot switch
// or a script sends an empty line or S; a longer one ends the batch
// (status 2) before it costs time or memory.
inline constexpr size_t LONGESTINPUT = 4096;
// Says that the batch's input line was longer than that: status 2.
int inputtoolong();

// What every chip of a production run shares.
struct Production {
  bool serials = false;  // --serial or --sqtp
  Serials serial;
  std::string log;       // --log: the record's file; "": none kept
  mutable platform::RecordFile logfile;  // the file it was judged to be
  std::string sha256;    // of the input file; "": it could not be read
};

// What a record of every chip holds: each line a JSON object with at least
// the keys time, chip, command and result; a line a run killed while it
// wrote it left broken begins as every line begins.
const platform::RecordKind& recordkind();

// Whether the run is one: batch, several ports, serials or a record.
bool production(const CliRun& run);
// Runs it: the files it shares checked before anything runs (status 2),
// then the command. The exit status.
int runproduction(const CliRun& run, StartPc startpc);

// One chip at a time, as the hooks of its write: its serial handed out as
// the write starts, and its line in the record when it ends, whatever the
// outcome (a termination signal too: then from the shutdown, "interrupted").
class ChipRecord : public ChipHooks {
 public:
  ChipRecord(const Production& p, const CliRun& run);
  ~ChipRecord() override;
  ChipRecord(const ChipRecord&) = delete;
  ChipRecord& operator=(const ChipRecord&) = delete;

  // A chip begins: number is its place in a batch (0: no batch).
  void beginchip(unsigned number = 0);
  // It has ended with this status: its line written, where a record is
  // kept. False when the line could not be written (said).
  bool endchip(int status);
  // Its serial as the messages show it ("1005", "registro 3 de l.num");
  // "" for none handed out.
  std::string serialshown() const;

  int loaded(const ChipRow& chip, Image& image) override;
  void identified(word id) override;
  int writing(const ChipRow& chip, Image& image) override;
  void passed(const Pass& p, unsigned mismatches) override;
  unsigned chipnumber() const override { return number_; }

  // The record of the chip under way, from the shutdown.
  static void interrupted();

 protected:
  const Production& production_;
  const CliRun& run_;

 private:
  bool open_ = false;  // a chip begun and not ended
  unsigned number_ = 0;
  std::string time_;
  double started_ = 0;
  const ChipRow* chip_ = nullptr;
  std::optional<word> id_;
  std::optional<uint64_t> serial_;
  unsigned written_ = 0, differences_ = 0;
};

// The parts of a production run (batch.cpp, ports.cpp; run.cpp the whole).
int runbatch(const CliRun& run, StartPc startpc, const Production& p);
int runports(const CliRun& run, StartPc startpc, const Production& p);
// A chip or port on its own (several ports: in each port's process).
int runone(const CliRun& run, StartPc startpc, const Production& p);

// A file a production option names that cannot be used: said on stderr
// ("--log FILE: why"), status 2.
int unusable(const std::string& option, const std::string& name, const std::string& why);
// The status of a run of several: the first of 2, 3, 1, 4 and 5 that any
// had, else 0.
int worststatus(int a, int b);
// A port as the messages and the record name it: "LPT1", or its device file.
std::string portlabel(const CliRun& run);
