#include "platform/trace/vcd.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "platform/console/charset.h"
#include "platform/process/shutdown.h"

namespace platform {

namespace {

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
  int fd;
  if (Why why = startoutput(path, fd)) {
    problem = traceof(path) + (why.code == NOTREGULAR ? ": " : ": no se puede escribir: ") + spanishreason(why);
    return nullptr;
  }
  return std::unique_ptr<VcdWriter>(new VcdWriter(fd, path, format));
}

VcdWriter::~VcdWriter() { close(); }

int VcdWriter::declare(const std::string& scope, const std::string& name, const char* type, int width) {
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
  drain_ = std::make_unique<Drain>(fd_, traceof(path_));
  started_ = true;
  return true;
}

void VcdWriter::at(uint64_t ns) {
  uint64_t stamp = format_ == TraceFormat::Sigrok ? ns / 1000 : ns;
  if (stamp <= now_) return;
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
  for (int i = s.width - 1; i >= 0; --i) bits += (value >> i) & 1 ? '1' : '0';
  if (!started_ || closed_ || bits == s.value) return;
  s.value = bits;
  at(ns);
  change(id, bits + " ");
}

void VcdWriter::settext(uint64_t ns, int id, const std::string& value) {
  if (id < 0 || !started_ || closed_) return;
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
  if (!complete_) failexit(2);
  return complete_;
}

}  // namespace platform
