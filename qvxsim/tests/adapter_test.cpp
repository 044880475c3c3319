// The simulated adapters: identity, VPD, filters, the gateway, health,
// resets, registers and ports, and the faults that change their answers.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "qvxsim/engine.h"
#include "qvxsim/iacl.h"
#include "request.h"

using namespace qvxsim;
using namespace qvxsim::testing;

namespace {

// Node 11 (level "10") shares loop L1 with B1 of another host and L2 with
// the level "05" adapter at node 12; a level "11" adapter of that host is on
// no loop of ours (a level "10" adapter works with one other on a loop).
const char kHardware[] =
    "host OTHER\n"
    "loop L1\nloop L2\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2 priority=3 cache=1 "
    "bus=2 slot=7\n"
    "adapter B1 host=OTHER level=10 serial=S00000B1 uid=0004AC00000B1000 sic0=L1 priority=4\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 sic0=L2 sic1=absent partner=1\n"
    "adapter O1 host=OTHER level=11 serial=S00000O1\n"
    "adapter A3 port=3 node=13 level=03 serial=S0000013 sick=5A012\n";

const uint8_t kUidA1[8] = {0x00, 0x04, 0xAC, 0, 0, 0, 0x11, 0x00};
const uint8_t kUidB1[8] = {0x00, 0x04, 0xAC, 0, 0, 0x0B, 0x10, 0x00};
const uint8_t kUidA2[8] = {0x00, 0x04, 0xAC, 0, 0, 0, 0x12, 0x00};


class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine.Load(kHardware, err)) << err;
  }
  Answer Go(const Request& r) { return Send(engine, r); }
  plat::ManualClock clock;
  plat::ScopedClock useClock{&clock};
  Engine engine;
};

std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, n);
}

}  // namespace

TEST_F(AdapterTest, VpdKeepsTheOffsetsItsReadersUse) {
  Answer a = Go(Iacl(11, 19, '[', 520));
  ASSERT_EQ(a.application, 0);
  EXPECT_EQ(plat::LoadLE32(&a.stat[0]), 19u);
  const uint32_t length = plat::LoadLE32(&a.stat[4]);
  const uint8_t* vpd = &a.stat[8];
  EXPECT_EQ(Text(a.stat, 8, 3), "VPD");
  EXPECT_EQ(length, vpd[4] * 2u + 7);
  EXPECT_EQ(Text(a.stat, 43, 8), "S0000011");  // *SN data at VPD 35
  EXPECT_EQ(Text(a.stat, 8 + 87, 2), "10");    // *LL data at VPD 87-88
  EXPECT_EQ(Text(a.stat, 8 + 83, 4), std::string("*LL\x03"));
  // Every record is '*', two letters and a length, and they end at the length.
  std::vector<std::string> keys;
  uint32_t at = 7;
  while (at < length) {
    ASSERT_EQ(vpd[at], '*') << at;
    keys.push_back(Text(a.stat, 8 + at + 1, 2));
    ASSERT_GE(vpd[at + 3], 2);
    at += vpd[at + 3] * 2u;
  }
  EXPECT_EQ(at, length);
  EXPECT_EQ(keys, (std::vector<std::string>{"PN", "FN", "SN", "EC", "MF", "RL", "LL", "DD", "DS", "Z0", "Z1", "Z2"}));

  // A shorter area gets the start, and the length still counts everything.
  Answer cut = Go(Iacl(11, 19, '[', 48));
  EXPECT_EQ(plat::LoadLE32(&cut.stat[4]), length);
  EXPECT_EQ(Text(cut.stat, 43, 5), "S0000");
  // A remote adapter's VPD through the gateway; opcode 29 gives the serial.
  Answer remote = Go(Wrap(Iacl(11, 19, '[', 520), kUidB1));
  EXPECT_EQ(Text(remote.stat, 43, 8), "S00000B1");
  Answer serial = Go(Wrap(Iacl(11, 29, '[', 16), kUidB1));
  EXPECT_EQ(plat::LoadLE32(&serial.stat[4]), 8u);
  EXPECT_EQ(Text(serial.stat, 8, 8), "S00000B1");
}

