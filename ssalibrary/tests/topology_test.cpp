// The physical topology of an adapter against small simulated loops: where
// each disk and device sits, the loop status of each SIC, and the network
// checks, with the link and miswire faults of the simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/status.h"
#include "ssalibrary/topology.h"
#include "storage_hw.h"

using ssatest::DiskSerial;
using ssatest::SimTest;

namespace {

// A1 (level "05") at node 11: SIC 0 on L1, a closed loop A1,D1,D2,B1,D3,D4
// shared with B1 (level "04") of another server; SIC 1 on L2 with D5 and D6.
const char kSystem[] =
    "host OTHER\n"
    "loop L1\nloop L2\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
    "adapter B1 host=OTHER level=04 serial=S00000B1 uid=0004AC00000B1000 sic0=L1\n"
    "disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\ndisk D4 loop=L1\n"
    "disk D5 loop=L2\ndisk D6 loop=L2\n"
    "cabling L1 order=A1,D1,D2,B1,D3,D4\n";

// One list as {type, position, serial} rows.
struct Row {
  uint32_t type;
  int16_t position;
  std::string serial;
  bool operator==(const Row& o) const { return type == o.type && position == o.position && serial == o.serial; }
};
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << "{" << r.type << ", " << r.position << ", \"" << r.serial << "\"}";
}

std::vector<Row> Rows(const EntityList& list) {
  std::vector<Row> out;
  for (const TopologyEntity& e : list) out.push_back({e.GetType(), e.GetPosition(), e.GetSerial()});
  return out;
}

const Row kPort1{kEntityPort1Marker, -1, ""}, kPort2{kEntityPort2Marker, -1, ""};
Row Disk(int n, int16_t position) { return {kEntityDisk, position, DiskSerial(n)}; }
const Row kB1At2{kEntityAdapter, 2, "S00000B1"};

class TopologyTest : public SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(kSystem)); }
};

}  // namespace

TEST_F(TopologyTest, AClosedLoopListsEveryDeviceFromPortOne) {
  Adapter a(11, nullptr);
  AdapterSic* sic0 = a.GetSic(0);
  ASSERT_NE(sic0, nullptr);
  EXPECT_EQ(sic0->GetState(), 0);
  EXPECT_EQ(sic0->GetLoopStatus(), kLoopClosed);
  EXPECT_EQ(Rows(sic0->GetPortList(0)), (std::vector<Row>{kPort1, Disk(1, 0), Disk(2, 1), kB1At2, Disk(3, 3),
                                                          Disk(4, 4)}));
  EXPECT_EQ(Rows(sic0->GetPortList(1)), (std::vector<Row>{kPort2}));
  // The other adapter carries its level code and the flags of its answer.
  const TopologyEntity& b1 = sic0->GetPortList(0)[3];
  EXPECT_EQ(b1.GetAdapterLevel(), uint32_t('0' << 8 | '4'));
  EXPECT_EQ(b1.GetFlags(), 0);
  // Disks come with what their resources say; no enclosure services here.
  const TopologyEntity& d1 = sic0->GetPortList(0)[1];
  EXPECT_GT(d1.GetCapacity(), 0.0f);
  EXPECT_EQ(d1.GetAttributes()[1], ')');
  EXPECT_EQ(d1.GetFlags(), 0xFF);

  AdapterSic* sic1 = a.GetSic(1);
  EXPECT_EQ(sic1->GetLoopStatus(), kLoopClosed);
  EXPECT_EQ(Rows(sic1->GetPortList(0)), (std::vector<Row>{kPort1, Disk(5, 0), Disk(6, 1)}));
  EXPECT_EQ(a.GetSic(2), nullptr);

  uint32_t sic = 9, port = 9, index = 9;
  ASSERT_EQ(a.FindTopologyEntity(DiskSerial(6).c_str(), sic, port, index), 0);
  EXPECT_EQ((std::vector<uint32_t>{sic, port, index}), (std::vector<uint32_t>{1, 0, 2}));
  EXPECT_EQ(a.FindTopologyEntity("NOSUCHDISK00000", sic, port, index), kStatusSerialNotFound);

  // Iteration runs over port 1, then port 2.
  int n = 0;
  const TopologyEntity* e = nullptr;
  for (int32_t rc = sic0->GetFirstEntity(e); rc == 0; rc = sic0->GetNextEntity(e)) ++n;
  EXPECT_EQ(n, 7);
  EXPECT_EQ(sic0->GetNextEntity(e), kStatusEndOfIteration);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(CheckNetwork(&a, nullptr), 0);
}

TEST_F(TopologyTest, OpenLoopsPlaceEachDiskOnThePortThatReachesIt) {
  struct Case {
    const char* what;
    const char* fault;  // or a disk to wrap
    std::vector<Row> port1, port2;
    uint32_t unplaced;
  } cases[] = {
      {"a link down between D2 and B1", "link-down node=11 position=2", {kPort1, Disk(1, 0), Disk(2, 1)},
       {kPort2, Disk(4, 0), Disk(3, 1), kB1At2}, 0},
      // D2 is cut off: no port reaches it, and it is not listed.
      {"a broken loop", "loop-break node=11 position=1", {kPort1, Disk(1, 0)},
       {kPort2, Disk(4, 0), Disk(3, 1), kB1At2}, 0},
      // A wrapped disk is counted, not placed; the walk still meets it as a
      // device, and the loop opens behind it.
      {"a wrapped disk", "D2", {kPort1, Disk(1, 0), {kEntityDevice, 1, ""}}, {kPort2, Disk(4, 0), Disk(3, 1), kB1At2},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(kSystem));
    if (std::string(c.fault) == "D2") {
      std::lock_guard<std::mutex> l(engine.lock());
      engine.world().disks[engine.world().DiskIndex("D2")].wrapped = true;
    } else {
      ASSERT_EQ(Control(std::string("fault ") + c.fault), "ok\n");
    }
    Adapter a(11, nullptr);
    AdapterSic* sic0 = a.GetSic(0);
    EXPECT_EQ(sic0->GetState(), 0);
    EXPECT_EQ(sic0->GetLoopStatus(), kLoopString);
    EXPECT_EQ(Rows(sic0->GetPortList(0)), c.port1);
    EXPECT_EQ(Rows(sic0->GetPortList(1)), c.port2);
    EXPECT_EQ(sic0->GetUnplacedCount(), c.unplaced);
    EXPECT_EQ(CheckNetwork(&a, nullptr), 0);
  }
}

