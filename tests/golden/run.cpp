// One scenario run on the real binary, in a folder of its own: its keys
// typed as each screen comes (never on a guess of time), everything it
// leaves collected, and what legitimately varies masked: the folder's
// path, the build's date and time, the wall-clock seconds of the phase
// lines, the record's time and duration, the backups' time and process
// number.
#include <cctype>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "golden/golden.h"
#include "support/e2e.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace golden {

namespace {

// A screen or a run's end waits this long at most (VELKO_TEST_PATIENCE
// stretches it): only a run that hangs meets it.
constexpr int SCREEN_MS = 60000, END_MS = 120000;

// Processes are started one at a time: a pseudo-terminal is made
// close-on-exec only after it is opened, and a program spawned from
// another thread in between would hold a copy of it.
std::mutex STARTING;

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = 0; !what.empty() && (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

// Whether text at i has the form: A an upper-case letter, a a lower-case
// one, 9 a digit, _ a digit or a blank, + one digit or more; any other
// character itself. Its length, or 0.
size_t matches(const std::string& text, size_t i, const char* form) {
  size_t at = i;
  for (const char* f = form; *f; ++f) {
    if (at >= text.size()) return 0;
    char c = text[at];
    bool digit = c >= '0' && c <= '9';
    if (*f == '+') {
      if (!digit) return 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      continue;
    }
    bool ok = *f == 'A' ? c >= 'A' && c <= 'Z' : *f == 'a' ? c >= 'a' && c <= 'z' : *f == '9' ? digit
              : *f == '_' ? digit || c == ' ' : c == *f;
    if (!ok) return 0;
    ++at;
  }
  return at - i;
}

// Every stretch of text of the form replaced with with.
std::string maskform(const std::string& text, const char* form, const std::string& with) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (size_t n = matches(text, i, form)) {
      out += with;
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// A JSON field's value (up to its comma or brace) replaced.
std::string maskfield(std::string text, const std::string& field, const std::string& with) {
  const std::string key = "\"" + field + "\":";
  for (size_t at = 0; (at = text.find(key, at)) != std::string::npos;) {
    at += key.size();
    size_t end = text.find_first_of(",}\n", at);
    if (end == std::string::npos) end = text.size();
    text.replace(at, end - at, with);
    at += with.size();
  }
  return text;
}

// A note of the state folder about a port: its prefix, then a hash of the
// port's name, which holds the scenario's folder ("bloqueo-9eb85db182360dc7").
std::string maskhash(std::string text, const std::string& prefix) {
  for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos;) {
    at += prefix.size();
    size_t n = 0;
    while (at + n < text.size() && n < 16 && std::isxdigit(static_cast<unsigned char>(text[at + n]))) ++n;
    if (n == 16) text.replace(at, n, "<port>");
  }
  return text;
}

}  // namespace

std::string masked(const std::string& text, const std::string& dir) {
  std::string t = replaced(text, dir, "$DIR");
  t = maskhash(maskhash(t, "pendiente-"), "bloqueo-");
  t = maskform(t, "Aaa _9 9999 99:99:99", "<build stamp>");
  t = maskform(t, "99999999T999999.999999999-+", "<time>-<pid>");
  t = maskform(t, "99999999T999999-+", "<time>-<pid>");
  t = maskfield(t, "time", "\"T\"");
  t = maskfield(t, "duration_s", "T");
  return untimed(t);
}

namespace {

// Several ports' lines, each port's together in its order: the ports run
// at once, and which of them writes a line first is the scheduler's.
std::string byport(const std::string& text) {
  std::vector<std::pair<int, std::string>> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    size_t lpt = line.find("LPT");
    int port = lpt != std::string::npos && lpt + 3 < line.size() ? line[lpt + 3] - '0' : 0;
    lines.push_back({port >= 1 && port <= 3 ? port : 0, line});
    start = end;
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& l : lines) out += l.second;
  return out;
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code e;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, e); !e && it != std::filesystem::end(it);
       it.increment(e)) {
    if (!it->is_regular_file(e)) continue;
    files[std::filesystem::relative(it->path(), dir, e).string()] = readfile(it->path().string());
  }
  return files;
}

