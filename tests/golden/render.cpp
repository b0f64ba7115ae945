// An outcome as text: one section per artefact, each line of it after "| ".
// Bytes that are no printable UTF-8 are written \xNN, so that every output
// is kept exactly and the file stays text.
//
// The compact form (recorded) keeps the screens, the status and every
// text file whole. A HEX file (the chip file, a read, a backup) is its
// words, runs of one value folded, and its digest; GTKWave's view of the
// trace, the lines velko writes before the save file it has built in and
// its digest. The signal trace is
// read frame by frame: a frame ends where the chip's side of the trace
// names what it took (a command, a data word, a violation). One line holds
// the frames at one address of the chip, each with its time since the one
// before ended and its name, and a hash of every change in them at its
// time; lines alike but for addresses moving by a step fold, so that a
// blank check of an erased chip takes a few lines; the digest of the whole
// comes last. Any change to the trace changes the line of its frame, and a
// digest comes after what it covers, so that the first difference shows
// where a change is. The full form (for scripts/compare) keeps every
// artefact whole, the trace as each time's changes with the time since the
// one before.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "cli/sha256.h"
#include "golden/golden.h"
#include "platform/trace/vcd.h"
#include "support/e2e.h"

namespace golden {

namespace {

// ---- Text ----

// The length of the UTF-8 character at text[i], 0 where it is none.
size_t utf8length(const std::string& text, size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

std::string escaped(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    auto c = static_cast<unsigned char>(line[i]);
    size_t n = utf8length(line, i);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (n == 0 || c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
      ++i;
    } else {
      out += line.substr(i, n);
      i += n;
    }
  }
  return out;
}

struct Writer {
  Rendered r;
  void line(std::string text, Rendered::Span span = {}) {
    r.lines.push_back(std::move(text));
    r.spans.push_back(span);
  }
  void section(const std::string& name) { line("=== " + name); }
  void text(const std::string& body) {
    if (body.empty()) {
      line("(empty)");
      return;
    }
    size_t start = 0;
    while (start < body.size()) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) {
        line("| " + escaped(body.substr(start)));
        line("(no line end)");
        return;
      }
      line("| " + escaped(body.substr(start, end - start)));
      start = end + 1;
    }
  }
};

std::string format(const char* form, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, form, values...);
  return text;
}

// ---- HEX files ----

// The words by address, eight a line; a run of eight or more of one value
// is one line with its range.
void words(Writer& w, const std::map<unsigned, unsigned>& all) {
  std::vector<std::pair<unsigned, unsigned>> v(all.begin(), all.end());
  std::string pending;
  unsigned count = 0;
  auto flush = [&] {
    if (count) w.line("| " + pending);
    pending.clear();
    count = 0;
  };
  for (size_t i = 0; i < v.size();) {
    size_t j = i;
    while (j + 1 < v.size() && v[j + 1].first == v[j].first + 1 && v[j + 1].second == v[i].second) ++j;
    if (j - i + 1 >= 8) {
      flush();
      w.line("| " + format("%04X-%04X  %04X", v[i].first, v[j].first, v[i].second));
      i = j + 1;
      continue;
    }
    if (count == 8 || (count && v[i].first != v[i - 1].first + 1)) flush();
    if (!count) pending = format("%04X ", v[i].first);
    pending += format(" %04X", v[i].second);
    ++count;
    ++i;
  }
  flush();
}

bool ishex(const std::string& text, std::map<unsigned, unsigned>& all) {
  std::string problem;
  return !text.empty() && text[0] == ':' && hexwords(text, all, problem);
}

// GTKWave's view of the trace: what velko writes before the save file it
// has built in, which follows it whole.
bool isview(const std::string& body, std::string& head) {
  const std::string save = platform::GTKWAVE_SAVEFILE;
  if (body.rfind(platform::VcdWriter::VIEWMARK, 0) != 0 || body.size() < save.size() ||
      body.compare(body.size() - save.size(), save.size(), save) != 0)
    return false;
  head = body.substr(0, body.size() - save.size());
  return true;
}

