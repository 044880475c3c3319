// Request 530 through storbase: the adapter's configuration block walked
// record by record and compared with the simulator's listing.
#include <cstring>

#include "base/tests/packed_enclosure.h"
#include "base/tests/storbase_fixture.h"

namespace {

using AdapterConfigTest = DefaultSystemTest;

// One resource record of the block: its fixed part, SDS values, components.
struct ConfigRecord {
  std::string serial;
  uint32_t type = 0, sdsCount = 0;
  std::string vendor, product;
  std::vector<ConfigRecord> components;
};

// Walks the records of one resource from `at`; false when the block ends
// inside it.
bool Walk(const std::string& b, size_t& at, bool array, ConfigRecord& out) {
  if (at + 180 > b.size()) return false;
  const char* p = b.data() + at;
  out.serial.assign(p + 32, strnlen(p + 32, 16));
  out.type = plat::LoadLE32(p + 16);
  out.vendor.assign(p + 104, strnlen(p + 104, 9));
  out.product.assign(p + 113, strnlen(p + 113, 17));
  out.sdsCount = plat::LoadLE32(p + 172);
  at += 176 + 9 * out.sdsCount;
  if (at + 4 > b.size()) return false;
  const uint32_t components = plat::LoadLE32(b.data() + at);
  at += 4;
  if (!array && components != 0) return false;
  for (uint32_t i = 0; i < components; ++i) {
    out.components.emplace_back();
    if (!Walk(b, at, false, out.components.back())) return false;
  }
  return true;
}

TEST_F(AdapterConfigTest, TheBlockHoldsEveryFilterAndResource) {
  Reply r = Ask(REQ_ADAPTER_CONFIG, Node11({}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 1u);
  const std::string& b = r.fields[0];
  ASSERT_GE(b.size(), 554u);
  EXPECT_EQ(std::string(b.c_str()), "S0712011");
  EXPECT_EQ(plat::LoadLE32(b.data() + 9), 11u);
  EXPECT_EQ(b[25], 1);  // the pair's master
  EXPECT_EQ(plat::LoadLE32(b.data() + 26), 0x3130u);
  EXPECT_GT(plat::LoadLE32(b.data() + 30), 0u);
  EXPECT_NE(b.substr(34, 512).find("S0712011"), std::string::npos);

  const uint32_t filters = plat::LoadLE32(b.data() + 546);
  size_t at = 550;
  std::map<char, std::vector<ConfigRecord>> byLetter;
  for (uint32_t f = 0; f < filters; ++f) {
    ASSERT_LE(at + 5, b.size());
    const char letter = b[at];
    const uint32_t n = plat::LoadLE32(b.data() + at + 1);
    at += 5;
    const bool array = std::string("FGHIJKOPT").find(letter) != std::string::npos;
    for (uint32_t i = 0; i < n; ++i) {
      byLetter[letter].emplace_back();
      ASSERT_TRUE(Walk(b, at, array, byLetter[letter].back())) << letter << " " << i;
    }
  }
  // The adapter's two drawers close the block, each with its descriptor
  // page.
  std::vector<PackedEnclosure> enclosures;
  ASSERT_TRUE(ParseEnclosureList(b, true, enclosures, at));
  ASSERT_EQ(enclosures.size(), 2u);
  const std::string listing = sim.Control("enclosures");
  for (const PackedEnclosure& e : enclosures) {
    const SimEnclosureListing s = SimEnclosureListing::Of(listing, e.Id() == "DRW1" ? "E1" : "E2");
    EXPECT_EQ(HexBytes(e.logicalId), s.eli);
    EXPECT_EQ(e.adapters, std::vector<std::string>{"S0712011"});
    ASSERT_TRUE(e.hasPage) << e.Id();
    ASSERT_EQ(e.page.size(), 772u);
    EXPECT_EQ(e.page.substr(704, 4), e.Id());
    // The 7-character code level, whose last 4 are the enclosure's level.
    EXPECT_EQ(std::strlen(e.page.c_str() + 720), 7u);
    EXPECT_EQ("ok code=" + std::string(e.page.c_str() + 723), s.controller);
  }

  ASSERT_EQ(byLetter['D'].size(), 32u);
  for (const ConfigRecord& d : byLetter['D']) {
    EXPECT_EQ(d.type, uint32_t('D'));
    EXPECT_EQ(d.vendor.substr(0, 3), "QVX") << d.serial;
    EXPECT_EQ(d.product, "TPWM091 SSA    N") << d.serial;
  }
  ASSERT_EQ(byLetter['K'].size(), 1u);
  const ConfigRecord& raid = byLetter['K'][0];
  EXPECT_EQ(raid.serial, ArraySerial("RAID5A"));
  EXPECT_EQ(raid.type & 0xFF, uint32_t('K'));
  EXPECT_GT(raid.sdsCount, 0u);
  ASSERT_EQ(raid.components.size(), 4u);
  EXPECT_EQ(raid.components[0].serial, DiskSerial("D01"));
  ASSERT_EQ(byLetter['E'].size(), 1u);
  EXPECT_GT(byLetter['E'][0].sdsCount, 0u);
  EXPECT_EQ(byLetter['Y'].size(), 2u);
}

TEST_F(AdapterConfigTest, RefusalsOfNodesAndAdapters) {
  // A remote adapter the node does not list.
  EXPECT_EQ(Ask(REQ_ADAPTER_CONFIG, {U32(11), U32(0), std::string("\x00\x04\xAC\x79\0\0\0\0", 8)}).status,
            kReqUnusable);
  // A node whose adapter is not there.
  Reply none = Ask(REQ_ADAPTER_CONFIG, Node(20, {}));
  EXPECT_EQ(none.status, kReqUnusable);
  sim.Control("fault sick node=12 srn=D2B35");
  EXPECT_EQ(Ask(REQ_ADAPTER_CONFIG, Node(12, {})).status, kReqAdapterFailed);
}

}  // namespace
