/*
 * Exercises the engine's event queue through driver requests built by request.h. SetUp loads a
 * two-adapter description, then each test sends get, put and post requests to node 1 and checks
 * the answer's result fields and status bytes. The Get helper turns a get answer into its
 * application result, the item number from status bytes 0-3 and the kind byte at status byte 4.
 * Faults and control-posted events go through Engine::Control, and the ring's state is read
 * through engine.queue(). The last test runs a SimDaemon to show that numbering continues across a
 * restart.
 */
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "qvxsim/engine.h"
#include "qvxsim/testing/simdaemon.h"
#include "request.h"

using namespace qvxsim;
using namespace qvxsim::testing;

namespace {

// Two adapters on ports 1 and 2 as nodes 11 and 12; later tests use A1's serial in control "event
// adapter" commands and read A2's serial back.
const char kHardware[] =
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200\n";

// Lays out a 12-byte parameter block: the wanted number little-endian in bytes 0-3, the kind mask
// in byte 4, the rest zero. The 136-byte status area leaves room for the item that comes back.
Request GetEventRequest(int32_t wanted, uint8_t mask) {
  Request r;
  r.node = 1;
  r.cls = 2;
  r.command = 110;
  r.service = 8;
  r.parm.assign(12, 0);
  plat::StoreLE32(r.parm.data(), static_cast<uint32_t>(wanted));
  r.parm[4] = mask;
  r.statSize = 136;
  return r;
}

// The function type goes little-endian into the first four parameter bytes; the first test finds
// it again at byte 8 of a get answer's status area.
Request PutRequest(int32_t functionType) {
  Request r;
  r.node = 1;
  r.command = 111;
  r.service = 8;
  r.parm.assign(136, 0);
  plat::StoreLE32(r.parm.data(), static_cast<uint32_t>(functionType));
  return r;
}

// Byte 1 carries the event type, the same place where a control-posted event keeps its type in
// item.data[1].
Request PostRequest(uint8_t type) {
  Request r;
  r.node = 1;
  r.command = 20;
  r.service = 1;
  r.parm.assign(64, 0);
  r.parm[1] = type;
  return r;
}

// Only a 4-byte status area is asked for. The value is 0 on an empty queue and 3 after three
// items, so it tracks the newest number.
int32_t Sequence(Engine& e) {
  Request r;
  r.node = 1;
  r.command = 112;
  r.service = 8;
  r.statSize = 4;
  Answer a = Send(e, r);
  EXPECT_EQ(a.application, 0);
  return static_cast<int32_t>(plat::LoadLE32(a.stat.data()));
}

class QueueTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps gtest from running the test body, so no test runs against a
  // half-loaded engine.
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine.Load(kHardware, err)) << err;
  }
  // Gives {result, delivered number, kind}.
  std::tuple<int, int32_t, int> Get(int32_t wanted, uint8_t mask) {
    // Every get through this helper must complete with 0; QueueFaults sends its failing get
    // directly so it can see -8.
    Answer a = Send(engine, GetEventRequest(wanted, mask));
    EXPECT_EQ(a.completion, 0);
    return {a.application, static_cast<int32_t>(plat::LoadLE32(a.stat.data())), a.stat[4]};
  }
  Engine engine;
};

}  // namespace

TEST_F(QueueTest, NumberingAndTheGetEventRules) {
  EXPECT_EQ(Sequence(engine), 0);  // empty
  // On an empty queue even number 1 is refused with -399.
  EXPECT_EQ(std::get<0>(Get(1, 17)), -399);
  Send(engine, PostRequest(14));  // 1: adapter event
  Send(engine, PutRequest(2));    // 2: a request
  Send(engine, PostRequest(9));   // 3: adapter event
  EXPECT_EQ(Sequence(engine), 3);

  // Posts and puts share one numbering, so items 1 and 3 are kind 1 and item 2 is kind 16; mask 17
  // accepts both kinds. Traced: wanted 0 gives item 1; wanted 1 with mask 16 skips item 1 and
  // gives 2; wanted 3 with mask 16 finds no later kind-16 item and gets -399; wanted 2 with mask 1
  // skips the put and gives 3.
  struct Case {
    int32_t wanted;
    uint8_t mask;
    int result;
    int32_t seq;
    int kind;
  } cases[] = {
      {0, 17, 0, 1, 1},  {1, 17, 0, 1, 1},   {2, 17, 0, 2, 16}, {1, 16, 0, 2, 16},  // kind mask skips events
      {3, 16, -399, 0, 0}, {4, 17, -399, 0, 0}, {2, 1, 0, 3, 1},
  };
  for (auto& c : cases) {
    auto [rc, seq, kind] = Get(c.wanted, c.mask);
    EXPECT_EQ(rc, c.result) << c.wanted << "/" << int(c.mask);
    if (rc == 0) {
      EXPECT_EQ(seq, c.seq) << c.wanted;
      EXPECT_EQ(kind, c.kind) << c.wanted;
    }
  }
  // The item comes back whole: the record's function type at byte 8.
  Answer a = Send(engine, GetEventRequest(2, 16));
  EXPECT_EQ(plat::LoadLE32(a.stat.data() + 8), 2u);
}

