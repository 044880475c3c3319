/*
 * Tests the SNMP text forwarder from the sub-agent's side. The test connects over a SOCK_SEQPACKET
 * Unix socket at SnmpPipePath and reads the texts given to SsaSnmpStore. It checks their order,
 * the trailing NUL, truncation to a slot, the trace file, the queue's capacity and redelivery
 * after a reconnect. SetUp moves into a fresh state directory so the relative trace name lands
 * there; TearDown resets the module before leaving it.
 */
#include "errlog/snmp.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/testsupport/testsupport.h"
#include "platform/unixsock.h"

namespace {

// The sub-agent's side: one message per read.
std::string ReadMessage(int fd) {
  char buf[1024];
  // Sequenced packets keep message boundaries, so one recv returns one text; the buffer is larger
  // than the 512-byte slot.
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

class SnmpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(state.path().c_str()), 0); }
  void TearDown() override {
    SnmpResetForTest();
    if (chdir("/") != 0) {
    }
  }
  int Connect() {
    int fd = -1;
    // Connecting is retried until it succeeds; fd stays -1 if the wait gives up.
    testsupport::WaitFor([&] {
      fd = plat::ConnectUnix(SnmpPipePath(), SOCK_SEQPACKET);
      return fd >= 0;
    });
    return fd;
  }
  testsupport::TempStateDir state;
  plat::ManualClock clock;  // the 5-second pause before a new connection
  plat::ScopedClock scoped{&clock};
};

}  // namespace

TEST_F(SnmpTest, TextsWaitForTheClientAndGoOutOldestFirst) {
  ASSERT_EQ(SsaSnmpStart(2, "snmplib.log"), 0);
  // Texts stored before any client connects are queued and arrive ahead of the later one.
  for (int i = 0; i < 3; ++i) SsaSnmpStore(("alert " + std::to_string(i)).c_str());
  int fd = Connect();
  ASSERT_GE(fd, 0);
  SsaSnmpStore("alert 3");
  for (int i = 0; i < 4; ++i) {
    std::string m = ReadMessage(fd);
    EXPECT_EQ(m, "alert " + std::to_string(i) + std::string(1, '\0'));  // the NUL travels too
  }
  // A long text is cut to fit its slot.
  SsaSnmpStore(std::string(600, 'x').c_str());
  EXPECT_EQ(ReadMessage(fd).size(), 512u);
  close(fd);
  std::string trace = testsupport::ReadFile(state.path() + "/snmplib.log");
  // rfind at position 0 checks that the trace begins with the separator line.
  EXPECT_EQ(trace.rfind(">> =================================================\n", 0), 0u);
  EXPECT_NE(trace.find(">> INFO  - (code:0) Pipe connected\n"), std::string::npos);
  // A second start begins the trace anew and is refused.
  EXPECT_EQ(SsaSnmpStart(1, "snmplib.log"), 87);
  trace = testsupport::ReadFile(state.path() + "/snmplib.log");
  EXPECT_EQ(trace, ">> =================================================\n"
                   ">> ERROR - (code:87) SsaSnmpStart called when already started\n");
}

TEST_F(SnmpTest, TheQueueHoldsAHundredTexts) {
  SnmpLogInit(1, "snmplib.log");
  // The 101st store is refused with 0 and noted in the trace; retrieving one text makes room
  // again.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(QueueStore("t"), 1);
  EXPECT_EQ(QueueStore("one too many"), 0);
  char out[kSnmpSlotBytes];
  EXPECT_EQ(QueueRetrieve(out), 1);
  EXPECT_EQ(QueueStore("room again"), 1);
  EXPECT_NE(testsupport::ReadFile(state.path() + "/snmplib.log").find("Attempt to store when the queue is full"),
            std::string::npos);
}

TEST_F(SnmpTest, ATextThatCouldNotBeSentGoesOutAfterTheNextConnection) {
  ASSERT_EQ(SsaSnmpStart(1, "snmplib.log"), 0);
  int fd = Connect();
  ASSERT_GE(fd, 0);
  SsaSnmpStore("first");
  EXPECT_EQ(ReadMessage(fd), std::string("first") + '\0');
  close(fd);  // the sub-agent goes away
  // Stored while no client is connected, this text is held and arrives first on the next
  // connection.
  SsaSnmpStore("second");
  int again = Connect();
  ASSERT_GE(again, 0);
  std::string m = ReadMessage(again);
  EXPECT_EQ(m, std::string("second") + '\0');
  close(again);
  SsaSnmpFinish();
}
