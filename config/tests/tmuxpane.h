// A program in a tmux pane of its own server: keys in one at a time, the
// screen read back, the pane kept after the program ends so that its exit
// status and the terminal's state can be read.
#pragma once

#include <string>
#include <vector>

#include "config/replytimeout.h"

namespace cfgtest {

// How long storcfg may take to learn whether the event logger answers with
// a reply time-out of `seconds`: the second before the first look, the
// time-out, and ten seconds for what it does besides.
constexpr int LoggerAnswerWaitMs(long seconds) { return static_cast<int>((1 + seconds + 10) * 1000); }
// The longest storcfg keeps to itself before it reads the next key.
constexpr int kLongestProgramWaitMs = LoggerAnswerWaitMs(kMostReplyTimeout);

class TmuxPane {
 public:
  TmuxPane();
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Starts `command` (run by the shell, which stays) in a pane of columns x rows, in `cwd`.
  bool Start(int columns, int rows, const std::string& cwd, const std::string& command);
  std::string Capture();
  // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
  std::string Display(const std::string& format);
  // One key as tmux names it ("Enter", "Escape", "F1", "Down", "a"), and the
  // wait until the program has taken it and waits for the next one (at
  // most kLongestProgramWaitMs: it may be sleeping through a time-out of its
  // own when the key comes).
  void Send(const std::string& key);
  // Several keys in one go, as fast as the terminal passes them on (as a
  // script or a quick typist sends them), without waiting for the program.
  void SendTogether(const std::vector<std::string>& keys);
  void Resize(int columns, int rows);
  // Polls the screen until it holds `text`.
  bool WaitFor(const std::string& text, int timeoutMs = 10000);
  bool WaitForGone(const std::string& text, int timeoutMs = 10000);
  // Waits for the program's end; its exit status (128 + n after signal n),
  // or -1.
  int WaitExit(int timeoutMs = 10000);
  bool Ended();
  // The process id of the program in the pane.
  int Pid();

 private:
  std::string Tmux(const std::vector<std::string>& args);
  std::string socket_;
  bool stuck_ = false;  // a key was not taken: the program no longer reads them
};

}  // namespace cfgtest
