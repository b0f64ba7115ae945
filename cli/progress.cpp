#include "cli/progress.h"

#include <algorithm>
#include <string>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"

namespace {

constexpr double REDRAW = 0.1;  // seconds between two drawings of a live line
constexpr size_t KEPT = 10;     // mismatches listed
constexpr int BARMOST = 40, BARLEAST = 10;  // the bar's columns; fewer: no bar

bool LIVE = false, SHOWN = true;
const char* NAME = "";
const char* ONE = "";   // the unit of one step, and of more
const char* MANY = "";
unsigned STEPS = 0, TOTAL = 0;  // steps of the phase done, and all of them
double STARTED = 0, DRAWN = 0;
std::vector<Mismatch> MISMATCHES;
unsigned MISMATCHCOUNT = 0;

std::string minutes(double s) {
  char text[16];
  unsigned whole = unsigned(s + 0.5);
  std::snprintf(text, sizeof text, "%u:%02u", whole / 60, whole % 60);
  return text;
}

// "Escribiendo  [########----------]  512/1093  quedan 0:11", one column
// short of the terminal's width: a line that fills the last column wraps
// on some terminals, and the next \r then no longer brings it back. The
// bar goes first where the width is short, then the end of the line.
void draw(bool finished) {
  double now = platform::seconds(), elapsed = now - STARTED;
  DRAWN = now;
  std::string time;
  if (finished) time = minutes(elapsed);
  else if (STEPS > 0 && STEPS < TOTAL) time = "quedan " + minutes(elapsed / STEPS * (TOTAL - STEPS));
  std::string line = platform::format("%-12s ", NAME);
  std::string tail = platform::format(" %5u/%-5u %-12s", STEPS, TOTAL, time.c_str());
  int width = platform::outcolumns() - 1;
  int bar = std::min(BARMOST, width - int(line.size() + tail.size()) - 2);  // within its brackets
  if (bar >= BARLEAST) {
    int filled = TOTAL ? int(uint64_t(bar) * std::min(STEPS, TOTAL) / TOTAL) : bar;
    line += '[';
    line.append(size_t(filled), '#');
    line.append(size_t(bar - filled), '-');
    line += ']';
  }
  line += tail;  // CP437: a byte a column
  line.resize(std::min(line.size(), size_t(std::max(width, 0))));
  platform::out("\r%s%s", line.c_str(), finished ? "\n" : "");
}

void advance() {
  ++STEPS;
  if (LIVE && platform::seconds() - DRAWN >= REDRAW) draw(false);
}

void region(int) {}
void pass(int) {}
void at(word) { advance(); }
void erasing(int) { advance(); }

void mismatch(word address, word expected, word found) {
  if (MISMATCHES.size() < KEPT) MISMATCHES.push_back({address, expected, found});
  ++MISMATCHCOUNT;
}

}  // namespace

const Report CLIREPORT = {region, pass, at, mismatch, erasing};

void setprogress(bool live, bool shown) {
  LIVE = live && shown;
  SHOWN = shown;
}

void beginphase(const char* name, unsigned total, const char* one, const char* many) {
  NAME = name;
  ONE = one;
  MANY = many;
  STEPS = 0;
  TOTAL = total;
  STARTED = platform::seconds();
  if (LIVE) draw(false);
}

void endphase() {
  if (LIVE) draw(true);
  else if (SHOWN)
    platform::out("%s: %u de %u %s, %.1f s\n", NAME, std::min(STEPS, TOTAL), TOTAL, TOTAL == 1 ? ONE : MANY,
                  platform::seconds() - STARTED);
}

const std::vector<Mismatch>& mismatches() { return MISMATCHES; }
unsigned mismatchcount() { return MISMATCHCOUNT; }

void clearmismatches() {
  MISMATCHES.clear();
  MISMATCHCOUNT = 0;
}
