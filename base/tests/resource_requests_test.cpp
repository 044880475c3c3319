// The resource and attribute requests through storbase on the default
// system, their replies decoded and compared with the simulator's own
// listing of its configuration.
#include <cstring>
#include <sstream>

#include "base/tests/storbase_fixture.h"

namespace {

TEST_F(DefaultSystemTest, TheListOfAFilterShowsItsResources) {
  Reply r = Ask(REQ_RESOURCE_LIST, Node11({Letter('K')}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 1u);
  ASSERT_EQ(r.fields[0].size(), 108u);
  auto records = Records(r.fields[0]);
  ASSERT_EQ(records.size(), 1u);
  const Record& raid = records[0];
  EXPECT_EQ(raid.Serial(), ArraySerial("RAID5A"));
  EXPECT_EQ(raid.TypeCode(), uint32_t('K'));
  EXPECT_EQ(raid.Usage(), uint32_t('C'));  // attached to the host
  EXPECT_EQ(raid.DiskNumber(), 3u);
  EXPECT_EQ(raid.State(), '*');
  EXPECT_EQ(raid.BlockSize(), 512u);
  EXPECT_GT(raid.Size(), 0.0f);
  EXPECT_EQ(raid.PoolId(), 255);
  EXPECT_EQ(raid.PoolList(), 2);

  // The attached resources: numbers as the configuration has them.
  r = Ask(REQ_RESOURCE_LIST, Node11({Letter('C')}));
  ASSERT_EQ(r.status, 0u);
  records = Records(r.fields[0]);
  ASSERT_EQ(records.size(), 5u);
  std::vector<uint32_t> numbers;
  for (const Record& c : records) numbers.push_back(c.DiskNumber());
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4, 5}));

  // No resources: one zero record after the count.
  r = Ask(REQ_RESOURCE_LIST, Node11({Letter('F')}));
  ASSERT_EQ(r.status, 0u);
  EXPECT_EQ(r.fields[0], std::string(108, '\0'));
}

TEST_F(DefaultSystemTest, ListsByStateAndWithDetails) {
  Reply good = Ask(REQ_RESOURCES_BY_STATE, Node11({Letter('K'), U32('*')}));
  ASSERT_EQ(good.status, 0u);
  EXPECT_EQ(good.U32(0), 1u);
  Reply degraded = Ask(REQ_RESOURCES_BY_STATE, Node11({Letter('K'), U32('+')}));
  ASSERT_EQ(degraded.status, 0u);
  EXPECT_EQ(degraded.U32(0), 0u);
  EXPECT_EQ(degraded.fields[0].size(), 108u);

  // A failed member degrades the array: it moves from one state to the other.
  sim.Control("disk D02 fail");
  EXPECT_EQ(Ask(REQ_RESOURCES_BY_STATE, Node11({Letter('K'), U32('+')})).U32(0), 1u);

  Reply details = Ask(REQ_RESOURCE_DETAILS, Node11({Letter('O')}));
  ASSERT_EQ(details.status, 0u);
  ASSERT_EQ(details.fields.size(), 2u);
  EXPECT_EQ(details.U32(0), 1u);
  ASSERT_EQ(details.fields[1].size(), 116u);
  Record raid10(details.fields[1].data());
  EXPECT_EQ(raid10.Serial(), ArraySerial("RAID10A"));
  EXPECT_EQ(raid10.At(104), 4u);  // four components
}

