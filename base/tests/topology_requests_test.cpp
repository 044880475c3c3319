// An adapter's loops (210), one disk (220), service mode (370) and the
// network check of the logical view (120) through storbase, compared with the
// simulator's own listings of its loops and configuration.
#include <cstdio>
#include <regex>

#include "base/tests/storbase_fixture.h"

namespace {

// One LoopEntityRecord of a physical view.
struct LoopEntity {
  const char* p;
  uint32_t At(size_t offset) const { return plat::LoadLE32(p + offset); }
  int32_t Position() const { return static_cast<int32_t>(At(0)); }
  char Kind() const { return p[4]; }
  uint8_t Pfa() const { return static_cast<uint8_t>(p[5]); }
  float Capacity() const {
    float f;
    std::memcpy(&f, p + 6, 4);
    return f;
  }
  uint32_t Usage() const { return At(10); }
  uint32_t StateFlag() const { return At(14); }
  uint8_t Flags() const { return static_cast<uint8_t>(p[18]); }
  std::string Info() const { return std::string(p + 19, 5); }
  std::string Serial() const { return std::string(p + 24, strnlen(p + 24, 16)); }
  std::string ParentSerial() const { return std::string(p + 40, strnlen(p + 40, 16)); }
  uint32_t ParentUsage() const { return At(56); }
  uint8_t Attr(int i) const { return static_cast<uint8_t>(p[60 + i]); }
};

// One LoopRecord: the SIC's head and its entities, port 1's first.
struct LoopView {
  explicit LoopView(const std::string& field) : f(field) {
    for (size_t at = 20; at + 63 <= f.size() && entities.size() < Port1() + Port2(); at += 63)
      entities.push_back(LoopEntity{f.data() + at});
  }
  uint32_t At(size_t offset) const { return f.size() >= offset + 4 ? plat::LoadLE32(f.data() + offset) : 0xFFFFFFFF; }
  uint32_t State() const { return At(0); }
  uint32_t Status() const { return At(4); }
  uint32_t Unplaced() const { return At(8); }
  uint32_t Port1() const { return At(12); }
  uint32_t Port2() const { return At(16); }
  // A port's devices as "kind serial@position", its marker left out.
  std::vector<std::string> Walk(int port) const {
    std::vector<std::string> out;
    const size_t from = port == 1 ? 0 : Port1(), to = port == 1 ? Port1() : Port1() + Port2();
    for (size_t i = from; i < to && i < entities.size(); ++i) {
      const LoopEntity& e = entities[i];
      if (i == from) {
        EXPECT_EQ(e.Kind(), port == 1 ? '\\' : ']');
        EXPECT_EQ(e.Position(), -1);
        continue;
      }
      out.push_back(std::string(1, e.Kind()) + " " + e.Serial() + "@" + std::to_string(e.Position()));
    }
    return out;
  }
  const LoopEntity* Find(const std::string& serial) const {
    for (const LoopEntity& e : entities)
      if (e.Serial() == serial) return &e;
    return nullptr;
  }
  std::string f;
  std::vector<LoopEntity> entities;
};

constexpr uint32_t kShownClosed = 950, kShownString = 960;

class TopologyRequestTest : public DefaultSystemTest {
 protected:
  void SetUp() override {
    DefaultSystemTest::SetUp();
    const std::string hw = testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath());
    const std::regex adapter(R"(adapter (\w+) .*serial=(\w+))");
    for (std::sregex_iterator it(hw.begin(), hw.end(), adapter), end; it != end; ++it)
      adapterSerials[(*it)[1]] = (*it)[2];
  }
  // What the simulator's loop listing says a port of an adapter's SIC meets:
  // the devices from the port on (forwards for port 1, backwards for port 2)
  // until a down link or the adapter itself, as "kind serial@position".
  std::vector<std::string> Expected(const std::string& own, int port) {
    const std::string loops = sim.Control("loops");
    std::istringstream in(loops);
    std::string line;
    std::vector<std::string> tokens;
    while (std::getline(in, line)) {
      const size_t colon = line.find(": ");
      if (colon == std::string::npos || line.find(" " + own + " ", colon) == std::string::npos) continue;
      std::istringstream words(line.substr(colon + 2));
      for (std::string w; words >> w;) tokens.push_back(w);
      break;
    }
    EXPECT_FALSE(tokens.empty()) << own << " in\n" << loops;
    if (tokens.empty()) return {};
    // Tokens alternate devices and links; the listing starts and, when the
    // loop is closed, ends at the first adapter's port.
    std::vector<std::string> devices, links;
    for (size_t i = 0; i < tokens.size(); ++i) (i % 2 ? links : devices).push_back(tokens[i]);
    const size_t start = std::find(devices.begin(), devices.end(), own) - devices.begin();
    const size_t n = devices.back() == devices.front() ? devices.size() - 1 : devices.size();
    std::vector<std::string> out;
    for (size_t step = 1; step < n; ++step) {
      const size_t at = port == 1 ? (start + step) % n : (start + n - step) % n;
      const size_t link = port == 1 ? (at + n - 1) % n : at;  // the link crossed to reach it
      if (link >= links.size() || links[link] == "x") break;
      const std::string& d = devices[at];
      if (d == own) break;
      const int position = static_cast<int>(step) - 1;
      if (d.find("(wrapped)") != std::string::npos)
        out.push_back("^ @" + std::to_string(position));
      else if (d.find('.') != std::string::npos)
        out.push_back("Z " + adapterSerials[d.substr(0, d.find('.'))] + "@" + std::to_string(position));
      else
        out.push_back("[ " + DiskSerial(d) + "@" + std::to_string(position));
    }
    return out;
  }
  LoopView Sic(const Reply& r, int sic) { return LoopView(r.fields.at(sic)); }