void file(Writer& w, const std::string& name, const std::string& body, bool full) {
  std::map<unsigned, unsigned> all;
  std::string head;
  if (!full && isview(body, head)) {
    w.section(name + " (GTKWave's view: what comes before the built-in save file, and digest)");
    w.text(head);
    w.line("| sha256 " + sha256hex(body) + ", " + std::to_string(body.size()) + " bytes");
    return;
  }
  if (full || !ishex(body, all)) {
    w.section(name);
    w.text(body);
    return;
  }
  w.section(name + " (HEX: its words and digest)");
  words(w, all);
  w.line("| sha256 " + sha256hex(body) + ", " + std::to_string(body.size()) + " bytes");
}

// ---- The signal trace ----

struct Var {
  std::string name;  // scope.name where two scopes share the name
  bool text = false;
  bool vpp = false;  // the programming voltage: a change of it starts a line
};

struct Change {
  const Var* var;
  std::string_view value;  // as the trace writes it: "1", "b00000001", "sload_program@0x0005"
};

// One time and its changes; where its lines lie in the trace.
struct Stamp {
  uint64_t ns = 0;
  std::vector<Change> changes;
  size_t begin = 0, end = 0;
};

struct Vcd {
  std::vector<std::string> header;
  std::map<std::string, Var, std::less<>> vars;  // by identifier
  size_t body = 0;                              // where the first time begins
  bool ok = false;
};

Vcd declarations(const std::string& text) {
  Vcd v;
  std::string scope;
  std::map<std::string, int> names;
  std::vector<std::pair<std::string, std::string>> declared;  // identifier, scope
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    v.header.push_back(line);
    std::istringstream words(line);
    std::string first, type, width, id, name;
    words >> first;
    if (first == "$scope") {
      words >> type >> scope;
    } else if (first == "$var" && (words >> type >> width >> id >> name)) {
      v.vars[id] = {name, type == "string", name == "pin4_vpp"};
      declared.push_back({id, scope});
      ++names[name];
    } else if (first == "$enddefinitions") {
      v.body = std::min(at, text.size());
      v.ok = true;
      break;
    }
  }
  for (const auto& [id, in] : declared)
    if (names[v.vars[id].name] > 1) v.vars[id].name = in + "." + v.vars[id].name;
  return v;
}

// Calls each(stamp) for every time whose lines lie in text[from, to), in
// order; false for a line that is no change of a declared variable.
template <typename Each>
bool stamps(const Vcd& v, const std::string& text, size_t from, size_t to, Each each) {
  Stamp s;
  bool open = false;
  for (size_t at = from; at < to;) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos || end > to) end = to;
    std::string_view line(text.data() + at, end - at);
    size_t next = std::min(end + 1, to);
    if (line.empty() || line == "$dumpvars" || line == "$end") {
      at = next;
      continue;
    }
    if (line[0] == '#') {
      if (open) each(s);
      s.changes.clear();
      s.ns = std::strtoull(std::string(line.substr(1)).c_str(), nullptr, 10);
      s.begin = at;
      open = true;
    } else {
      if (!open) {
        s.begin = at;
        open = true;
      }
      std::string_view value, id;
      if (line[0] == 'b' || line[0] == 's' || line[0] == 'r') {
        size_t space = line.rfind(' ');
        if (space == std::string_view::npos) return false;
        value = line.substr(0, space);
        id = line.substr(space + 1);
      } else {
        value = line.substr(0, 1);
        id = line.substr(1);
      }
      auto var = v.vars.find(id);
      if (var == v.vars.end()) return false;
      s.changes.push_back({&var->second, value});
    }
    s.end = next;
    at = next;
  }
  if (open) each(s);
  return true;
}