// With cap+10 posts numbered 1 to cap+10 and only cap kept, the oldest is (cap+10)-cap+1 = 11.
// Asking for 5 gives -400, yet the number field still reports 11, the oldest number left.
TEST_F(QueueTest, TheRingDropsTheOldestAndReportsTheLoss) {
  const size_t cap = engine.queue().Capacity();
  EXPECT_GE(cap, 256u);
  for (size_t i = 0; i < cap + 10; ++i) Send(engine, PostRequest(4));
  EXPECT_EQ(engine.queue().Oldest(), 11);
  auto [rc, seq, kind] = Get(5, 17);
  EXPECT_EQ(rc, -400);
  EXPECT_EQ(seq, 11);
  EXPECT_EQ(std::get<0>(Get(11, 17)), 0);
}

// A get cut to 2 parameter bytes and a post cut to 10 both give -2; command 94 has no handler on
// node 1 and gives -300.
TEST_F(QueueTest, BadParametersAndOtherCommandsOnTheQueueNode) {
  Request r = GetEventRequest(1, 17);
  r.parm.resize(2);
  EXPECT_EQ(Send(engine, r).application, -2);
  Request post = PostRequest(1);
  post.parm.resize(10);
  EXPECT_EQ(Send(engine, post).application, -2);
  Request other;
  other.node = 1;
  other.command = 94;
  EXPECT_EQ(Send(engine, other).application, -300);
}

// The 8-byte serial answer matches A2's serial from kHardware because node 12 is A2. The health
// request completes with 0 only for node 11, but its application result stays 0 for nodes 0 and 47
// as well.
TEST_F(QueueTest, AdapterCommandsOfTheLogger) {
  Request serial;
  serial.cls = 3;
  serial.command = 8;
  serial.service = 1;
  serial.statSize = 8;
  serial.node = 12;
  Answer a = Send(engine, serial);
  EXPECT_EQ(a.application, 0);
  EXPECT_EQ(std::string(a.stat.begin(), a.stat.end()), "S0000012");

  Request notify;
  notify.cls = 3;
  notify.command = 9;
  notify.service = 1;
  notify.node = 11;
  Send(engine, notify);
  Send(engine, notify);
  EXPECT_EQ(engine.notified()["A1"], 2u);

  Request health;
  health.cls = 2;
  health.command = 30;
  health.service = 1;
  for (uint32_t node : {0u, 11u, 47u}) {
    health.node = node;
    a = Send(engine, health);
    EXPECT_EQ(a.completion, node == 11 ? 0 : -8) << node;
    EXPECT_EQ(a.application, 0);
  }
}

// After put 1, the 40-item storm takes numbers 2 to 41 and three foreign records take 42 to 44.
// After the overflow fault, asking for 43 gives -400 and reports 44. The get-event-fails fault
// acts once: only the next get completes with -8. Only the "ok" prefix of each Control answer is
// checked.
TEST_F(QueueTest, QueueFaults) {
  Send(engine, PutRequest(1));  // 1
  EXPECT_EQ(engine.Control("fault event-storm n=40 count=1").substr(0, 2), "ok");
  auto [rc, seq, kind] = Get(2, 17);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seq, 2);  // the storm arrived first
  EXPECT_EQ(engine.queue().Newest(), 41);

  EXPECT_EQ(engine.Control("fault foreign-records n=3 count=1").substr(0, 2), "ok");
  std::tie(rc, seq, kind) = Get(42, 16);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seq, 42);
  EXPECT_EQ(kind, 16);
  EXPECT_EQ(engine.queue().Newest(), 44);

  EXPECT_EQ(engine.Control("fault queue-overflow count=1").substr(0, 2), "ok");
  std::tie(rc, seq, kind) = Get(43, 17);
  EXPECT_EQ(rc, -400);
  EXPECT_EQ(seq, 44);

  EXPECT_EQ(engine.Control("fault get-event-fails count=1").substr(0, 2), "ok");
  Answer a = Send(engine, GetEventRequest(44, 17));
  EXPECT_EQ(a.completion, -8);
  EXPECT_EQ(std::get<0>(Get(44, 17)), 0);  // one-shot
}

