// Discovery of nodes and their adapters over small simulated systems, the
// master of a pair, sick adapters, and the faults that reach discovery.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"
#include "qvxsim/testing/simdaemon.h"
#include "simfixture.h"
#include "ssalibrary/node.h"
#include "ssalibrary/ssa.h"
#include "ssalibrary/status.h"

using ssatest::SimTest;

namespace {

// The serial numbers of a node's adapters, in list order.
std::vector<std::string> Serials(Node* n) {
  std::vector<std::string> s;
  for (uint32_t i = 0; n && i < n->GetAdapterCount(); ++i) s.push_back(n->GetAdapter(i)->GetSerialNumber());
  return s;
}

std::vector<uint32_t> NodeNumbers(const SSA& ssa) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < ssa.GetNodeCount(); ++i) v.push_back(ssa.GetNode(i)->GetNodeNumber());
  return v;
}

// A pair of level "10" adapters on one loop: A1 here at node 11, B1 in the
// other host, with the priorities given.
std::string Pair(int pa, int pb, const char* uidB = "0004AC00000B1000") {
  return "host OTHER\nloop L1\n"
         "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 priority=" +
         std::to_string(pa) + "\nadapter B1 host=OTHER level=10 serial=S00000B1 uid=" + uidB +
         " sic0=L1 priority=" + std::to_string(pb) + "\n";
}

class DiscoveryTest : public SimTest {};

}  // namespace

TEST_F(DiscoveryTest, OneAdapter) {
  ASSERT_TRUE(Load("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n"));
  SSA ssa(1);
  auto sent = Sent();
  ASSERT_EQ(NodeNumbers(ssa), (std::vector<uint32_t>{11}));
  Node* n = ssa.GetNode(0);
  EXPECT_EQ(n->GetState(), 0u);
  EXPECT_EQ(Serials(n), (std::vector<std::string>{"S0000011"}));
  EXPECT_EQ(n->GetAdapter(0)->GetAddress().ssaUid[6], 0x11);  // from the adapter list
  EXPECT_EQ(n->GetAdapter(0)->GetAddress().local, 1u);
  EXPECT_EQ(ssa.GetSickAdapterCount(), 0u);
  EXPECT_EQ(ssa.GetNodeAt(1), nullptr);
  EXPECT_EQ(ssa.FindNode(11), n);
  EXPECT_EQ(ssa.FindNode(12), nullptr);
  // The cost: the adapter's VPD, a presence request per letter, its bus and
  // slot and its list of adapters; every other node number its VPD and its
  // error register.
  EXPECT_EQ(sent.size(), 1u + 26 + 1 + 1 + 51 * 2);
}

TEST_F(DiscoveryTest, APairAndItsMaster) {
  ASSERT_TRUE(Load(Pair(2, 1)));
  {
    SSA ssa(1);
    Node* n = ssa.FindNode(11);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Serials(n), (std::vector<std::string>{"S0000011", "S00000B1"}));
    EXPECT_EQ(n->GetAdapter(1)->GetAddress().local, 0u);
    EXPECT_EQ(n->GetMaster(), n->GetAdapter(0));
    uint32_t level = 0;
    EXPECT_EQ(n->GetLevel(level), 0);
    EXPECT_EQ(level, 0x3130u);
    const uint8_t uidB[8] = {0, 4, 0xAC, 0, 0, 0x0B, 0x10, 0};
    EXPECT_EQ(n->FindAdapterByUid(uidB), n->GetAdapter(1));
    EXPECT_EQ(n->FindAdapterBySerial("S00000B1", 1), nullptr);
    EXPECT_EQ(n->FindAdapterBySerial("S00000B1", 0), n->GetAdapter(1));
  }
  // Equal priorities: the greater SSA UID is the master.
  for (auto [uid, master] : {std::pair{"0004AC00000B1000", 1u}, std::pair{"0004AC0000000100", 0u}}) {
    ASSERT_TRUE(Load(Pair(4, 4, uid)));
    Node n(11, 0);
    EXPECT_EQ(n.GetMaster(), n.GetAdapter(master)) << uid;
  }
}

TEST_F(DiscoveryTest, SetMasterStepsThePartnersPriority) {
  struct Case {
    int masterPriority;
    std::vector<std::pair<const char*, int>> steps;  // adapter, priority
  } cases[] = {
      {6, {{"B1", 7}}},
      {7, {{"B1", 1}, {"A1", 2}, {"B1", 3}}},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(Load(Pair(c.masterPriority, 0)));
    Node n(11, 0);
    ASSERT_EQ(n.GetMaster(), n.GetAdapter(0));
    Sent();
    clock.ClearSleeps();
    int16_t failing = 5;
    EXPECT_EQ(n.SetMaster(failing), 0);
    EXPECT_EQ(failing, 0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), c.steps.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      // Every step goes through the gateway, also to the node's own adapter.
      EXPECT_EQ(sent[i].command, 154);
      EXPECT_EQ(sent[i].parm[6], std::string(c.steps[i].first) == "A1" ? 0x11 : 0x10);
      EXPECT_EQ(sent[i].parm[14], 96);
      EXPECT_EQ(sent[i].parm[17], c.steps[i].second);
    }
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(c.steps.size(), 1000));
    EXPECT_EQ(n.GetMaster(), n.GetAdapter(1));  // priorities read anew
  }
}

