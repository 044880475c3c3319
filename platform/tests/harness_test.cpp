// What the harness does when a test program ends within a test: a test
// program of its own (peers_fixture.cpp) starts peers of each kind (a child
// on the test's output, a daemon that keeps that output, a service) and then
// exits, aborts, or is killed as ctest's time-out kills it, each run by
// ctest as every suite is (cmake/gtest_suites.py). ctest ends at once, not
// after the test's time-out, and nothing of the test is left: no process,
// no state directory (testsupport's guard).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"

namespace {

// Far more than the fixture takes to start its peers and end on a loaded
// machine, and far less than the test's time-out (900 s), which ctest
// waited out while a peer held the test's output.
constexpr int kPromptMs = 120000;

// The processes whose parent is `pid`, whichever of its threads started them.
std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return children;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::istringstream list(testsupport::ReadFile(tasks + "/" + e->d_name + "/children"));
    for (pid_t child; list >> child;) children.push_back(child);
  }
  closedir(dir);
  return children;
}

// Kills a process and every process descending from it, each stopped
// first so that it starts no more, as ctest's time-out does: a daemon that
// has left the tree is not found.
void KillTree(pid_t pid) {
  kill(pid, SIGSTOP);
  for (pid_t child : Children(pid)) KillTree(child);
  kill(pid, SIGKILL);
}

// Reads `fd` until its end, at most `ms`; `seen` is shown all that has come
// after each read. True when the end came.
bool ReadToEnd(int fd, int ms, std::string& all, const std::function<void(const std::string&)>& seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
    if (n > 0) all.append(buf, static_cast<size_t>(n));
    seen(all);
  }
}

std::string Names(const std::vector<testsupport::Peer>& peers) {
  std::string names;
  for (const testsupport::Peer& p : peers) names += " " + std::to_string(p.pid) + " " + p.name;
  return names;
}

TEST(TestProgramEndingWithinATest, CtestEndsAtOnceAndNothingOfTheTestIsLeft) {
  const struct {
    const char* what;
    const char* test;
    bool killed;  // by this test once its peers run, as ctest's time-out kills it
  } endings[] = {
      {"exit(0) within the test", "PeersStarted.ThenTheProgramExits", false},
      {"abort() within the test", "PeersStarted.ThenTheProgramAborts", false},
      {"killed with every process below it", "PeersStarted.ThenTheProgramWaitsToBeKilled", true},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.what);
    testsupport::TempStateDir tree;  // ctest's, with the one test
    const std::string test = std::string("[[") + ending.test + "]]";
    ASSERT_TRUE(testsupport::WriteFile(tree.path() + "/CTestTestfile.cmake",
                                       "add_test(" + test + " [[" PYTHON3_PATH "]] [[" GTEST_SUITES_PATH "]] run [[" +
                                           PEERS_FIXTURE_PATH "]] " + test + " " + test + ")\n" +
                                           "set_tests_properties(" + test + " PROPERTIES TIMEOUT 900)\n"));
    testsupport::ChildProcess ctest;
    int out = -1;
    const auto start = std::chrono::steady_clock::now();
    // The runner's temporary directory in the tree too: a runner killed
    // leaves it.
    ASSERT_TRUE(ctest.StartReading(
        {"/usr/bin/env", "TMPDIR=" + tree.path(), CTEST_PATH, "--test-dir", tree.path(), "-V"}, &out));
    std::string output, stateDir;
    const bool ended = ReadToEnd(out, kPromptMs, output, [&](const std::string& all) {
      std::smatch started;
      if (!stateDir.empty() || !std::regex_search(all, started, std::regex("peers of (\\S+) started\n"))) return;
      stateDir = started[1];
      if (ending.killed)
        for (pid_t runner : Children(ctest.pid())) KillTree(runner);
    });
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(ended) << "ctest's output still open after " << seconds << " s:\n" << output;
    EXPECT_FALSE(stateDir.empty()) << "the test program did not start its peers:\n" << output;

    if (!stateDir.empty()) {
      // The guard is done when it lets go of the test's output; after a
      // kill ctest need not wait for that. (When ctest did not end, neither
      // did what held its output.)
      const int doneMs = ended ? kPromptMs : 0;
      std::vector<testsupport::Peer> left;
      EXPECT_TRUE(testsupport::WaitFor([&] { return (left = testsupport::PeersIn({stateDir})).empty(); }, doneMs))
          << "left running:" << Names(left);
      EXPECT_TRUE(testsupport::WaitFor([&] { return access(stateDir.c_str(), F_OK) != 0; }, doneMs))
          << stateDir << " left behind";
      if (!ending.killed) {
        EXPECT_NE(output.find("what the test started still ran and was killed"), std::string::npos) << output;
      }
    }

    // Whatever this test finds left is ended here: the test's peers, and
    // when ctest still waits then, ctest, its runner and the test program
    // (which run in this test's directory).
    testsupport::EndPeersIn({stateDir});
    testsupport::RemoveTree(stateDir);
    const bool drained = ended || ReadToEnd(out, kPromptMs, output, [](const std::string&) {});
    close(out);
    if (!drained) testsupport::EndPeersIn({tree.path()});
    const int status = ctest.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "ctest did not fail the test:\n" << output;
  }
}

}  // namespace
