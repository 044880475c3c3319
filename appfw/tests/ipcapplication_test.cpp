/*
 * Tests IpcApplication against FakeIpc, which collects every buffer the application enqueues for
 * the test to take with TakeQueued. Incoming traffic is injected by calling the static OnReceive
 * with a heap buffer, or with a null buffer and a tick count to run a sweep and the timer. The
 * fixture's Server records each request code it handles, answers with that code plus one, echoes
 * its first field and asks to stop for code 99. Probe counts OnComplete calls, so a test can see
 * that a posted message finished exactly once, whether by reply, time-out or failed send. Each
 * test frees the queued buffers it takes with std::free.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "appfw/ipcapplication.h"
#include "fakeipc.h"

namespace {

// A message that records its completion.
class Probe : public IpcMessage {
 public:
  using IpcMessage::IpcMessage;
  // Counted rather than flagged, so a second completion of the same message would show as 2.
  void OnComplete() override { ++completions; }
  int completions = 0;
};

class Server : public IpcApplication {
 public:
  using IpcApplication::IpcApplication;
  int ProcessMessage(IpcMessage* m) override {
    seen.push_back(m->Code());
    m->SetStatus(m->Code() + 1);
    if (m->ParamCount() > 0) m->AddReplyParam(m->Param(0), m->ParamSize(0));
    // Returning 0 asks the application to stop; the quit test expects the reply to code 99 to be
    // sent first and WM_QUIT to be posted to the thread that delivered the request.
    return m->Code() == 99 ? 0 : 1;
  }
  // Returning 1 keeps the timer going; TimerRunsEveryInterval reads the count.
  int OnTimer() override {
    ++timers;
    return 1;
  }
  std::vector<uint32_t> seen;
  int timers = 0;
};

class IpcApplicationTest : public ::testing::Test {
 protected:
  // With immediate processing off, incoming requests are held instead of handled, as the
  // held-request tests show, so every test starts with it on.
  IpcApplicationTest() { app.SetImmediateProcessing(1); }  // serves on the caller's thread
  // A null buffer carries no message, so the call only advances the application's clock by ticks,
  // which drives the reply time-out sweep and the timer.
  void Tick(uint32_t ticks) { IpcApplication::OnReceive(&app, nullptr, ticks); }
  // The reply the other side would send to a queued request.
  void* ReplyTo(void* request, uint32_t status) {
    // Parsing the queued request as the serving side would turns its names round, so the
    // serialised reply keeps the original message id and routes back to app.
    IpcMessage m(0);
    EXPECT_EQ(m.ParseRequest(request), 1);
    m.SetStatus(status);
    m.AddReplyParam("ok", 2);
    return m.SerializeReply();
  }
  // Declared before app, so it exists when app registers in its constructor and is destroyed only
  // after app.
  FakeIpc ipc;
  Server app{"webssaDLL", 1, 0, 32768};
};

TEST_F(IpcApplicationTest, RegistersUnderItsName) {
  EXPECT_TRUE(app.IsRegistered());
  EXPECT_STREQ(app.Name(), "webssaDLL");
  EXPECT_EQ(ipc.application, &app);
  // Unregister deletes the node by name, and the fake records that name in deleted.
  EXPECT_EQ(app.Unregister(), 1);
  EXPECT_FALSE(app.IsRegistered());
  ASSERT_EQ(ipc.deleted.size(), 1u);
  EXPECT_EQ(ipc.deleted[0], "webssaDLL");
}

TEST_F(IpcApplicationTest, SweepGivesUpAfterTheTimeOut) {
  Probe m(100);
  m.SetDestination("StorBase");
  ASSERT_EQ(app.Post(&m, 0, 0), 1);
  EXPECT_STREQ(m.Sender(), "webssaDLL");
  // Each sweep compares the remaining time with the tick before subtracting. With the time-out of
  // 15000, sweeps 1 to 15 see 15000, 14000 and so on down to 1000, none below the tick, so nothing
  // completes yet.
  for (int sweep = 1; sweep <= 15; ++sweep) {
    Tick(1000);
    ASSERT_EQ(m.completions, 0) << "sweep " << sweep;
  }
  Tick(1000);  // 15000 - 15 x 1000 = 0 < 1000
  EXPECT_EQ(m.completions, 1);
  // A timed-out message completes with kIpcNoReply and leaves the pending list.
  EXPECT_EQ(m.Status(), kIpcNoReply);
  EXPECT_EQ(app.PendingCount(), 0);
}

TEST_F(IpcApplicationTest, ReplyCompletesOnlyItsOwnRequest) {
  Probe x(1), y(2);
  x.SetDestination("StorBase");
  y.SetDestination("StorBase");
  app.Post(&x, 0, 0);
  app.Post(&y, 0, 0);
  auto queued = ipc.TakeQueued();
  ASSERT_EQ(queued.size(), 2u);
  // Replies are matched by message id, so the reply built from the first queued request completes
  // x alone.
  IpcApplication::OnReceive(&app, ReplyTo(queued[0], 5), 0);
  EXPECT_EQ(x.completions, 1);
  EXPECT_EQ(x.Status(), 5u);
  EXPECT_EQ(x.ReplyParamCount(), 1u);
  EXPECT_EQ(y.completions, 0);
  EXPECT_EQ(app.PendingCount(), 1);
  // A second reply to x (late) finds nothing and is dropped.
  IpcApplication::OnReceive(&app, ReplyTo(queued[0], 6), 0);
  // The late reply finds no pending x and leaves its first status in place.
  EXPECT_EQ(x.Status(), 5u);
  for (void* b : queued) std::free(b);
}

TEST_F(IpcApplicationTest, MalformedReplyLeavesTheRequestWaiting) {
  Probe x(1);
  x.SetDestination("StorBase");
  app.Post(&x, 0, 0);
  auto queued = ipc.TakeQueued();
  auto bad = MakeBuffer(kIpcKindReply, "StorBase", "webssaDLL", 0, x.MessageId(), {"abc"});
  // The first size entry becomes 500 while the buffer holds only 3 bytes of data, so the reply
  // fails validation and is never matched to x.
  plat::StoreLE32(&bad[plat::LoadLE16(&bad[24])], 500);  // field larger than the buffer
  IpcApplication::OnReceive(&app, HeapCopy(bad), 0);
  EXPECT_EQ(x.completions, 0);
  EXPECT_EQ(app.PendingCount(), 1);
  // One sweep of 20000 exceeds the whole time-out, so the request that ignored the bad reply gives
  // up here.
  Tick(20000);
  EXPECT_EQ(x.Status(), kIpcNoReply);
  for (void* b : queued) std::free(b);
}

TEST_F(IpcApplicationTest, RequestsAreAnsweredAndDroppedWhenMalformed) {
  auto request = MakeBuffer(kIpcKindRequest, "Pages", "webssaDLL", 120, 44, {"node"});
  IpcApplication::OnReceive(&app, HeapCopy(request), 0);
  auto queued = ipc.TakeQueued();
  ASSERT_EQ(queued.size(), 1u);
  IpcMessage reply(0);
  reply.SetMessageId(44);
  ASSERT_EQ(reply.ParseReply(queued[0]), 1);
  // Code 120 is answered with 120 + 1.
  EXPECT_EQ(reply.Status(), 121u);
  EXPECT_STREQ(reply.Destination(), "webssaDLL");  // the answering side
  ASSERT_EQ(reply.ReplyParamCount(), 1u);
  EXPECT_EQ(std::memcmp(reply.ReplyParam(0), "node", 4), 0);
  // The queued reply names the requester as its destination.
  auto q = static_cast<const uint8_t*>(queued[0]);
  EXPECT_STREQ(reinterpret_cast<const char*>(q + plat::LoadLE16(q + 14)), "Pages");
  std::free(queued[0]);

  auto broken = request;
  // Nine fields against one size entry and four data bytes: the request is dropped before the
  // handler, so no reply is queued and no code is recorded.
  plat::StoreLE16(&broken[22], 9);  // more fields than there are
  IpcApplication::OnReceive(&app, HeapCopy(broken), 0);
  EXPECT_TRUE(ipc.TakeQueued().empty());
  EXPECT_EQ(app.seen.size(), 1u);
}

TEST_F(IpcApplicationTest, HandlerAskingToQuitIsAnsweredThenTheThreadGetsQuit) {
  auto request = MakeBuffer(kIpcKindRequest, "webssaDLL", "StorBase", 99, 1, {});
  // OnReceive runs on its own thread because WM_QUIT goes to the queue of the thread that
  // delivered the request.
  std::thread callbackThread([&] {
    IpcApplication::OnReceive(&app, HeapCopy(request), 0);
    plat::MSG msg;
    EXPECT_EQ(plat::GetMessageA(&msg), 0);  // WM_QUIT waits in this thread's queue
  });
  callbackThread.join();
  auto queued = ipc.TakeQueued();
  ASSERT_EQ(queued.size(), 1u);
  // Offset 18 holds the status in a reply; 99 + 1 shows the reply went out before the quit.
  EXPECT_EQ(plat::LoadLE32(static_cast<uint8_t*>(queued[0]) + 18), 100u);
  std::free(queued[0]);
}

TEST_F(IpcApplicationTest, PingIsAnsweredFromThePingedNode) {
  auto ping = MakeBuffer(kIpcKindPing, "P", "QQ", 0, 4242, {});
  IpcApplication::OnReceive(&app, HeapCopy(ping), 0);
  auto queued = ipc.TakeQueued();
  ASSERT_EQ(queued.size(), 1u);
  auto b = static_cast<const uint8_t*>(queued[0]);
  // 32-byte header, then sender "QQ" with its NUL (3 bytes) at 32 and destination "P" (2 bytes) at
  // 35, with no fields after them.
  EXPECT_EQ(plat::LoadLE32(b), 32u + 3 + 2);
  EXPECT_EQ(plat::LoadLE16(b + 6), kIpcKindPingReply);
  // The reply's sender is the node named in the ping, not app's own name, and its destination is
  // the pinger.
  EXPECT_STREQ(reinterpret_cast<const char*>(b + plat::LoadLE16(b + 10)), "QQ");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + plat::LoadLE16(b + 14)), "P");
  EXPECT_EQ(plat::LoadLE16(b + 14), 35u);
  EXPECT_EQ(plat::LoadLE16(b + 22), 0u);
  EXPECT_EQ(plat::LoadLE32(b + 28), 4242u);
  EXPECT_TRUE(ValidMessageBuffer(b, plat::LoadLE32(b)));
  std::free(queued[0]);
}

TEST_F(IpcApplicationTest, NotSentStatuses) {
  Probe m(1);
  m.SetDestination("Nobody");
  ipc.enqueueResult = 0;
  // A failed enqueue still returns 1. The failure shows only as kIpcNotSent and one completion,
  // and nothing stays pending.
  EXPECT_EQ(app.SendAndWait(&m), 1);
  EXPECT_EQ(m.Status(), kIpcNotSent);
  EXPECT_EQ(m.completions, 1);
  EXPECT_EQ(app.PendingCount(), 0);

  ipc.enqueueResult = 1;
  ipc.nodeResult = 0;  // the node could not be made
  // With node creation failing the application never registers, and its send is refused before
  // anything is enqueued.
  Server unregistered("Other");
  Probe n(1);
  EXPECT_EQ(unregistered.SendAndWait(&n), 1);
  EXPECT_EQ(n.Status(), kIpcNotSent);
  EXPECT_TRUE(ipc.TakeQueued().empty());
}

TEST_F(IpcApplicationTest, RawModeSendsNothing) {
  Server raw("Raw", 0, 1, 0);
  Probe m(1);
  m.SetStatus(17);
  // In this mode Send returns 0 without setting a status or completing the message.
  EXPECT_EQ(raw.Send(&m), 0);
  EXPECT_EQ(m.Status(), 17u);
  EXPECT_EQ(m.completions, 0);
}

TEST_F(IpcApplicationTest, WaitingSenderIsWokenByTheReply) {
  Probe m(7);
  m.SetDestination("StorBase");
  std::atomic<int> result{-1};
  // SendAndWait blocks in another thread; WaitQueued makes sure the request is enqueued before the
  // test answers it.
  std::thread sender([&] { result = app.SendAndWait(&m); });
  ASSERT_TRUE(ipc.WaitQueued(1));
  auto queued = ipc.TakeQueued();
  IpcApplication::OnReceive(&app, ReplyTo(queued[0], 3), 0);
  sender.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(m.Status(), 3u);
  std::free(queued[0]);
}

TEST_F(IpcApplicationTest, PumpingSenderIsWokenByTheThreadMessage) {
  Probe m(7);
  m.SetDestination("StorBase");
  std::atomic<int> result{-1};
  // Send waits by pumping thread messages, and the reply delivered on this thread still ends that
  // wait.
  std::thread sender([&] { result = app.Send(&m); });
  ASSERT_TRUE(ipc.WaitQueued(1));
  auto queued = ipc.TakeQueued();
  IpcApplication::OnReceive(&app, ReplyTo(queued[0], 4), 0);
  sender.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(m.Status(), 4u);
  std::free(queued[0]);
}

TEST_F(IpcApplicationTest, SenderStopsWaitingWhenNoSweepComes) {
  // No ticks at all: the sender ends its own wait a little after the time-out
  // and leaves nothing behind that points into its frame.
  Probe m(7);
  m.SetDestination("StorBase");
  m.SetTimeout(50);
  auto start = std::chrono::steady_clock::now();
  // With no sweep at all, SendAndWait ends its own wait after the 50 time-out and removes m from
  // the pending list, so the later Tick(100000) has nothing to reach.
  EXPECT_EQ(app.SendAndWait(&m), 1);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(m.Status(), kIpcNoReply);
  EXPECT_EQ(m.completions, 1);
  EXPECT_EQ(app.PendingCount(), 0);
  EXPECT_GE(waited, std::chrono::milliseconds(50));
  for (void* b : ipc.TakeQueued()) std::free(b);
  Tick(100000);  // a late sweep finds nothing
}

TEST_F(IpcApplicationTest, HeldRequestsRunNewestFirstWhenReleased) {
  app.SetImmediateProcessing(0);
  // Each request uses its code as its message id.
  for (uint32_t code : {10u, 11u, 12u}) {
    auto request = MakeBuffer(kIpcKindRequest, "webssaDLL", "StorBase", code, code, {});
    IpcApplication::OnReceive(&app, HeapCopy(request), 0);
  }
  EXPECT_EQ(app.HeldCount(), 3);
  EXPECT_TRUE(app.seen.empty());
  app.SetImmediateProcessing(1);
  EXPECT_EQ(app.HeldCount(), 0);
  // Turning immediate processing back on releases the held requests last in, first out: 12, 11,
  // 10.
  EXPECT_EQ(app.seen, (std::vector<uint32_t>{12, 11, 10}));
  for (void* b : ipc.TakeQueued()) std::free(b);
}

TEST_F(IpcApplicationTest, RequestsBeforeTheApplicationServesWaitForIt) {
  // The IPC library may deliver a request as soon as the node exists, while
  // a derived application is still being constructed: it waits until the
  // application runs its loop or turns on immediate processing.
  for (bool byRun : {true, false}) {
    Server early("Early");
    auto request = MakeBuffer(kIpcKindRequest, "x", "Early", 5, 5, {});
    IpcApplication::OnReceive(&early, HeapCopy(request), 0);
    EXPECT_EQ(early.HeldCount(), 1) << byRun;
    EXPECT_TRUE(ipc.TakeQueued().empty()) << byRun;
    if (byRun) {
      plat::MSG msg;
      // The PM_NOREMOVE peek makes sure this thread has a message queue before a message is posted
      // to it; Run then serves the held request and returns on WM_QUIT.
      plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_NOREMOVE);
      plat::PostThreadMessageA(plat::GetCurrentThreadId(), plat::WM_QUIT, 0, 0);
      early.Run();
    } else {
      early.SetImmediateProcessing(1);
    }
    EXPECT_EQ(early.seen, std::vector<uint32_t>{5}) << byRun;
    auto queued = ipc.TakeQueued();
    ASSERT_EQ(queued.size(), 1u) << byRun;
    // Status 6 is the Server's answer to code 5.
    EXPECT_EQ(plat::LoadLE32(static_cast<uint8_t*>(queued[0]) + 18), 6u);
    std::free(queued[0]);
  }
}

TEST_F(IpcApplicationTest, HeldRequestsAreReleasedWithTheApplication) {
  {
    Server held("Held");
    held.SetImmediateProcessing(0);
    auto request = MakeBuffer(kIpcKindRequest, "x", "Held", 1, 1, {});
    IpcApplication::OnReceive(&held, HeapCopy(request), 0);
    // Leaving the scope destroys held with one request still held, and that buffer must be freed
    // with it.
    EXPECT_EQ(held.HeldCount(), 1);
  }  // the sanitizer build reports a buffer left behind
}

TEST_F(IpcApplicationTest, TimerRunsEveryInterval) {
  app.SetTimerInterval(2500);
  for (int i = 0; i < 10; ++i) Tick(1000);
  // The tick count restarts at zero when the timer fires: 3000 reaches 2500 on ticks 3, 6 and 9.
  // Carrying the excess 500 over would fire on ticks 3, 5, 8 and 10 instead.
  EXPECT_EQ(app.timers, 3);  // on the 3rd, 6th and 9th tick
}

}  // namespace
