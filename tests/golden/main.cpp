// velko-golden: runs every scenario on a velko binary, several at once,
// and holds what each one outputs against the recorded text, records it,
// or writes it whole for scripts/compare.
//
//   velko-golden check  [--binary B] [--jobs N] RECORDED [NAME...]
//   velko-golden record [--binary B] [--jobs N] RECORDED [NAME...]
//   velko-golden full   [--binary B] [--jobs N] FOLDER [NAME...]
//   velko-golden list
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "golden/golden.h"
#include "support/e2e.h"

extern char** environ;

namespace {

using namespace golden;

int usage() {
  std::fprintf(stderr,
               "usage: velko-golden check|record|full [--binary VELKO] [--jobs N] FOLDER [SCENARIO...]\n"
               "       velko-golden list\n");
  return 2;
}

// What the caller's environment sets for velko is no scenario's: every
// run starts from the same.
void cleanenvironment() {
  std::vector<std::string> names;
  for (char** e = environ; *e; ++e) {
    std::string name(*e, std::strcspn(*e, "="));
    bool theirs = name.rfind("VK", 0) == 0 || name.rfind("LC_", 0) == 0 ||
                  (name.rfind("VELKO", 0) == 0 && name != "VELKO_TEST_PATIENCE");
    if (theirs || name == "COLUMNS" || name == "LINES" || name == "TERM" || name == "LANG" || name == "XDG_STATE_HOME")
      names.push_back(name);
  }
  for (const std::string& name : names) unsetenv(name.c_str());
}

std::string joined(const Rendered& r) {
  std::string out;
  for (const std::string& line : r.lines) out += line + "\n";
  return out;
}

std::vector<std::string> splitlines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The first place where the recorded lines and these differ: its section,
// the first hunk of a line diff there with a few lines around it, and
// every change with its time of what the first new line stands for.
struct Report {
  std::string head;    // one line: what differs, and where first
  std::string hunk;    // the lines around the first difference
  std::string detail;  // every change of what its first new line stands for
};

Report firstdifference(const std::vector<std::string>& want, const Rendered& got, const Outcome& o) {
  const auto& have = got.lines;
  size_t p = 0;
  while (p < want.size() && p < have.size() && want[p] == have[p]) ++p;
  std::string section = "(before any section)";
  for (size_t i = 0; i <= p && i < have.size(); ++i)
    if (have[i].rfind("=== ", 0) == 0) section = have[i].substr(4);
  // A diff of the next lines on each side, by their longest common
  // subsequence.
  const size_t WINDOW = 400, CONTEXT = 3, MOST = 24;
  const size_t n = std::min(want.size() - p, WINDOW), m = std::min(have.size() - p, WINDOW);
  std::vector<std::vector<uint16_t>> lcs(n + 1, std::vector<uint16_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = want[p + i] == have[p + j] ? uint16_t(lcs[i + 1][j + 1] + 1) : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  Report r;
  r.head = "first at line " + std::to_string(p + 1) + ", in " + section;
  std::string out;
  for (size_t i = p > CONTEXT ? p - CONTEXT : 0; i < p; ++i) out += "     " + have[i] + "\n";
  size_t i = 0, j = 0, shown = 0, same = 0, firstnew = SIZE_MAX;
  while ((i < n || j < m) && shown < MOST && same < CONTEXT) {
    if (i < n && j < m && want[p + i] == have[p + j]) {
      out += "     " + have[p + j] + "\n";
      ++i, ++j, ++same;
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      out += "  -  " + want[p + i++] + "\n";
      same = 0;
    } else {
      const Rendered::Span& span = got.spans[p + j];
      if (firstnew == SIZE_MAX && span.end > span.begin) firstnew = p + j;
      out += "  +  " + have[p + j++] + "\n";
      same = 0;
    }
    ++shown;
  }
  r.hunk = out + "  (- recorded, + now; the first difference only)\n";
  if (firstnew != SIZE_MAX) {
    const size_t MOSTCHANGES = 120;
    r.detail = "  line " + std::to_string(firstnew + 1) +
               " now stands for these changes, each with its time since the one before (µs):\n";
    std::vector<std::string> detail = splitlines(spelled(o.trace, got.spans[firstnew]));
    for (size_t k = 0; k < detail.size() && k < MOSTCHANGES; ++k) r.detail += "     " + detail[k] + "\n";
    if (detail.size() > MOSTCHANGES) r.detail += "     ... " + std::to_string(detail.size() - MOSTCHANGES) + " more\n";
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  std::string binary = VELKO_BINARY, folder;
  // As many at once as the CPUs this process may run on.
  cpu_set_t cpus;
  unsigned jobs = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? unsigned(CPU_COUNT(&cpus)) : 2;
  std::set<std::string> chosen;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--binary" && i + 1 < argc) binary = argv[++i];
    else if (a == "--jobs" && i + 1 < argc) jobs = unsigned(std::max(1, std::atoi(argv[++i])));
    else if (a.rfind("--", 0) == 0) return usage();
    else if (folder.empty() && mode != "list") folder = a;
    else chosen.insert(a);
  }
  if (mode != "check" && mode != "record" && mode != "full" && mode != "list") return usage();
  if (mode != "list" && folder.empty()) return usage();
  cleanenvironment();

  std::vector<Scenario> all = scenarios();
  if (mode == "list") {
    for (const Scenario& s : all) std::printf("%s\n", s.name.c_str());
    return 0;
  }
  std::vector<const Scenario*> todo;
  std::set<std::string> names;
  for (const Scenario& s : all) {
    if (!names.insert(s.name).second) {
      std::fprintf(stderr, "velko-golden: two scenarios are named %s\n", s.name.c_str());
      return 2;
    }
    if (chosen.empty() || chosen.count(s.name)) todo.push_back(&s);
  }
  for (const std::string& name : chosen)
    if (!names.count(name)) {
      std::fprintf(stderr, "velko-golden: no scenario is named %s\n", name.c_str());
      return 2;
    }
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "velko-golden: %s: not a program\n", binary.c_str());
    return 2;
  }
  // Each scenario runs in a folder of its own.
  binary = std::filesystem::absolute(binary).string();

