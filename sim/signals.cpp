/*
 * Turns a settings text into a list of signals to raise, then raises them in this process as the
 * simulated chip and clock reach their moments. Parsing works from the outside in: the list is cut
 * at commas, each item at its @, + and colon, and the small helpers read the signal, durations and
 * counts. The plan takes the finished list through set, which must come before the run since it
 * restarts the counts. Chip events and the clock then both end in raise, a delayed event passing
 * first through a due time that the clock check picks up.
 */
#include "sim/signals.h"

#include <signal.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "sim/numbers.h"

namespace sim {

namespace {

// SIGNAL: TERM, SIGTERM, term; RTMIN, RTMIN+2, RTMAX-1; or its number.
int signalnumber(std::string name) {
  // A bare "SIG" keeps its three letters and so falls through to 0, the result for no such signal.
  if (name.size() > 3 && strncasecmp(name.c_str(), "SIG", 3) == 0) name = name.substr(3);
  uint64_t n = 0;
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
    return parsenumber(name, n) && n >= 1 && n < uint64_t(NSIG) ? int(n) : 0;
  for (const char* base : {"RTMIN", "RTMAX"}) {
    if (strncasecmp(name.c_str(), base, 5) != 0) continue;
    bool min = base[4] == 'N';
    // SIGRTMIN and SIGRTMAX are read at run time, since the C library may keep some real-time
    // signals for itself.
    int sig = min ? SIGRTMIN : SIGRTMAX;
    std::string rest = name.substr(5);
    if (rest.empty()) return sig;
    // The digit check refuses 0x2 or 2H, which parsenumber alone would take. The bound comes
    // before the cast to int and keeps the result between SIGRTMIN and SIGRTMAX.
    if (rest[0] != (min ? '+' : '-') || !parsenumber(rest.substr(1), n) ||
        rest.find_first_not_of("0123456789", 1) != std::string::npos || n > uint64_t(SIGRTMAX - SIGRTMIN))
      return 0;
    return min ? sig + int(n) : sig - int(n);
  }
  for (int sig = 1; sig < SIGRTMIN; ++sig) {
    const char* abbrev = sigabbrev_np(sig);
    if (abbrev && strcasecmp(abbrev, name.c_str()) == 0) return sig;
  }
  return 0;
}

// A whole number and its unit, into ns.
bool duration(const std::string& text, uint64_t& ns) {
  static const struct {
    const char* unit;
    uint64_t ns;
  } UNITS[] = {{"ns", 1}, {"us", 1000}, {"\xC2\xB5s", 1000}, {"ms", 1000000}, {"s", 1000000000}};
  size_t digits = text.find_first_not_of("0123456789");
  // Refuses a text with no leading digit or with no unit, so a bare 250 is no duration.
  if (digits == 0 || digits == std::string::npos) return false;
  uint64_t n = 0;
  if (!parsenumber(text.substr(0, digits), n)) return false;
  for (const auto& u : UNITS)
    if (text.compare(digits, std::string::npos, u.unit) == 0) {
      // Checked by division before multiplying: in seconds the largest n is 18446744073.
      if (n > UINT64_MAX / u.ns) return false;
      ns = n * u.ns;
      return true;
    }
  return false;
}

// N: 1 or more.
bool count(const std::string& text, unsigned& n) {
  uint64_t v = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || !parsenumber(text, v) || v < 1 ||
      v > 0xFFFFFFFFu)
    return false;
  n = unsigned(v);
  return true;
}

bool parseone(const std::string& item, ChipType type, SignalAt& s, std::string& problem) {
  const std::string shown = platform::shownname(item);
  size_t at = item.find('@');
  if (at == std::string::npos) {
    problem = shown + ": falta @ (SEÑAL@EVENTO: TERM@cycle:12, INT@time:250ms)"_cp;
    return false;
  }
  s.sig = signalnumber(trimmed(item.substr(0, at)));
  if (!s.sig) {
    problem = shown + ": no es una señal (TERM, INT, HUP, KILL, STOP, RTMIN+1, ... o su número)"_cp;
    return false;
  }
  std::string event = trimmed(item.substr(at + 1));
  size_t plus = event.find('+');
  if (plus != std::string::npos) {
    if (!duration(trimmed(event.substr(plus + 1)), s.after)) {
      problem = shown + ": el retraso tras el evento no es una duración (+3ms, +500us)"_cp;
      return false;
    }
    event = trimmed(event.substr(0, plus));
  }
  size_t colon = event.find(':');
  std::string kind = event.substr(0, colon), value = colon == std::string::npos ? "" : event.substr(colon + 1);
  bool ok = colon != std::string::npos;
  if (strcasecmp(kind.c_str(), "time") == 0) {
    s.event = SignalEvent::Time;
    ok = ok && duration(value, s.at);
    // time:250ms+3ms becomes at = 253000000 with after = 0, so set can arm it from at alone.
    s.at += s.after;  // a time and a delay after it: one time
    s.after = 0;
  } else if (strcasecmp(kind.c_str(), "entry") == 0) {
    s.event = SignalEvent::Entry;
    ok = ok && count(value, s.nth);
  } else if (strcasecmp(kind.c_str(), "cycle") == 0) {
    s.event = SignalEvent::Cycle;
    ok = ok && count(value, s.nth);
  } else if (strcasecmp(kind.c_str(), "write") == 0) {
    s.event = SignalEvent::Write;
    size_t hash = value.find('#');
    if (hash != std::string::npos) {
      ok = ok && count(value.substr(hash + 1), s.nth);
      value = value.substr(0, hash);
    }
    Cell cell;
    // A bad #N has already cleared ok, so it gets the general event message below, not the one
    // about cells.
    if (ok && (!parsenumber(value, s.at) || s.at > 0xFFFF || !findcell(type, unsigned(s.at), cell))) {
      char what[80];
      std::snprintf(what, sizeof what, ": no es una celda del %s", chipname(type));
      problem = shown + what;
      return false;
    }
  } else {
    ok = false;
  }
  if (!ok) {
    problem = shown + ": no es un evento (time:duración, entry:N, cycle:N o write:dirección[#N])"_cp;
    return false;
  }
  return true;
}

}  // namespace

