// The loops: positions, hop counts and port states read off one graph, and
// the link and miswire faults that change it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "qvxsim/engine.h"
#include "request.h"

using namespace qvxsim;
using namespace qvxsim::testing;

namespace {

// One closed loop A1,D1,D2,B1,D3 of a level "10" pair; A1's SIC 1 is on a
// loop of its own with one disk.
const char kHardware[] =
    "host OTHER\n"
    "loop L1\nloop L2\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
    "adapter B1 host=OTHER level=10 serial=S00000B1 uid=0004AC00000B1000 sic0=L1\n"
    "disk D1 loop=L1 uid=0004ACD000000100\n"
    "disk D2 loop=L1 uid=0004ACD000000200\n"
    "disk D3 loop=L1 uid=0004ACD000000300\n"
    "disk D4 loop=L2\n"
    "cabling L1 order=A1,D1,D2,B1,D3\n";

const uint8_t kUidA1[8] = {0x00, 0x04, 0xAC, 0, 0, 0, 0x11, 0x00};

struct Node {
  uint8_t type;
  uint8_t last;   // byte 3 bit 0
  uint8_t links;  // byte 24
  uint8_t uid7;   // the UID's last byte
};

class LoopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine.Load(kHardware, err)) << err;
  }
  Answer Position(uint8_t sic, uint8_t port, uint8_t position, uint8_t mode = 0, uint32_t node = 11) {
    return Send(engine, Cmd(node, 2, 93, 7, {sic, port, mode, 0, 0, 0, 0, position}, 32));
  }
  // The walk of a port, position by position, until a query fails.
  std::vector<Node> Walk(uint8_t sic, uint8_t port) {
    std::vector<Node> out;
    for (uint8_t p = 0; p < 127; ++p) {
      Answer a = Position(sic, port, p);
      if (a.application != 0) {
        EXPECT_EQ(a.application, -2);
        break;
      }
      EXPECT_EQ(a.stat[8], port);
      out.push_back({a.stat[10], uint8_t(a.stat[3] & 1), a.stat[24], a.stat[23]});
    }
    return out;
  }
  std::vector<uint8_t> Hops(const char* uid, int16_t application = 0) {
    std::vector<uint8_t> parm(16, 0);
    std::memcpy(parm.data(), uid, 12);
    std::memcpy(parm.data() + 12, "00D", 3);
    Answer a = Send(engine, Iacl(11, 16, 'D', 16, parm));
    EXPECT_EQ(a.application, application);
    return {a.stat.begin() + 8, a.stat.begin() + 12};
  }
  uint16_t Speed(uint8_t sic, uint8_t port, uint8_t first, uint8_t devicePort, uint8_t hop, int16_t* app = nullptr) {
    Answer a = Send(engine, Cmd(11, 2, 99, 7, {sic, port, first, devicePort, 0, 0, 0, hop, 0, 0, 0, 0}, 32));
    if (app) *app = a.application;
    return a.application == 0 ? plat::LoadLE16(&a.stat[18]) : 0xFFFF;
  }
  std::string Arm(const std::string& fault) { return engine.Control("fault " + fault); }

  plat::ManualClock clock;
  plat::ScopedClock useClock{&clock};
  Engine engine;
};

bool operator==(const Node& a, const Node& b) {
  return a.type == b.type && a.last == b.last && a.links == b.links && a.uid7 == b.uid7;
}
std::ostream& operator<<(std::ostream& o, const Node& n) {
  return o << "{" << int(n.type) << "," << int(n.last) << ",0x" << std::hex << int(n.links) << ",0x" << int(n.uid7)
           << std::dec << "}";
}

constexpr Node kD1{1, 0, 0xE0, 0x00}, kD2{1, 0, 0xE0, 0x00}, kD3{1, 0, 0xE0, 0x00};
constexpr Node kB1{251, 0, 0xE0, 0x00}, kSelf{252, 0, 0xE0, 0x00};

}  // namespace