TEST_F(DiscoveryTest, SetMasterGoesOnAfterASwitchingAnswerAndStopsOnOthers) {
  ASSERT_TRUE(Load(Pair(7, 0)));
  Node n(11, 0);
  ASSERT_EQ(n.GetMaster(), n.GetAdapter(0));  // the priorities are known before the fault
  int16_t failing = 0;
  Control("fault gateway adapter=B1 net=-26");  // the first step only
  clock.ClearSleeps();
  EXPECT_EQ(n.SetMaster(failing), 0);
  EXPECT_EQ(clock.Sleeps().size(), 3u);
  EXPECT_EQ(engine.world().AdapterByName("B1")->priority, 3);  // the third step landed

  ASSERT_TRUE(Load(Pair(7, 0)));
  Node m(11, 0);
  ASSERT_EQ(m.GetMaster(), m.GetAdapter(0));
  Control("fault gateway adapter=B1 net=-21");
  clock.ClearSleeps();
  EXPECT_EQ(m.SetMaster(failing), 4);
  EXPECT_EQ(failing, -21);
  EXPECT_TRUE(clock.Sleeps().empty());

  struct Case {
    const char* hw;
    int32_t status;
  } cases[] = {
      {"adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n", 203},
      {"adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100\n", 305},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(Load(c.hw));
    Node k(11, 0);
    EXPECT_EQ(k.SetMaster(failing), c.status);
  }
  Node absent(20, 0);
  EXPECT_EQ(absent.SetMaster(failing), 302);
  EXPECT_EQ(absent.GetMaster(), nullptr);
}

TEST_F(DiscoveryTest, AnAdapterIsListedOnceAndUnderItsOwnNode) {
  // A1 and A2 of this host share L1 with R1 of another host; R1 also shares
  // A1's second loop.
  ASSERT_TRUE(Load("host OTHER\nloop L1\nloop L2\n"
                   "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
                   "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 sic0=L1\n"
                   "adapter R1 host=OTHER level=05 serial=S00000R1 uid=0004AC00000F1000 sic0=L1 sic1=L2\n"));
  SSA ssa(1);
  ASSERT_EQ(NodeNumbers(ssa), (std::vector<uint32_t>{11, 12}));
  EXPECT_EQ(Serials(ssa.GetNode(0)), (std::vector<std::string>{"S0000011", "S00000R1"}));
  EXPECT_EQ(Serials(ssa.GetNode(1)), (std::vector<std::string>{"S0000012", "S00000R1"}));
  EXPECT_EQ(ssa.FindAdapterBySerial("S0000012"), ssa.GetNode(1)->GetAdapter(0));
  EXPECT_EQ(ssa.FindAdapterBySerial("S00000R1"), nullptr);  // local adapters only

  // The local adapter itself is never removed.
  Node* n = ssa.GetNode(0);
  const uint8_t own[8] = {0, 4, 0xAC, 0, 0, 0, 0x11, 0};
  n->RemoveRemoteAdapter(own);
  EXPECT_EQ(n->GetAdapterCount(), 2u);

  // A scan of this host's own adapters lists the same nodes and asks no
  // node for the others it sees.
  Sent();
  SSA local(1, SSA::Reach::kLocal);
  ASSERT_EQ(NodeNumbers(local), (std::vector<uint32_t>{11, 12}));
  EXPECT_EQ(Serials(local.GetNode(0)), (std::vector<std::string>{"S0000011"}));
  EXPECT_EQ(Serials(local.GetNode(1)), (std::vector<std::string>{"S0000012"}));
  for (const auto& e : Sent()) EXPECT_FALSE(e.command == 153 || e.command == 154) << e.command;
}

TEST_F(DiscoveryTest, ASickAdapterLeavesItsRecord) {
  ASSERT_TRUE(Load("adapter A1 port=1 node=11 serial=S0000011 uid=0004AC0000001100\n"
                   "adapter A3 port=3 node=13 serial=S0000013 uid=0004AC0000001300 sick=5A012\n"));
  SSA ssa(1);
  EXPECT_EQ(NodeNumbers(ssa), (std::vector<uint32_t>{11}));
  ASSERT_EQ(ssa.GetSickAdapterCount(), 1u);
  const IPNResult* r = ssa.GetSickAdapter(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ssa.GetSickAdapter(1), nullptr);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(r);
  EXPECT_EQ(plat::LoadLE32(b + 11), 13u);  // the node number where the pages read it
  EXPECT_EQ(std::vector<uint8_t>(b + 15, b + 19), (std::vector<uint8_t>{0x5, 0xA0, 0x12, 0}));
  EXPECT_EQ(+r->report.cls, 3);
  EXPECT_EQ(+r->report.command, 3);

  ssa.ScanNodes(0);  // a second scan does not list it twice
  EXPECT_EQ(ssa.GetSickAdapterCount(), 1u);
}

