// platform/trace: the signal trace, a Value Change Dump written by a thread of its own.
//
// A Value Change Dump (IEEE 1364), with GTKWave's string variables, as
// waveform viewers read it. It is written as the run goes, in whole lines,
// so a run that is killed leaves a file that reads up to its last complete
// block of changes; close() writes the rest. A thread of its own writes it
// (platform/trace/drain.h): recording a change never waits for the file system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/trace/drain.h"
#include "platform/files/outfile.h"

namespace platform {

// gtkwave/velko.gtkw as built in: the save file whose groups and names
// the view of a full trace holds.
extern const char GTKWAVE_SAVEFILE[];

// The trace's form. Full: every signal, in nanoseconds, for GTKWave.
// Sigrok: as Debian 12's libsigrok reads a Value Change Dump, which stops
// at the first vector or string change and takes the timescale as its
// sample rate: 1-bit wires alone, in microseconds.
enum class TraceFormat { Full, Sigrok };

class VcdWriter {
 public:
  // Replaces the file (a regular file, or none yet: it is not opened
  // otherwise) with a new one, as platform/files/outfile.h replaces a file. Null,
  // with a one-line problem naming the file, when it cannot be written or
  // is one of the run's own files.
  // In the full form it also writes GTKWave's view of the trace when it
  // closes it: a save file beside it (viewpath), which opens the whole run
  // with the signals named and grouped as gtkwave/velko.gtkw has them. It
  // too must not be one of the run's files; one there already that velko
  // did not write (its first line is not velko's) is left as it is, and
  // that said on stderr.
  static std::unique_ptr<VcdWriter> create(const std::string& path, const std::vector<RunFile>& others,
                                           std::string& problem, TraceFormat format = TraceFormat::Full);
  ~VcdWriter();
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  TraceFormat format() const { return format_; }

  // The view's path: the trace's with .gtkw in place of .vcd, or added.
  static std::string viewpath(const std::string& trace);
  // Its first line, by which velko knows a view it wrote.
  static const char* const VIEWMARK;

  // Declarations, before start(); each returns the signal's id, -1 for one
  // the form leaves out (changes of -1 are dropped). Signals of one scope
  // (a module in the viewer's tree) are declared one after another.
  int wire(const std::string& scope, const std::string& name, int width = 1);
  int text(const std::string& scope, const std::string& name);
  int event(const std::string& scope, const std::string& name);
  // Ends the declarations and writes them out; at time 0 every wire is
  // unknown ('x'). False, with the problem, when the file takes nothing.
  bool start(std::string& problem);

  // Changes at ns nanoseconds from the start. A time before the last one
  // given counts as the last one. A wire or vector is written only when
  // its value changes; a text (blanks become '_') and an event every time.
  // In sigrok's form a time counts in whole microseconds, and a wire that
  // changes twice in one is written a microsecond later the second time,
  // so that no edge is lost.
  void level(uint64_t ns, int id, char value);  // '0', '1', 'z' or 'x'
  void vector(uint64_t ns, int id, unsigned value);
  void settext(uint64_t ns, int id, const std::string& value);
  void trigger(uint64_t ns, int id);

  // Writes out the rest and closes the file; later changes are dropped. In
  // sigrok's form a last time follows the last change: the reader takes
  // the samples up to the last time it reads. In the full form the view
  // follows a complete trace.
  // False when any part of the trace or its view was not written (said on
  // stderr by then); the run then ends with status 2 (platform::failexit).
  bool close();

 private:
  VcdWriter(int fd, const std::string& path, TraceFormat format) : fd_(fd), path_(path), format_(format) {}
  bool writeview();
  struct Signal {
    std::string scope, name, type;
    int width;
    std::string value;  // as last written
    uint64_t stamp = UINT64_MAX;  // the time it was last written at, in sigrok's form
  };
  int declare(const std::string& scope, const std::string& name, const char* type, int width);
  std::string code(int id) const;
  void at(uint64_t ns);
  void at(uint64_t ns, Signal& s);
  void change(int id, const std::string& value);
  void flush();

  int fd_;                        // until start(); the drain's from then on
  std::string path_;
  std::string view_;  // the view to write on closing; "" for none
  TraceFormat format_;
  std::unique_ptr<Drain> drain_;
  std::vector<Signal> signals_;
  std::string out_;  // whole lines not yet handed to the drain
  uint64_t now_ = 0;     // the last time written, in the form's unit
  uint64_t nowns_ = 0;  // the last change's, in ns
  bool started_ = false, closed_ = false, complete_ = true;
};

}  // namespace platform
