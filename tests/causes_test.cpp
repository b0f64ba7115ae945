// The table of causes: the patterns a real circuit can show that the
// simulated one cannot make, judged from readings written out here; and
// the README's troubleshooting tables, held to the program's.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/causes.h"
#include "platform/console/cp437.h"
#include "support/e2e.h"

namespace {

// What a working circuit with a programmed PIC16F84A reads.
Evidence working(int command) {
  Evidence e;
  e.command = command;
  // Both reads of the ID and of the configuration word are alike, so a test makes a reading
  // unstable by changing just one of the pair.
  e.device = chipnamed("16F84A");
  e.look.id[0] = e.look.id[1] = 0x0561;
  e.look.config[0] = e.look.config[1] = 0x3FF1;
  e.look.row = e.device;
  // Neighbouring words differ, 2800 at 0 to 280F at 15, so a read that slips by one word shows up
  // as such.
  for (word a = 0; a < 16; ++a) e.look.words.push_back({a, word(0x2800 + a), word(0x2800 + a), 0x3FFF});
  return e;
}

// Words a command found, and read alike twice since.
void found(Evidence& e, std::vector<Mismatch> wrong) {
  // Both reads get the found value, so the mismatch looks stable. An address outside the sixteen
  // words of working() is counted as a mismatch but changes no read.
  for (const Mismatch& m : wrong)
    for (Look::Read& r : e.look.words)
      if (r.address == m.address) r.first = r.second = m.found;
  // The count has to be taken before the vector is moved from.
  e.mismatchcount = unsigned(wrong.size());
  e.mismatches = std::move(wrong);
}

TEST(Causes, EachPatternIsJudgedFromWhatWasRead) {
  struct Case {
    const char* name;
    Evidence e;
    Cause cause;  // the most likely; None: nothing amiss
  };
  std::vector<Case> cases;
  cases.push_back({"a working circuit", working(DIAGNOSECOMMAND), Cause::None});
  Evidence e = working(VERIFYCOMMAND);
  found(e, {{1, 0x2801, 0x2800}, {2, 0x2802, 0x2801}, {3, 0x2803, 0x2802}});
  cases.push_back({"every word found as the one before it", e, Cause::ClockEdges});
  e = working(VERIFYCOMMAND);
  found(e, {{0, 0x2800, 0x0800}});
  cases.push_back({"only the first word differs", e, Cause::FirstFrame});
  e = working(VERIFYCOMMAND);
  found(e, {{5, 0x2805, 0x0800}});
  cases.push_back({"a verify finds one other word", e, Cause::OtherProgram});
  e = working(WRITECOMMAND);
  found(e, {{0, 0x2800, 0x0800}});
  cases.push_back({"a write: the first word does not take", e, Cause::Worn});
  e = working(VERIFYCOMMAND);
  found(e, {{5, 0x2805, 0x2815}});
  e.look.words[5].first = e.look.words[5].second = 0x2805;
  cases.push_back({"a word found otherwise than it reads now", e, Cause::Noise});
  e = working(DIAGNOSECOMMAND);
  e.look.config[1] = 0x3FF3;
  cases.push_back({"two reads of the configuration word", e, Cause::Noise});
  e = working(VERIFYCOMMAND);
  e.look.config[0] = e.look.config[1] = 0x3FFF;
  for (Look::Read& r : e.look.words) r.first = r.second = 0x3FFF;
  found(e, {{0, 0x2800, 0x3FFF}, {1, 0x2801, 0x3FFF}});
  cases.push_back({"an erased chip whose ID answers", e, Cause::Blank});
  e = working(DIAGNOSECOMMAND);
  e.look.id[0] = e.look.id[1] = e.look.config[0] = e.look.config[1] = 0;
  for (Look::Read& r : e.look.words) r.first = r.second = 0;
  cases.push_back({"everything 0000, the probe passing", e, Cause::Protected});
  e = working(DIAGNOSECOMMAND);
  e.look.released = 0;
  cases.push_back({"the released line low", e, Cause::NoVdd});
  e = working(DIAGNOSECOMMAND);
  e.look.drivenlow = 1;
  cases.push_back({"the line high while the PC drives it low", e, Cause::NoCircuit});
  e = working(DIAGNOSECOMMAND);
  e.device = e.look.row = chipnamed("16F628A");
  e.look.id[0] = e.look.id[1] = word(~0x1061 & 0x3FFF);
  cases.push_back({"the device ID inverted", e, Cause::PgmFloat});
  e = working(IDCOMMAND);
  e.device = nullptr;
  e.look.id[0] = e.look.id[1] = 0x3FFF;
  e.look.row = &CHIPS[0];
  cases.push_back({"id: a chip that answers without a device ID", e, Cause::NoIdChip});
  e.command = DIAGNOSECOMMAND;
  cases.push_back({"diagnose: the same chip", e, Cause::None});
  // A 16F628A that still answers with the word that locks it out.
  e = working(DIAGNOSECOMMAND);
  e.device = e.look.row = chipnamed("16F628A");
  e.look.id[0] = e.look.id[1] = 0x1061;
  e.look.config[0] = e.look.config[1] = 0x3F10;
  cases.push_back({"a configuration word that locks the chip out", e, Cause::Lockout});
  // Nothing answers, and the port's note says a forced write put such a
  // word on it last.
  e = working(DIAGNOSECOMMAND);
  e.device = nullptr;
  e.look.row = &CHIPS[0];
  e.look.id[0] = e.look.id[1] = e.look.config[0] = e.look.config[1] = 0x3FFF;
  for (Look::Read& r : e.look.words) r.first = r.second = 0x3FFF;
  e.forced = ForcedLockout{chipnamed("16F628A"), 0x3F10};
  cases.push_back({"all 3FFF after a forced lockout word", e, Cause::Lockout});
  e.forced.reset();
  cases.push_back({"all 3FFF, no such note", e, Cause::NoVpp});
  e = working(VERIFYCOMMAND);
  e.device = e.look.row = chipnamed("16F628A");
  e.look.id[0] = e.look.id[1] = 0x1061;
  e.look.config[0] = e.look.config[1] = 0x3EF1;
  found(e, {{0x2100, 0x0055, 0x0000}});
  cases.push_back({"an EEPROM compare under CPD", e, Cause::DataProtected});
  e = working(READCOMMAND);
  e.unsteady = true;
  cases.push_back({"a read whose reads never agreed", e, Cause::Noise});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SymptomRow* s = judge(c.e);
    EXPECT_EQ(s ? s->causes[0] : Cause::None, c.cause) << (s ? s->seen : "");
  }
}

