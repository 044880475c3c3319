#include "tmuxpane.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/console.h"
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

// The characters the process has read so far (from any file); -1 when that
// cannot be read.
long CharactersRead(int pid) {
  const std::string io = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/io");
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
}

// The bytes a terminal holds that nobody has read yet; 0 when it cannot be
// looked at.
int UnreadInput(const std::string& tty) {
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) n = 0;
  ::close(fd);
  return n;
}

// Whether the terminal hands its input over by whole lines only.
bool ReadsLines(const std::string& tty) {
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  const bool lines = ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) != 0;
  ::close(fd);
  return lines;
}

// 1 when the process waits for input and nothing else: in a poll without a
// time-out (storcfg's wait for a key), or reading the terminal itself; 0
// when it does anything else; -1 when its system call cannot be seen.
int WaitsForInput(int pid, const std::string& tty) {
  std::istringstream call(testsupport::ReadFile("/proc/" + std::to_string(pid) + "/syscall"));
  std::string number;
  if (!(call >> number)) return -1;
  if (number == "running") return 0;
  unsigned long long args[3] = {};
  for (auto& a : args)
    if (!(call >> std::hex >> a)) return 0;
  const long nr = std::atol(number.c_str());
#ifdef SYS_poll
  if (nr == SYS_poll) return static_cast<int>(args[2]) == -1;
#endif
  if (nr == SYS_ppoll) return args[2] == 0;  // no time-out given
  if (nr == SYS_read) {
    char target[256] = {};
    const std::string fd = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(args[0]);
    return ::readlink(fd.c_str(), target, sizeof target - 1) > 0 && tty == target;
  }
  return 0;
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
  const int pid = Pid();
  const long before = pid > 0 ? CharactersRead(pid) : -1;
  const std::string tty = Display("#{pane_tty}");
  // A terminal that passes on whole lines gives the program nothing to
  // take before the line ends.
  const bool waits = pid > 0 && before >= 0 && !stuck_ && (key == "Enter" || !ReadsLines(tty));
  Tmux({"send-keys", "-t", "t", key});
  if (!waits) return;
  // The program has taken the key once it has read something since (it
  // read nothing while it waited for the key), has nothing left unread on
  // its terminal and waits for input again, which it does only when the key
  // and everything it started are done (a lone Escape's wait for the rest
  // of a sequence included).
  const bool taken = testsupport::WaitFor(
      [&] {
        const long read = CharactersRead(pid);
        if (read < 0) return true;  // the program ended
        if (read <= before || UnreadInput(tty) != 0) return false;
        const int waiting = WaitsForInput(pid, tty);
        if (waiting >= 0) return waiting == 1;
        // Where the program's system call cannot be seen, its own wait for
        // the rest of a sequence is waited out instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(plat::console::kEscapeWaitMs));
        return true;
      },
      kLongestProgramWaitMs);
  if (!taken) {
    std::fprintf(stderr, "tmuxpane: the program did not take the key %s\n", key.c_str());
    stuck_ = true;  // later keys are sent without waiting
  }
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
