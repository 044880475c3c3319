#include "tmuxpane.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/testsupport/testsupport.h"

namespace cfgtest {

namespace {

std::atomic<int> g_serial{0};

// The tmux program found along PATH.
std::string TmuxProgram() {
  static const std::string path = [] {
    const char* env = std::getenv("PATH");
    std::string list = env ? env : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::string candidate = list.substr(start, end - start) + "/tmux";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return std::string("/usr/bin/tmux");
  }();
  return path;
}

}  // namespace

TmuxPane::TmuxPane() {
  socket_ = "cfgtest-" + std::to_string(::getpid()) + "-" + std::to_string(g_serial++);
  // The screens are UTF-8; tmux reads and writes it only in such a locale.
  ::setenv("LANG", "C.UTF-8", 1);
  ::unsetenv("TMUX");
}

TmuxPane::~TmuxPane() { Tmux({"kill-server"}); }

std::string TmuxPane::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TmuxProgram(), "-u", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  testsupport::RunProgram(argv, &out);
  return out;
}

bool TmuxPane::Start(int columns, int rows, const std::string& cwd, const std::string& command) {
  // The shell stays after the program, says how it ended and keeps the pane
  // (and the terminal's state) as the program left it.
  Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", cwd, "-e",
        "LANG=C.UTF-8", command + "; echo \"[exit status $?]\"; exec sleep 3600"});
  return Display("#{pane_id}").rfind('%', 0) == 0;
}

std::string TmuxPane::Capture() { return Tmux({"capture-pane", "-p", "-t", "t"}); }

std::string TmuxPane::Display(const std::string& format) {
  std::string out = Tmux({"display-message", "-p", "-t", "t", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxPane::Send(const std::string& key) {
  // With colours, so that a moved selection bar counts as a change.
  auto screen = [&] { return Tmux({"capture-pane", "-e", "-p", "-t", "t"}); };
  const std::string before = screen();
  Tmux({"send-keys", "-t", "t", key});
  // Let the program take the key before the next one: an Escape followed
  // too soon by another key would read as one sequence.
  for (int i = 0; i < 50 && screen() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(key == "Escape" ? 80 : 10));
}

void TmuxPane::SendTogether(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxPane::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

bool TmuxPane::WaitFor(const std::string& text, int timeoutMs) {
  // Lines that the terminal wrapped are joined, so that a message whose place
  // on the screen depends on a path's length is still found whole.
  return testsupport::WaitFor(
      [&] { return Tmux({"capture-pane", "-p", "-J", "-t", "t"}).find(text) != std::string::npos; }, timeoutMs);
}

bool TmuxPane::WaitForGone(const std::string& text, int timeoutMs) {
  return testsupport::WaitFor([&] { return Capture().find(text) == std::string::npos; }, timeoutMs);
}

int TmuxPane::WaitExit(int timeoutMs) {
  constexpr char kMark[] = "[exit status ";
  if (!WaitFor(kMark, timeoutMs)) return -1;
  const std::string screen = Capture();
  return std::atoi(screen.c_str() + screen.find(kMark) + sizeof kMark - 1);
}

bool TmuxPane::Ended() { return Capture().find("[exit status ") != std::string::npos; }

int TmuxPane::Pid() {
  // The program is the shell's child.
  const std::string shell = Display("#{pane_pid}");
  const std::string children = testsupport::ReadFile("/proc/" + shell + "/task/" + shell + "/children");
  return std::atoi(children.c_str());
}

}  // namespace cfgtest