  std::map<std::string, std::string> adapterSerials;
};

TEST_F(TopologyRequestTest, ThePhysicalViewShowsEveryLoopAsTheSimulatorCablesIt) {
  Reply r = Ask(REQ_PHYSICAL_VIEW, Node11({}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.U32(2), ('1' << 8) | '0');
  for (int sic : {0, 1}) {
    SCOPED_TRACE(sic);
    LoopView v = Sic(r, sic);
    EXPECT_EQ(v.State(), 0u);
    EXPECT_EQ(v.Status(), kShownClosed);
    EXPECT_EQ(v.Unplaced(), 0u);
    EXPECT_EQ(v.f.size(), 20u + 63 * (v.Port1() + v.Port2()));
    EXPECT_EQ(v.Walk(1), Expected("A1." + std::to_string(sic), 1));
    EXPECT_EQ(v.Walk(2), std::vector<std::string>{});  // a closed loop is walked from port 1 alone
  }

  // The disks with what uses them, their enclosure and the other adapter.
  LoopView l1 = Sic(r, 0);
  const struct {
    const char* disk;
    uint32_t usage;
    std::string parent;
    uint32_t parentUsage;
  } disks[] = {
      {"D01", 'K', ArraySerial("RAID5A"), 'C'},
      {"D05", 'G', ArraySerial("MIRROR1"), 'C'},
      {"D09", 'Y', "", 0},
      {"D10", 'A', "", 0},
  };
  for (const auto& d : disks) {
    const LoopEntity* e = l1.Find(DiskSerial(d.disk));
    ASSERT_NE(e, nullptr) << d.disk;
    EXPECT_EQ(e->Usage(), d.usage) << d.disk;
    EXPECT_EQ(e->ParentSerial(), d.parent) << d.disk;
    EXPECT_EQ(e->ParentUsage(), d.parentUsage) << d.disk;
    EXPECT_GT(e->Capacity(), 0.0f) << d.disk;
    EXPECT_EQ(e->Pfa(), 0u) << d.disk;
  }
  // Every disk of the drawer reports its enclosure's services: the
  // enclosure's ID and its own slot.
  for (int slot : {1, 2, 16}) {
    char name[4];
    std::snprintf(name, sizeof name, "D%02d", slot);
    const LoopEntity* ses = l1.Find(DiskSerial(name));
    ASSERT_NE(ses, nullptr) << name;
    EXPECT_EQ(ses->Info(), std::string("DRW1\0", 5)) << name;
    EXPECT_EQ(ses->Flags(), static_cast<uint32_t>(slot)) << name;
  }
  const LoopEntity* other = l1.Find("S0712021");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->At(19), static_cast<uint32_t>(('1' << 8) | '0'));  // its level, "10"

  // Node 12's adapter has one SIC cabled: the other holds its port places only.
  Reply twelve = Ask(REQ_PHYSICAL_VIEW, Node(12, {}));
  ASSERT_EQ(twelve.status, 0u);
  EXPECT_EQ(twelve.U32(2), ('0' << 8) | '5');
  EXPECT_EQ(Sic(twelve, 0).Walk(1), Expected("A2.0", 1));
  LoopView empty = Sic(twelve, 1);
  EXPECT_EQ(empty.State(), 0u);
  EXPECT_EQ(empty.Status(), kShownString);
  EXPECT_EQ(empty.Port1() + empty.Port2(), 2u);
  EXPECT_TRUE(empty.Walk(1).empty());
  EXPECT_TRUE(empty.Walk(2).empty());
}

