// The processes that a test started, found by the state directories it
// made, for the guard that ends them when the test program ends before its
// tests do (testsupport's TempStateDir starts it) and for the tests of that
// guard. Nothing here needs GoogleTest.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A process of a test: one whose environment, as it was started, has
// SSA_STATE_DIR naming one of the test's directories or a path beneath one
// (every program a test starts while its TempStateDir stands, a daemon or a
// service among them: each keeps the environment it was started with), and
// every process of a session that such a process leads (what a terminal of
// tmux runs, whatever it has done with its environment). The calling
// process is never one.
struct Peer {
  pid_t pid = 0;
  std::string name;      // the program's name, as the system keeps it
  std::string stateDir;  // its SSA_STATE_DIR; empty for a session's member without one
};
std::vector<Peer> PeersIn(const std::vector<std::string>& dirs);

// Kills (SIGKILL) every process that PeersIn finds, and what those start
// meanwhile, and waits for their end (ten seconds at most: one that the
// system holds in an uninterruptible wait may take longer). Gives those
// killed.
std::vector<Peer> EndPeersIn(const std::vector<std::string>& dirs);

// A handle on a process (a pidfd, which turns readable when the process
// has ended); -1 when there is none.
int ProcessHandle(pid_t pid);

// Removes a directory tree.
void RemoveTree(const std::string& path);
// A whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace testsupport
