/*
 * Gathers what happens to one chip and writes it as a single JSON line. beginchip clears the
 * fields and makes the chip the one under way; the hooks of the write then fill in its ID, serial
 * number, cycles and mismatches; endchip builds the line and appends it to the log. The shutdown
 * reaches the same endchip through a file-wide pointer, so a run cut short still gets its line.
 * The free functions word messages and merge exit statuses.
 */
#include "cli/production.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "cli/runport.h"
#include "image/image.h"
#include "operations/passes.h"
#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/records.h"
#include "platform/process/env.h"
#include "platform/process/shutdown.h"

namespace {

// The chip whose record the shutdown finishes, should a signal end the run
// in the middle of it: the shutdown has no other way to it.
ChipRecord* UNDERWAY = nullptr;

// Parsing with exceptions off gives a discarded value for bad JSON, which is no object, so a
// malformed line is simply refused.
bool recordline(const std::string& text) {
  nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
  return line.is_object() && line.contains("time") && line.contains("chip") && line.contains("command") &&
         line.contains("result");
}

// Every line is written in one piece, time first.
bool brokenline(const std::string& tail) {
  static const std::string START = "{\"time\":\"";
  // Only the shorter length is compared: a tail cut off after {"ti matches as well as one cut off
  // much later.
  size_t n = std::min(tail.size(), START.size());
  return !tail.empty() && tail.compare(0, n, START, 0, n) == 0;
}

const platform::RecordKind RECORD = {recordline, brokenline};

const char* resultof(int status) {
  // A status above 128 is 128 plus a signal number: 130 (signal 2) reads as interrupted, 1 as
  // failed.
  if (status == DONE) return "passed";
  return status > 128 ? "interrupted" : "failed";
}

}  // namespace

int unusable(const std::string& option, const std::string& name, const std::string& why) {
  platform::error("%s %s: %s", option.c_str(), platform::shownname(name).c_str(), why.c_str());
  return USAGE;
}

const platform::RecordKind& recordkind() { return RECORD; }

int inputtoolong() {
  platform::error("entrada estándar: una línea de más de %zu bytes; el lote termina."_cp, LONGESTINPUT);
  return USAGE;
}

int worststatus(int a, int b) {
  for (int s : {USAGE, NOPORT, DIFFERS, RECORDLOST, NOSERIAL})
    if (a == s || b == s) return s;
  // Neither status is in the list: 0 and 130 give 130, and of two such failures the first is kept.
  return a != DONE ? a : b;
}

std::string portlabel(const CliRun& run) {
  int n = lptnumber(run);
  return n ? "LPT" + std::to_string(n) : runportname(run);
}

ChipRecord::ChipRecord(const Production& p, const CliRun& run) : production_(p), run_(run) {}

ChipRecord::~ChipRecord() {
  // The shutdown would otherwise follow a pointer to a destroyed record; another record's pointer
  // is left alone.
  if (UNDERWAY == this) UNDERWAY = nullptr;
}

void ChipRecord::beginchip(unsigned number) {
  open_ = true;
  number_ = number;
  time_ = platform::isotime();
  started_ = platform::seconds();
  id_.reset();
  serial_.reset();
  written_ = differences_ = 0;
  // Set after the fields are cleared, so that a shutdown does not record this chip with the
  // previous one's values.
  UNDERWAY = this;
  platform::atshutdown(platform::Hook::Report, interrupted);
}

void ChipRecord::interrupted() {
  // A signal ends it, or a failure that exits at once (a chip file that
  // cannot be used: status 2).
  if (UNDERWAY) UNDERWAY->endchip(platform::PENDINGSIGNAL ? 128 + platform::PENDINGSIGNAL : USAGE);
}

// An SQTP serial is an index from 0 and is shown from 1: value 2 reads as "registro 3".
std::string ChipRecord::serialshown() const {
  if (!serial_) return "";
  if (!production_.serial.sqtp) return std::to_string(*serial_);
  return "registro " + std::to_string(*serial_ + 1) + " de " + platform::shownname(production_.serial.sqtpname);
}