// Rows own their IDs: a word fits a row by the row's ID and revision mask,
// and where two rows share an ID (an LF part, say) both are named.
TEST(Causes, AnIdFitsEveryRowThatHasIt) {
  ChipRow table[3] = {CHIPS[5], CHIPS[5], CHIPS[4]};  // 16F628A twice, 16F627A
  table[1].name = "PIC16LF628A";
  EXPECT_EQ(rownames(chipswithid(0x1061, table)), "PIC16F628A o PIC16LF628A");
  EXPECT_EQ(rownames(chipswithid(0x1041, table)), "PIC16F627A");
  EXPECT_TRUE(chipswithid(0x3FFF, table).empty());
  // The revision bits are the row's own: a row with four of them takes
  // revision 15 and no more.
  table[2].id.mask = 0x3FF0;
  EXPECT_TRUE(fitsid(table[2], 0x104F));
  EXPECT_FALSE(fitsid(table[2], 0x1050));
  EXPECT_EQ(revisionof(table[2], 0x104F), 15u);
  // The one row an ID names, null for none or several.
  EXPECT_EQ(chipwithid(0x1061), chipnamed("16F628A"));
  EXPECT_EQ(chipwithid(0x3FFF), nullptr);
}

TEST(Causes, OneCauseSaysWhatToCheckSeveralSendToDiagnose) {
  // Text with accents needs _cp to match the program's console bytes; rfind from 0 ties the match
  // to the start of the line.
  EXPECT_EQ(causeline(*symptomwith(Cause::NoCircuit)).rfind("causa probable: ningún circuito contesta"_cp, 0), 0u);
  EXPECT_NE(causeline(*symptomwith(Cause::NoCircuit)).find("(prueba 4 del circuito: menú del PIC, P)"_cp),
            std::string::npos);
  EXPECT_EQ(causeline(*symptomwith(Cause::OtherProgram)), "causa probable: el PIC contiene otro programa.");
  std::string several = causeline(*symptomwith(Cause::NoVdd));
  EXPECT_EQ(several, "causa probable, de la más a la menos probable: el circuito no tiene alimentación (pata 14 y la "
                     "alimentación); la línea de datos (pata 13) está a masa; velko diagnose comprueba el circuito "
                     "paso a paso."_cp);
}

// ---- The README's troubleshooting tables ----