// Other clients get in while a long storm arrives: each pause between its
// steps runs with the engine unlocked, so a control command can post there.
TEST_F(QueueTest, AStormLetsOtherClientsInWhileItArrives) {
  std::vector<std::string> posted;
  engine.SetLetOthersInHook([&] {
    if (posted.size() < 2) posted.push_back(engine.Control("event adapter S0000011 type=10"));
  });
  // The 600-item storm pauses after each step of 256. The hook posts one event per pause, and only
  // two, so they get 257 (256 + 1) and 514 (2 × 256 + 2), and the newest number ends at 600 + 2 =
  // 602. The hook is cleared before the checks, so no later step runs it.
  ASSERT_EQ(engine.Control("fault event-storm n=600 count=1"), "ok\n");
  auto [rc, seq, kind] = Get(1, 17);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seq, 1);
  engine.SetLetOthersInHook(nullptr);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], "ok\nqueued 257\n");  // after the first step of the storm
  EXPECT_EQ(posted[1], "ok\nqueued 514\n");
  EXPECT_EQ(engine.queue().Newest(), 602);
}

TEST_F(QueueTest, PostingEventsFromTheControlCommand) {
  // In the stored item, dN writes its hex bytes from data byte 28+N: d0=0d6fff fills bytes 28-30
  // and d20=3110 fills bytes 48-49. The 15-character id occupies bytes 4-18.
  std::string r = engine.Control("event disk 0004AC12345600D type=14 qual=2 d0=0d6fff d20=3110");
  ASSERT_EQ(r, "ok\nqueued 1\n");
  QueueItem item;
  ASSERT_EQ(engine.queue().Get(1, 1, item), 0);
  EXPECT_EQ(item.kind, 1);
  EXPECT_EQ(item.data[0], 0);
  EXPECT_EQ(item.data[1], 14);
  EXPECT_EQ(item.data[2], 2);
  EXPECT_EQ(std::string(item.data.begin() + 4, item.data.begin() + 19), "0004AC12345600D");
  EXPECT_EQ(plat::LoadLE32(item.data.data() + 24), 36u);
  EXPECT_EQ(item.data[28], 0x0d);
  EXPECT_EQ(item.data[30], 0xff);
  EXPECT_EQ(item.data[48], 0x31);
  EXPECT_EQ(item.data[49], 0x10);

  EXPECT_EQ(engine.Control("event adapter S0000011 type=10 len=3").substr(0, 9), "ok\nqueued");
  // Each refused line lacks a type, names an unknown class, runs past d35, gives a 16-character
  // id, uses a type above a byte, leaves dN empty, or uses an oversized or out-of-range index.
  // None of them takes a number, so the queue ends with items 1 and 2.
  for (const char* bad : {"event disk X", "event tape X type=1", "event disk X type=1 d35=0102",
                          "event disk 0123456789ABCDEF type=1", "event disk X type=300", "event disk X type=1 d20=",
                          "event disk X type=1 d99999999999999999999=00", "event disk X type=1 d36=00"})
    EXPECT_EQ(engine.Control(bad).substr(0, 6), "error:") << bad;
  EXPECT_EQ(engine.Control("event disk X type=1 d20="), "error: d20 needs at least one hexadecimal byte, as in d20=00\n");
  EXPECT_NE(engine.Control("queue").find("newest=2 oldest=1 items=2"), std::string::npos);
}

// After the restart the queue holds no items, but newest stays 3 and the next event is numbered 4.
// The daemon's answer is only the "queued" line, without the "ok" line that Engine::Control gives.
TEST(QueueDaemonTest, TheCounterSurvivesARestart) {
  testsupport::TempStateDir state;
  SimDaemon sim;
  ASSERT_TRUE(sim.Start(kHardware)) << sim.log();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(sim.Control("event adapter S0000011 type=10").empty());
  ASSERT_TRUE(sim.Restart());
  EXPECT_NE(sim.Control("queue").find("newest=3 oldest=0 items=0"), std::string::npos) << sim.Control("queue");
  EXPECT_EQ(sim.Control("event adapter S0000011 type=10"), "queued 4\n");
  EXPECT_NE(sim.Control("help").find("event-storm"), std::string::npos);
}