TEST_F(LoopsTest, AClosedLoopWalksRoundToTheAskingAdapterFromBothPorts) {
  EXPECT_EQ(Walk(0, 1), (std::vector<Node>{kD1, kD2, kB1, kD3, kSelf}));
  EXPECT_EQ(Walk(0, 2), (std::vector<Node>{kD3, kB1, kD2, kD1, kSelf}));
  Answer b1 = Position(0, 1, 2);
  EXPECT_EQ(b1.stat[12], 0x70);
  EXPECT_EQ(std::vector<uint8_t>(b1.stat.begin() + 16, b1.stat.begin() + 24),
            (std::vector<uint8_t>{0x00, 0x04, 0xAC, 0, 0, 0x0B, 0x10, 0x00}));
  Answer d2 = Position(0, 1, 1);
  EXPECT_EQ(d2.stat[12], 0);
  EXPECT_EQ(d2.stat[22], 0x02);  // the disk's own UID
  // The probe answers for the port named only, with the asking SIC's UID.
  Answer probe1 = Position(0, 1, 0, 1), probe2 = Position(0, 2, 0, 1), probeB = Position(1, 1, 0, 1);
  EXPECT_EQ(probe1.stat[24], 0xC0);
  EXPECT_EQ(probe2.stat[24], 0x60);
  EXPECT_EQ(std::vector<uint8_t>(probe1.stat.begin() + 16, probe1.stat.begin() + 24),
            std::vector<uint8_t>(kUidA1, kUidA1 + 8));
  EXPECT_EQ(probeB.stat[23], 0x01);  // SIC 1
  // The hop counts of the disks are the same positions.
  EXPECT_EQ(Hops("ACD000000200"), (std::vector<uint8_t>{255, 255, 2, 1}));
  EXPECT_EQ(Hops("ACD000000300"), (std::vector<uint8_t>{255, 255, 0, 3}));
  // Every port of the loop runs at full speed; the count keeps both words valid.
  Answer own = Send(engine, Cmd(11, 2, 99, 7, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 32));
  EXPECT_GT(plat::LoadLE32(&own.stat[4]), 20u);
  EXPECT_EQ(plat::LoadLE16(&own.stat[16]), 2);
  EXPECT_EQ(Speed(0, 1, 1, 1, 0), 2);
  EXPECT_EQ(Speed(0, 1, 0, 2, 3), 2);
}

TEST_F(LoopsTest, LinkFaultsOpenTheLoopAndEveryAnswerAgrees) {
  // The link into position 2 (between D2 and B1) is down.
  ASSERT_EQ(Arm("link-down node=11 sic=0 position=2"), "ok\n");
  const Node d2Last{1, 1, 0xA0, 0x00}, b1Last{251, 1, 0x40, 0x00};
  EXPECT_EQ(Walk(0, 1), (std::vector<Node>{kD1, d2Last}));
  EXPECT_EQ(Walk(0, 2), (std::vector<Node>{kD3, b1Last}));
  EXPECT_EQ(Hops("ACD000000200"), (std::vector<uint8_t>{255, 255, 255, 1}));
  EXPECT_EQ(Hops("ACD000000300"), (std::vector<uint8_t>{255, 255, 0, 255}));
  EXPECT_EQ(Speed(0, 1, 0, 2, 1), 0);  // D2's port 2: no link
  EXPECT_EQ(Speed(0, 1, 0, 1, 1), 2);
  EXPECT_EQ(Speed(0, 1, 1, 1, 0), 2);  // the adapter's own ports still run
  int16_t app = 0;
  Speed(0, 1, 0, 1, 2, &app);
  EXPECT_EQ(app, -2);  // nothing behind the break
  EXPECT_EQ(engine.Control("loops").substr(0, 40), "ok\nloop L1 string: A1.0 - D1 - D2 x B1.0");

  // A loop break cuts D2 out: neither port reaches it.
  engine.Control("clear");
  ASSERT_EQ(Arm("loop-break adapter=A1 position=1"), "ok\n");
  EXPECT_EQ(Hops("ACD000000200", -14), (std::vector<uint8_t>{0, 0, 0, 0}));  // on no way from A1
  EXPECT_EQ(Walk(0, 1).size(), 1u);
  EXPECT_EQ(Walk(0, 2).size(), 2u);

  // A slow link: both of its ends run at 20 MB/s of 40.
  engine.Control("clear");
  ASSERT_EQ(Arm("slow-link node=11 position=1"), "ok\n");
  EXPECT_EQ(Speed(0, 1, 0, 2, 0), 1);  // D1's port 2
  EXPECT_EQ(Speed(0, 1, 0, 1, 1), 1);  // D2's port 1
  EXPECT_EQ(Speed(0, 1, 0, 2, 1), 2);
  EXPECT_EQ(Walk(0, 1).size(), 5u);
}