TEST_F(TopologyRequestTest, ServiceModeOpensTheLoopWhereTheViewShowsIt) {
  const std::string d10 = DiskSerial("D10");
  // A disk in an array is in use; serials that name no disk.
  EXPECT_EQ(Ask(REQ_SERVICE_MODE, Node11({Serial16(DiskSerial("D01"))})).status, 411u);
  EXPECT_EQ(Ask(REQ_SERVICE_MODE, Node11({Serial16("NOSUCHDISK0000D")})).status, kReqNotFound);
  EXPECT_EQ(Ask(REQ_SERVICE_MODE, Node11({})).status, kReqNotFound);

  ASSERT_EQ(Ask(REQ_SERVICE_MODE, Node11({Serial16(d10)})).status, 0u);
  Reread();
  EXPECT_NE(DiskLine("D10").find(" wrapped"), std::string::npos) << DiskLine("D10");
  Reply open = Ask(REQ_PHYSICAL_VIEW, Node11({}));
  ASSERT_EQ(open.status, 0u);
  LoopView l1 = Sic(open, 0);
  EXPECT_EQ(l1.Status(), kShownString);
  EXPECT_EQ(l1.Unplaced(), 1u);  // the wrapped disk is counted, not placed
  EXPECT_EQ(l1.Find(d10), nullptr);
  EXPECT_EQ(l1.Walk(1), Expected("A1.0", 1));
  EXPECT_EQ(l1.Walk(2), Expected("A1.0", 2));
  ASSERT_FALSE(l1.Walk(2).empty());
  EXPECT_EQ(Sic(open, 1).Status(), kShownClosed);  // the other loop stays closed

  // On the open loop only the last disk of a string may follow: any other
  // would cut the disks behind it off.
  EXPECT_EQ(Ask(REQ_SERVICE_MODE, Node11({Serial16(DiskSerial("D12"))})).status, 416u);
  EXPECT_EQ(Ask(REQ_SERVICE_MODE, Node11({Serial16(DiskSerial("D09"))})).status, 416u);
  Reread();
  EXPECT_EQ(DiskLine("D12").find(" wrapped"), std::string::npos);
  EXPECT_EQ(Ask(REQ_SERVICE_MODE, Node11({Serial16(DiskSerial("D11"))})).status, 0u);
  Reread();
  EXPECT_NE(DiskLine("D11").find(" wrapped"), std::string::npos);

  // Out of service mode: the loop is closed again.
  ASSERT_EQ(Ask(REQ_RESET_SERVICE_MODE, Node11({})).status, 0u);
  LoopView closed = Sic(Ask(REQ_PHYSICAL_VIEW, Node11({})), 0);
  EXPECT_EQ(closed.Status(), kShownClosed);
  EXPECT_EQ(closed.Unplaced(), 0u);
  EXPECT_EQ(closed.Walk(1), Expected("A1.0", 1));
}