TEST_F(DiscoveryTest, OldAdaptersHaveNoUidAndNoList) {
  ASSERT_TRUE(Load("loop L1\nloop L2\n"
                   "adapter A1 port=1 node=11 level=11 serial=S0000011 sic0=L1\n"
                   "adapter A3 port=3 node=13 level=03 serial=S0000013 sic0=L2\n"
                   "adapter A4 port=4 node=14 level=05 serial=S0000014 uid=0004AC0000001400 sic0=L1 sic1=L2\n"));
  SSA ssa(0);
  ASSERT_EQ(NodeNumbers(ssa), (std::vector<uint32_t>{11, 13, 14}));
  const uint8_t zero[8] = {};
  for (uint32_t node : {11u, 13u}) {
    Node* n = ssa.FindNode(node);
    EXPECT_EQ(n->GetAdapterCount(), 1u) << node;
    EXPECT_EQ(0, std::memcmp(n->GetAdapter(0)->GetAddress().ssaUid, zero, 8));
  }
  EXPECT_EQ(ssa.FindNode(14)->GetAdapterCount(), 1u);  // the others have no UID to be listed by
  for (auto& e : engine.Trace()) EXPECT_FALSE(e.command == 153 && e.node != 14) << e.node;
}

TEST_F(DiscoveryTest, APartnerAtItsNodeIsNotListed) {
  ASSERT_TRUE(Load("adapter A1 port=1 node=11 serial=S0000011 uid=0004AC0000001100\n"
                   "adapter A2 port=2 node=12 serial=S0000012 uid=0004AC0000001200 partner=1\n"));
  Node partner(12, 0);
  EXPECT_EQ(partner.GetState(), 1u);
  EXPECT_EQ(partner.GetAdapter(0), nullptr);
  EXPECT_EQ(partner.Rediscover(0), 306);
  SSA ssa(0);
  EXPECT_EQ(NodeNumbers(ssa), (std::vector<uint32_t>{11}));
  EXPECT_EQ(ssa.GetSickAdapterCount(), 0u);
}

TEST_F(DiscoveryTest, FaultsReachDiscoveryAsThePartsSay) {
  const std::string hw = Pair(2, 1) +
                         "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200\n"
                         "adapter A3 port=3 node=13 level=05 serial=S0000013 uid=0004AC0000001300\n";
  struct Case {
    const char* fault;
    std::vector<uint32_t> nodes;
    uint32_t node11Adapters;
    uint32_t sick;
  } cases[] = {
      {"fault not-responding node=12 ms=10", {11, 13}, 2, 0},  // dropped, and no sick record
      {"fault resetting node=13", {11, 12}, 2, 0},
      {"fault sick node=12 srn=20001", {11, 13}, 2, 1},
      {"fault gateway count=1", {11, 12, 13}, 1, 0},  // the remote adapter's VPD read failed
      {"fault gateway adapter=B1", {11, 12, 13}, 1, 0},
      {"fault gateway node=12 count=5", {11, 12, 13}, 2, 0},  // node 12 sends nothing through it
  };
  for (auto& c : cases) {
    ASSERT_TRUE(Load(hw));
    ASSERT_EQ(Control(c.fault), "ok\n") << c.fault;
    SSA ssa(1);
    EXPECT_EQ(NodeNumbers(ssa), c.nodes) << c.fault;
    EXPECT_EQ(ssa.FindNode(11)->GetAdapterCount(), c.node11Adapters) << c.fault;
    EXPECT_EQ(ssa.GetSickAdapterCount(), c.sick) << c.fault;
  }
}

// The whole road: the daemon, its device sockets, the transport, discovery
// of the default system, and the host's drive letters.
TEST(DiscoveryThroughTheDaemonTest, TheDefaultSystem) {
  testsupport::TempStateDir state;
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.StartDefault()) << sim.log();
  InjectInit();
  {
    SSA ssa(1);
    ASSERT_EQ(NodeNumbers(ssa), (std::vector<uint32_t>{11, 12}));
    Node* pair = ssa.FindNode(11);
    EXPECT_EQ(Serials(pair), (std::vector<std::string>{"S0712011", "S0712021"}));
    EXPECT_EQ(pair->GetMaster(), pair->GetAdapter(0));
    EXPECT_EQ(Serials(ssa.FindNode(12)), (std::vector<std::string>{"S0712012", "S0712031"}));
    EXPECT_EQ(ssa.GetSickAdapterCount(), 0u);
    DynString letters;
    EXPECT_EQ(ssa.GetDriveMap().GetDriveLetters('-', letters), 0);  // the system disk of another driver
    EXPECT_STREQ(letters.CStr(), "C,D");
  }
  InjectTerm();
  // The daemon installed the driver's image for the version query.
  plat::RegKey k;
  std::string image;
  ASSERT_EQ(plat::RegKey::Open("SYSTEM\\CurrentControlSet\\Services\\qvxssa\\", k), 0);
  ASSERT_EQ(k.QueryString("imagePath", image), 0);
  EXPECT_GT(testsupport::ReadFile(image).size(), 100u);
}
