// A program in a tmux pane of its own server: keys in one at a time, the
// screen read back, the pane kept after the program ends so that its exit
// status and the terminal's state can be read.
#pragma once

#include <string>
#include <vector>

namespace cfgtest {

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
  // One key as tmux names it ("Enter", "Escape", "F1", "Down", "a").
  void Send(const std::string& key);
  // Several keys in one go, as fast as the terminal passes them on (as a
  // script or a quick typist sends them).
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
};

}  // namespace cfgtest