TEST_F(AdapterTest, FiltersFollowTheLevelAndTheCacheCard) {
  struct Case {
    const char* hw;
    const char* present;
  } cases[] = {
      {"adapter X port=1 node=11 level=05 serial=S0000001 uid=0004AC0000001100", "ABCDFGKOPTUWXYZ"},
      {"adapter X port=1 node=11 level=04 serial=S0000001 cache=1 uid=0004AC0000001100", "ABCDEFGKOPTUWXYZ"},
      {"adapter X port=1 node=11 level=10 serial=S0000001 uid=0004AC0000001100", "ABCDFGKOPTUWXYZ"},
      {"adapter X port=1 node=11 level=11 serial=S0000001", "ABCDKWY"},
      {"adapter X port=1 node=11 level=03 serial=S0000001", "ABCDKWY"},
      {"adapter X port=1 node=11 level=05 serial=S0000001 filters=ACY uid=0004AC0000001100", "ACY"},
  };
  for (auto& c : cases) {
    Engine e;
    std::string err;
    ASSERT_TRUE(e.Load(c.hw, err)) << err;
    std::string present;
    for (char l = 'A'; l <= 'Z'; ++l) {
      Answer a = Send(e, Iacl(11, 1, l, 12));
      if (a.application == 0) {
        present += l;
        EXPECT_EQ(plat::LoadLE32(&a.stat[8]), 1u);
      } else {
        EXPECT_EQ(a.application, -301) << l;
      }
    }
    EXPECT_EQ(present, c.present) << c.hw;
    EXPECT_EQ(Send(e, Iacl(11, 1, '[', 12)).application, -301);
  }
  EXPECT_EQ(Go(Cmd(11, 2, 101, 6, {1, 0})).application, -2);   // no room for the head
  EXPECT_EQ(Go(Iacl(11, 99, 'A', 12)).application, -300);          // an opcode it does not know
  EXPECT_EQ(Go(Wrap(Iacl(11, 1, 'E', 12), kUidB1)).application, -301);  // B1 has no cache card
}

TEST_F(AdapterTest, PeerListsStartWithTheAdapterItselfAndListEachOtherOnce) {
  Answer a = Go(Cmd(11, 2, 153, 9, {}, 4, 256));
  ASSERT_EQ(a.application, 0);
  ASSERT_EQ(plat::LoadLE32(&a.stat[0]), 3u);  // A1, then B1 (L1), then A2 (L2)
  EXPECT_EQ(0, std::memcmp(&a.recv[0], kUidA1, 8));
  EXPECT_EQ(0, std::memcmp(&a.recv[8], kUidB1, 8));
  EXPECT_EQ(0, std::memcmp(&a.recv[16], kUidA2, 8));

  Answer b = Go(Cmd(12, 2, 153, 9, {}, 4, 256));
  EXPECT_EQ(plat::LoadLE32(&b.stat[0]), 2u);
  EXPECT_EQ(0, std::memcmp(&b.recv[8], kUidA1, 8));

  std::string err;
  Engine old;
  ASSERT_TRUE(old.Load("adapter X port=1 node=11 level=11 serial=S0000001", err));
  EXPECT_EQ(Send(old, Cmd(11, 2, 153, 9, {}, 4, 256)).application, -300);
  EXPECT_EQ(Send(old, Cmd(11, 2, 94, 7, {0, 0, 0, 0}, 8)).application, -300);
}

TEST_F(AdapterTest, TheGatewayRunsTheWrappedCommandOnTheAdapterItNames) {
  // The UID of the remote adapter, asked through node 11's gateway.
  Answer uid = Go(Wrap(Cmd(11, 2, 94, 7, {0, 0, 0, 0}, 8), kUidB1));
  ASSERT_EQ(uid.application, 0);
  EXPECT_EQ(0, std::memcmp(uid.stat.data(), kUidB1, 8));
  // An adapter's own UID reaches itself.
  Answer self = Go(Wrap(Cmd(11, 2, 94, 7, {0, 0, 0, 0}, 8), kUidA1));
  EXPECT_EQ(0, std::memcmp(self.stat.data(), kUidA1, 8));

  struct Case {
    const char* what;
    Request r;
    int8_t network;
    int16_t application;
  } cases[] = {
      {"an adapter not on its loops", Wrap(Cmd(12, 2, 94, 7, {0, 0, 0, 0}, 8), kUidB1), -21, 0},
      {"an id nobody has", Wrap(Cmd(11, 2, 94, 7, {}, 8), (const uint8_t*)"\1\2\3\4\5\6\7\0"), -21, 0},
      {"a header cut short", Cmd(11, 2, 154, 9, {1, 2, 3}), 0, -2},
      {"a gateway behind a gateway", Wrap(Wrap(Cmd(11, 2, 94, 7, {}, 8), kUidA1), kUidB1), 0, -2},
      {"a sick adapter's gateway", Wrap(Cmd(13, 2, 94, 7, {}, 8), kUidA1), 0, -310},
  };
  for (auto& c : cases) {
    Answer a = Go(c.r);
    EXPECT_EQ(a.network, c.network) << c.what;
    EXPECT_EQ(a.application, c.application) << c.what;
  }
  // The gateway carries only 16 bits of service: 0x10007 arrives as 7.
  Request big = Cmd(11, 2, 94, 0x10007, {0, 0, 0, 0}, 8);
  EXPECT_EQ(Go(Wrap(big, kUidB1)).application, 0);
  EXPECT_EQ(Go(big).application, -300);
}

