#include "cli/progress.h"

#include <algorithm>
#include <string>

#include "platform/console/cp437.h"
#include "platform/console/streams.h"

namespace {

constexpr double REDRAW = 0.1;  // seconds between two drawings of a live line
constexpr size_t KEPT = 10;     // mismatches listed

bool LIVE = false, SHOWN = true;
const char* NAME = "";
const char* UNIT = "";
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

// "Escribiendo  [########----------]  512/1093  quedan 0:11"
void draw(bool finished) {
  double now = platform::seconds(), elapsed = now - STARTED;
  DRAWN = now;
  int width = std::clamp(platform::outcolumns() - 44, 10, 40);
  int filled = TOTAL ? int(uint64_t(width) * std::min(STEPS, TOTAL) / TOTAL) : width;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(width - filled), '-');
  std::string tail;
  if (finished) tail = minutes(elapsed);
  else if (STEPS > 0 && STEPS < TOTAL) tail = "quedan " + minutes(elapsed / STEPS * (TOTAL - STEPS));
  platform::out("\r%-12s [%s] %5u/%-5u %-12s%s", NAME, bar.c_str(), STEPS, TOTAL, tail.c_str(),
                finished ? "\n" : "");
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

void beginphase(const char* name, unsigned total, const char* unit) {
  NAME = name;
  UNIT = unit;
  STEPS = 0;
  TOTAL = total;
  STARTED = platform::seconds();
  if (LIVE) draw(false);
}

void endphase() {
  if (LIVE) draw(true);
  else if (SHOWN)
    platform::out("%s: %u de %u %s, %.1f s\n", NAME, std::min(STEPS, TOTAL), TOTAL, UNIT,
                  platform::seconds() - STARTED);
}

const std::vector<Mismatch>& mismatches() { return MISMATCHES; }
unsigned mismatchcount() { return MISMATCHCOUNT; }

void clearmismatches() {
  MISMATCHES.clear();
  MISMATCHCOUNT = 0;
}