bool parsesignals(const std::string& text, ChipType type, std::vector<SignalAt>& out, std::string& problem) {
  std::vector<SignalAt> list;
  size_t pos = 0;
  // With <=, an empty text or a trailing comma still yields one last, empty item, which is
  // refused.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = trimmed(text.substr(pos, comma - pos));
    pos = comma + 1;
    if (item.empty()) {
      problem = "señal vacía en la lista"_cp;
      return false;
    }
    SignalAt s;
    if (!parseone(item, type, s, problem)) return false;
    list.push_back(s);
  }
  // Assigned only once every item has parsed, so a failure leaves out as it was.
  out = list;
  return true;
}

void SignalPlan::set(const std::vector<SignalAt>& list) {
  pending_.clear();
  for (const SignalAt& s : list) {
    Pending p;
    p.s = s;
    // Only a time is known in advance; the other events stay at UINT64_MAX until they happen.
    if (s.event == SignalEvent::Time) p.due = s.at;
    pending_.push_back(p);
  }
  raised_.clear();
  entries_ = cycles_ = 0;
  findnext();
}

void SignalPlan::entered(uint64_t ns) {
  ++entries_;
  for (Pending& p : pending_)
    if (!p.done && p.s.event == SignalEvent::Entry && p.s.nth == entries_) happened(p, ns);
}

void SignalPlan::cyclebegun(const Cycle& c, ChipType type) {
  ++cycles_;
  for (Pending& p : pending_) {
    // An item already armed is waiting out its delay, and a later cycle must not count for it or
    // move its due time.
    if (p.done || p.due != UINT64_MAX) continue;
    if (p.s.event == SignalEvent::Cycle && p.s.nth == cycles_) happened(p, c.start);
    if (p.s.event != SignalEvent::Write) continue;
    bool writes = false;
    for (int i = 0; i < c.nputs; ++i) {
      const Cycle::Put& put = c.puts[i];
      writes = writes || (put.found && area(type, put.cell.region).first + put.cell.index == p.s.at);
    }
    // A cycle counts once for the cell, however many of its puts reach it.
    if (writes && ++p.seen == p.s.nth) happened(p, c.start);
  }
}

void SignalPlan::raisedue(uint64_t ns) {
  // Signals due together go in list order, not by due time, each recorded at ns.
  for (Pending& p : pending_)
    if (!p.done && p.due <= ns) raise(p, ns);
}

void SignalPlan::happened(Pending& p, uint64_t ns) {
  if (p.s.after == 0) {
    raise(p, ns);
    return;
  }
  // A cycle begun at 10 ms with +3ms is due at 13 ms; findnext must follow, as reached looks only
  // at nextdue_.
  p.due = ns + p.s.after;
  findnext();
}

void SignalPlan::raise(Pending& p, uint64_t ns) {
  // Marked done, with the next due time and the record updated, before kill: a handler may run
  // before kill returns, and must not find this item still pending.
  p.done = true;
  findnext();
  raised_.push_back({p.s.sig, ns, entries_, cycles_});
  kill(getpid(), p.s.sig);
}

void SignalPlan::findnext() {
  nextdue_ = UINT64_MAX;
  for (const Pending& p : pending_)
    if (!p.done && p.due < nextdue_) nextdue_ = p.due;
}

}  // namespace sim
