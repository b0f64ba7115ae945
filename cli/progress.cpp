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

std::string minutes(double s) {
  char text[16];
  unsigned whole = unsigned(s + 0.5);
  std::snprintf(text, sizeof text, "%u:%02u", whole / 60, whole % 60);
  return text;
}

}  // namespace

// "Escribiendo  [########----------]  512/1093  quedan 0:11", one column
// short of the terminal's width: a line that fills the last column wraps
// on some terminals, and the next \r then no longer brings it back. The
// bar goes first where the width is short, then the end of the line.
void Progress::draw(bool finished) {
  double now = platform::seconds(), elapsed = now - started_;
  drawn_ = now;
  std::string time;
  if (finished) time = minutes(elapsed);
  else if (steps_ > 0 && steps_ < total_) time = "quedan " + minutes(elapsed / steps_ * (total_ - steps_));
  std::string line = platform::format("%-12s ", name_);
  std::string tail = platform::format(" %5u/%-5u %-12s", steps_, total_, time.c_str());
  int width = platform::outcolumns() - 1;
  int bar = std::min(BARMOST, width - int(line.size() + tail.size()) - 2);  // within its brackets
  if (bar >= BARLEAST) {
    int filled = total_ ? int(uint64_t(bar) * std::min(steps_, total_) / total_) : bar;
    line += '[';
    line.append(size_t(filled), '#');
    line.append(size_t(bar - filled), '-');
    line += ']';
  }
  line += tail;  // CP437: a byte a column
  line.resize(std::min(line.size(), size_t(std::max(width, 0))));
  platform::out("\r%s%s", line.c_str(), finished ? "\n" : "");
}

void Progress::advance() {
  ++steps_;
  if (live_ && platform::seconds() - drawn_ >= REDRAW) draw(false);
}

void Progress::mismatch(word address, word expected, word found) {
  if (mismatches_.size() < KEPT) mismatches_.push_back({address, expected, found});
  ++mismatchcount_;
}

void Progress::show(bool live, bool shown) {
  live_ = live && shown;
  shown_ = shown;
}

void Progress::beginphase(const char* name, unsigned total, const char* one, const char* many) {
  name_ = name;
  one_ = one;
  many_ = many;
  steps_ = 0;
  total_ = total;
  started_ = platform::seconds();
  if (live_) draw(false);
}

void Progress::endphase() {
  if (live_) draw(true);
  else if (shown_)
    platform::out("%s: %u de %u %s, %.1f s\n", name_, std::min(steps_, total_), total_, total_ == 1 ? one_ : many_,
                  platform::seconds() - started_);
}

void Progress::clearmismatches() {
  mismatches_.clear();
  mismatchcount_ = 0;
}
