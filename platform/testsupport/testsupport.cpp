#include "testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <sched.h>
#include <spawn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Programs are started with posix_spawn rather than fork and exec: a test
// program under the sanitizers maps a great deal of memory, and a fork
// copies its page tables for every program a test runs (a screen read back
// from tmux, a tool asked for its answer), which cost most of those tests'
// time.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// The program could not be run (missing, not executable): a forked child
// would have ended with 127 after its exec failed.
constexpr pid_t kNotStarted = -2;

pid_t Spawn(const std::vector<std::string>& argv, SpawnActions& actions, const posix_spawnattr_t* attributes = nullptr,
            char* const* environment = environ) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions.actions, attributes, args.data(), environment);
  if (rc == 0) return pid;
  return rc == ENOENT || rc == EACCES || rc == ENOEXEC || rc == ENOTDIR ? kNotStarted : -1;
}

// The guard's first process, which ends at once, leaving the guard to its
// child; reaped by the next word to the guard after it has ended.
std::atomic<pid_t> g_guardStarter{0};

// Starts the guard (guard.cpp), which ends what a test started when the
// program ends within the test; gives the socket that tells it of the
// directories made and removed, -1 when it did not start. Only this process
// holds the socket: the guard hears its end however the process ends.
int StartGuard() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, ends[1], 0);
  posix_spawn_file_actions_addopen(&actions.actions, 1, "/dev/null", O_WRONLY, 0);
  // A session of its own, which a kill of the test's process group (a
  // terminal's Ctrl-C, another runner's time-out) misses, and which no
  // process of a test leads (see PeersIn).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // Without SSA_STATE_DIR: the guard is no process of the test's (nor of
  // a test that runs this program).
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "SSA_STATE_DIR=", 14) != 0) environment.push_back(*e);
  environment.push_back(nullptr);
  const pid_t pid = Spawn({TEST_GUARD_PATH, std::to_string(getpid())}, actions, &attributes, environment.data());
  posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (pid < 0) {
    std::fprintf(stderr, "testsupport: the guard %s did not start: a test that ends this program leaves what it "
                 "started running\n", TEST_GUARD_PATH);
    ::close(ends[0]);
    return -1;
  }
  g_guardStarter = pid;
  return ends[0];
}

// Tells the guard, started by the first call, of a directory made ('+') or
// removed ('-').
void TellGuard(char what, const std::string& path) {
  static const int guard = StartGuard();
  if (const pid_t starter = g_guardStarter; starter > 0 && waitpid(starter, nullptr, WNOHANG) != 0)
    g_guardStarter = 0;
  if (guard < 0 || path.empty()) return;
  const std::string message = what + path;
  ::send(guard, message.data(), message.size(), MSG_NOSIGNAL);
}

}  // namespace

TempStateDir::TempStateDir() {
  char tmpl[] = "/tmp/ssaXXXXXX";
  char* dir = mkdtemp(tmpl);
  if (dir) path_ = dir;
  TellGuard('+', path_);
  if (const char* prev = std::getenv("SSA_STATE_DIR")) {
    hadPrevious_ = true;
    previous_ = prev;
  }
  setenv("SSA_STATE_DIR", path_.c_str(), 1);
}

TempStateDir::~TempStateDir() {
  if (hadPrevious_)
    setenv("SSA_STATE_DIR", previous_.c_str(), 1);
  else
    unsetenv("SSA_STATE_DIR");
  if (!path_.empty() && std::getenv("SSA_KEEP_TEST_STATE") == nullptr) RemoveTree(path_);
  TellGuard('-', path_);
}

namespace {
// The flags that mount the small file system again, as it was mounted.
unsigned long RemountFlags(bool readOnly) { return MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0); }
}  // namespace