TEST_F(AdapterTest, MasterPriorityIsReadAndSetOnPairAdaptersOnly) {
  EXPECT_EQ(Go(Cmd(11, 2, 97, 7, {0, 0, 0, 0}, 4)).stat[0], 3);
  EXPECT_EQ(Go(Wrap(Cmd(11, 2, 97, 7, {0, 0, 0, 0}, 4), kUidB1)).stat[0], 4);
  EXPECT_EQ(Go(Wrap(Cmd(11, 2, 96, 7, {0, 9, 0, 0}), kUidB1)).application, 0);
  EXPECT_EQ(Go(Wrap(Cmd(11, 2, 97, 7, {0, 0, 0, 0}, 4), kUidB1)).stat[0], 9);
  EXPECT_EQ(Go(Cmd(12, 2, 97, 7, {0, 0, 0, 0}, 4)).application, -300);
  EXPECT_EQ(Go(Cmd(12, 2, 96, 7, {0, 9, 0, 0})).application, -300);
  EXPECT_EQ(Go(Cmd(11, 2, 96, 7, {0})).application, -2);
}

TEST_F(AdapterTest, BusSlotAndPortStates) {
  EXPECT_EQ(Go(Cmd(11, 3, 1, 1, {}, 8)).stat, (std::vector<uint8_t>{0, 0, 2, 0, 7, 255, 255, 0}));
  EXPECT_EQ(Go(Cmd(12, 3, 1, 1, {}, 8)).stat[6], 0);  // a partner

  struct Case {
    uint32_t node;
    std::vector<uint8_t> parm;
    int16_t application;
    uint16_t current;
  } cases[] = {
      {11, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 2},   // cabled
      {11, {1, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 2},
      {12, {0, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 2},
      {12, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, -8, 0},  // SIC 1 not fitted
      {11, {2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, -2, 0},  // no SIC 2
      {11, {0, 3, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0}, -2, 0},  // no port 3
      {11, {0, 1, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0}, -2, 0},  // nothing at hop 5 of the walk
      {11, {0}, -2, 0},
  };
  for (auto& c : cases) {
    Answer a = Go(Cmd(c.node, 2, 99, 7, c.parm, 32));
    EXPECT_EQ(a.application, c.application) << c.node << "/" << int(c.parm[0]) << "/" << int(c.parm.size() > 1 ? c.parm[1] : 0);
    if (c.application == 0) {
      EXPECT_GT(plat::LoadLE32(&a.stat[4]), 20u);
      EXPECT_EQ(plat::LoadLE16(&a.stat[16]), 2u);
      EXPECT_EQ(plat::LoadLE16(&a.stat[18]), c.current);
    }
  }
  // An adapter whose SIC has no cable shows a port without a link.
  Engine e;
  std::string err;
  ASSERT_TRUE(e.Load("adapter X port=1 node=11 serial=S0000001 uid=0004AC0000001100", err));
  Answer a = Send(e, Cmd(11, 2, 99, 7, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 32));
  EXPECT_EQ(a.application, 0);
  EXPECT_EQ(plat::LoadLE16(&a.stat[18]), 0u);
}

TEST_F(AdapterTest, ASickAdapterShowsOnlyItsRegisters) {
  EXPECT_EQ(Go(Cmd(13, 3, 2, 6, {}, 4)).stat, (std::vector<uint8_t>{'!', 0x5, 0xA0, 0x12}));
  EXPECT_EQ(Go(Cmd(13, 3, 3, 6, {}, 4)).stat, (std::vector<uint8_t>{0x5, 0xA0, 0x12, 0}));
  EXPECT_EQ(Go(Iacl(13, 19, '[', 520)).application, -310);
  EXPECT_EQ(Go(Cmd(13, 2, 30, 1)).application, -310);
  EXPECT_EQ(Go(Cmd(11, 3, 2, 6, {}, 4)).stat, (std::vector<uint8_t>{'O', 'K', 0, 0}));
  EXPECT_EQ(Go(Cmd(11, 3, 3, 6, {}, 4)).stat, (std::vector<uint8_t>{0, 0, 0, 0}));

  // The fault makes a healthy adapter sick, also one reached through a gateway.
  ASSERT_EQ(engine.Control("fault sick adapter=B1 srn=20001"), "ok\n");
  EXPECT_EQ(Go(Wrap(Iacl(11, 19, '[', 520), kUidB1)).application, -310);
  EXPECT_EQ(Go(Wrap(Cmd(11, 3, 2, 6, {}, 4), kUidB1)).stat, (std::vector<uint8_t>{'!', 2, 0, 1}));
  EXPECT_EQ(Go(Iacl(11, 19, '[', 520)).application, 0);
  ASSERT_EQ(engine.Control("fault sick node=12 srn=F00FF"), "ok\n");
  EXPECT_EQ(Go(Cmd(12, 3, 3, 6, {}, 4)).stat, (std::vector<uint8_t>{0xF, 0x00, 0xFF, 0}));
  EXPECT_NE(engine.Control("status").find("adapter A2 node=12"), std::string::npos);
  EXPECT_NE(engine.Control("status").find("sick=F00FF"), std::string::npos);
  engine.Control("clear sick");
  EXPECT_EQ(Go(Cmd(12, 3, 2, 6, {}, 4)).stat[0], 'O');
}

TEST_F(AdapterTest, AResetKeepsTheAdapterBusyUntilItIsReady) {
  ASSERT_EQ(Go(Cmd(11, 3, 5, 6)).application, 0);
  EXPECT_EQ(Go(Iacl(11, 19, '[', 520)).application, -17);
  EXPECT_EQ(Go(Cmd(12, 2, 30, 1)).application, 0);  // only that adapter
  EXPECT_NE(engine.Control("status").find("resetting=5000ms"), std::string::npos);

  // Waiting: a time-out too short waits all of it and fails; a long one waits
  // only until the adapter is ready.
  auto wait = [&](uint32_t ms, uint32_t* delay) {
    Request r = Cmd(11, 2, 33, 1, {0, 0, 0, 0});
    plat::StoreLE32(r.parm.data(), ms);
    auto b = Build(r);
    uint32_t returned = 0;
    engine.Ioctl(1, plat::IOCTL_SCSI_MINIPORT, b.data(), static_cast<uint32_t>(b.size()), &returned, delay);
    return Decode(r, b, true).application;
  };
  uint32_t delay = 0;
  EXPECT_EQ(wait(1000, &delay), -17);
  EXPECT_EQ(delay, 1000u);
  clock.Advance(1000);
  EXPECT_EQ(wait(30000, &delay), 0);
  EXPECT_EQ(delay, 4000u);
  EXPECT_EQ(engine.queue().Newest(), 0);
  clock.Advance(4000);
  EXPECT_EQ(Go(Iacl(11, 19, '[', 520)).application, 0);
  // Ready again, it reports its configuration complete.
  ASSERT_EQ(engine.queue().Size(), 1u);
  const auto& ready = engine.queue().Items().back().data;
  EXPECT_EQ(ready[0], 1);   // an adapter's event
  EXPECT_EQ(ready[1], 20);  // configuration complete
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ready.data() + 4), 8), "S0000011");
  EXPECT_EQ(wait(0, &delay), 0);
  EXPECT_EQ(delay, 0u);

  // The fault opens the same window without a reset.
  ASSERT_EQ(engine.Control("fault resetting node=12 ms=300"), "ok\n");
  EXPECT_EQ(Go(Cmd(12, 2, 30, 1)).application, -17);
  EXPECT_EQ(wait(0, &delay), 0);  // node 11 is ready
  clock.Advance(300);
  EXPECT_EQ(Go(Cmd(12, 2, 30, 1)).application, 0);
  EXPECT_EQ(engine.Control("faults"), "ok\n");  // the window has closed
}

