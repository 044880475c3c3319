// Two processes talking through the IPC library: this test and a serving
// process (ipc_test_peer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "appfw/ipcapplication.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

namespace {

class IpcProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.Start({IPC_TEST_PEER, "Peer"}));
    // Waits until the peer's node is registered, so the first request is not reported as not sent.
    ASSERT_TRUE(testsupport::WaitFor([] { return ServiceNodeExists("Peer") != 0; }));
    app = std::make_unique<IpcApplication>("Tester");
    ASSERT_TRUE(app->IsRegistered());
  }
  void TearDown() override {
    app.reset();
    if (peer.Running()) peer.Stop();
  }
  testsupport::TempStateDir state;
  testsupport::ChildProcess peer;
  std::unique_ptr<IpcApplication> app;
};

TEST_F(IpcProcessTest, RequestAndReplyCrossProcesses) {
  IpcMessage m(1);
  m.SetDestination("Peer");
  uint8_t uid[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t node = 11;
  m.AddParam(&node, 4);
  m.AddParam(uid, 8);
  std::string big(200000, 'z');  // more than one socket buffer
  m.AddParam(big.data(), static_cast<uint32_t>(big.size()));
  // SendAndWait returns 1 even when nothing could be sent; the outcome is in Status.
  ASSERT_EQ(app->SendAndWait(&m), 1);
  EXPECT_EQ(m.Status(), 1u);
  ASSERT_EQ(m.ReplyParamCount(), 3u);
  // The checks expect the peer to send back the fields it received, the large one included.
  EXPECT_EQ(std::memcmp(m.ReplyParam(1), uid, 8), 0);
  EXPECT_EQ(m.ReplyParamSize(2), big.size());
  // The reply leaves the destination as it was set.
  EXPECT_STREQ(m.Destination(), "Peer");
}

TEST_F(IpcProcessTest, ConcurrentSendersEachGetTheirOwnReply) {
  constexpr int kThreads = 8, kEach = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        IpcMessage m(1);
        m.SetDestination("Peer");
        // Unique per thread and round: thread 3, round 7 gives 3007. A reply delivered to the
        // wrong waiter therefore shows up as a mismatch.
        uint32_t tag = static_cast<uint32_t>(t * 1000 + i);
        m.AddParam(&tag, 4);
        uint32_t back = 0;
        if (app->SendAndWait(&m) != 1 || m.Status() != 1 || m.ReplyParamSize(0) != 4) {
          ++wrong;
          continue;
        }
        std::memcpy(&back, m.ReplyParam(0), 4);
        if (back != tag) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // Every completed or failed request must have left the pending set.
  EXPECT_EQ(app->PendingCount(), 0);
}

TEST_F(IpcProcessTest, MissingNodeIsNotSent) {
  IpcMessage m(1);
  m.SetDestination("Nobody");
  ASSERT_EQ(app->SendAndWait(&m), 1);
  EXPECT_EQ(m.Status(), kIpcNotSent);
  IpcMessage remote(1);
  remote.SetDestination("elsewhere::Peer");  // no route to another system
  ASSERT_EQ(app->SendAndWait(&remote), 1);
  EXPECT_EQ(remote.Status(), kIpcNotSent);
}

TEST_F(IpcProcessTest, SlowReplyTimesOutAndIsNotTakenForTheNextOnesReply) {
  IpcMessage m(2);
  m.SetDestination("Peer");
  // Asks the peer to hold its reply for 2500 ms, far beyond the 300 ms time-out set below.
  uint32_t ms = 2500;
  m.AddParam(&ms, 4);
  m.SetTimeout(300);
  ASSERT_EQ(app->SendAndWait(&m), 1);
  EXPECT_EQ(m.Status(), kIpcNoReply);
  // A timed-out request must not stay pending, or its late reply could still be matched to it.
  EXPECT_EQ(app->PendingCount(), 0);
  // The peer is still asleep on the first request: its late reply comes
  // first, and must not pass for this one's.
  IpcMessage next(1);
  next.SetDestination("Peer");
  uint32_t tag = 77;
  next.AddParam(&tag, 4);
  ASSERT_EQ(app->SendAndWait(&next), 1);
  EXPECT_EQ(next.Status(), 1u);
  ASSERT_EQ(next.ReplyParamCount(), 1u);
  EXPECT_EQ(std::memcmp(next.ReplyParam(0), &tag, 4), 0);
}

// An application whose handler of request 7 holds its node's thread until
// released.
class BusyApp : public IpcApplication {
 public:
  using IpcApplication::IpcApplication;
  int ProcessMessage(IpcMessage* m) override {
    if (m->Code() == 7) {
      busy = true;
      // Blocks the thread that runs this handler until the test sets release.
      release.Wait();
    }
    m->SetStatus(1);
    return 1;
  }
  std::atomic<bool> busy{false};
  Event release{0};
};

TEST_F(IpcProcessTest, WaitingSenderGetsItsReplyWhileItsNodeIsBusy) {
  app.reset();
  BusyApp busy("Tester");
  ASSERT_TRUE(busy.IsRegistered());
  busy.SetImmediateProcessing(1);
  IpcMessage hold(7);  // outlives the application that completes it
  hold.SetDestination("Tester");
  IpcApplication other("Other");
  // Another application sends request 7 to Tester, which parks Tester's handler in release.Wait.
  ASSERT_EQ(other.Post(&hold, 0, 0), 1);
  ASSERT_TRUE(testsupport::WaitFor([&] { return busy.busy.load(); }));

  IpcMessage m(1);
  m.SetDestination("Peer");
  m.SetTimeout(3000);
  // Sent while the handler is still blocked; the reply must still reach this waiting sender.
  ASSERT_EQ(busy.SendAndWait(&m), 1);
  EXPECT_EQ(m.Status(), 1u);
  busy.release.Set();
  // Once released, Tester answers the held request, and Other's pending entry is cleared.
  ASSERT_TRUE(testsupport::WaitFor([&] { return other.PendingCount() == 0; }));
  EXPECT_EQ(hold.Status(), 1u);
}

TEST_F(IpcProcessTest, NodeThatGoesAwayLeavesTheRequestToTheSweep) {
  IpcMessage m(3);  // the peer ends without answering
  m.SetDestination("Peer");
  m.SetTimeout(500);
  ASSERT_EQ(app->SendAndWait(&m), 1);
  EXPECT_EQ(m.Status(), kIpcNoReply);
  // The peer must have exited, and its node be gone, before the next send.
  ASSERT_TRUE(peer.Ended(10000)) << "the peer did not end on request 3";
  EXPECT_EQ(ServiceNodeExists("Peer"), 0);
  IpcMessage after(1);
  after.SetDestination("Peer");
  ASSERT_EQ(app->SendAndWait(&after), 1);
  // With the node gone, the request is refused up front instead of timing out.
  EXPECT_EQ(after.Status(), kIpcNotSent);
}

TEST_F(IpcProcessTest, TakenNameCannotBeRegisteredTwice) {
  IpcApplication second("Peer");
  // The name Peer is still held by the running peer process.
  EXPECT_FALSE(second.IsRegistered());
}

}  // namespace