bool ChipRecord::endchip(int status) {
  // A second call for the same chip writes nothing. The flag and the pointer are cleared before
  // the line is appended, so a shutdown during the append does not add another.
  if (!open_) return true;
  open_ = false;
  if (UNDERWAY == this) UNDERWAY = nullptr;
  if (production_.log.empty()) return true;
  const ChipRow* chip = chip_ ? chip_ : run_.device;
  const ChipRow* named = id_ ? chipwithid(*id_) : nullptr;
  nlohmann::ordered_json line;
  line["time"] = time_;
  line["port"] = portlabel(run_);
  line["chip"] = chip ? nlohmann::json(chip->name) : nlohmann::json(nullptr);
  // A chip without a device ID reads as nothing that answers: none.
  bool answered = id_ && *id_ != 0x0000 && *id_ != 0x3FFF;
  line["device_id"] = answered ? nlohmann::json(platform::format("0x%04X", *id_)) : nlohmann::json(nullptr);
  // The revision is the part of the 14-bit ID outside the chip's mask: ID 1065 with mask 3FE0
  // leaves 5.
  line["revision"] = named ? nlohmann::json(unsigned(*id_ & ~named->id.mask & 0x3FFF)) : nlohmann::json(nullptr);
  line["command"] = run_.batch ? "batch" : commandname(run_.command);
  line["options"] = run_.args;
  line["file"] = run_.file.empty() ? nlohmann::json(nullptr) : nlohmann::json(run_.file);
  line["sha256"] = production_.sha256.empty() ? nlohmann::json(nullptr) : nlohmann::json(production_.sha256);
  if (run_.batch) line["batch_chip"] = number_;
  if (serial_) {
    line["serial"] = production_.serial.sqtp ? *serial_ + 1 : *serial_;
    line["serial_source"] = production_.serial.sqtp ? "sqtp" : "serial";
    // A chip that did not pass keeps its number from every other chip.
    line["serial_spoiled"] = status != DONE;
  } else {
    line["serial"] = nullptr;
  }
  line["result"] = resultof(status);
  line["status"] = status;
  line["words_written"] = written_;
  line["differences"] = differences_;
  // Rounded to milliseconds: 12.34567 becomes 12.346.
  line["duration_s"] = std::round((platform::seconds() - started_) * 1000) / 1000;
  // Arguments and names are the locale's bytes, not always UTF-8: a byte
  // that is none becomes U+FFFD rather than break the line.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  platform::Why why = platform::appendline(production_.log, text, RECORD, production_.logfile);
  if (!why) return true;
  unusable("--log", production_.log,
           "no se puede escribir: " + platform::spanishreason(why) + "; la línea de este PIC se perdió"_cp);
  return false;
}

int ChipRecord::loaded(const ChipRow& chip, Image& image) {
  chip_ = &chip;
  // Only a write places serials, so other commands skip the check of their cells; -1 means there
  // is no status to end with.
  if (!production_.serials || run_.command != WRITECOMMAND) return -1;
  return checkserialcells(production_.serial, chip, image, run_.force, run_.only, run_.keepeeprom);
}

void ChipRecord::identified(word id) { id_ = id; }

int ChipRecord::writing(const ChipRow& chip, Image& image) {
  chip_ = &chip;
  if (!production_.serials) return -1;
  uint64_t value = 0;
  // serial_ is set only once a number was handed out; after a refusal the record's serial stays
  // null.
  if (int status = handout(production_.serial, value); status >= 0) return status;
  serial_ = value;
  placeserial(serialwords(production_.serial, chip, value), image);
  if (run_.quiet < 2) platform::out("Número de serie: %s\n"_cp, serialshown().c_str());
  return -1;
}

// Cycles add up over the passes that program, while the mismatches are replaced each time, so the
// record holds those of the latest pass.
void ChipRecord::passed(const Pass& p, unsigned mismatches) {
  if (p.kind != CHECKWORDS && p.kind != READWORDS) written_ += p.tally.cycles;
  differences_ = mismatches;
}
