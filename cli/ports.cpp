// Several ports at once: a process of its own for each port (the timer and
// the line state are a process's own), started by this one, which shows
// their progress and gathers their results. Each whole line a port writes
// comes as it comes, after its port; on a terminal, below them, a line per
// port shows the progress it is drawing, redrawn in place and cut to fit.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/production.h"
#include "image/image.h"
#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/process/children.h"
#include "platform/process/shutdown.h"

namespace {

constexpr double REDRAW = 0.1;  // seconds between two drawings of the lines
constexpr int WAIT = 100;       // ms a wait for the children's output lasts at most

struct PortChild {
  std::string label;            // "LPT1"
  platform::ChildProcess proc;
  std::string out, err;         // what came and is not a whole line yet
  std::string shown;            // the progress it is drawing (the locale's bytes), on its line of the terminal
  int status = -1;              // once it has ended
  bool asking = false;          // a batch's: waiting for the next chip
};

// The first columns of text in the locale's set (UTF-8: a character a
// column, its continuation bytes none).
std::string clip(const std::string& text, int columns) {
  int used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && used++ == columns) return text.substr(0, i);
  }
  return text;
}

std::string verbatim(const std::string& local) { return platform::VERBATIM + local + platform::VERBATIMEND; }

class Display {
 public:
  Display(std::vector<PortChild>& ports, bool live) : ports_(ports), live_(live) {}

  // A whole line of a port's standard output: above the ports' lines, whole
  // (a result longer than the terminal is wide wraps there, and is never
  // cut), after its port.
  void outline(PortChild& p, const std::string& line) {
    if (line == platform::cp437tolocale(BATCHPROMPT, sizeof BATCHPROMPT - 1)) {
      p.asking = true;
      return;
    }
    clear();
    platform::out("%s: %s\n", p.label.c_str(), verbatim(line).c_str());
    p.shown.clear();
    draw(true);
  }
  // A line of its standard error, "velko: " and the message.
  void errline(PortChild& p, std::string line) {
    if (line.rfind("velko: ", 0) == 0) line = line.substr(7);
    clear();
    platform::error("%s: %s", p.label.c_str(), verbatim(line).c_str());
    draw(true);
  }
  // Bytes of a port's standard output: a '\r' starts its line again, as a
  // terminal's progress bar does.
  void outbytes(PortChild& p, const std::string& bytes) {
    for (char c : bytes) {
      if (c == '\n') {
        outline(p, p.out);
        p.out.clear();
      } else if (c == '\r') {
        p.out.clear();
      } else {
        p.out += c;
      }
    }
    if (live_ && !p.out.empty()) {
      p.shown = p.out;
      draw(false);
    }
  }
  void errbytes(PortChild& p, const std::string& bytes) {
    p.err += bytes;
    for (size_t eol; (eol = p.err.find('\n')) != std::string::npos;) {
      errline(p, p.err.substr(0, eol));
      p.err.erase(0, eol + 1);
    }
  }

  // What a port drew and did not end, once it has ended: a line of its own.
  void flush() {
    for (PortChild& p : ports_)
      if (!p.out.empty()) {
        outline(p, p.out);
        p.out.clear();
      }
  }

  // The ports' lines, in place of those drawn before, while any port is
  // drawing its progress: each cut one column short of the terminal's
  // width, so that none wraps and the cursor goes back up over exactly
  // these lines.
  void draw(bool now) {
    if (!live_ || (!now && platform::seconds() - drawn_ < REDRAW)) return;
    drawn_ = platform::seconds();
    std::string text = lines_ ? platform::format("\x1b[%dA\r\x1b[J", lines_) : "";
    lines_ = 0;
    bool drawing = std::any_of(ports_.begin(), ports_.end(), [](const PortChild& p) { return !p.shown.empty(); });
    int width = platform::outcolumns() - 1;
    for (const PortChild& p : ports_) {
      if (!drawing) break;
      text += p.label + "  " + verbatim(clip(p.shown, width - int(p.label.size()) - 2)) + "\n";
      ++lines_;
    }
    if (!text.empty()) platform::out("%s", text.c_str());
  }
  // The lines taken away, for a message to stand where they were.
  void clear() {
    if (live_ && lines_) platform::out("\x1b[%dA\r\x1b[J", lines_);
    lines_ = 0;
  }

