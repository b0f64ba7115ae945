// Runs the real program in a pseudo-terminal, as a user at a terminal would:
// type keys, read what the terminal shows, end it, look at its status.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// How a session starts, beyond its environment.
struct PtyOptions {
  // Additions to TERM=xterm, LANG=C.UTF-8, VKLPT=1 and VKSIM naming the chip
  // file; an empty value removes a variable.
  std::map<std::string, std::string> env;
  std::string binary = VELKO_BINARY;
  // Arguments after the program's name: none for the interactive program.
  std::vector<std::string> args;
  // The chip file's text when the program starts; empty: no file (an erased
  // chip).
  std::string chip;
  // The program's working directory; empty: the test's.
  std::string cwd;
  // The keyboard is a pipe that type() writes and closekeyboard() closes;
  // the screen stays the terminal.
  bool keyboardpipe = false;
  // Standard error goes to a file (errors()) instead of the terminal.
  bool stderrfile = false;
  // Run as this user (the test must be root), with its own group only; the
  // session's directory and chip file become the user's. -1: as the test.
  long user = -1;
  // Descriptors the program starts with closed (of 0, 1 and 2).
  std::vector<int> closed;
  // Core files allowed (RLIMIT_CORE unlimited), written into dir().
  bool cores = false;
  // The terminal's width; 0: a terminal that reports none.
  unsigned short columns = 100;
};

class PtySession {
 public:
  // Starts the program with the given environment additions, on top of
  // TERM=xterm, LANG=C.UTF-8, VKLPT=1 and VKSIM naming a chip file in a
  // fresh directory (chipfile()); an empty value removes a variable.
  explicit PtySession(const std::map<std::string, std::string>& env = {},
                      const std::string& binary = VELKO_BINARY);
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types on the terminal, or writes into the keyboard pipe.
  void type(const std::string& bytes);
  // Closes the keyboard pipe: the program's input ends.
  void closekeyboard();
  // Closes the terminal's master side: the program's terminal hangs up.
  void hangup();
  // Waits until the terminal shows text (UTF-8, line ends as "\n") after
  // what the last successful wait found; false after timeout_ms.
  bool waitfor(const std::string& text, int timeout_ms = 10000);
  // Waits until the terminal is in line mode (the program reads a line
  // with the terminal's own editing and echo); false after timeout_ms. The
  // program writes its prompt just before it switches.
  bool waitlinemode(int timeout_ms = 10000);
  // Everything the terminal received, with "\r\n" folded to "\n".
  std::string output();
  // What was sent since the last clear of the screen.
  std::string screen();
  // The screen as the terminal shows it (rendered(screen())).
  std::string shown() { return rendered(screen()); }
  // Waits for the program to end; returns its exit status, or 128 + the
  // signal that killed it (as a shell shows it); -1 when it did not end
  // within timeout_ms.
  int waitexit(int timeout_ms = 10000);
  // Once it ended: the signal that killed it, 0 when it exited.
  int signalled() const { return signal_; }
  bool coredumped() const { return core_; }
  void signal(int sig);
  // The terminal's settings now (read on the terminal side).
  termios settings() const;
  const termios& settingsatstart() const { return start_; }
  pid_t pid() const { return pid_; }
  // The simulated chip's file, in a directory of this session's own.
  const std::string& chipfile() const { return chipfile_; }
  const std::string& dir() const { return dir_; }
  // What the program wrote on stderr (with stderrfile).
  std::string errors() const;
  // CPU time (user + system) the program used, in seconds, once it ended.
  double cputime() const { return cpu_; }

  // Text as a terminal shows it: later characters overwrite earlier ones
  // where a backspace or carriage return moved the cursor back, escape
  // sequences take no room. Lines end in "\n", up to the cursor's line.
  static std::string rendered(const std::string& text);

 private:
  void start(const PtyOptions& options);
  void drain(int timeout_ms);
  int master_ = -1, slave_ = -1, keys_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  int signal_ = 0;
  bool core_ = false;
  double cpu_ = 0;
  std::string raw_;
  size_t mark_ = 0;  // in output(): where the next wait starts looking
  termios start_{};
  std::string dir_, chipfile_;
};

// Whether two terminal settings are the same in every field stty shows.
bool samesettings(const termios& a, const termios& b);

// Goes through start-up to the main menu's prompt, with the port preselected:
// acknowledges the power-on instruction, chooses the device by its key and
// acknowledges the insert message. False when a screen did not come.
bool tomenu(PtySession& s, char device = 'F');

// Leaves from the main menu's prompt: S, S at the confirmation, a key for the
// last message. The exit status, or -1 when a screen did not come.
int leave(PtySession& s);

// From the main menu's prompt: C, then waits for "Archivo a cargar: " and for
// the terminal to be in line mode, so that what is typed next is the name.
bool tofileprompt(PtySession& s);

// From the main menu's prompt: loads the file, acknowledges the load's
// warning when the file has no configuration word (noconfig), programs the
// chip and comes back to the main menu's prompt. False when a screen did
// not come or the program command did not end with "Programación completa.".
bool loadandprogram(PtySession& s, const std::string& file, bool noconfig = false);
