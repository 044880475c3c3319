// The hot-spare pool requests through storbase on the default system: pools
// made of hot spares created with their attributes, arrays assigned to them,
// the pools' views and their deletion.
#include <cstring>

#include "base/tests/pool_fixture.h"

namespace {

TEST_F(PoolTest, ThePoolListOfTheDefaultSystem) {
  const Pools pools = PoolList();
  ASSERT_EQ(pools.count, 2u);
  EXPECT_EQ(pools.count0, 1u);
  // Two pools of one spare each that protect nothing.
  EXPECT_EQ(pools.status, 0x10);
  for (const PoolSummary& s : pools.pools) {
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(s.spares, 1u);
    EXPECT_EQ(s.flags, 0x10);
  }
  // An adapter without a hot-spare filter has no pool information.
  sim.Control("fault iacl-result node=12 op=32 result=-495");
  const Pools none = PoolList(12);
  EXPECT_EQ(none.status, 255);
  EXPECT_EQ(none.count, 0u);
}

TEST_F(PoolTest, APoolMadeAssignedViewedAndDeleted) {
  ASSERT_EQ(CreatePool(0, 1, {"D10", "D11"}, 2, 1), 0u);
  Pools pools = PoolList();
  ASSERT_EQ(pools.count, 3u);
  EXPECT_EQ(pools.count0, 2u);
  const PoolSummary* a1 = pools.Find(0, 1);
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->spares, 2u);
  EXPECT_EQ(a1->configured, 2u);
  EXPECT_EQ(a1->setting, 1u);
  EXPECT_EQ(a1->flags, 0x10);  // nothing assigned yet

  const std::string raid = ArraySerial("RAID5A");
  ASSERT_EQ(Ask(REQ_ASSIGN_POOL, Node11({Letter('K'), Serial16(raid), Serial16(""), U32(1)})).status, 0u);
  pools = PoolList();
  a1 = pools.Find(0, 1);
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->flags & 0x10, 0);

  sim.Control("trace clear");
  Reply v = Ask(REQ_POOL_VIEW, Node11({U32(0), U32(1)}));
  ASSERT_EQ(v.status, 0u);
  ASSERT_EQ(v.fields.size(), 4u);
  // The cache's list for the spares' fast-write state, the array's list
  // for its components and the spares': no usage list, as the view shows
  // no usage of the cache or of the array.
  EXPECT_EQ(ListsRead(), "EKY");
  const uint32_t entries = v.U32(0);
  EXPECT_GT(entries, 0u);
  const PoolView view(v.fields[1]);
  EXPECT_EQ(view.spares, (std::vector<std::string>{DiskSerial("D10"), DiskSerial("D11")}));
  ASSERT_EQ(view.arrays.size(), 1u);
  EXPECT_EQ(view.arrays[0].serial, raid);
  ASSERT_EQ(view.arrays[0].components.size(), 4u);
  // Resolved: a spare of the pool can stand in for each.
  for (const auto& c : view.arrays[0].components) EXPECT_EQ(c.isProtected, 1) << c.serial;
  EXPECT_EQ(v.fields[1].size(), 22u + 16 * 2 + 20 + 21 * 4);
  EXPECT_EQ(v.fields[2].size(), 24u * entries);
  // The hot spares' records: their network in place of a pool list.
  ASSERT_EQ(v.fields[3].size(), 4u + 104 * 2);
  auto spares = Records(v.fields[3]);
  ASSERT_EQ(spares.size(), 2u);
  EXPECT_EQ(spares[0].Serial(), DiskSerial("D10"));
  EXPECT_EQ(spares[0].PoolList(), 0);

  // Deleting the pool: the spares and the array go to pool 0.
  ASSERT_EQ(Ask(REQ_DELETE_POOL, Node11({Serial16("A1")})).status, 0u);
  pools = PoolList();
  EXPECT_EQ(pools.Find(0, 1), nullptr);
  ASSERT_NE(pools.Find(0, 0), nullptr);
  EXPECT_EQ(pools.Find(0, 0)->spares, 3u);
  Reply members = Ask(REQ_RESOURCE_MEMBERS, Node11({Letter('K'), Serial16(raid)}));
  for (const Record& m : Records(members.fields[1])) EXPECT_EQ(m.PoolId(), 0) << m.Serial();
}