 private:
  std::vector<PortChild>& ports_;
  bool live_;
  int lines_ = 0;  // drawn, the cursor below them
  double drawn_ = 0;
};

// The file checked once, in a process of its own, before a port is touched:
// a run that cannot begin says so once, not once a port.
class FileCheck : public ChipRecord {
 public:
  using ChipRecord::ChipRecord;
  int loaded(const ChipRow& chip, Image& image) override {
    int status = ChipRecord::loaded(chip, image);
    return status >= 0 ? status : DONE;
  }
};

// Runs fn in a child and gathers what it wrote; its status, or -1 where no
// child could be made.
template <typename Fn>
int inchild(Fn fn, std::string& err) {
  platform::ChildProcess c;
  int error = 0;
  if (!platform::forkchild(c, false, error)) return -1;
  if (c.pid == 0) platform::exitprogram(fn());
  std::string out;
  while (c.out >= 0 || c.err >= 0) {
    std::vector<bool> ready;
    platform::waitreadable({c.out, c.err}, WAIT, ready);
    if (ready[0]) platform::readsome(c.out, out);
    if (ready[1]) platform::readsome(c.err, err);
  }
  int status = 0;
  std::vector<bool> none;
  while (!platform::childended(c.pid, status)) platform::waitreadable({}, 10, none);
  return status;
}

bool loadsfile(const CliRun& run) {
  return run.device && (run.command == WRITECOMMAND || run.command == VERIFYCOMMAND);
}

}  // namespace