TEST_F(LoopsTest, AWrappedDiskOpensTheLoopBehindItARemovedOneLeavesIt) {
  {
    std::lock_guard<std::mutex> l(engine.lock());
    engine.world().disks[engine.world().DiskIndex("D1")].wrapped = true;
  }
  EXPECT_EQ(Walk(0, 1), (std::vector<Node>{Node{1, 1, 0xA0, 0x00}}));
  EXPECT_EQ(Hops("ACD000000100"), (std::vector<uint8_t>{255, 255, 255, 0}));
  EXPECT_NE(engine.Control("loops").find("D1(wrapped) x D2"), std::string::npos);
  // A removed disk leaves the loop closed without it.
  {
    std::lock_guard<std::mutex> l(engine.lock());
    engine.world().disks[engine.world().DiskIndex("D1")].wrapped = false;
  }
  ASSERT_EQ(engine.Control("disk D2 remove"), "ok\n");
  EXPECT_EQ(Walk(0, 2), (std::vector<Node>{kD3, kB1, kD1, kSelf}));
  EXPECT_EQ(Hops("ACD000000300"), (std::vector<uint8_t>{255, 255, 0, 2}));
}

TEST_F(LoopsTest, MiswiresShowAsTheWalksMeetThem) {
  // Cabled back to the other SIC: the walk comes round to SIC 1's UID.
  ASSERT_EQ(Arm("miswire node=11 kind=sic-to-sic"), "ok\n");
  EXPECT_EQ(Walk(0, 1).back(), (Node{252, 0, 0xE0, 0x01}));
  engine.Control("clear");

  // B1 met twice: the copy sits at the far end of A1's port-1 walk.
  ASSERT_EQ(Arm("miswire node=11 kind=duplicate"), "ok\n");
  EXPECT_EQ(Walk(0, 1), (std::vector<Node>{kD1, kD2, kB1, kD3, kB1, kSelf}));
  EXPECT_EQ(Hops("ACD000000100"), (std::vector<uint8_t>{255, 255, 4, 0}));
  engine.Control("clear");

  // Too many adapters for a level "10" adapter: one more that answers its
  // VPD through the gateway, so that it has a serial of its own.
  ASSERT_EQ(Arm("miswire node=11 kind=remote"), "ok\n");
  std::vector<Node> walk = Walk(0, 1);
  ASSERT_EQ(walk.size(), 6u);
  Answer added = Position(0, 1, 4);
  EXPECT_EQ(added.stat[10], 251);
  Answer vpd = Send(engine, Wrap(Iacl(11, 19, '[', 520), &added.stat[16]));
  ASSERT_EQ(vpd.application, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&vpd.stat[43]), 3), "QXR");
  engine.Control("clear");

  // 49 devices on one loop.
  ASSERT_EQ(Arm("miswire node=11 kind=devices"), "ok\n");
  walk = Walk(0, 1);
  int devices = 0;
  for (const Node& n : walk) devices += n.type != 251 && n.type != 252;
  EXPECT_EQ(devices, 49);
}

