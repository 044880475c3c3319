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

  Reply v = Ask(REQ_POOL_VIEW, Node11({U32(0), U32(1)}));
  ASSERT_EQ(v.status, 0u);
  ASSERT_EQ(v.fields.size(), 4u);
  const uint32_t entries = v.U32(0);
  EXPECT_GT(entries, 0u);
  const PoolView view(v.fields[1]);
  EXPECT_EQ(view.spares, (std::vector<std::string>{DiskSerial("D10"), DiskSerial("D11")}));
  ASSERT_EQ(view.arrays.size(), 1u);
  EXPECT_EQ(view.arrays[0].serial, raid);
  ASSERT_EQ(view.arrays[0].components.size(), 4u);
  for (const auto& c : view.arrays[0].components) EXPECT_NE(c.isProtected, 255) << c.serial;  // resolved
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
  const std::map<uint8_t, uint32_t> values = EntryValues(v.fields[2], v.U32(0));
  EXPECT_EQ(values.at(21), 0u);
  EXPECT_EQ(values.at(44), 3u);
  EXPECT_EQ(values.at(45), 0u);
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