TEST_F(DefaultSystemTest, MembersAndSingleRecords) {
  const std::string raid = ArraySerial("RAID5A");
  Reply r = Ask(REQ_RESOURCE_MEMBERS, Node11({Letter('K'), Serial16(raid)}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.U32(0), 4u);  // the adapter has hot-spare information
  auto members = Records(r.fields[1]);
  ASSERT_EQ(members.size(), 4u);
  const char* names[] = {"D01", "D02", "D03", "D04"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(members[i].Serial(), DiskSerial(names[i]));
    EXPECT_EQ(members[i].TypeCode(), uint32_t('D'));
  }

  r = Ask(REQ_RESOURCE_RECORD, Node11({Letter('K'), Serial16(raid)}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 2u);
  ASSERT_EQ(r.fields[0].size(), 1u);
  EXPECT_EQ(r.fields[0][0], 4);
  ASSERT_EQ(r.fields[1].size(), 104u);
  EXPECT_EQ(Record(r.fields[1].data()).Serial(), raid);

  // 710 names the component first, then the adapter.
  r = Ask(REQ_COMPONENT_RECORD, {Serial16(DiskSerial("D03")), U32(11), U32(1), std::string(8, '\0'), Letter('K'),
                                 Serial16(raid)});
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(Record(r.fields[1].data()).Serial(), DiskSerial("D03"));

  EXPECT_EQ(Ask(REQ_RESOURCE_RECORD, Node11({Letter('K'), Serial16("NOSUCHARRAY000K")})).status, kReqNotFound);
  EXPECT_EQ(Ask(REQ_COMPONENT_RECORD, {Serial16(DiskSerial("D09")), U32(11), U32(1), std::string(8, '\0'),
                                       Letter('K'), Serial16(raid)})
                .status,
            kReqNotFound);
}

TEST_F(DefaultSystemTest, ExchangeCandidatesEndWithTheBlank) {
  const std::string raid = ArraySerial("RAID5A");
  Reply r = Ask(REQ_EXCHANGE_CANDIDATES, Node11({Letter('K'), Serial16(DiskSerial("D01"))}));
  ASSERT_EQ(r.status, 0u);
  auto candidates = Records(r.fields[0]);
  ASSERT_GE(candidates.size(), 2u);
  // Every free disk of the loop but the last, which stands for a blank.
  for (size_t i = 0; i + 1 < candidates.size(); ++i) {
    EXPECT_NE(config.find("serial=" + candidates[i].Serial() + " state=ok role=\"free\""), std::string::npos)
        << candidates[i].Serial();
    EXPECT_GT(candidates[i].Size(), 0.0f);
  }
  EXPECT_EQ(candidates.back().Size(), 0.0f);
}

TEST_F(DefaultSystemTest, ArrayViewWithAttributesAndItsCache) {
  const std::string raid = ArraySerial("RAID5A");
  Reply r = Ask(REQ_ARRAY_VIEW, Node11({Letter('K'), Serial16(raid)}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_GE(r.fields.size(), 4u);
  EXPECT_EQ(r.U32(0), 0x3130u);  // level "10"
  ASSERT_EQ(r.fields[1].size(), 116u);
  EXPECT_EQ(Record(r.fields[1].data()).Serial(), raid);
  const uint32_t n = r.U32(2);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(r.fields[3].size(), 24u * n);

  EXPECT_EQ(Ask(REQ_ARRAY_VIEW, Node11({Letter('K'), Serial16("NOSUCHARRAY000K")})).status, 4642u);

  // The attached disk under the fast-write cache: its cache's attributes too.
  Reply c = Ask(REQ_ARRAY_VIEW, Node11({Letter('C'), Serial16(DiskSerial("D07"))}));
  ASSERT_EQ(c.status, 0u);
  EXPECT_EQ(Record(c.fields[1].data()).FastWrite(), 2u);
  ASSERT_EQ(c.fields.size(), 6u);
  EXPECT_GT(c.U32(4), 0u);
}

TEST_F(DefaultSystemTest, AttributeFormsForCreatingAndChanging) {
  Reply k = Ask(REQ_CREATE_ATTRIBUTES, Node11({Letter('K')}));
  ASSERT_EQ(k.status, 0u);
  const uint32_t n = k.U32(0);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(k.fields.size(), 4u);
  EXPECT_EQ(k.U32(1), 3u);   // RAID 5: 3 to 16 components
  EXPECT_EQ(k.U32(2), 16u);
  ASSERT_EQ(k.fields[3].size(), 24u * n);
  bool sawBlockSize = false;
  for (uint32_t i = 0; i < n; ++i) {
    const char* e = k.fields[3].data() + 24 * i;
    if (e[0] != 1) continue;
    sawBlockSize = true;
    EXPECT_EQ(plat::LoadLE32(e + 4), 512u);
    EXPECT_EQ(plat::LoadLE32(e + 8), 524u);
    EXPECT_EQ(plat::LoadLE32(e + 16), 12u);
  }
  EXPECT_TRUE(sawBlockSize);

  // Hot spares: one component at a time, and the next free pool ids.
  Reply y = Ask(REQ_CREATE_ATTRIBUTES, Node11({Letter('Y')}));
  ASSERT_EQ(y.status, 0u);
  ASSERT_EQ(y.fields.size(), 5u);
  EXPECT_EQ(y.U32(1), 1u);
  ASSERT_EQ(y.fields[4].size(), 2u);
  EXPECT_EQ(y.fields[4][0], 1);  // pool 0 of network A holds D09
  EXPECT_EQ(y.fields[4][1], 1);  // and of network B D21

  // The attributes of a pool's first hot spare; a pool that does not exist.
  Reply a0 = Ask(REQ_RESOURCE_ATTRIBUTES, Node11({Letter('Y'), Serial16("A0")}));
  ASSERT_EQ(a0.status, 0u);
  EXPECT_GT(a0.U32(0), 0u);
  EXPECT_EQ(Ask(REQ_RESOURCE_ATTRIBUTES, Node11({Letter('Y'), Serial16("A7")})).status, kReqNotFound);

  // A fast-write cache over an attached array: the form and its size.
  Reply fw = Ask(REQ_FW_ATTRIBUTES, Node11({Letter('C'), Serial16(ArraySerial("RAID5A"))}));
  ASSERT_EQ(fw.status, 0u);
  ASSERT_EQ(fw.fields.size(), 5u);
  EXPECT_EQ(fw.fields[4].size(), 4u);
  EXPECT_EQ(Ask(REQ_FW_ATTRIBUTES, Node11({Letter('C'), Serial16("NOSUCHARRAY000K")})).status, 4642u);
}

TEST_F(DefaultSystemTest, RefusalsOfAdaptersFiltersAndSerials) {
  // Node 12's adapter has no fast-write filter.
  std::vector<std::string> node12 = {U32(12), U32(1), std::string(8, '\0'), Letter('E')};
  EXPECT_EQ(Ask(REQ_RESOURCE_LIST, node12).status, kReqNoFilter);
  node12.push_back(Serial16("X"));
  EXPECT_EQ(Ask(REQ_RESOURCE_MEMBERS, node12).status, 4402u);
  EXPECT_EQ(Ask(REQ_ARRAY_VIEW, node12).status, kReqNoFilter);
  // No adapter at node 20; an empty request names node 0.
  EXPECT_EQ(Ask(REQ_RESOURCE_LIST, {U32(20), U32(1), std::string(8, '\0'), Letter('K')}).status, kReqUnusable);
  EXPECT_EQ(Ask(REQ_RESOURCE_LIST).status, kReqUnusable);
  // A sick adapter says why.
  sim.Control("fault sick node=12 srn=D2B35");
  Reply sick = Ask(REQ_RESOURCE_LIST, {U32(12), U32(1), std::string(8, '\0'), Letter('K')});
  EXPECT_EQ(sick.status, kReqAdapterFailed);
  ASSERT_EQ(sick.fields.size(), 1u);
  EXPECT_EQ(sick.fields[0].substr(8), std::string("\x0d\x2b\x35\x00", 4));
}

}  // namespace
