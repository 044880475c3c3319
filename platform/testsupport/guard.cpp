// The guard of a test program. testsupport starts it when a test first makes
// a directory (TempStateDir, SmallFileSystem); it holds one end of a socket
// whose other end only the test program holds (close-on-exec: no program
// that a test starts has it), and hears through it of each directory the
// test makes ('+' and its path) and removes ('-'). When the test program has
// ended with directories still standing, it ended within a test (exit(), a
// crash, a kill): the guard then kills every process of those directories
// (PeersIn: the programs, servers, services, daemons and terminals that the
// test started), which would otherwise run on, one holding the test's output
// open making ctest wait out the test's whole time-out, and removes the
// directories. A test program whose tests removed their directories leaves
// it nothing to do.
//
//   ssa_test_guard <the test program's process id>
//
// Its standard input is the socket; it says what it did on its standard
// error, the test program's. It leaves the test program's tree of processes
// at its start (its first process ends, the test program reaps it): ctest's
// time-out kills the test's process and every descendant of it that it
// finds by their parents. It runs in a session of its own, which a kill of
// the test's process group misses, and ignores the signals that a terminal
// or a stop sends to a whole group.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "peers.h"

int main(int argc, char** argv) {
  for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) std::signal(sig, SIG_IGN);
  if (::chdir("/") != 0) {
  }
  // A handle on the test program, taken while it is this process's parent
  // (a later one could be another's with the same id): its socket closes
  // when it ends, but also when it closes it, and only its end is waited for.
  int test = -1;
  if (argc > 1) {
    const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
    test = testsupport::ProcessHandle(pid);
    if (test >= 0 && ::getppid() != pid) {
      ::close(test);
      test = -1;
    }
  }
  const pid_t child = ::fork();
  if (child > 0) ::_exit(0);

  std::vector<std::string> dirs;
  char message[PATH_MAX + 2];
  for (;;) {
    const ssize_t n = ::recv(0, message, sizeof message, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string path(message + 1, static_cast<size_t>(n) - 1);
    if (message[0] == '+') {
      dirs.push_back(path);
    } else if (message[0] == '-') {
      const auto it = std::find(dirs.begin(), dirs.end(), path);
      if (it != dirs.end()) dirs.erase(it);
    }
  }
  // Nothing to do: the program ended after its tests. The guard ends at
  // once, as the last holder of the test's output (the sanitizer build's
  // leak check at a normal end, which no one would read, took some 50 ms).
  if (dirs.empty()) ::_exit(0);
  if (test >= 0) {
    pollfd ended{test, POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(test);
  }

  const std::vector<testsupport::Peer> killed = testsupport::EndPeersIn(dirs);
  if (!killed.empty()) {
    std::fprintf(stderr, "ssa_test_guard: the test program ended within a test; what the test started still ran and "
                         "was killed:\n");
    for (const testsupport::Peer& p : killed)
      std::fprintf(stderr, "  %d %s (SSA_STATE_DIR=%s)\n", static_cast<int>(p.pid), p.name.c_str(),
                   p.stateDir.c_str());
  }
  const bool keep = std::getenv("SSA_KEEP_TEST_STATE") != nullptr;
  std::string left;
  for (const std::string& dir : dirs) {
    left += " " + dir;
    if (keep) continue;
    // A small file system's mount point is unmounted first (elsewhere this
    // fails and changes nothing).
    ::umount2(dir.c_str(), MNT_DETACH);
    testsupport::RemoveTree(dir);
  }
  std::fprintf(stderr, "ssa_test_guard: the test program ended within a test; %s its directories:%s\n",
               keep ? "kept (SSA_KEEP_TEST_STATE)" : "removed", left.c_str());
  return 0;
}