TEST_F(AdapterTest, HealthChecksAndTheirReport) {
  Answer clean = Go(Iacl(11, 20, '[', 48));
  EXPECT_EQ(clean.application, 0);
  EXPECT_EQ(Go(Cmd(11, 2, 30, 1)).application, 0);

  ASSERT_EQ(engine.Control("fault health-srn node=11 srn=5A012 count=1"), "ok\n");
  Answer r = Go(Iacl(11, 20, '[', 48));
  EXPECT_EQ(r.application, -3);
  EXPECT_EQ(plat::LoadLE32(&r.stat[4]), 40u);
  EXPECT_EQ(std::vector<uint8_t>(r.stat.begin() + 8, r.stat.begin() + 16),
            (std::vector<uint8_t>{0xF5, 0xA0, 0x12, 0, 0xF5, 0xA0, 0x12, 0}));
  EXPECT_GE(plat::LoadLE32(&r.stat[8]), 36u);  // read as a count, it covers the whole report
  EXPECT_EQ(Go(Iacl(11, 20, '[', 48)).application, 0);  // count=1
}

TEST_F(AdapterTest, NotRespondingAndGatewayFaults) {
  ASSERT_EQ(engine.Control("fault not-responding node=12 ms=2500"), "ok\n");
  auto b = Build(Cmd(12, 2, 30, 1));
  uint32_t returned = 0, delay = 0;
  ASSERT_TRUE(engine.Ioctl(1, plat::IOCTL_SCSI_MINIPORT, b.data(), static_cast<uint32_t>(b.size()), &returned, &delay));
  EXPECT_EQ(static_cast<int8_t>(b[mp::kOffCompletion]), -9);
  EXPECT_EQ(delay, 2500u);
  EXPECT_EQ(Go(Cmd(11, 2, 30, 1)).completion, 0);
  // Behind a gateway the remote adapter's silence is the gateway's answer.
  ASSERT_EQ(engine.Control("fault not-responding adapter=B1"), "ok\n");
  EXPECT_EQ(Go(Wrap(Cmd(11, 2, 30, 1), kUidB1)).completion, -9);
  engine.Control("clear all");

  // A gateway failure fires once unless a count says otherwise, and only for
  // the adapter it names.
  ASSERT_EQ(engine.Control("fault gateway adapter=B1 net=-26"), "ok\n");
  Request uid = Cmd(11, 2, 94, 7, {0, 0, 0, 0}, 8);
  EXPECT_EQ(Go(Wrap(uid, kUidA1)).network, 0);
  EXPECT_EQ(Go(Wrap(uid, kUidB1)).network, -26);
  EXPECT_EQ(Go(Wrap(uid, kUidB1)).network, 0);
  ASSERT_EQ(engine.Control("fault gateway count=2"), "ok\n");
  EXPECT_EQ(Go(Wrap(uid, kUidB1)).network, -21);
  EXPECT_EQ(Go(Wrap(uid, kUidA1)).network, -21);
  EXPECT_EQ(Go(Wrap(uid, kUidA1)).network, 0);
}

