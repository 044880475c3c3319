// Loop topology lists built against the simulator's loops in this process
// and the topology screen drawn from them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "config/memory.h"
#include "config/topology.h"
#include "config/topologyscreen.h"
#include "resourcefixture.h"

namespace cfgtest {
namespace {

// A1 of this host and B1 of another server on loop L1, with `disks` disks
// cabled as `order` says (D1..Dn, A1 and B1).
std::string Loop(int disks, const std::string& order, const std::string& more = "") {
  std::string hw =
      "host CLUSTER2\nloop L1\n"
      "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 priority=2\n"
      "adapter B1 host=CLUSTER2 level=10 serial=S0000021 uid=0004AC0000002100 sic0=L1 priority=1\n";
  for (int i = 1; i <= disks; ++i) hw += "disk D" + std::to_string(i) + " loop=L1\n";
  return hw + "cabling L1 order=" + order + "\n" + more;
}

class TopologyTest : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    InitTopologyList(&a);
    InitTopologyList(&b);
  }
  void TearDown() override {
    EmptyTopologyList(&a);
    EmptyTopologyList(&b);
    ResourceFixture::TearDown();
  }

  // The list by device names: disks by their simulator names, adapters by
  // serial, each with its two counts.
  std::vector<std::string> Names(TopologyList* list) {
    std::map<std::string, std::string> names;
    for (auto& [name, disk] : Disks()) names[disk.first] = name;
    std::vector<std::string> out;
    for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q)) {
      const auto* item = reinterpret_cast<const TopologyItem*>(q);
      const std::string serial = item->SerialNumber;
      std::string name = names.count(serial) ? names[serial] : serial;
      name += "(" + Hop(item->hop1) + "," + Hop(item->hop2) + ")";
      out.push_back(name);
    }
    return out;
  }
  static TopologyItem* NewItem() {
    auto* item = static_cast<TopologyItem*>(MemAlloc(sizeof(TopologyItem), "test", __LINE__));
    std::memset(item, 0, sizeof *item);
    return item;
  }
  static std::string Hop(uint8_t hop) { return hop == kHopUnknown ? "-" : std::to_string(hop); }

  // The devices of L1 in cabling order as the simulator shows them, from
  // the one after A1 to the one before it.
  std::vector<std::string> CablingOrder() {
    std::istringstream in(engine.Control("loops"));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("loop L1", 0) != 0) continue;
      std::istringstream words(line.substr(line.find(':') + 1));
      std::vector<std::string> out;
      for (std::string w; words >> w;)
        if (w != "-" && w != "x" && w != "~" && w.rfind("A1", 0) != 0) out.push_back(w.substr(0, w.find('.')));
      return out;
    }
    return {};
  }

  int LoopQueries() {
    int n = 0;
    for (const auto& e : Sent()) n += TripleOf(e) == "2/93/7" && e.parm.size() >= 3 && e.parm[2] == 0;
    return n;
  }

  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const TopologyLine& l : TopologyLines(&a, &b)) out.push_back(l.text);
    return out;
  }

  TopologyList a{}, b{};
};

TEST_F(TopologyTest, ClosedLoopFollowsTheCablingWithOneWalkPerGap) {
  ASSERT_TRUE(Start(Loop(4, "A1,D1,D2,B1,D4,D3")));
  engine.ClearTrace();
  ASSERT_EQ(BuildTopologyLists(&data, 11, &a, &b), 0);
  // B1 lies between the disks at port-1 counts 1 and 3: one query of
  // position 2 finds it.
  EXPECT_EQ(LoopQueries(), 1);
  EXPECT_EQ(Names(&a), (std::vector<std::string>{"D1(0,4)", "D2(1,3)", "S0000021(2,2)", "D4(3,1)", "D3(4,0)"}));
  EXPECT_EQ(CablingOrder(), (std::vector<std::string>{"D1", "D2", "B1", "D4", "D3"}));
  EXPECT_EQ(b.count, 0);

  // The screen: both ports, no delimiter, B1 an adapter row that cannot be
  // chosen, the disks good; SIC B without devices.
  const std::vector<TopologyLine> lines = TopologyLines(&a, &b);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].text, "---- SIC A, port 1 ----");
  EXPECT_EQ(lines[0].flags, 5u);
  EXPECT_EQ(lines[0].id, kSeparatorItem);
  EXPECT_EQ(lines[3].id, 3);
  EXPECT_EQ(lines[3].flags, 1u);
  EXPECT_NE(lines[3].text.find("Adapter  "), std::string::npos);
  EXPECT_NE(lines[3].text.find("    S0000021   "), std::string::npos);
  EXPECT_EQ(lines[1].flags, 0u);
  EXPECT_EQ(lines[1].text.substr(lines[1].text.size() - 4), "Good");
  EXPECT_EQ(lines[6].text, "---- SIC A, port 2 ----");
  EXPECT_EQ(lines[8].text, "     (no devices)");
  for (const TopologyLine& l : lines) EXPECT_EQ(l.text.find("broken"), std::string::npos);

  // Drawn by the engine: the rows show on the console.
  ScreenRecord record{};
  record.level = 1;
  record.promptMask = PromptExit;
  term.Keys({kEsc});
  ASSERT_EQ(ShowTopology(&record, &a, &b, true), 0);
  EXPECT_NE(term.output.find("Loop Topology"), std::string::npos);
  EXPECT_NE(term.output.find("S0000021"), std::string::npos);
  RemoveTopology();
  RemoveActiveWindow();
}