TEST_F(PoolTest, APoolWithoutSparesGetsTheCreationForm) {
  // One mirror half assigned to pool 3 of network A: a pool without spares.
  const std::string mirror = ArraySerial("MIRROR1");
  ASSERT_EQ(Ask(REQ_ASSIGN_POOL,
                Node11({Letter('G'), Serial16(mirror), Serial16(DiskSerial("D05")), U32(3)}))
                .status,
            0u);
  Reply v = Ask(REQ_POOL_VIEW, Node11({U32(0), U32(3)}));
  ASSERT_EQ(v.status, 0u);
  ASSERT_EQ(v.fields.size(), 3u);  // no hot-spare list
  const PoolView view(v.fields[1]);
  EXPECT_TRUE(view.spares.empty());
  ASSERT_EQ(view.arrays.size(), 1u);
  ASSERT_EQ(view.arrays[0].components.size(), 1u);
  EXPECT_EQ(view.arrays[0].components[0].serial, DiskSerial("D05"));
  // Without spares the component is unprotected, not "too large".
  EXPECT_EQ(view.arrays[0].components[0].status, 0u);
  EXPECT_EQ(view.arrays[0].components[0].isProtected, 0);
  // The form's values as the pool has them: its list (21), in step (43),
  // its id (44), the least size the entry allows (45, so that the form
  // passes its own check) and nothing reserved (46).
  const std::map<uint8_t, uint32_t> values = EntryValues(v.fields[2], v.U32(0));
  const std::map<uint8_t, uint32_t> preset = {{21, 0}, {43, 1}, {44, 3}, {45, 1}, {46, 0}};
  for (const auto& [id, value] : preset) {
    ASSERT_EQ(values.count(id), 1u) << int(id);
    EXPECT_EQ(values.at(id), value) << int(id);
  }
  // Out of step, the pool's form says so.
  sim.Control("fault pool-out-of-sync node=11 list=0 pool=3");
  v = Ask(REQ_POOL_VIEW, Node11({U32(0), U32(3)}));
  ASSERT_EQ(v.status, 0u);
  EXPECT_EQ(EntryValues(v.fields[2], v.U32(0)).at(43), 0u);
}

TEST_F(PoolTest, RefusalsOfPoolsAndArraysThatAreNotThere) {
  EXPECT_EQ(Ask(REQ_POOL_VIEW, Node11({U32(0), U32(9)})).status, kReqNotFound);
  EXPECT_EQ(Ask(REQ_POOL_VIEW, Node11({U32(2), U32(0)})).status, kReqNotFound);
  for (const char* key : {"A9", "C0", "A", "", "A1x", "B-1"})
    EXPECT_EQ(Ask(REQ_DELETE_POOL, Node11({Serial16(key)})).status, kReqNotFound) << key;
  EXPECT_EQ(Ask(REQ_ASSIGN_POOL, Node11({Letter('K'), Serial16("NOSUCHARRAY000K"), Serial16(""), U32(1)})).status,
            kReqNotFound);
  EXPECT_EQ(Ask(REQ_ASSIGN_POOL, {U32(12), U32(1), std::string(8, '\0'), Letter('E'), Serial16("X"), Serial16(""),
                                  U32(1)})
                .status,
            kReqNoFilter);
  EXPECT_EQ(Ask(REQ_POOL_LIST, {U32(20), U32(1), std::string(8, '\0')}).status, kReqUnusable);
}

TEST_F(PoolTest, DeletingEveryHotSpareLeavesNoPools) {
  ASSERT_EQ(Ask(REQ_DELETE_ALL, Node11({Letter('Y')})).status, 0u);
  const Pools pools = PoolList();
  EXPECT_EQ(pools.count, 0u);
  EXPECT_EQ(pools.status, 0);
  Reply free = Ask(REQ_RESOURCE_LIST, Node11({Letter('A')}));
  bool d09 = false;
  for (const Record& r : Records(free.fields[0])) d09 |= r.Serial() == DiskSerial("D09");
  EXPECT_TRUE(d09);
}

}  // namespace