namespace {

// Before any port's process starts: the file read and checked once, in a
// process of its own, as the first port's run would read it, so that what
// is wrong with it is said once and not by every port. A status to end
// with, or -1.
int checkfileonce(const CliRun& run, StartPc startpc, const Production& p) {
  if (!loadsfile(run)) return -1;
  std::string err;
  int status = inchild(
      [&] {
        CliRun check = run;
        check.port = run.ports[0];
        FileCheck hooks(p, check);
        check.hooks = &hooks;
        return clicommand(check, startpc);
      },
      err);
  if (status == DONE) return -1;
  for (size_t eol; (eol = err.find('\n')) != std::string::npos; err.erase(0, eol + 1)) {
    std::string line = err.substr(0, eol);
    platform::error("%s", verbatim(line.rfind("velko: ", 0) == 0 ? line.substr(7) : line).c_str());
  }
  return status < 0 ? USAGE : status;
}

// A process for each port, each running the command on its port alone.
std::vector<PortChild> startports(const CliRun& run, StartPc startpc, const Production& p, bool live) {
  std::vector<PortChild> ports;
  for (const std::string& port : run.ports) {
    CliRun one = run;
    one.port = port;
    ports.push_back({portlabel(one), {}, {}, {}, {}, -1, false});
  }
  size_t widest = 0;
  for (const PortChild& c : ports) widest = std::max(widest, c.label.size());
  for (size_t i = 0; i < ports.size(); ++i) {
    PortChild& c = ports[i];
    int error = 0;
    if (!platform::forkchild(c.proc, run.batch, error)) {
      platform::error("%s: no se pudo empezar: %s", c.label.c_str(), platform::systemreason(error).c_str());
      c.status = NOPORT;
      continue;
    }
    if (c.proc.pid == 0) {
      CliRun one = run;
      one.port = run.ports[i];
      one.ports.clear();
      one.live = live;
      // Its progress fits beside its port's name.
      if (live) platform::setenvvar("COLUMNS", std::to_string(platform::outcolumns() - int(widest) - 2));
      platform::exitprogram(endoutput(runone(one, startpc, p)));
    }
  }
  return ports;
}

// A batch's input, one line for every port each round.
struct BatchInput {
  std::string typed;  // the line being typed
  int fd = 0;         // standard input; -1 once it is done with
  bool prompted = false;
  int ending = DONE;  // why the batch ended before its input did: 2, a broken output or a line too long
};

// Reads what came of a batch's input and, once a round has its line, hands
// it to every port that asks. The end of the input ends the batch as S
// does; a last line without its line end is a line.
void feedround(BatchInput& in, std::vector<PortChild>& ports, bool round, bool readable) {
  bool ended = in.fd < 0;
  if (!ended && readable) ended = !platform::readsome(in.fd, in.typed);
  size_t eol = in.typed.find('\n');
  if (eol == std::string::npos && in.typed.size() > LONGESTINPUT && in.ending == DONE) in.ending = inputtoolong();
  if (!round || (!ended && eol == std::string::npos && in.ending == DONE)) return;
  std::string line = "S";
  if (in.ending == DONE && eol != std::string::npos) line = in.typed.substr(0, eol);
  else if (in.ending == DONE && !in.typed.empty()) line = in.typed;
  in.typed.erase(0, eol == std::string::npos ? in.typed.size() : eol + 1);
  if (in.ending != DONE) in.fd = -1;
  in.prompted = false;
  for (PortChild& c : ports)
    if (c.asking) {
      c.asking = false;
      platform::writechild(c.proc.in, line + "\n");
    }
}

// Until every port's process has ended and said all it had to: their lines
// shown, a signal handed on to each, a batch's lines handed to them all.
// The batch's ending status.
int serveports(const CliRun& run, std::vector<PortChild>& ports, bool live) {
  Display display(ports, live);
  int forwarded = 0;
  BatchInput in;
  for (;;) {
    bool running = false, asking = true;
    std::vector<int> fds;
    for (PortChild& c : ports) {
      if (c.status < 0 && platform::childended(c.proc.pid, c.status)) c.asking = false;
      running = running || c.status < 0 || c.proc.out >= 0 || c.proc.err >= 0;
      asking = asking && (c.status >= 0 || c.asking);
      fds.push_back(c.proc.out);
      fds.push_back(c.proc.err);
    }
    if (!running) break;
    if (platform::PENDINGSIGNAL && platform::PENDINGSIGNAL != forwarded) {
      forwarded = platform::PENDINGSIGNAL;
      for (PortChild& c : ports)
        if (c.status < 0) platform::signalchild(c.proc.pid, forwarded);
    }
    // A batch: every port waits for its next chip; one line of this
    // process's input goes to them all.
    bool round = run.batch && asking && std::any_of(ports.begin(), ports.end(), [](const PortChild& c) { return c.asking; });
    if (round && !in.prompted && !forwarded) {
      display.clear();
      platform::out("%s\n", BATCHPROMPT);
      in.prompted = true;
      if (platform::outerror()) in.ending = USAGE;
    }
    fds.push_back(round && !forwarded ? in.fd : -1);
    std::vector<bool> ready;
    platform::waitreadable(fds, WAIT, ready);
    for (size_t i = 0; i < ports.size(); ++i) {
      std::string bytes;
      if (ready[2 * i] && platform::readsome(ports[i].proc.out, bytes)) display.outbytes(ports[i], bytes);
      bytes.clear();
      if (ready[2 * i + 1] && platform::readsome(ports[i].proc.err, bytes)) display.errbytes(ports[i], bytes);
    }
    feedround(in, ports, round, ready.back());
    display.draw(false);
  }
  // The ports' lines go: every line a port ended stands above them.
  display.flush();
  display.clear();
  return in.ending;
}

}  // namespace

int runports(const CliRun& run, StartPc startpc, const Production& p) {
  if (int status = checkfileonce(run, startpc, p); status >= 0) return status;
  bool live = platform::outisterminal() && run.quiet == 0;
  std::vector<PortChild> ports = startports(run, startpc, p, live);
  // A signal is handed on to every port's process, which ends as any run
  // does (a write cycle finished, the lines idle, its record written); this
  // one ends by it once they all have.
  platform::holdsignals();
  int status = serveports(run, ports, live);
  for (PortChild& c : ports) {
    platform::closechild(c.proc.in);
    // A port's process that a signal ended (and this one had none): its
    // chip was not written as asked.
    status = worststatus(status, c.status > 128 ? DIFFERS : c.status);
  }
  platform::releasesignals();
  return status;
}