TEST_F(TopologyTest, BrokenLoopShowsTheDelimiterWhereItOpens) {
  ASSERT_TRUE(Start(Loop(4, "A1,D1,D2,B1,D3,D4")));
  // The link into port-1 position 3 (D3) is down: D1, D2 and B1 are seen
  // from port 1, D3 and D4 only from port 2, at the end of the list.
  engine.Control("fault link-down node=11 sic=0 position=3");
  ASSERT_EQ(BuildTopologyLists(&data, 11, &a, &b), 0);
  EXPECT_EQ(Names(&a), (std::vector<std::string>{"D1(0,-)", "D2(1,-)", "S0000021(2,-)", "D3(-,1)", "D4(-,0)"}));
  std::vector<std::string> texts = Texts();
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(texts[4], "     ==== the loop is broken here ====");
  EXPECT_EQ(texts[5].substr(texts[5].size() - 4), "Good");

  // Opened between B1 and D1 instead: B1 is found from port 2 beyond the
  // last disk seen from there, and the list starts with the delimiter.
  engine.Control("clear all");
  engine.Control("fault link-down node=11 sic=0 position=0");
  ASSERT_EQ(BuildTopologyLists(&data, 11, &a, &b), 0);
  EXPECT_EQ(Names(&a), (std::vector<std::string>{"D1(-,4)", "D2(-,3)", "S0000021(-,2)", "D3(-,1)", "D4(-,0)"}));
  texts = Texts();
  EXPECT_EQ(texts[1], "     ==== the loop is broken here ====");
}