// Nanoseconds in µs: "3", "0.5", "10001.25".
std::string micro(uint64_t ns) {
  std::string text = format("%llu.%03llu", (unsigned long long)(ns / 1000), (unsigned long long)(ns % 1000));
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// One time's changes: "+1 pin1_strobe=1 pin12_clock=1", the time since the
// one before.
std::string stampline(const Stamp& s, uint64_t previous) {
  std::string out = "+" + micro(s.ns - previous);
  for (const Change& c : s.changes) {
    const std::string& name = c.var->name;
    if (c.var->text) out += " " + name + "=\"" + std::string(c.value.substr(1)) + "\"";
    else out += " " + name + "=" + std::string(c.value[0] == 'b' ? c.value.substr(1) : c.value);
  }
  return escaped(out);
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = 0; !what.empty() && (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

constexpr uint64_t FNV = 1469598103934665603ull;
uint64_t fnv(std::string_view text, uint64_t h = FNV) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// A line without its addresses (@0x1234), and those addresses.
std::string unaddressed(const std::string& line, std::vector<long>& addresses) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    if (line.compare(i, 3, "@0x") == 0 && i + 7 <= line.size()) {
      addresses.push_back(std::strtol(line.substr(i + 3, 4).c_str(), nullptr, 16));
      out += "@";
      i += 7;
    } else {
      out += line[i++];
    }
  }
  return out;
}

// Lines folded where a block of up to eight of them repeats, each time
// alike but for its addresses, which move by one step each time.
void folded(Writer& w, const std::vector<std::string>& lines, const std::vector<Rendered::Span>& spans) {
  const size_t n = lines.size();
  std::vector<std::string> shape(n);
  std::vector<std::vector<long>> at(n);
  for (size_t i = 0; i < n; ++i) shape[i] = unaddressed(lines[i], at[i]);
  // Whether block b (p lines) is block a moved by step × k.
  auto same = [&](size_t a, size_t b, size_t p, long step, long k) {
    for (size_t j = 0; j < p; ++j) {
      if (shape[a + j] != shape[b + j] || at[a + j].size() != at[b + j].size()) return false;
      for (size_t m = 0; m < at[a + j].size(); ++m)
        if (at[b + j][m] - at[a + j][m] != step * k) return false;
    }
    return true;
  };
  for (size_t i = 0; i < n;) {
    size_t bestp = 0, bestr = 0;
    long beststep = 0;
    for (size_t p = 1; p <= 8 && i + 2 * p <= n; ++p) {
      long step = 0;
      for (size_t j = 0; j < p; ++j)
        if (!at[i + j].empty() && at[i + p + j].size() == at[i + j].size()) {
          step = at[i + p + j][0] - at[i + j][0];
          break;
        }
      size_t r = 1;
      while (i + (r + 1) * p <= n && same(i, i + r * p, p, step, long(r))) ++r;
      if (r < (p == 1 ? 3u : 2u)) continue;
      if (r * p > bestr * bestp) {
        bestp = p;
        bestr = r;
        beststep = step;
      }
    }
    if (!bestp) {
      w.line("| " + lines[i], spans[i]);
      ++i;
      continue;
    }
    for (size_t j = 0; j < bestp; ++j) w.line("| " + lines[i + j], spans[i + j]);
    std::string what = bestp == 1 ? "the line above" : "the " + std::to_string(bestp) + " lines above";
    std::string moved = beststep ? format(", addresses %+ld each time", beststep) : "";
    w.line("| × " + std::to_string(bestr) + ": " + what + moved);
    i += bestr * bestp;
  }
}

// A frame: the times from the one after the frame before through the one
// at which the chip's side names what it took (a command, a data word, a
// violation).
struct Frame {
  size_t begin = 0, end = 0;  // its lines in the trace
  uint64_t at = 0;            // its last time
  std::string names;          // what the chip took; "" for the changes after the last frame
  long address = -1;          // the chip's address counter, where the names give it
  bool entry = false;         // the programming voltage changed in it
  uint64_t hash = FNV;        // of every change in it, at its time from its first
};

void trace(Writer& w, const std::string& body, bool full) {
  Vcd v = declarations(body);
  std::vector<Frame> all;
  size_t times = 0, changes = 0;
  uint64_t end = 0, first = 0;
  bool open = false;
  std::vector<std::string> fulllines;
  uint64_t previous = 0;
  bool read = v.ok && stamps(v, body, v.body, body.size(), [&](const Stamp& s) {
    ++times;
    changes += s.changes.size();
    end = s.ns;
    if (full) {
      fulllines.push_back("| " + stampline(s, previous));
      previous = s.ns;
      return;
    }
    if (!open) {
      all.push_back({});
      all.back().begin = s.begin;
      first = s.ns;
      open = true;
    }
    Frame& f = all.back();
    f.hash = fnv("#" + std::to_string(s.ns - first), f.hash);
    bool named = false;
    for (const Change& c : s.changes) {
      f.hash = fnv(c.var->text ? std::string_view("s") : c.value, fnv(c.var->name, f.hash));
      if (c.var->vpp) f.entry = true;
      if (!c.var->text) continue;
      named = true;
      std::string text(c.value.substr(1));
      std::vector<long> addresses;
      unaddressed(text, addresses);
      if (!addresses.empty() && f.address < 0) f.address = addresses[0];
      bool plain = c.var->name == "command" || c.var->name == "data_word";
      f.names += (f.names.empty() ? "" : " ") + (plain ? "" : c.var->name + "=") + text;
    }
    f.end = s.end;
    f.at = s.ns;
    if (named) open = false;
  });
  if (!read) {
    w.section("trace.vcd (not read as a trace)");
    w.text(body);
    return;
  }
  const std::string digest = "| sha256 " + sha256hex(body) + ", " + std::to_string(body.size()) + " bytes, " +
                             std::to_string(times) + " times, " + std::to_string(changes) + " changes, ends at " +
                             micro(end) + " µs";
  if (full) {
    w.section("trace.vcd (every change, each time since the one before)");
    w.line(digest);
    for (const std::string& h : v.header) w.line("| " + escaped(h));
    for (std::string& l : fulllines) w.line(std::move(l));
    return;
  }
  // The digest comes last: a change shows first where it happens.
  w.section("trace.vcd (its frames and digest)");
  // A line for the frames at one address (a new line too where the voltage
  // changes): each frame's time from the end of the one before and what the
  // chip took, then a hash of every change in them.
  w.line("| @address, then each frame: +µs since the frame before ended, what the chip took; #hash of its changes");
  std::vector<std::string> lines;
  std::vector<Rendered::Span> spans;
  uint64_t ended = 0;
  for (size_t i = 0; i < all.size();) {
    size_t j = i;
    while (j + 1 < all.size() && !all[j + 1].entry && all[i].address >= 0 && all[j + 1].address == all[i].address) ++j;
    std::string text = all[i].address >= 0 ? format("@0x%04lX", all[i].address) : "@-";
    uint64_t hash = FNV;
    spans.push_back({all[i].begin, all[j].end, ended});
    for (size_t k = i; k <= j; ++k) {
      const Frame& f = all[k];
      std::string names = f.names.empty() ? "(no frame)" : replaced(f.names, format("@0x%04lX", f.address), "");
      text += " +" + micro(f.at - ended) + " " + escaped(names);
      hash = fnv(format("%llx/%llu", (unsigned long long)f.hash, (unsigned long long)(f.at - ended)), hash);
      ended = f.at;
    }
    lines.push_back(text + format("  #%08llx", (unsigned long long)(hash & 0xFFFFFFFF)));
    i = j + 1;
  }
  folded(w, lines, spans);
  w.line(digest);
}

}  // namespace

Rendered render(const Scenario& s, const Outcome& o, bool full) {
  Writer w;
  if (!o.problem.empty()) {
    w.section("problem");
    w.text(o.problem + "\n");
  }
  w.section("status");
  w.text(std::to_string(o.status) + "\n");
  if (s.args.empty()) {
    w.section("terminal");
    w.text(o.out);
  } else {
    w.section("stdout");
    w.text(o.out);
    w.section("stderr");
    w.text(o.err);
  }
  for (const auto& [name, body] : o.files) file(w, name, body, full);
  for (const std::string& name : o.removed) w.section("removed: " + name);
  if (o.chip == "\x01none") w.section("chip.hex: none");
  else file(w, "chip.hex", o.chip, full);
  if (s.trace) {
    if (o.trace == "\x01none") w.section("trace.vcd: none");
    else trace(w, o.trace, full);
  }
  return w.r;
}

std::string spelled(const std::string& vcd, const Rendered::Span& span) {
  Vcd v = declarations(vcd);
  std::string out;
  uint64_t previous = span.after;
  if (v.ok)
    stamps(v, vcd, span.begin, span.end, [&](const Stamp& s) {
      out += stampline(s, previous) + "\n";
      previous = s.ns;
    });
  return out;
}

}  // namespace golden
