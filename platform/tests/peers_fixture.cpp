// A test program that the harness's tests run (harness_test.cpp), never a
// test itself: each of its tests starts peers of each kind that tests
// start, says so on its output, and then the program ends within the test,
// as it does when a test goes badly wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/service.h"
#include "platform/testsupport/testsupport.h"

namespace {

class PeersStarted : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program on the test's output, as a server or the simulator is.
    ASSERT_TRUE(child.Start({"/bin/sleep", "infinity"}));
    // One that leaves the test's session and tree of processes at once and
    // keeps the test's output, as a daemon does until it closes it.
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/setsid", "--fork", "/bin/sleep", "infinity"}), 0);
    // A service, which the service layer starts in a session of its own,
    // its output in its log.
    plat::ScHandle manager = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
    plat::ScHandle service = plat::CreateService(manager, "Peer", "Peer", plat::SERVICE_ALL_ACCESS,
                                                 plat::SERVICE_DEMAND_START, TESTSERVICE_PATH);
    const bool started = service != nullptr && plat::StartService(service);
    plat::CloseServiceHandle(service);
    plat::CloseServiceHandle(manager);
    ASSERT_TRUE(started);
    std::printf("peers of %s started\n", state.path().c_str());
    std::fflush(stdout);
  }
  testsupport::TempStateDir state;
  testsupport::ChildProcess child;
};

TEST_F(PeersStarted, ThenTheProgramExits) { std::exit(0); }

TEST_F(PeersStarted, ThenTheProgramAborts) { std::abort(); }

TEST_F(PeersStarted, ThenTheProgramWaitsToBeKilled) {
  for (;;) pause();
}

}  // namespace