TEST_F(TopologyRequestTest, TheDiskViewShowsItsInquiryAndItsCache) {
  Reply plain = Ask(REQ_DISK_VIEW, Node11({Serial16(DiskSerial("D10"))}));
  ASSERT_EQ(plain.status, 0u);
  ASSERT_EQ(plain.fields.size(), 5u);
  EXPECT_EQ(plain.U32(0), 8u);  // the maker's disk: eight items
  EXPECT_EQ(plain.U32(1), plain.fields[4].size());
  EXPECT_EQ(plain.U32(2), ('1' << 8) | '0');
  EXPECT_EQ(plain.U32(3), 0u);  // no fast-write cache

  // D07 has a cache: its attributes follow the texts, also when the disk is
  // named by the cache's serial.
  const std::string d07 = DiskSerial("D07");
  std::string cacheSerial = d07;
  cacheSerial[14] = 'E';
  for (const std::string& serial : {d07, cacheSerial}) {
    Reply cached = Ask(REQ_DISK_VIEW, Node11({Serial16(serial)}));
    ASSERT_EQ(cached.status, 0u) << serial;
    ASSERT_EQ(cached.fields.size(), 6u) << serial;
    EXPECT_GT(cached.U32(3), 0u);
    EXPECT_EQ(cached.fields[5].size(), 24u * cached.U32(3));
    Reply attributes = Ask(REQ_RESOURCE_ATTRIBUTES, Node11({Letter('E'), Serial16(cacheSerial)}));
    ASSERT_EQ(attributes.status, 0u);
    EXPECT_EQ(cached.fields[5], attributes.fields.at(1));
  }
  EXPECT_EQ(Ask(REQ_DISK_VIEW, Node11({Serial16("NOSUCHDISK0000D")})).status, 4642u);
}

// A failed drive still sits in its slot and answers through its
// electronics: the physical view finds its enclosure and slot through it, and
// the disk view its inquiry data.
TEST_F(TopologyRequestTest, AFailedDiskIsShownWhereItSits) {
  sim.Control("disk D02 fail");
  Reply r = Ask(REQ_PHYSICAL_VIEW, Node11({}));
  ASSERT_EQ(r.status, 0u);
  const LoopView l1 = Sic(r, 0);
  const LoopEntity* d02 = l1.Find(DiskSerial("D02"));
  ASSERT_NE(d02, nullptr);
  EXPECT_EQ(d02->Info(), std::string("DRW1\0", 5));
  EXPECT_EQ(d02->Flags(), 2u);
  EXPECT_EQ(d02->Attr(0), 1u);  // failed

  Reply view = Ask(REQ_DISK_VIEW, Node11({Serial16(DiskSerial("D02"))}));
  ASSERT_EQ(view.status, 0u);
  EXPECT_EQ(view.U32(0), 8u);
}

TEST_F(TopologyRequestTest, AnAdapterThatCannotBeUsedIsRefusedWithItsErrorCode) {
  sim.Control("fault sick node=12 srn=D0301");
  for (uint32_t code : {REQ_PHYSICAL_VIEW, REQ_DISK_VIEW, REQ_SERVICE_MODE}) {
    Reply sick = Ask(code, Node(12, {Serial16(DiskSerial("D36"))}));
    EXPECT_EQ(sick.status, kReqAdapterFailed) << code;
    ASSERT_EQ(sick.fields.size(), 1u) << code;
    EXPECT_EQ(sick.fields[0].substr(8), std::string("\x0d\x03\x01\x00", 4)) << code;
    Reply missing = Ask(code, Node(20, {Serial16(DiskSerial("D36"))}));
    EXPECT_EQ(missing.status, kReqUnusable) << code;
    EXPECT_EQ(missing.fields.size(), 1u) << code;
  }
}