namespace {

// A failed member of an array assigned to a pool, replaced by the pool's
// spare once the takeover delay has passed on the simulator's clock.
class TakeoverTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    sim.Control("clock speed=0");
    raid = ArraySerial("RAID5A");
  }
  void AssignRaid(uint32_t pool) {
    ASSERT_EQ(Ask(REQ_ASSIGN_POOL, Node11({Letter('K'), Serial16(raid), Serial16(""), U32(pool)})).status, 0u);
  }
  std::vector<std::string> Members() {
    std::vector<std::string> out;
    Reply r = Ask(REQ_RESOURCE_MEMBERS, Node11({Letter('K'), Serial16(raid)}));
    EXPECT_EQ(r.status, 0u);
    if (r.fields.size() < 2) return out;
    for (const Record& m : Records(r.fields[1])) out.push_back(m.Serial());
    out.resize(4);
    return out;
  }
  char RaidState() {
    Reply r = Ask(REQ_RESOURCE_RECORD, Node11({Letter('K'), Serial16(raid)}));
    return r.fields.size() == 2 ? Record(r.fields[1].data()).State() : '?';
  }
  std::string raid;
};

TEST_F(TakeoverTest, ThePoolsSpareTakesOverAfterTheDelayAndTheArrayRebuilds) {
  ASSERT_EQ(CreatePool(0, 1, {"D10", "D11"}, 2, 2), 0u);
  AssignRaid(1);
  ASSERT_EQ(PoolList().status & 0x06, 0);
  sim.Control("disk D02 fail");
  EXPECT_EQ(RaidState(), '+');  // degraded, waiting for the takeover
  sim.Control("clock step=9000");
  EXPECT_EQ(Members()[1], DiskSerial("D02"));

  sim.Control("clock step=1000");
  const std::vector<std::string> members = Members();
  EXPECT_EQ(members[1], DiskSerial("D10"));
  EXPECT_EQ(RaidState(), ',');  // rebuilding onto the spare
  const Pools pools = PoolList();
  const PoolSummary* a1 = pools.Find(0, 1);
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->spares, 1u);
  EXPECT_EQ(a1->flags & 0x06, 0x06);  // fewer spares than configured and than the minimum
  EXPECT_EQ(pools.status & 0x06, 0x06);
  Reply v = Ask(REQ_POOL_VIEW, Node11({U32(0), U32(1)}));
  ASSERT_EQ(v.status, 0u);
  const PoolView view(v.fields[1]);
  EXPECT_EQ(view.spares, std::vector<std::string>{DiskSerial("D11")});
  ASSERT_EQ(view.arrays.size(), 1u);
  ASSERT_EQ(view.arrays[0].components.size(), 4u);
  EXPECT_EQ(view.arrays[0].components[1].serial, DiskSerial("D10"));
  EXPECT_EQ(view.arrays[0].components[1].status, 0u);
  EXPECT_FALSE(Lists('Y', DiskSerial("D10")));

  sim.Control("clock step=30000");
  EXPECT_EQ(RaidState(), '*');
}

TEST_F(TakeoverTest, ASpareOfAnotherPoolIsShownAsSuch) {
  // Pool 2 has no spare of its own: pool 0's D09 stands in.
  AssignRaid(2);
  sim.Control("disk D03 fail");
  sim.Control("clock step=10000");
  EXPECT_EQ(Members()[2], DiskSerial("D09"));
  const Pools pools = PoolList();
  ASSERT_NE(pools.Find(0, 2), nullptr);
  EXPECT_EQ(pools.Find(0, 2)->flags & 0x20, 0x20);
  EXPECT_EQ(pools.status & 0x20, 0x20);
  Reply v = Ask(REQ_POOL_VIEW, Node11({U32(0), U32(2)}));
  ASSERT_EQ(v.status, 0u);
  const PoolView view(v.fields[1]);
  ASSERT_EQ(view.arrays.size(), 1u);
  EXPECT_EQ(view.arrays[0].components[2].status & 0x20, 0x20u);
  // Without any spare left on the loop a second failure waits (and the
  // array, rebuilding, is lost).
  sim.Control("disk D04 fail");
  sim.Control("clock step=20000");
  Reread();
  EXPECT_NE(Config("array RAID5A ", "members").find("D04(failed)"), std::string::npos) << config;
}

TEST_F(TakeoverTest, AnInjectedFaultPutsAPoolOutOfStep) {
  sim.Control("fault pool-out-of-sync node=11 list=1 pool=0");
  ASSERT_NE(sim.Control("faults").find("pool-out-of-sync"), std::string::npos);
  const Pools pools = PoolList();
  EXPECT_EQ(pools.status & 0x08, 0x08);
  EXPECT_EQ(pools.Find(0, 0)->flags & 0x08, 0);
  EXPECT_EQ(pools.Find(1, 0)->flags & 0x08, 0x08);
  sim.Control("clear pool-out-of-sync");
  EXPECT_EQ(PoolList().status & 0x08, 0);
}

}  // namespace
