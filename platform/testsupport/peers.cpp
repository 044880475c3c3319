#include "peers.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// (Through syscall(): glibc 2.36 declares its wrappers without C linkage.)
int ProcessHandle(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

namespace {

bool Kill(int handle) { return ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0; }

std::string ProcPath(pid_t pid, const char* file) { return "/proc/" + std::to_string(pid) + "/" + file; }

// What /proc/<pid>/stat says of a process: its state, its session, and its
// start time (in clock ticks after boot: with its id, it names the process,
// whose id another may take once it has ended).
struct Stat {
  char state = 0;
  pid_t session = 0;
  unsigned long long started = 0;
};
// False when the process is gone.
bool ReadStat(pid_t pid, Stat* st) {
  const std::string stat = ReadFile(ProcPath(pid, "stat"));
  // "pid (name) state ppid pgrp session ... starttime ...": the name may
  // hold anything, so the fields are counted from its closing parenthesis.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  const char* p = stat.c_str() + close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') ++p;
    if (*p == '\0') return false;
    if (field == 3) st->state = *p;
    if (field == 6) st->session = static_cast<pid_t>(std::strtol(p, nullptr, 10));
    if (field == 22) st->started = std::strtoull(p, nullptr, 10);
    while (*p != ' ' && *p != '\0') ++p;
  }
  return true;
}

// SSA_STATE_DIR of an environment as /proc gives it (NUL-separated); empty
// without one.
std::string StateDirOf(const std::string& environment) {
  static const std::string kKey = "SSA_STATE_DIR=";
  for (size_t at = 0; at < environment.size();) {
    size_t end = environment.find('\0', at);
    if (end == std::string::npos) end = environment.size();
    if (environment.compare(at, kKey.size(), kKey) == 0)
      return environment.substr(at + kKey.size(), end - at - kKey.size());
    at = end + 1;
  }
  return "";
}

bool Beneath(const std::string& path, const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs)
    if (!dir.empty() && path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/'))
      return true;
  return false;
}

struct Seen {
  Peer peer;
  Stat stat;
};

std::vector<Seen> Look(const std::vector<std::string>& dirs) {
  std::vector<Seen> all;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return all;
  const pid_t self = ::getpid();
  while (const dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    Seen s;
    s.peer.pid = static_cast<pid_t>(pid);
    // One that has ended (and waits for its parent to learn it) holds
    // nothing any more.
    if (!ReadStat(s.peer.pid, &s.stat) || s.stat.state == 'Z' || s.stat.state == 'X') continue;
    s.peer.stateDir = StateDirOf(ReadFile(ProcPath(s.peer.pid, "environ")));
    all.push_back(std::move(s));
  }
  ::closedir(proc);
  std::set<pid_t> sessions;  // those that a process of the test leads
  for (const Seen& s : all)
    if (s.stat.session == s.peer.pid && Beneath(s.peer.stateDir, dirs)) sessions.insert(s.stat.session);
  std::vector<Seen> found;
  for (Seen& s : all) {
    if (!Beneath(s.peer.stateDir, dirs) && sessions.count(s.stat.session) == 0) continue;
    s.peer.name = ReadFile(ProcPath(s.peer.pid, "comm"));
    if (!s.peer.name.empty() && s.peer.name.back() == '\n') s.peer.name.pop_back();
    found.push_back(std::move(s));
  }
  return found;
}

}  // namespace

std::vector<Peer> PeersIn(const std::vector<std::string>& dirs) {
  std::vector<Peer> peers;
  for (Seen& s : Look(dirs)) peers.push_back(std::move(s.peer));
  return peers;
}

std::vector<Peer> EndPeersIn(const std::vector<std::string>& dirs) {
  constexpr auto kWait = std::chrono::seconds(10);
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  std::vector<Peer> ended;
  // Each round kills what it finds; a process that a peer started after it
  // was looked for is found by the next.
  for (;;) {
    const std::vector<Seen> found = Look(dirs);
    std::vector<pollfd> dying;
    for (const Seen& s : found) {
      // Killed through a handle on the process, and only when the process
      // with that id is still the one found (by its start time): another
      // may have taken the id since.
      const int fd = ProcessHandle(s.peer.pid);
      if (fd < 0) continue;
      Stat now;
      if (ReadStat(s.peer.pid, &now) && now.started == s.stat.started && Kill(fd)) {
        ended.push_back(s.peer);
        dying.push_back({fd, POLLIN, 0});
      } else {
        ::close(fd);
      }
    }
    // A handle turns readable when its process has ended.
    size_t left = dying.size();
    while (left > 0 && std::chrono::steady_clock::now() < deadline) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (::poll(dying.data(), dying.size(), static_cast<int>(ms) + 1) < 0 && errno != EINTR) break;
      for (pollfd& p : dying)
        if (p.fd >= 0 && p.revents != 0) {
          ::close(p.fd);
          p.fd = -1;  // poll passes over it
          --left;
        }
    }
    for (const pollfd& p : dying)
      if (p.fd >= 0) ::close(p.fd);
    if (dying.empty() || left > 0 || std::chrono::steady_clock::now() >= deadline) break;
  }
  return ended;
}

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testsupport
