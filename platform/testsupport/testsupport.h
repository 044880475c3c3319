// Helpers for the tests of every subsystem.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "peers.h"

namespace testsupport {

// A fresh, empty state directory for the lifetime of the object; SSA_STATE_DIR
// names it meanwhile. The path is short, so that socket names fit.
//
// The first one (or SmallFileSystem) starts the program's guard
// (guard.cpp), which hears of each such directory made and removed: when
// the program ends within a test, by exit(), a crash or a kill, it kills
// every process that the test started in a directory still standing
// (PeersIn in peers.h: the programs, servers, services, the simulator's
// daemon, tmux) and removes the directory, so that the test fails at once,
// not after its time-out, and leaves nothing behind. A program that ends
// after its tests is not touched.
class TempStateDir {
 public:
  TempStateDir();
  ~TempStateDir();
  TempStateDir(const TempStateDir&) = delete;
  TempStateDir& operator=(const TempStateDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// A small file system of its own (a tmpfs), for what a program does when its
// disk is full or read-only. Root mounts it at a fresh directory. Anyone else mounts it in
// the user and mount namespace of a helper process made for it and reaches it
// through that process's root (/proc/<pid>/root/...): the programs under test
// still run as the user they are, outside any namespace. Where neither can
// mount, Mounted() is false and the test skips with kCannotMount
// (script/test names every skipped test and fails).
class SmallFileSystem {
 public:
  static constexpr const char* kCannotMount =
      "no small file system can be mounted here, neither as root nor in a user namespace";
  explicit SmallFileSystem(size_t kilobytes = 256);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  // Takes every free block with a file of its own; false when the file
  // system did not fill.
  bool Fill();
  // Gives the blocks back.
  void Unfill();
  // Mounts it again read-only (true) or writable; false when that failed.
  bool SetReadOnly(bool readOnly);

 private:
  bool MountInNamespace(const std::string& options);

  std::string dir_;   // the mount point, as its mounter sees it
  std::string path_;  // the mount point, as this process reaches it
  bool mounted_ = false;
  pid_t holder_ = -1;  // the process whose namespace holds the mount
  int holdFd_ = -1;    // closed, it tells the holder to end; a byte asks it to remount
  int answerFd_ = -1;  // where the holder answers whether it did
};

// Runs `body` in a process of its own in which the mode bits of files stop
// it even when the test runs as root (who otherwise writes anywhere, and
// whom access() lets through whatever the thread's capabilities), so that
// a test of a file that may not be written checks the same thing for every
// user. Gives what `body` returned, or -1 when the process did not end well.
int RunObeyingModeBits(const std::function<int()>& body);

// The words to put before a program's argument vector so that the mode bits
// of files stop it even when the test runs as root; none for anyone else.
std::vector<std::string> ObeyingModeBits();

// Writes a whole file; false on failure (ReadFile, in peers.h, reads one).
bool WriteFile(const std::string& path, const std::string& content);
// Sets a file's access and modification times; false on failure.
bool SetFileTimes(const std::string& path, time_t seconds);

// The ways another program changes a file that a server keeps in memory,
// for tests that the next answer shows the change. Each starts from
// kKeptFileText written under the name with the time kKeptFileTime (long
// settled, so that a server may keep it) and leaves the text `now` under
// the name, or no file when `now` is null.
constexpr const char* kKeptFileText = "GIF89a";
constexpr time_t kKeptFileTime = 900000000;
struct FileChange {
  const char* what;
  void (*apply)(const std::string& path);
  const char* now;
};
const std::vector<FileChange>& FileChangesOnDisk();
// Writes kKeptFileText under `path` with the time kKeptFileTime.
bool WriteKeptFile(const std::string& path);
// Waits until no file of `paths` has changed (by its status change time,
// which no program can set back) for `ns` nanoseconds; false when one has
// not within `ns` and ten seconds more.
bool WaitUntilSettled(const std::vector<std::string>& paths, int64_t ns);
// Checks that a server keeping the files of `folder` in memory once they
// have not changed for `settledNs` answers every change of
// FileChangesOnDisk as the file is now. `get` asks the server for a file
// of the folder by its name and gives the answer's body, "(none)" when the
// server has no such file.
void ExpectChangedFilesServedAsTheyAreNow(const std::string& folder, int64_t settledNs,
                                          const std::function<std::string(const std::string& name)>& get);

// A child process started with an argument vector.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] with the given arguments; stdout and stderr go to `logFile`
  // when it is not empty. False when the program cannot be run.
  bool Start(const std::vector<std::string>& argv, const std::string& logFile = "");
  // Starts it with its standard output and error on a pipe, whose end to
  // read goes in *output (-1 when it did not start); the caller closes it.
  bool StartReading(const std::vector<std::string>& argv, int* output);
  // Sends a signal and waits; gives the wait status.
  int Stop(int sig = SIGTERM);
  // Waits for the end; gives the wait status.
  int Wait();
  // Waits up to `timeoutMs` for the end: true (with the wait status) when it
  // came, false when the child is still running.
  bool Ended(int timeoutMs, int* status = nullptr);
  bool Running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Runs a program to its end and gives its exit status (-1 when it did not
// exit normally); its standard output is captured in `output` when given,
// and its standard error with it when `withErrors` is set.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr, bool withErrors = false);

// A command line that a program refuses: the words after its name, and a
// text that what it prints (output and errors) must hold.
struct Refusal {
  std::vector<std::string> args;
  std::string says;
};
// Runs `program` with each refusal's words and expects it to end with
// `status` and to say what the refusal says.
void ExpectRefusals(const std::string& program, int status, const std::vector<Refusal>& refusals);

// A TCP connection to 127.0.0.1:port; -1 when it cannot be made.
int ConnectLoopback(uint16_t port);
// A loopback port that no one listens on just now (0 when none is found).
uint16_t FreeLoopbackPort();
// Everything a socket receives until the peer closes (or an error).
std::string ReadUntilClosed(int fd);

// A slow client: sends the pieces one by one, `paceMs` apart, and between
// them waits on the connection, so that the peer's close (or its answer)
// ends the trickle at once. How many pieces went out, and what the peer
// sent back until it closed (or until the last piece's pause was over).
struct Trickled {
  size_t sent = 0;
  bool closed = false;
  std::string answer;
};
Trickled Trickle(int fd, const std::vector<std::string>& pieces, int paceMs);

// Basic credentials as a client sends them: "user:password" in Base64.
std::string Base64(const std::string& text);

// The form token of a web page (the value of its hidden "ftoken" input),
// which every action sent to the pages must carry; empty when it has none.
std::string FormTokenIn(const std::string& page);

// Polls `ready` every 10 ms for up to `timeoutMs`; true once it holds.
template <typename F>
bool WaitFor(F ready, int timeoutMs = 10000);

}  // namespace testsupport

#include <chrono>
#include <thread>

template <typename F>
bool testsupport::WaitFor(F ready, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}
