#include "platform/trace/vcd.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/files/records.h"
#include "platform/process/shutdown.h"

namespace platform {

const char* const VcdWriter::VIEWMARK = "[*] velko's view of a signal trace, written at the end of its run";

namespace {

// The view's wave pane: its window, 1400 pixels wide ([size] in the save
// file), less the tree of signals (sst_width, 220), their names
// (signals_width, 260), the panes' borders and the scroll bar, leaves the
// waves about 780 (GTKWave 3.3 under Debian 12's default theme); the run
// is fitted into a little less, so that its end shows whatever the theme.
constexpr double VIEWPIXELS = 720;
// GTKWave's zoom z: 2^-z time units a frame of 200 pixels.
constexpr double FRAMEPIXELS = 200;

std::string viewof(const std::string& path) { return "vista de GTKWave " + shownname(path); }

// A path as the save file names it: absolute, so that GTKWave finds the
// trace from any folder; "" where a line end in it would end the line.
std::string absolute(const std::string& path) {
  if (path.find('\n') != std::string::npos) return "";
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return "";
  return std::string(cwd) + "/" + path;
}

// Handed to the drain once this much is waiting, or at the first change
// after a pause of a millisecond (a programming cycle, a key wait): a
// killed run loses at most what came since.
constexpr size_t FLUSH_BYTES = 64 * 1024;
constexpr uint64_t FLUSH_PAUSE_NS = 1'000'000;

// As the messages name it (CP437).
std::string traceof(const std::string& path) { return "archivo de traza " + shownname(path); }

}  // namespace

std::unique_ptr<VcdWriter> VcdWriter::create(const std::string& path, const std::vector<RunFile>& others,
                                             std::string& problem, TraceFormat format) {
  // Replacing one of them with a trace would lose it.
  for (const RunFile& other : others) {
    if (samefile(path, other.path)) {
      problem = traceof(path) + ": es " + other.role;
      return nullptr;
    }
  }
  // Judged before the view, and replaced only once both may be written.
  if (Why why = canwriteoutput(path, false)) {
    problem = traceof(path) + (why.code == NOTREGULAR ? ": " : ": no se puede escribir: ") + spanishreason(why);
    return nullptr;
  }
  std::string view;
  if (format == TraceFormat::Full) {
    view = viewpath(path);
    std::vector<RunFile> files = others;
    files.push_back({path, "el archivo de traza"});
    for (const RunFile& other : files) {
      if (samefile(view, other.path)) {
        problem = viewof(view) + ": es " + other.role;
        return nullptr;
      }
    }
    if (Why why = canwriteoutput(view, false)) {
      problem = viewof(view) + (why.code == NOTREGULAR ? ": " : ": no se puede escribir: ") + spanishreason(why);
      return nullptr;
    }
    // One the user saved from GTKWave, or any other file, is theirs.
    std::string bytes;
    int read = readwhole(view, bytes);
    if (read != ENOENT && (read != 0 || bytes.substr(0, bytes.find('\n')) != VIEWMARK)) {
      error("%s: %s", viewof(view).c_str(), "no la escribió velko: se deja como está"_cp);
      view.clear();
    }
  }
  int fd;
  if (Why why = startoutput(path, fd)) {
    problem = traceof(path) + (why.code == NOTREGULAR ? ": " : ": no se puede escribir: ") + spanishreason(why);
    return nullptr;
  }
  auto writer = std::unique_ptr<VcdWriter>(new VcdWriter(fd, path, format));
  writer->view_ = view;
  return writer;
}

std::string VcdWriter::viewpath(const std::string& trace) {
  const std::string vcd = ".vcd";
  if (trace.size() > vcd.size() && trace.compare(trace.size() - vcd.size(), vcd.size(), vcd) == 0)
    return trace.substr(0, trace.size() - vcd.size()) + ".gtkw";
  return trace + ".gtkw";
}

// The save file, with the trace it shows and the zoom that fits the run
// (the trace's time unit is the nanosecond).
bool VcdWriter::writeview() {
  std::string text = VIEWMARK;
  text += "\n[*] (gtkwave opens it, and the trace it names, from any folder)\n";
  std::string dump = absolute(path_), save = absolute(view_);
  if (!dump.empty() && !save.empty()) {
    text += "[dumpfile] \"" + dump + "\"\n";
    text += "[savefile] \"" + save + "\"\n";
  }
  char zoom[64];
  std::snprintf(zoom, sizeof zoom, "*%.6f -1\n", std::log2(VIEWPIXELS / (FRAMEPIXELS * double(now_ > 0 ? now_ : 1))));
  text += zoom;
  text += GTKWAVE_SAVEFILE;
  if (Why why = writeoutput(view_, text, false)) {
    error("%s: no se puede escribir: %s", viewof(view_).c_str(), spanishreason(why).c_str());
    return false;
  }
  return true;
}

VcdWriter::~VcdWriter() { close(); }

int VcdWriter::declare(const std::string& scope, const std::string& name, const char* type, int width) {
  // The type is tested as well as the width, because strings and events are also declared with
  // width 1.
  if (format_ == TraceFormat::Sigrok && (std::strcmp(type, "wire") != 0 || width != 1)) return -1;
  signals_.push_back({scope, name, type, width, ""});
  return int(signals_.size() - 1);
}

int VcdWriter::wire(const std::string& scope, const std::string& name, int width) {
  return declare(scope, name, "wire", width);
}
int VcdWriter::text(const std::string& scope, const std::string& name) { return declare(scope, name, "string", 1); }
int VcdWriter::event(const std::string& scope, const std::string& name) { return declare(scope, name, "event", 1); }

// Identifiers are printable ASCII from '!' to '~', in base 94.
std::string VcdWriter::code(int id) const {
  // The lowest digit comes first: id 0 gives "!", id 93 gives "~", and id 94 gives "!" followed by
  // '"'. The loop runs at least once so that id 0 still gets a character.
  std::string s;
  do {
    s += char('!' + id % 94);
    id /= 94;
  } while (id > 0);
  return s;
}

bool VcdWriter::start(std::string& problem) {
  out_ += format_ == TraceFormat::Sigrok ? "$version velko $end\n$timescale 1us $end\n"
                                         : "$version velko $end\n$timescale 1ns $end\n";
  std::string scope;
  for (size_t i = 0; i < signals_.size(); ++i) {
    const Signal& s = signals_[i];
    // A module opens whenever the scope differs from the previous signal's, so a scope that came
    // back later would be opened a second time.
    if (s.scope != scope) {
      if (!scope.empty()) out_ += "$upscope $end\n";
      scope = s.scope;
      out_ += "$scope module " + scope + " $end\n";
    }
    out_ += "$var " + s.type + " " + std::to_string(s.width) + " " + code(int(i)) + " " + s.name + " $end\n";
  }
  if (!scope.empty()) out_ += "$upscope $end\n";
  out_ += "$enddefinitions $end\n#0\n";
  // The reader takes an unknown level as low: sigrok's form begins with
  // each wire's first change.
  if (format_ == TraceFormat::Full) {
    out_ += "$dumpvars\n";
    for (size_t i = 0; i < signals_.size(); ++i) {
      Signal& s = signals_[i];
      if (s.type != "wire") continue;
      // Remembered as the last value written, so a first level of 'x' adds nothing to the file.
      s.value = s.width == 1 ? "x" : "bx";
      out_ += (s.width == 1 ? s.value : s.value + " ") + code(int(i)) + "\n";
    }
    out_ += "$end\n";
  }
  // Written here, before anything is traced: a file that takes nothing
  // stops the program before its first screen.
  if (int error = writefully(fd_, out_.data(), out_.size())) {
    problem = traceof(path_) + ": no se puede escribir: " + systemreason(error);
    return false;
  }
  out_.clear();
  // From here the drain closes the descriptor. After a failure above, started_ stays false and
  // close() does it instead.
  drain_ = std::make_unique<Drain>(fd_, traceof(path_));
  started_ = true;
  return true;
}

void VcdWriter::at(uint64_t ns) {
  uint64_t stamp = format_ == TraceFormat::Sigrok ? ns / 1000 : ns;
  // No new time line: the change joins the block of the current time. In sigrok's form 2900 ns
  // after 2500 ns is still 2.
  if (stamp <= now_) return;
  // Flushed before the new time line goes in, so what is handed over ends with a finished block.
  // The subtraction cannot wrap, as a stamp beyond now_ means ns is beyond nowns_.
  if (out_.size() >= FLUSH_BYTES || ns - nowns_ >= FLUSH_PAUSE_NS) flush();
  now_ = stamp;
  nowns_ = ns;
  out_ += '#';
  out_ += std::to_string(stamp);
  out_ += '\n';
}

void VcdWriter::at(uint64_t ns, Signal& s) {
  at(ns);
  if (format_ != TraceFormat::Sigrok) return;
  // For one wire changing at 5200 and 5700 ns, the first change goes under #5 and the second under
  // #6. now_ then runs ahead of the real time, and later changes join it until the clock passes
  // it. The initial UINT64_MAX keeps a first change from matching.
  if (s.stamp == now_) {
    out_ += '#';
    out_ += std::to_string(++now_);
    out_ += '\n';
  }
  s.stamp = now_;
}

void VcdWriter::change(int id, const std::string& value) {
  out_ += value;
  out_ += code(id);
  out_ += '\n';
}

void VcdWriter::level(uint64_t ns, int id, char value) {
  if (id < 0) return;
  Signal& s = signals_[id];
  if (!started_ || closed_ || (s.value.size() == 1 && s.value[0] == value)) return;
  s.value.assign(1, value);
  at(ns, s);
  change(id, s.value);
}

void VcdWriter::vector(uint64_t ns, int id, unsigned value) {
  if (id < 0) return;
  Signal& s = signals_[id];
  std::string bits = "b";
  // Highest bit first, at the signal's full width: 5 in 8 bits becomes "b00000101". Bits above the
  // width are dropped.
  for (int i = s.width - 1; i >= 0; --i) bits += (value >> i) & 1 ? '1' : '0';
  if (!started_ || closed_ || bits == s.value) return;
  s.value = bits;
  at(ns);
  change(id, bits + " ");
}

void VcdWriter::settext(uint64_t ns, int id, const std::string& value) {
  if (id < 0 || !started_ || closed_) return;
  // A blank separates the value from the identifier, so none may remain inside it: "a b" is
  // written as "sa_b". Bytes above 0x7F also become '_', whether char is signed (below ' ') or not
  // (above '~').
  std::string s = "s" + (value.empty() ? std::string("-") : value);
  for (char& c : s)
    if (c <= ' ' || c > '~') c = '_';
  at(ns);
  change(id, s + " ");
}

void VcdWriter::trigger(uint64_t ns, int id) {
  if (id < 0 || !started_ || closed_) return;
  at(ns);
  change(id, "1");
}

// put() leaves out_ empty whether it queues the lines or drops them. It needs the drain, which
// exists once start() has succeeded.
void VcdWriter::flush() { drain_->put(out_); }

bool VcdWriter::close() {
  if (closed_) return complete_;
  closed_ = true;
  if (!started_) {
    ::close(fd_);
    return complete_;
  }
  // Appended piece by piece: at -O2 GCC 12 warns falsely of overlapping
  // copies (-Wrestrict, inside std::string's _M_replace) on a literal added
  // to a temporary string.
  if (format_ == TraceFormat::Sigrok) {
    out_ += '#';
    out_ += std::to_string(now_ + 1);
    out_ += '\n';
  }
  flush();
  complete_ = drain_->finish();
  if (complete_ && !view_.empty()) complete_ = writeview();
  if (!complete_) failexit(2);
  return complete_;
}

}  // namespace platform