TEST_F(AdapterTest, ServiceModeAndCacheFunctions) {
  engine.world().AdapterByName("A1")->serviceMode = true;
  EXPECT_EQ(Go(Iacl(11, 23, 'D', 0)).application, 0);
  EXPECT_FALSE(engine.world().AdapterByName("A1")->serviceMode);

  Answer fmt = Go(Iacl(11, 30, 'E', 9));
  EXPECT_EQ(fmt.application, 0);
  EXPECT_EQ(plat::LoadLE32(&fmt.stat[4]), 1u);
  EXPECT_EQ(engine.world().AdapterByName("A1")->cacheFormats, 1u);
  engine.world().AdapterByName("A1")->batteryCount = 7;
  EXPECT_EQ(Go(Iacl(11, 30, 'E', 0, {1, 0, 0, 0})).application, 0);
  EXPECT_EQ(engine.world().AdapterByName("A1")->batteryCount, 0u);
  EXPECT_EQ(Go(Iacl(12, 30, 'E', 9)).application, -301);  // no cache card
}

TEST_F(AdapterTest, FaultArgumentsAreChecked) {
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"fault sick node=11", "error: fault sick needs srn="},
      {"fault sick node=11 srn=12", "error: fault sick: bad value for srn"},
      {"fault gateway net=5", "error: fault gateway: bad value for net"},
      {"fault not-responding ms=soon", "error: fault not-responding: bad value for ms"},
      {"fault resetting count=2", "error: fault resetting takes no key 'count'"},
      {"fault answer app=-5", "error: fault answer needs triple="},
      {"fault answer triple=2/101 app=-5", "error: fault answer: bad value for triple"},
  };
  for (auto& c : cases) EXPECT_EQ(engine.Control(c.line).rfind(c.reply, 0), 0u) << c.line;
}