// A full loop: A1, B1 and 46 disks. Only the position the disks leave
// open is asked for, and once more where the loop is open.
TEST_F(TopologyTest, AFullLoopAsksOnlyForThePositionsTheDisksLeaveOpen) {
  std::string order = "A1";
  for (int i = 1; i <= 46; ++i) order += (i == 24 ? ",B1,D" : ",D") + std::to_string(i);
  ASSERT_TRUE(Start(Loop(46, order)));
  struct Case {
    const char* fault;
    int queries;  // 2/93/7 position queries for the one open position
  } cases[] = {{"", 1}, {"fault link-down node=11 sic=0 position=24", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    if (*c.fault) engine.Control(c.fault);
    engine.ClearTrace();
    ASSERT_EQ(BuildTopologyLists(&data, 11, &a, &b), 0);
    EXPECT_EQ(a.count, 47);
    EXPECT_EQ(Names(&a)[23].substr(0, 8), "S0000021");
    EXPECT_EQ(LoopQueries(), c.queries);
  }
}

TEST_F(TopologyTest, AWalkAroundTheLoopEndsAtTheAskingAdapter) {
  // No disk: port 1's walk meets B1, then A1 itself, which ends it.
  ASSERT_TRUE(Start(Loop(0, "A1,B1")));
  engine.ClearTrace();
  ASSERT_EQ(BuildTopologyLists(&data, 11, &a, &b), 0);
  EXPECT_EQ(Names(&a), (std::vector<std::string>{"S0000021(0,0)"}));
  EXPECT_NE(LogText().find("Last was the local adapter."), std::string::npos);
  EXPECT_EQ(Texts()[1].substr(0, 11), "   Adapter ");
}

TEST_F(TopologyTest, WrappedDisksAreUnwrappedAndServiceStatesFollowTheirWork) {
  ASSERT_TRUE(Start(Loop(3, "A1,D1,D2,D3,B1")));
  ASSERT_EQ(GenerateResourceList('D', 11, &data.ResourceList), 0);
  const std::string d2 = SerialOf("D2");
  ASSERT_EQ(IaclWrap(11, d2.c_str()), 0);
  ASSERT_NE(engine.Control("config").find("wrapped"), std::string::npos);
  ASSERT_EQ(BuildTopologyLists(&data, 11, &a, &b), 0) << LogText();
  EXPECT_EQ(engine.Control("config").find("wrapped"), std::string::npos);
  EXPECT_EQ(a.count, 4);

  EXPECT_EQ(RefreshServiceStates(&data, 11, &a, &b), 1);
  ASSERT_EQ(IaclFormat(11, d2.c_str(), 512, 0), 0);
  EXPECT_EQ(RefreshServiceStates(&data, 11, &a, &b), 8);
  EXPECT_EQ(Texts()[2].substr(0, 2), " F") << testing::PrintToString(Texts());
  EXPECT_EQ(RefreshServiceStates(&data, 11, &a, &b), 1);
  engine.Control("clock step=25000");
  EXPECT_EQ(RefreshServiceStates(&data, 11, &a, &b), 8);
  EXPECT_EQ(Texts()[2].substr(0, 2), "  ");
}

TEST_F(TopologyTest, InconsistentCountsLeaveNoTopology) {
  ASSERT_TRUE(Start(Loop(4, "A1,D1,D2,B1,D3,D4")));
  // The adapter finds the hop counts inconsistent (-1): the error names
  // the device walked from, the lists are given up and the user is told.
  engine.Control("fault answer triple=2/93/7 app=-1 count=100");
  term.Keys({kEsc});
  EXPECT_EQ(BuildTopologyLists(&data, 11, &a, &b), -1);
  EXPECT_EQ(a.count + b.count, 0);
  EXPECT_NE(LogText().find("Inconsistent Hop Counts in Topology List"), std::string::npos);
  EXPECT_NE(LogText().find("SicA List"), std::string::npos);
  EXPECT_NE(term.output.find("topology of this adapter is not available"), std::string::npos);
}

TEST_F(TopologyTest, DisksArePlacedByTheCountsTheyHave) {
  // Counts A1, A2, B1, B2 of each disk in the order placed, and the lists
  // that result.
  struct Case {
    const char* what;
    std::vector<std::array<uint8_t, 4>> disks;
    std::vector<std::string> a, b;
    int failed;  // the index of the disk refused, or -1
  } cases[] = {
      {"port 1 order", {{2, 1, 255, 255}, {0, 3, 255, 255}, {1, 2, 255, 255}}, {"1(0,3)", "2(1,2)", "0(2,1)"}, {}, -1},
      {"port-2 only at the end, by falling count",
       {{0, 255, 255, 255}, {255, 0, 255, 255}, {255, 2, 255, 255}, {1, 255, 255, 255}},
       {"0(0,-)", "3(1,-)", "2(-,2)", "1(-,0)"},
       {},
       -1},
      {"SIC B", {{255, 255, 1, 0}, {255, 255, 0, 1}}, {}, {"1(0,1)", "0(1,0)"}, -1},
      {"counts on both SICs", {{0, 1, 255, 255}, {1, 255, 0, 255}}, {"0(0,1)"}, {}, 1},
      {"no counts", {{255, 255, 255, 255}}, {}, {}, 0},
  };
  ASSERT_TRUE(Start(Loop(0, "A1,B1")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int screens = ErrorScreens();
    for (size_t i = 0; i < c.disks.size(); ++i) {
      TopologyItem* item = NewItem();
      std::snprintf(item->SerialNumber, sizeof item->SerialNumber, "%d", static_cast<int>(i % 10));
      item->displayName = item->SerialNumber;
      const auto& h = c.disks[i];
      const int rc = PlaceDisk(item, h[0], h[1], h[2], h[3], &a, &b);
      EXPECT_EQ(rc, static_cast<int>(i) == c.failed ? -1 : 0);
      if (rc != 0) MemFree(item);
    }
    EXPECT_EQ(ErrorScreens() - screens, c.failed >= 0 ? 1 : 0);
    EXPECT_EQ(Names(&a), c.a);
    EXPECT_EQ(Names(&b), c.b);
    EmptyTopologyList(&a);
    EmptyTopologyList(&b);
  }
}

TEST_F(TopologyTest, DeviceIdsRunOnFromSicAIntoSicB) {
  ASSERT_TRUE(Start(Loop(0, "A1,B1")));
  for (int i = 0; i < 4; ++i) {
    auto* item = NewItem();
    std::snprintf(item->SerialNumber, sizeof item->SerialNumber, "X%d", i);
    item->displayName = item->SerialNumber;
    item->disk = 1;
    item->hardwareStatus = static_cast<uint8_t>(i);
    item->flashMark = i == 0;
    item->serviceState = ServiceWrapped;
    ASSERT_EQ(PlaceDisk(item, i < 3 ? i : 255, 255, i < 3 ? 255 : 0, 255, &a, &b), 0);
  }
  const std::vector<TopologyLine> lines = TopologyLines(&a, &b);
  std::vector<int32_t> ids;
  for (const TopologyLine& l : lines)
    if (l.id != kSeparatorItem) ids.push_back(l.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(lines[1].text, "*S          X0   Good");
  EXPECT_EQ(lines[3].text, " S          X2   Power Fault");
  // Only port-1 counts: the delimiter is placed after the last device.
  EXPECT_EQ(lines[4].text, "     ==== the loop is broken here ====");
  EXPECT_EQ(lines[7].text, " S          X3   Format Needed");
}

}  // namespace
}  // namespace cfgtest