TEST_F(TopologyTest, MiswiresShowInTheSicStateAndTheNetworkCheck) {
  struct Case {
    const char* fault;
    int32_t sicState;  // of the SIC the fault is on, after reading it
    int32_t network;   // CheckNetwork without the SICs
  } cases[] = {
      {"miswire node=11 kind=sic-to-sic", kStatusOwnAdapterMet, kStatusOwnAdapterMet},
      {"miswire node=11 kind=duplicate", kStatusDuplicateSerial, kStatusOwnAdapterMet},
      {"miswire node=11 kind=remote", kStatusTooManyRemoteAdapters, kStatusTooManyRemoteAdapters},
      {"miswire node=11 sic=1 kind=remote", kStatusTooManyRemoteAdapters + 1, kStatusTooManyRemoteAdapters + 1},
      {"miswire node=11 kind=devices", 0, kStatusTooManyDevices},
      {"miswire node=11 sic=1 kind=devices", 0, kStatusTooManyDevices + 1},
      {"position-fails node=11 position=1", 0, kStatusPositionFailed},
      {"position-fails node=11 sic=1 position=1", 0, kStatusPositionFailed + 1},
      {"configuring node=11", 0, kStatusLoopConfiguring},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(Load(kSystem));
    ASSERT_EQ(Control(std::string("fault ") + c.fault), "ok\n");
    const uint32_t sic = std::string(c.fault).find("sic=1") != std::string::npos ? 1 : 0;
    Adapter a(11, nullptr);
    EXPECT_EQ(a.GetSic(sic)->GetState(), c.sicState);
    EXPECT_EQ(a.GetSic(1 - sic)->GetState(), 0);
    EXPECT_EQ(CheckNetwork(&a, nullptr), c.network);
    // Given the SICs, the check keeps its finding as the SIC's state.
    Adapter b(11, nullptr);
    AdapterSic* sics[2] = {b.GetSic(0), b.GetSic(1)};
    if (c.sicState == 0) {
      CheckNetwork(&b, sics[0]);
      EXPECT_EQ(sics[sic]->GetState(), c.network);
    }
  }
}

TEST_F(TopologyTest, AdaptersWithoutDisksOrLoops) {
  ASSERT_TRUE(Load("loop L1\n"
                   "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=none\n"
                   "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 filters=ABC\n"));
  // No disks: the SICs hold their port places only, and an empty SIC is a
  // string.
  Adapter a(11, nullptr);
  AdapterSic* sic1 = a.GetSic(1);
  EXPECT_EQ(sic1->GetState(), 0);
  EXPECT_EQ(sic1->GetLoopStatus(), kLoopString);
  EXPECT_EQ(Rows(sic1->GetPortList(0)), (std::vector<Row>{kPort1}));
  // No disk filter: nothing is read.
  Adapter b(12, nullptr);
  EXPECT_EQ(b.GetTopology().Read(), kStatusNoDiskFilter);
  EXPECT_EQ(b.GetSic(0)->GetState(), kStatusSicNotRead);
}

TEST(TopologyEntityTest, EqualPositionsKeepTheirOrderAndCopiesOwnTheirParent) {
  const uint8_t attributes[3] = {0, 'A', 0}, level[4] = {0, 0, 0, 0};
  PhysParentData parent;
  std::strcpy(parent.serial, "R5____________K");
  EntityList list;
  for (const auto& [position, serial] : std::vector<std::pair<int16_t, const char*>>{
           {3, "third"}, {1, "first"}, {3, "fourth"}, {2, "second"}, {-1, "place"}}) {
    EXPECT_EQ(InsertEntitySorted(list, TopologyEntity(0, position, attributes, -1, 1, kEntityDisk, serial, &parent,
                                                      0, level)),
              1);
  }
  std::vector<std::string> order;
  for (const TopologyEntity& e : list) order.push_back(e.GetSerial());
  EXPECT_EQ(order, (std::vector<std::string>{"place", "first", "second", "third", "fourth"}));
  TopologyEntity copy = list[1];
  EXPECT_NE(copy.GetParent(), list[1].GetParent());
  EXPECT_STREQ(copy.GetParent()->serial, "R5____________K");
}

TEST_F(TopologyTest, AnEnclosureServicesDiskCarriesItsEnclosureAndSlot) {
  ASSERT_TRUE(Load("loop L1\n"
                   "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
                   "enclosure E1 id=DRW1\n"
                   "disk D1 loop=L1 enclosure=E1 slot=3 ses=1\n"
                   "disk D2 loop=L1 enclosure=E1 slot=4\n"));
  Adapter a(11, nullptr);
  const EntityList& list = a.GetSic(0)->GetPortList(0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list[1].GetLevelField()), 4), "DRW1");
  EXPECT_EQ(list[1].GetFlags(), 3);  // the slot its enclosure reports it in
  EXPECT_EQ(list[2].GetFlags(), 0xFF);
  EXPECT_EQ(list[2].GetAdapterLevel(), 0u);
}
