// Runs the real program in a pseudo-terminal, as a user at a terminal would:
// type keys, read what the terminal shows, end it, look at its status.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <map>
#include <string>

class PtySession {
 public:
  // Starts the program with the given environment additions, on top of
  // TERM=xterm, LANG=C.UTF-8, VKLPT=1 and VKSIM naming a chip file in a
  // fresh directory (chipfile()); an empty value removes a variable.
  explicit PtySession(const std::map<std::string, std::string>& env = {},
                      const std::string& binary = VELKO_BINARY);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void type(const std::string& bytes);
  // Waits until the terminal shows text (UTF-8, line ends as "\n") after
  // what the last successful wait found; false after timeout_ms.
  bool waitfor(const std::string& text, int timeout_ms = 10000);
  // Everything the terminal received, with "\r\n" folded to "\n".
  std::string output();
  // What was shown since the last clear of the screen.
  std::string screen();
  // Waits for the program to end; returns its exit status, or 128 + the
  // signal that killed it; -1 when it did not end within timeout_ms.
  int waitexit(int timeout_ms = 10000);
  void signal(int sig);
  // The terminal's settings now (read on the terminal side).
  termios settings() const;
  const termios& settingsatstart() const { return start_; }
  pid_t pid() const { return pid_; }
  // The simulated chip's file, in a directory of this session's own.
  const std::string& chipfile() const { return chipfile_; }

 private:
  void drain(int timeout_ms);
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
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
