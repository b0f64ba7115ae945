// Runs the real program as a script or a Makefile would: arguments, an
// environment, standard input closed, /dev/null, a file or a pipe,
// standard output and standard error captured through pipes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

struct RunOptions {
  // Additions to the test's environment, where LANG is C.UTF-8 and VKLPT
  // is unset; an empty value removes a variable.
  std::map<std::string, std::string> env;
  bool stdinclosed = false;  // otherwise /dev/null
  bool stdinpipe = false;    // a pipe that Child::send writes
  std::string stdinpath;     // standard input from this file
  std::string cwd;           // empty: the test's
  std::string binary = VELKO_BINARY;
  // Standard output into this file (/dev/full), not the pipe Ran::out reads.
  std::string stdoutpath;
  // Standard output a pipe whose reader has gone.
  bool stdoutbroken = false;
  // A command the program runs under (setpriv, prlimit), with its arguments.
  std::vector<std::string> prefix;
};

struct Ran {
  int status = -1;  // the exit status, 128 + the signal that ended it, -1: still running
  bool signalled = false;  // it died by a signal
  std::string out, err;
};

class Child {
 public:
  Child(const std::vector<std::string>& args, const RunOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits until standard output holds text; false after timeout_ms.
  bool waitout(const std::string& text, int timeout_ms = 10000);
  void signal(int sig);
  // Writes to standard input (RunOptions::stdinpipe); closein ends it.
  void send(const std::string& text);
  void closein();
  // Stops reading standard output, as `| head` does once it has its lines:
  // the run's next write to it meets a broken pipe.
  void closeout();
  // Waits for the end (killing it after timeout_ms) and returns what it did.
  Ran wait(int timeout_ms = 30000);
  pid_t pid() const { return pid_; }

 private:
  void drain(int timeout_ms);
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1, in_ = -1;
  Ran ran_;
};

// A wait of ms milliseconds as long as the machine needs: times
// VELKO_TEST_PATIENCE where that is set (an emulated CPU runs many times
// slower), else as it is. Only the waits for a run's end and its output
// stretch; nothing a run measures does.
int patience(int ms);

// Waits until done() holds, looking every millisecond; false after
// timeout_ms (stretched by patience). For an event the test observes (a
// file's content, a process's state): the wait's length means nothing, it
// only guards against an event that never comes.
bool eventually(const std::function<bool()>& done, int timeout_ms = 10000);

// What the kernel says of a process (or of one of its threads, tid), from
// /proc: whether it is stopped (by SIGSTOP, as VKSIGNAL=STOP@... stops
// velko); whether sig waits in its pending signals (sent to a stopped
// process, delivered when it goes on); the kernel function its sleep waits
// in ("wait_for_partner": the open of a FIFO that has no other end yet).
bool stopped(pid_t pid);
bool pending(pid_t pid, int sig);
std::string waitingin(pid_t pid, pid_t tid = 0);

// Runs velko with these arguments to its end.
Ran runvelko(const std::vector<std::string>& args, const RunOptions& options = {});

// The path of a program found in PATH, "" when there is none: the tests
// that an outside tool judges fail without it rather than pass.
std::string toolpath(const std::string& name);

// The environment, as a shell command's prefix, in which sigrok's tools
// find velko's protocol decoder where the installed tree (ctest's fixture
// installed_tree) put it, by libsigrokdecode's own search: its user data
// folder (XDG_DATA_HOME), which outranks every other but SIGROKDECODE_DIR,
// unset here. Fails the test when the tree holds no decoder.
std::string sigrokenvironment();