TEST_F(LoopsTest, QueriesThatFail) {
  struct Case {
    const char* fault;
    uint8_t sic, port, position, mode;
    int16_t application;
  } cases[] = {
      {"position-fails node=11 position=1 count=1", 0, 1, 1, 0, -7},
      {"configuring node=11 count=1", 0, 1, 0, 0, -693},
      {"configuring node=11 count=1", 0, 1, 0, 1, -693},
      {nullptr, 0, 1, 5, 0, -2},  // past the walk
      {nullptr, 1, 3, 0, 0, -2},  // no port 3
  };
  for (const Case& c : cases) {
    if (c.fault) {
      ASSERT_EQ(Arm(c.fault), "ok\n") << c.fault;
    }
    EXPECT_EQ(Position(c.sic, c.port, c.position, c.mode).application, c.application) << (c.fault ? c.fault : "");
    EXPECT_EQ(Position(c.sic, 1, 1).application, 0);  // the fault fired once
  }
  // A SIC that is not fitted, and one without a cable.
  std::string err;
  ASSERT_TRUE(engine.Load("loop L1\n"
                          "adapter X port=1 node=11 level=05 serial=S0000001 uid=0004AC0000001100 sic0=none "
                          "sic1=absent\n",
                          err))
      << err;
  EXPECT_EQ(Position(1, 1, 0, 1).application, -8);
  Answer none = Position(0, 1, 0, 1);
  EXPECT_EQ(none.application, 0);
  EXPECT_EQ(none.stat[24], 0);
}

TEST_F(LoopsTest, LoopFaultsNameAPlaceThatExists) {
  const char* refused[] = {
      "link-down position=1",                  // no adapter
      "link-down node=11 sic=0",               // no position
      "link-down node=11 sic=0 position=5",    // past the link back into the adapter
      "position-fails node=11 sic=0 position=4",  // the adapter itself: no device to fail
      "link-down node=11 sic=2 position=0",
      "miswire node=11 kind=sideways",
      "miswire node=11 sic=1 kind=duplicate",  // nobody else on L2
  };
  for (const char* f : refused) {
    EXPECT_EQ(Arm(f).substr(0, 6), "error:") << f;
  }
  EXPECT_EQ(Arm("link-down adapter=B1 position=1"), "ok\n");  // the adapter of another host
  EXPECT_EQ(Walk(0, 2).size(), 0u);                           // B1's link into A1
  // The last position of the walk is the adapter: the link back into it.
  engine.Control("clear");
  EXPECT_EQ(Arm("slow-link node=11 sic=0 position=4"), "ok\n");
  EXPECT_NE(engine.Control("loops").find("D3 ~ A1.0"), std::string::npos) << engine.Control("loops");
}

TEST_F(LoopsTest, WrapControlPutsADiskIntoServiceModeAsItsAdapterWould) {
  ASSERT_EQ(engine.Control("disk D2 wrap"), "ok\n");
  EXPECT_NE(engine.Control("loops").find("D2(wrapped)"), std::string::npos);
  EXPECT_EQ(engine.Control("disk D2 wrap").substr(0, 6), "error:");  // already wrapped
  EXPECT_EQ(engine.Control("disk D9 wrap").substr(0, 6), "error:");
  ASSERT_EQ(engine.Control("disk D3 fail"), "ok\n");
  EXPECT_EQ(engine.Control("disk D3 wrap").substr(0, 6), "error:");
  // Leaving service mode (IACL 23) unwraps it.
  Send(engine, Iacl(11, 23, 'D', 32));
  EXPECT_EQ(engine.Control("loops").find("(wrapped)"), std::string::npos);
}

TEST(PoolsListing, EachPoolWithItsFlagsNetworkAFirst) {
  Engine engine;
  std::string err;
  ASSERT_TRUE(engine.Load("loop L1\nloop L2\n"
                          "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
                          "disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\ndisk D4 loop=L1 blocks=1000\n"
                          "disk D5 loop=L2\n"
                          "array R adapter=A1 kind=K members=D1,D2,D3 pools=1,1,1\n"
                          "hotspare D4 adapter=A1 pool=1 size=2 minimum=2\n"
                          "hotspare D5 adapter=A1 pool=0\n",
                          err))
      << err;
  EXPECT_EQ(engine.Control("pools"),
            "ok\nadapter A1 node=11 status=0x17\n"
            "  pool A1 spares=1 size=2 minimum=2 flags=0x07 arrays=1\n"
            "  pool B0 spares=1 size=1 minimum=1 flags=0x10 arrays=0\n");
  ASSERT_EQ(engine.Control("fault pool-out-of-sync node=11 list=1"), "ok\n");
  EXPECT_NE(engine.Control("pools").find("pool B0 spares=1 size=1 minimum=1 flags=0x18"), std::string::npos);
}
