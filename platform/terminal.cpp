#include "terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console.h"

namespace plat {

namespace {

// Everything the restore needs, kept where a signal handler can reach it.
struct SavedTerminal {
  volatile sig_atomic_t held = 0;
  int inFd = 0;
  int outFd = 1;
  termios modes{};
  struct sigaction interrupt {};
};
SavedTerminal g_saved;

int g_resizePipe[2] = {-1, -1};
std::atomic<bool> g_resized{false};
bool g_handlersInstalled = false;

constexpr char kTakeOver[] = "\x1b[?1049h\x1b[?7l\x1b[0;37;40m\x1b[2J\x1b[H";
// Colours reset, the normal screen with its contents, then line wrap back
// on, the cursor shape the terminal chose and a visible cursor (a terminal
// may keep these per screen, so they are set on the normal one).
constexpr char kGiveBack[] = "\x1b[0m\x1b[?1049l\x1b[?7h\x1b[0 q\x1b[?25h";

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void OnResize(int) {
  const int saved = errno;
  g_resized.store(true);
  if (g_resizePipe[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_resizePipe[1], &c, 1);
  }
  errno = saved;
}

void OnInterrupt(int) {}

// A signal that ends the process: give the terminal back, then let the
// signal do what it would have done.
void OnFatalSignal(int sig) {
  RestoreTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void RestoreAtExit() { RestoreTerminal(); }

void InstallHandlers() {
  if (g_handlersInstalled) return;
  g_handlersInstalled = true;
  if (::pipe(g_resizePipe) == 0) {
    for (int fd : g_resizePipe) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &sa, nullptr);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &fatal, nullptr);
  }
  std::atexit(RestoreAtExit);
}

void DrainResizePipe() {
  char buf[64];
  while (g_resizePipe[0] >= 0 && ::read(g_resizePipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

void RestoreTerminal() {
  if (!g_saved.held) return;
  g_saved.held = 0;
  WriteAll(g_saved.outFd, kGiveBack, sizeof kGiveBack - 1);
  ::tcsetattr(g_saved.inFd, TCSAFLUSH, &g_saved.modes);
  ::sigaction(SIGINT, &g_saved.interrupt, nullptr);
}

bool TtyDevice::Open() {
  if (!::isatty(in_) || !::isatty(out_)) return false;
  if (g_saved.held) return false;  // one screen per process
  termios modes{};
  if (::tcgetattr(in_, &modes) != 0) return false;
  InstallHandlers();
  g_saved.inFd = in_;
  g_saved.outFd = out_;
  g_saved.modes = modes;

  // The break key must not end the program, unless it was already ignored.
  ::sigaction(SIGINT, nullptr, &g_saved.interrupt);
  if (g_saved.interrupt.sa_handler != SIG_IGN) {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
  }

  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved.held = 1;
  ::tcsetattr(in_, TCSAFLUSH, &raw);
  WriteAll(out_, kTakeOver, sizeof kTakeOver - 1);
  DrainResizePipe();
  g_resized.store(false);
  return true;
}

void TtyDevice::Close() { RestoreTerminal(); }

bool TtyDevice::Size(int* columns, int* rows) {
  winsize ws{};
  if (::ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *columns = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

void TtyDevice::Write(const char* data, size_t length) { WriteAll(out_, data, length); }

int TtyDevice::ReadByte(int timeoutMs) {
  for (;;) {
    if (g_resized.exchange(false)) {
      DrainResizePipe();
      return console::kResized;
    }
    pollfd fds[2] = {{in_, POLLIN, 0}, {g_resizePipe[0], POLLIN, 0}};
    const int n = ::poll(fds, g_resizePipe[0] >= 0 ? 2 : 1, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return console::kNoByte;
    }
    if (n == 0) return console::kNoByte;
    if (fds[1].revents & POLLIN) continue;  // the flag is looked at above
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      unsigned char c = 0;
      const ssize_t r = ::read(in_, &c, 1);
      if (r == 1) return c;
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // The terminal went away: nobody can answer any more.
      RestoreTerminal();
      std::_Exit(1);
    }
  }
}

void TtyDevice::WaitForResize() {
  for (;;) {
    if (g_resized.exchange(false)) {
      DrainResizePipe();
      return;
    }
    pollfd fd{g_resizePipe[0], POLLIN, 0};
    ::poll(&fd, g_resizePipe[0] >= 0 ? 1 : 0, 1000);
  }
}

}  // namespace plat