void putchip(const std::string& dir, const Step& step) {
  const std::string next = dir + "/next.hex", chip = dir + "/chip.hex";
  if (FILE* f = std::fopen(next.c_str(), "wb")) {
    std::fwrite(step.text.data(), 1, step.text.size(), f);
    std::fclose(f);
  }
  std::rename(next.c_str(), chip.c_str());
  if (step.type.empty()) std::remove((chip + ".type").c_str());
  else if (FILE* f = std::fopen((chip + ".type").c_str(), "wb")) {
    std::fprintf(f, "%s\n", step.type.c_str());
    std::fclose(f);
  }
}

}  // namespace

Outcome run(const Scenario& s, const std::string& binary) {
  Outcome o;
  TempDir dir;
  const std::string& d = dir.path();
  for (const auto& [name, text] : s.files) dir.write(name, text);
  if (!s.start.empty()) dir.write("chip.hex", s.start);
  const std::map<std::string, std::string> before = snapshot(d);

  std::map<std::string, std::string> env = {
      {"VKSIM", "chip.hex"}, {"VKCHIP", s.chip}, {"XDG_STATE_HOME", d + "/state"}, {"COLUMNS", ""}};
  if (s.trace) env["VKTRACE"] = "trace.vcd";
  for (const auto& [name, value] : s.env) env[name] = value;

  if (s.args.empty()) {
    PtyOptions p;
    p.env = env;
    p.binary = binary;
    p.cwd = d;
    p.keyboardpipe = s.keyboardpipe;
    std::unique_lock<std::mutex> lock(STARTING);
    PtySession t(p);
    lock.unlock();
    for (const Step& step : s.steps) {
      if (!o.problem.empty()) break;
      switch (step.kind) {
        case Step::Wait:
          if (!t.waitfor(step.text, SCREEN_MS)) o.problem = "the terminal never showed «" + step.text + "»";
          break;
        case Step::Keys: t.type(step.text); break;
        case Step::Line:
          if (!t.waitlinemode(SCREEN_MS)) o.problem = "the terminal never went to line mode";
          t.type(step.text + "\r");
          break;
        case Step::Swap: putchip(d, step); break;
        case Step::Close: t.closekeyboard(); break;
      }
    }
    o.status = o.problem.empty() ? t.waitexit(END_MS) : -1;
    if (o.status < 0 && o.problem.empty()) o.problem = "the program did not end";
    // Everything the terminal got: each call reads what has come so far.
    for (size_t had = 1; had != o.out.size();) {
      had = o.out.size();
      o.out = t.output();
    }
  } else {
    RunOptions r;
    r.env = env;
    r.binary = binary;
    r.cwd = d;
    r.stdinpipe = !s.steps.empty();
    std::unique_lock<std::mutex> lock(STARTING);
    Child c(s.args, r);
    lock.unlock();
    for (const Step& step : s.steps) {
      if (!o.problem.empty()) break;
      switch (step.kind) {
        case Step::Wait:
          if (!c.waitout(step.text, SCREEN_MS)) o.problem = "standard output never showed «" + step.text + "»";
          break;
        case Step::Keys: c.send(step.text); break;
        case Step::Line: c.send(step.text + "\n"); break;
        case Step::Swap: putchip(d, step); break;
        case Step::Close: c.closein(); break;
      }
    }
    Ran ran = c.wait(END_MS);
    o.status = ran.status;
    o.out = ran.out;
    o.err = ran.err;
  }

  o.out = masked(o.out, d);
  o.err = masked(o.err, d);
  if (s.byport) {
    o.out = byport(o.out);
    o.err = byport(o.err);
  }
  std::map<std::string, std::string> after = snapshot(d);
  auto take = [&](const std::string& name, std::string& into) {
    auto it = after.find(name);
    into = it == after.end() ? "\x01none" : std::move(it->second);
    if (it != after.end()) after.erase(it);
  };
  take("chip.hex", o.chip);
  if (s.trace) take("trace.vcd", o.trace);
  for (const auto& [name, text] : after) {
    auto was = before.find(name);
    if (was != before.end() && was->second == text) continue;
    std::string shown = masked(text, d);
    o.files[masked(name, d)] = s.byport ? byport(shown) : shown;
  }
  for (const auto& [name, text] : before)
    if (name != "chip.hex" && !after.count(name)) o.removed.push_back(name);
  return o;
}

}  // namespace golden