SmallFileSystem::SmallFileSystem(size_t kilobytes) {
  char tmpl[] = "/tmp/ssafsXXXXXX";
  if (mkdtemp(tmpl) == nullptr) return;
  dir_ = path_ = tmpl;
  TellGuard('+', dir_);
  const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
  mounted_ = ::mount("ssatest", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0 ||
             (errno == EPERM && MountInNamespace(options));
  // The programs that a test runs on it name it as this process reaches it.
  if (path_ != dir_) TellGuard('+', path_);
}

// Forks a holder that enters a user and mount namespace of its own, as root
// of it, mounts the tmpfs there and, until told to end, mounts it again as
// it is asked; the namespace and the mount end with it.
bool SmallFileSystem::MountInNamespace(const std::string& options) {
  // Everything the child writes is made before the fork: a child of a
  // process with threads may only make system calls.
  const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1";
  const std::string gidMap = "0 " + std::to_string(getegid()) + " 1";
  int ready[2], hold[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  if (pipe2(hold, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Only its two pipes stay open: no connection or pipe of the test's
    // outlives the test through the holder.
    dup2(hold[0], 0);
    dup2(ready[1], 1);
    close_range(3, ~0U, 0);
    auto put = [](const char* file, const std::string& text) {
      int fd = ::open(file, O_WRONLY | O_CLOEXEC);
      bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      return ok;
    };
    const bool ok = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && put("/proc/self/setgroups", "deny") &&
                    put("/proc/self/uid_map", uidMap) && put("/proc/self/gid_map", gidMap) &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("ssatest", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    char c = ok ? '1' : '0';
    if (::write(1, &c, 1) != 1 || !ok) _exit(1);
    // Each byte asks for the mount again, read-only ('r') or writable; the
    // end of the pipe ends the holder.
    for (;;) {
      const ssize_t n = ::read(0, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      c = ::mount(nullptr, dir_.c_str(), nullptr, RemountFlags(c == 'r'), nullptr) == 0 ? '1' : '0';
      if (::write(1, &c, 1) != 1) break;
    }
    _exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  if (pid < 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    return false;
  }
  char c = '0';
  while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
  }
  answerFd_ = ready[0];
  holdFd_ = hold[1];
  holder_ = pid;
  path_ = "/proc/" + std::to_string(pid) + "/root" + dir_;
  struct statvfs vfs{};
  return c == '1' && ::statvfs(path_.c_str(), &vfs) == 0 && vfs.f_blocks * vfs.f_frsize <= (64u << 20);
}

SmallFileSystem::~SmallFileSystem() {
  if (holder_ > 0) {
    ::close(holdFd_);
    ::close(answerFd_);
    while (waitpid(holder_, nullptr, 0) < 0 && errno == EINTR) {
    }
  } else if (mounted_) {
    ::umount2(dir_.c_str(), MNT_DETACH);
  }
  if (!dir_.empty()) ::rmdir(dir_.c_str());
  if (path_ != dir_) TellGuard('-', path_);
  TellGuard('-', dir_);
}

bool SmallFileSystem::Fill() {
  if (!mounted_) return false;
  int fd = ::open((path_ + "/.filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Large pieces first, then ever smaller ones into the last block.
  static const char zeros[65536] = {};
  for (size_t piece = sizeof zeros; piece >= 1; piece /= 16)
    while (::write(fd, zeros, piece) == static_cast<ssize_t>(piece)) {
    }
  ::close(fd);
  struct statvfs vfs{};
  return ::statvfs(path_.c_str(), &vfs) == 0 && vfs.f_bavail == 0;
}

void SmallFileSystem::Unfill() { ::unlink((path_ + "/.filler").c_str()); }

bool SmallFileSystem::SetReadOnly(bool readOnly) {
  if (!mounted_) return false;
  if (holder_ <= 0) return ::mount(nullptr, dir_.c_str(), nullptr, RemountFlags(readOnly), nullptr) == 0;
  char c = readOnly ? 'r' : 'w';
  if (::write(holdFd_, &c, 1) != 1) return false;
  ssize_t n;
  while ((n = ::read(answerFd_, &c, 1)) < 0 && errno == EINTR) {
  }
  return n == 1 && c == '1';
}

int RunObeyingModeBits(const std::function<int()>& body) {
  int result[2];
  if (pipe2(result, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(result[0]);
    // Gone from every set, the capabilities by which root passes the mode
    // bits cannot come back in this process.
    constexpr uint32_t kPassModeBits = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) _exit(1);
    data[0].effective &= ~kPassModeBits;
    data[0].permitted &= ~kPassModeBits;
    data[0].inheritable &= ~kPassModeBits;
    if (syscall(SYS_capset, &header, data) != 0) _exit(1);
    const int value = body();
    _exit(::write(result[1], &value, sizeof value) == sizeof value ? 0 : 1);
  }
  ::close(result[1]);
  int value = -1;
  if (pid < 0 || ::read(result[0], &value, sizeof value) != sizeof value) value = -1;
  ::close(result[0]);
  int status = 0;
  if (pid > 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? value : -1;
}

std::vector<std::string> ObeyingModeBits() {
  if (geteuid() != 0) return {};
  // Gone from the bounding and inheritable sets, they do not come back when
  // root starts the program.
  const std::string caps = "-dac_override,-dac_read_search,-fowner";
  return {"/usr/bin/setpriv", "--inh-caps=" + caps, "--bounding-set=" + caps};
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

bool SetFileTimes(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool WriteKeptFile(const std::string& path) {
  return WriteFile(path, kKeptFileText) && SetFileTimes(path, kKeptFileTime);
}

bool WaitUntilSettled(const std::vector<std::string>& paths, int64_t ns) {
  auto settled = [&] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    for (const std::string& path : paths) {
      struct stat st{};
      if (stat(path.c_str(), &st) != 0) return false;
      const int64_t age = (now.tv_sec - st.st_ctim.tv_sec) * int64_t{1000000000} + (now.tv_nsec - st.st_ctim.tv_nsec);
      if (age <= ns) return false;
    }
    return true;
  };
  return WaitFor(settled, static_cast<int>(ns / 1000000) + 10000);
}

const std::vector<FileChange>& FileChangesOnDisk() {
  static const std::vector<FileChange> changes = {
      {"rewritten, another size", [](const std::string& p) { WriteFile(p, "GIF89a-longer"); }, "GIF89a-longer"},
      // A copy that keeps the times: only the file's status change time
      // (and the contents) differ.
      {"rewritten in place, same size, its time put back",
       [](const std::string& p) {
         WriteFile(p, "GIF89b");
         SetFileTimes(p, kKeptFileTime);
       },
       "GIF89b"},
      {"another file put in its place, same size and time",
       [](const std::string& p) {
         WriteFile(p + ".new", "GIF89c");
         SetFileTimes(p + ".new", kKeptFileTime);
         std::rename((p + ".new").c_str(), p.c_str());
       },
       "GIF89c"},
      {"removed", [](const std::string& p) { unlink(p.c_str()); }, nullptr},
  };
  return changes;
}

void ExpectChangedFilesServedAsTheyAreNow(const std::string& folder, int64_t settledNs,
                                          const std::function<std::string(const std::string& name)>& get) {
  // One file a change, all left to settle at once so that the server keeps
  // them.
  const auto& changes = FileChangesOnDisk();
  std::vector<std::string> names, files;
  for (size_t i = 0; i < changes.size(); ++i) {
    names.push_back("kept" + std::to_string(i) + ".gif");
    files.push_back(folder + "/" + names.back());
    ASSERT_TRUE(WriteKeptFile(files.back()));
  }
  ASSERT_TRUE(WaitUntilSettled(files, settledNs));
  for (size_t i = 0; i < changes.size(); ++i) {
    ASSERT_EQ(get(names[i]), kKeptFileText);
    ASSERT_EQ(get(names[i]), kKeptFileText);  // now from memory
    changes[i].apply(files[i]);
    EXPECT_EQ(get(names[i]), changes[i].now ? changes[i].now : "(none)") << changes[i].what;
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Stop(SIGKILL);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logFile) {
  SpawnActions actions;
  if (!logFile.empty()) {
    posix_spawn_file_actions_addopen(&actions.actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0640);
    posix_spawn_file_actions_adddup2(&actions.actions, 1, 2);
  }
  const pid_t pid = Spawn(argv, actions);
  if (pid < 0) return false;
  pid_ = pid;
  return true;
}

namespace {

// Starts a program with its standard output, and its standard error with
// `withErrors`, on a pipe whose end to read (close-on-exec) goes in
// *output; gives what Spawn gives.
pid_t SpawnOnPipe(const std::vector<std::string>& argv, bool withErrors, int* output) {
  *output = -1;
  int pipefd[2] = {-1, -1};
  if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, pipefd[1], 1);
  if (withErrors) posix_spawn_file_actions_adddup2(&actions.actions, pipefd[1], 2);
  const pid_t pid = Spawn(argv, actions);
  ::close(pipefd[1]);
  *output = pipefd[0];
  return pid;
}

}  // namespace

bool ChildProcess::StartReading(const std::vector<std::string>& argv, int* output) {
  const pid_t pid = SpawnOnPipe(argv, true, output);
  if (pid < 0) {
    if (*output >= 0) ::close(*output);
    *output = -1;
    return false;
  }
  pid_ = pid;
  return true;
}

int ChildProcess::Stop(int sig) {
  if (pid_ <= 0) return -1;
  kill(pid_, sig);
  return Wait();
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

bool ChildProcess::Ended(int timeoutMs, int* status) {
  if (pid_ <= 0) return false;
  int st = 0;
  bool ended = WaitFor(
      [&] {
        pid_t r;
        while ((r = waitpid(pid_, &st, WNOHANG)) < 0 && errno == EINTR) {
        }
        return r == pid_;
      },
      timeoutMs);
  if (!ended) return false;
  pid_ = -1;
  if (status) *status = st;
  return true;
}

int RunProgram(const std::vector<std::string>& argv, std::string* output, bool withErrors) {
  int fd = -1;
  SpawnActions actions;
  const pid_t pid = output ? SpawnOnPipe(argv, withErrors, &fd) : Spawn(argv, actions);
  if (output) {
    if (fd < 0) return -1;
    output->clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) output->append(buf, static_cast<size_t>(n));
    ::close(fd);
  }
  if (pid < 0) return pid == kNotStarted ? 127 : -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ExpectRefusals(const std::string& program, int status, const std::vector<Refusal>& refusals) {
  for (const Refusal& r : refusals) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    std::string out;
    EXPECT_EQ(RunProgram(argv, &out, true), status) << r.says << "\n" << out;
    EXPECT_NE(out.find(r.says), std::string::npos) << out;
  }
}

int ConnectLoopback(uint16_t port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

uint16_t FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

std::string ReadUntilClosed(int fd) {
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) all.append(buf, static_cast<size_t>(n));
  return all;
}

Trickled Trickle(int fd, const std::vector<std::string>& pieces, int paceMs) {
  Trickled t;
  for (const std::string& piece : pieces) {
    if (send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) {
      t.closed = true;
      break;
    }
    ++t.sent;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, paceMs) > 0) {
      // An answer or the close: what follows is read to the end.
      t.answer = ReadUntilClosed(fd);
      t.closed = true;
      break;
    }
  }
  return t;
}

std::string Base64(const std::string& in) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[i + 1])) << 8;
    if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += i + 1 < in.size() ? digits[v >> 6 & 63] : '=';
    out += i + 2 < in.size() ? digits[v & 63] : '=';
  }
  return out;
}

std::string FormTokenIn(const std::string& page) {
  const std::string field = "name=\"ftoken\"";
  const size_t at = page.find(field);
  if (at == std::string::npos) return "";
  const size_t value = page.find("value=\"", at);
  if (value == std::string::npos) return "";
  const size_t start = value + 7;
  return page.substr(start, page.find('"', start) - start);
}

}  // namespace testsupport
