// The logical view (120) and the resources of every local adapter (610)
// through storbase on the default system.
#include "base/tests/storbase_fixture.h"

namespace {

using ViewRequestTest = DefaultSystemTest;

TEST_F(ViewRequestTest, TheLogicalViewListsTheFiltersButDiskCacheAndM) {
  Reply r = Ask(REQ_LOGICAL_VIEW, Node11({}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 2u);
  const std::string& v = r.fields[0];
  EXPECT_EQ(plat::LoadLE32(v.data()), 0u);  // the adapter sees disks
  const uint32_t n = plat::LoadLE32(v.data() + 4);
  ASSERT_EQ(v.size(), 20u + 12 * (n - 1));
  std::string letters;
  for (uint32_t i = 0; i < n; ++i) letters += static_cast<char>(plat::LoadLE32(v.data() + 8 + 12 * i));
  EXPECT_EQ(letters.find_first_of("DEM"), std::string::npos) << letters;
  for (char c : std::string("ACKOY")) EXPECT_NE(letters.find(c), std::string::npos) << c << " in " << letters;
  EXPECT_EQ(r.U32(1), 4u);  // hot-spare information

  EXPECT_EQ(Ask(REQ_LOGICAL_VIEW, Node(20, {})).status, kReqUnusable);
}

TEST_F(ViewRequestTest, EveryLocalAdaptersResourcesWithTheirDriveLetters) {
  sim.Control("trace clear");
  Reply r = Ask(REQ_ALL_RESOURCES, {Letter('C')});
  // The host's lists and the cache's, whose first component gives the type
  // of the disk under it: neither the disk list nor the other usage lists,
  // which nothing in these records needs.
  EXPECT_EQ(ListsRead(), "CE");
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.U32(0), 2u);  // nodes 11 and 12
  const std::string& b = r.fields[1];
  std::map<std::string, std::map<uint32_t, std::string>> letters;  // adapter, disk number, letters
  size_t at = 0;
  while (at + 13 <= b.size() && b[at] != '\0') {
    const std::string serial(b.c_str() + at);
    const uint32_t n = plat::LoadLE32(b.data() + at + 9);
    at += 13;
    for (uint32_t i = 0; i < n; ++i, at += 104) {
      ASSERT_LE(at + 104, b.size());
      Record rec(b.data() + at);
      letters[serial][rec.DiskNumber()] = std::string(b.data() + at + 84, strnlen(b.data() + at + 84, 20));
    }
  }
  EXPECT_EQ(at, b.size());
  ASSERT_EQ(letters["S0712011"].size(), 5u);
  EXPECT_EQ(letters["S0712011"][1], "F");
  EXPECT_EQ(letters["S0712011"][3], "H,I");
  ASSERT_EQ(letters["S0712012"].size(), 1u);
  EXPECT_EQ(letters["S0712012"][6], "L");

  // A letter no adapter has: the usable adapters, and room left empty.
  Reply none = Ask(REQ_ALL_RESOURCES, {Letter('Q')});
  ASSERT_EQ(none.status, 0u);
  EXPECT_EQ(none.U32(0), 2u);
  EXPECT_EQ(none.fields[1], std::string(26, '\0'));
}

// The pages ask for one filter's list with the letter as one byte; the
// fast-write list by state shows what the cache fault took offline.
TEST_F(ViewRequestTest, ListsByAOneByteLetterAndOfflineFastWrite) {
  Reply one = Ask(REQ_RESOURCE_LIST, Node11({"K"}));
  Reply four = Ask(REQ_RESOURCE_LIST, Node11({Letter('K')}));
  ASSERT_EQ(one.status, 0u);
  EXPECT_EQ(one.fields, four.fields);
  EXPECT_EQ(Records(one.fields[0]).size(), 1u);

  auto offline = [&] { return Records(Ask(REQ_RESOURCES_BY_STATE, Node11({"E", U32('(')})).fields[0]).size(); };
  EXPECT_EQ(offline(), 0u);
  sim.Control("fault cache adapter=A1");
  EXPECT_EQ(offline(), 1u);
  sim.Control("clear cache");
  EXPECT_EQ(offline(), 0u);
}

// An adapter that sees no disks has its networks checked: one whose two SICs
// are cabled to each other says so in the logical view.
using ViewNetworkTest = StorBaseTest;

TEST_F(ViewNetworkTest, AnAdapterWithoutDisksCabledToItself) {
  Start(
      "loop L1\nloop L2\nloop L3\n"
      "adapter A1 port=1 node=11 level=05 serial=S0712091 uid=0004AC7900000000 sic0=L1 sic1=L1\n"
      "adapter A2 port=2 node=12 level=05 serial=S0712092 uid=0004AC7A00000000 sic0=L2 sic1=L3\n");
  auto state = [&](uint32_t node) {
    Reply r = Ask(REQ_LOGICAL_VIEW, {U32(node), U32(1), std::string(8, '\0')});
    EXPECT_EQ(r.status, 0u);
    return r.fields.empty() ? 0xFFFFFFFFu : plat::LoadLE32(r.fields[0].data());
  };
  EXPECT_EQ(state(11), 710u);
  EXPECT_EQ(state(12), 0u);
}

}  // namespace