std::string utf8(const char* cp437) {
  std::string out;
  // Read as unsigned, since a signed char above 7F would be negative and index outside the table.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cp437); *p; ++p) {
    char32_t u = *p < 0x80 ? *p : platform::CP437_HIGH[*p - 0x80];
    // One, two or three bytes by the size of the code point: U+00F1 becomes C3 B1.
    if (u < 0x80) out += char(u);
    else if (u < 0x800) out += {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))};
    else out += {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
  }
  return out;
}

// The cells of each row of the first table from the line that holds the
// heading on: the lines that start with "|", past its header and separator.
std::vector<std::vector<std::string>> table(const std::string& readme, const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  size_t at = readme.find(heading);
  if (at == std::string::npos) return rows;
  // Backs up to the start of the heading's line, so a heading that is itself a cell of the table's
  // header row still has that row counted as the header.
  std::istringstream in(readme.substr(readme.rfind('\n', at) + 1));
  std::string line;
  int skipped = 0;
  bool started = false;
  while (std::getline(in, line)) {
    if (line.rfind("|", 0) != 0) {
      if (started) break;
      continue;
    }
    started = true;
    if (skipped++ < 2) continue;
    std::vector<std::string> cells;
    // Starts past the leading "| ", and each step skips " | ": "| a | b |" gives "a" at 2 and "b"
    // at 6, then the search runs off the end.
    for (size_t start = 2, bar; (bar = line.find(" |", start)) != std::string::npos; start = bar + 3)
      cells.push_back(line.substr(start, bar - start));
    rows.push_back(cells);
  }
  return rows;
}

// Every pattern judge() can decide on, in the order it tries them: each
// one the first to fit some facts (found by trying every set of them). A
// pattern no facts reach would be one to remove.
std::vector<const SymptomRow*> everypattern() {
  bool Facts::*const flags[] = {
      &Facts::nocircuit,     &Facts::junctionlow,   &Facts::unstable,    &Facts::inverted,  &Facts::otherchip,
      &Facts::wantsid,       &Facts::allzero,       &Facts::allerased,   &Facts::protectedchip,
      &Facts::protecteddata, &Facts::lockedout,     &Facts::forcedlockout, &Facts::answered, &Facts::mayhavenoid,
      &Facts::mismatched,    &Facts::shifted,       &Facts::firstonly};
  constexpr size_t N = sizeof flags / sizeof flags[0];
  std::set<const SymptomRow*> found;  // the rows are one table: by address is in its order
  for (int command : {VERIFYCOMMAND, WRITECOMMAND}) {
    for (unsigned long set = 0; set < (1ul << N); ++set) {
      Facts f{};
      f.command = command;
      for (size_t i = 0; i < N; ++i) f.*flags[i] = (set >> i) & 1;
      if (const SymptomRow* s = judge(f)) found.insert(s);
    }
  }
  return {found.begin(), found.end()};
}

// The causes the patterns name, each once, in the table's order.
std::vector<const CauseRow*> everycause(const std::vector<const SymptomRow*>& patterns) {
  std::set<const CauseRow*> found;
  for (const SymptomRow* s : patterns)
    for (Cause c : s->causes)
      if (c != Cause::None) found.insert(&causeof(c));
  return {found.begin(), found.end()};
}

TEST(Causes, TheReadmesTroubleshootingTablesAreTheProgramsOwn) {
  const std::string readme = readfile(VELKO_SOURCE_DIR "/README.md");
  const std::vector<const SymptomRow*> patterns = everypattern();
  std::string want, got;
  for (const SymptomRow* s : patterns) {
    std::string causes;
    for (Cause c : s->causes)
      if (c != Cause::None) causes += (causes.empty() ? "" : "; ") + utf8(causeof(c).what);
    want += "«" + utf8(s->seen) + "» | " + causes + " | " + std::to_string(s->status) + "\n";
  }
  for (const auto& cells : table(readme, "What velko read and what it points to")) {
    std::string english = cells.empty() ? "" : cells[0];
    size_t quote = english.find("«");
    got += (quote == std::string::npos ? english : english.substr(quote));
    for (size_t i = 1; i < cells.size(); ++i) got += " | " + cells[i];
    got += "\n";
  }
  EXPECT_EQ(got, want);
  want.clear();
  got.clear();
  for (const CauseRow* c : everycause(patterns)) {
    std::string todo = check(*c);
    want += utf8(c->what) + " | " + (todo.empty() ? "—" : utf8(todo.c_str())) + "\n";
  }
  for (const auto& cells : table(readme, "Each probable cause and what to check")) {
    for (size_t i = 0; i < cells.size(); ++i) got += (i ? " | " : "") + cells[i];
    got += "\n";
  }
  EXPECT_EQ(got, want);
}

}  // namespace