// An adapter with no disks has its network checked, a miswired loop shows
// in the logical view; one with disks is not checked.
TEST_F(StorBaseTest, TheLogicalViewChecksTheNetworkOfAnAdapterWithoutDisks) {
  Start("host OTHER\nloop L1\nloop L2\nloop L3\n"
        "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
        "adapter B1 host=OTHER level=10 serial=S00000B1 uid=0004AC00000B1000 sic0=L1\n"
        "adapter A2 port=2 node=12 level=10 serial=S0000012 uid=0004AC0000001200 sic0=L3\n"
        "disk D1 loop=L3\n");
  const struct {
    const char* fault;
    uint32_t node;
    uint32_t check;
  } cases[] = {
      {"", 11, 0},
      {"miswire node=11 kind=remote", 11, 713},
      {"miswire node=11 sic=1 kind=remote", 11, 714},
      {"miswire node=11 kind=sic-to-sic", 11, 710},
      {"miswire node=11 kind=devices", 11, 715},
      {"configuring node=11", 11, 709},
      {"miswire node=12 kind=remote", 12, 0},  // it sees a disk
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    sim.Control("clear");
    if (*c.fault) {
      sim.Control(std::string("fault ") + c.fault);
      ASSERT_NE(sim.Control("faults"), "");
    }
    Reply r = Ask(REQ_LOGICAL_VIEW, {U32(c.node), U32(1), std::string(8, '\0')});
    ASSERT_EQ(r.status, 0u);
    ASSERT_FALSE(r.fields.empty());
    EXPECT_EQ(plat::LoadLE32(r.fields[0].data()), c.check);
  }
}

// The texts of the disk view are the disk's inquiry data as the hardware
// description gives them, one after another with their NULs.
TEST_F(StorBaseTest, TheDiskViewTextsAreTheDisksInquiry) {
  Start("loop L1\n"
        "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
        "disk D1 loop=L1 uid=0004ACD000000100 product=TPWM091ABCDEFGHS code=0412 date=99A12 servo=AB12 "
        "driveserial=QX0001\n"
        "disk D2 loop=L1 uid=0004ACD000000200 vendor=\"OTHER   \" product=TPWM091ABCDEFGHS\n"
        "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 filters=ABC\n");
  auto ask = [&](const std::string& serial, uint32_t node = 11) {
    return Ask(REQ_DISK_VIEW, {U32(node), U32(1), std::string(8, '\0'), serial});
  };
  Reply r = ask("ACD00000010000D");
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 5u);
  const std::string texts[] = {"QVX     ", "TPWM091ABCDEFGHS", "091", "04", "12", "99A12", "AB12", "QX0001          "};
  std::string expected;
  for (const std::string& t : texts) expected += t + '\0';
  EXPECT_EQ(r.U32(0), 8u);
  EXPECT_EQ(r.U32(1), expected.size());
  EXPECT_EQ(r.U32(2), ('0' << 8) | '5');
  EXPECT_EQ(r.U32(3), 0u);
  EXPECT_EQ(r.fields[4], expected);

  // Another maker's disk gives its vendor and product only.
  Reply foreign = ask("ACD00000020000D");
  ASSERT_EQ(foreign.status, 0u);
  EXPECT_EQ(foreign.U32(0), 2u);
  EXPECT_EQ(foreign.fields.at(4), std::string("OTHER   \0TPWM091ABCDEFGHS\0", 26));

  // Named by a serial of another letter, it is still found as the disk.
  EXPECT_EQ(ask("ACD00000010000A").fields, r.fields);

  // A serial that names nothing; an adapter without a disk filter.
  EXPECT_EQ(ask("ACD00000090000D").status, 4642u);
  for (uint32_t code : {REQ_DISK_VIEW, REQ_PHYSICAL_VIEW}) {
    Reply none = Ask(code, {U32(12), U32(1), std::string(8, '\0'), "ACD00000010000D"});
    EXPECT_EQ(none.status, kReqNoFilter) << code;
    EXPECT_EQ(none.fields.size(), 1u) << code;
  }
}

}  // namespace