  // Each worker runs a scenario and at once writes, or compares, its text:
  // a trace's lines are many, and only a report is kept.
  const bool full = mode == "full", check = mode == "check";
  std::error_code e;
  if (!check) std::filesystem::create_directories(folder, e);
  std::vector<Report> reports(todo.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> unwritten{false};
  std::vector<std::string> unfinished(todo.size());
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < std::min<size_t>(jobs, todo.size()); ++j)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < todo.size();) {
        const Scenario& s = *todo[i];
        const std::string path = folder + "/" + s.name + ".txt";
        Outcome o = run(s, binary);
        Rendered r = render(s, o, full);
        if (mode == "record" && (!o.problem.empty() || o.status < 0)) {
          // A run that never got through its screens records nothing.
          unfinished[i] = s.name + ": " + (o.problem.empty() ? "the program did not run" : o.problem) + "\n";
        } else if (!check) {
          std::ofstream out(path, std::ios::binary);
          out << joined(r);
          if (!out) {
            std::fprintf(stderr, "velko-golden: %s: cannot be written\n", path.c_str());
            unwritten = true;
          }
        } else if (!std::filesystem::exists(path)) {
          reports[i].head = "not recorded (" + path + " is missing)";
        } else if (std::string want = readfile(path); want != joined(r)) {
          reports[i] = firstdifference(splitlines(want), r, o);
          reports[i].head = "differs from " + path + ", " + reports[i].head;
        }
      }
    });
  for (auto& t : workers) t.join();

  if (!check) {
    size_t failed = 0;
    for (const std::string& u : unfinished)
      if (!u.empty()) {
        std::fprintf(stderr, "velko-golden: %s", u.c_str());
        ++failed;
      }
    if (failed) {
      std::fprintf(stderr, "velko-golden: %zu scenarios did not run through: not written\n", failed);
      return 1;
    }
    if (unwritten) return 2;
    // A recorded file no scenario makes any more goes.
    if (mode == "record" && chosen.empty())
      for (const auto& entry : std::filesystem::directory_iterator(folder, e))
        if (entry.path().extension() == ".txt" && !names.count(entry.path().stem().string()))
          std::filesystem::remove(entry.path(), e);
    std::printf("%zu scenarios written into %s\n", todo.size(), folder.c_str());
    return 0;
  }

  // The first few differences in full, the rest a line each: one change
  // may move every scenario.
  const size_t HUNKS = 10, DETAILS = 3;
  size_t failed = 0;
  for (size_t i = 0; i < todo.size(); ++i) {
    const Report& r = reports[i];
    if (r.head.empty()) continue;
    std::printf("%s: %s\n%s%s", todo[i]->name.c_str(), r.head.c_str(), failed < HUNKS ? r.hunk.c_str() : "",
                failed < DETAILS ? r.detail.c_str() : "");
    ++failed;
  }
  if (chosen.empty())
    for (const auto& entry : std::filesystem::directory_iterator(folder, e))
      if (entry.path().extension() == ".txt" && !names.count(entry.path().stem().string())) {
        std::printf("%s: recorded, but no scenario makes it\n", entry.path().string().c_str());
        ++failed;
      }
  if (failed) {
    std::printf("%zu of %zu scenarios differ from what was recorded.\n"
                "scripts/compare OLD NEW shows every difference between two binaries in full;\n"
                "scripts/golden records the outputs again, where a change is meant.\n",
                failed, todo.size());
    return 1;
  }
  std::printf("%zu scenarios as recorded\n", todo.size());
  return 0;
}
