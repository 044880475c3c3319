/*
 * Checks the program's own string table, read through plat::ModuleStrings, against the id ranges
 * the pages use. Ids must rise strictly, each must lie in a listed range with a non-empty text, no
 * range may exceed its entry limit, and there may be at most 997 entries. Ids in kAbsentStringIds
 * must load as null, and ids the pages build by arithmetic must all resolve.
 */
#include <gtest/gtest.h>

#include <set>

#include "appfw/resstring.h"
#include "platform/modules.h"

extern const uint32_t kAbsentStringIds[];
extern const size_t kAbsentStringIdCount;

namespace {

// The id ranges of the table and how many entries each may hold.
struct Range {
  // An inclusive id range and the most entries it may hold; most can be below last - first + 1, as
  // with 3100 to 3129 holding 12.
  uint32_t first, last, most;
};
const Range kRanges[] = {
    {1, 3, 3},          {3001, 3083, 73},   {3097, 3099, 3},    {3100, 3129, 12},   {3150, 3183, 33},
    {3200, 3235, 34},   {3299, 3330, 29},   {3400, 3456, 57},   {3495, 3531, 35},   {3550, 3567, 13},
    {3600, 3640, 18},   {3650, 3739, 88},   {3899, 3923, 25},   {4000, 4982, 187},  {5000, 5126, 38},
    {5800, 5822, 22},   {6000, 6053, 40},   {6099, 6293, 96},   {6300, 6330, 31},   {6400, 6436, 33},
    {6498, 6516, 16},   {6600, 6652, 48},   {6700, 6704, 5},    {6800, 6846, 45},   {6870, 6872, 3},
    {7001, 7006, 6},    {11000, 11000, 1},  {12339, 12593, 5},  {65060, 65060, 1},
};

TEST(StringTableTest, IdsAreSortedUniqueAndInTheirRanges) {
  size_t count = 0;
  const plat::StringEntry* t = plat::ModuleStrings(nullptr, &count);
  ASSERT_NE(t, nullptr);
  EXPECT_LE(count, 997u);
  std::vector<uint32_t> perRange(std::size(kRanges), 0);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      // Strictly increasing, which also rules out duplicates.
      EXPECT_LT(t[i - 1].id, t[i].id) << "at " << t[i].id;
    }
    bool placed = false;
    // No break is needed: the listed ranges do not overlap, so each id is counted once.
    for (size_t r = 0; r < std::size(kRanges); ++r)
      if (t[i].id >= kRanges[r].first && t[i].id <= kRanges[r].last) {
        ++perRange[r];
        placed = true;
      }
    EXPECT_TRUE(placed) << "id " << t[i].id << " lies in no range";
    // A text of a single space, such as 6221, passes this check.
    EXPECT_NE(t[i].text[0], '\0') << "id " << t[i].id << " has an empty text";
  }
  for (size_t r = 0; r < std::size(kRanges); ++r) EXPECT_LE(perRange[r], kRanges[r].most) << kRanges[r].first;
}

TEST(StringTableTest, AbsentIdsLoadEmpty) {
  ASSERT_GT(kAbsentStringIdCount, 0u);
  for (size_t i = 0; i < kAbsentStringIdCount; ++i)
    EXPECT_EQ(ResString(kAbsentStringIds[i], nullptr).Text(), nullptr) << kAbsentStringIds[i];
}

// Ids that the pages compute rather than write out: each must resolve.
TEST(StringTableTest, ComputedIdsResolve) {
  std::vector<uint32_t> ids;
  // 3400 + 0 to 56 covers all 57 ids of the range 3400 to 3456, whose limit is 57, so that range
  // must be full.
  for (uint32_t id = 0; id <= 56; ++id) ids.push_back(3400 + id);  // attribute labels
  for (uint32_t n = 1; n <= 23; ++n) ids.push_back(3900 + n);        // event templates
  for (uint32_t c = 1; c <= 16; ++c) ids.push_back(6303 + c);        // bypass cards
  for (uint32_t l = 0; l < 6; ++l) ids.push_back(3227 + l);          // components of RAID 0 to 5
  for (uint32_t h : {6099u, 6101u, 6102u, 6103u, 6104u, 6105u, 6106u, 6107u, 6108u, 6109u, 6110u, 6111u, 6112u,
                     6113u, 6114u, 6115u, 6120u, 6121u, 6142u, 6160u, 6161u, 6180u, 6181u})
    ids.push_back(h);  // attribute hints
  // 0x3033 is 12339 and 0x3131 is 12593, the bounds of the range limited to 5, and these five
  // codes fill it.
  for (uint32_t code : {0x3033u, 0x3034u, 0x3035u, 0x3130u, 0x3131u}) ids.push_back(code);  // adapter types
  for (uint32_t id : {4209u, 4210u, 4211u, 4212u, 6818u, 6830u, 6835u, 6836u}) ids.push_back(id);
  for (uint32_t id : ids) EXPECT_NE(ResString(id, nullptr).Text(), nullptr) << id;
}

TEST(StringTableTest, TextsKeepTheirEscapesAndCodePage) {
  // Script escapes stay two characters; the degree sign is one byte of 1252.
  ResString confirm(6047, nullptr);
  // Each backslash-quote pair stays as written, two characters.
  EXPECT_NE(std::string(confirm.Text()).find("\\'Free\\'"), std::string::npos);
  EXPECT_STREQ(ResString(6206, nullptr).Text(), "\xB0" "C");
  // The leading space lets this text follow a button name, as in the refusal sentence.
  EXPECT_STREQ(ResString(3030, nullptr).Text(), " action.");
  EXPECT_STREQ(ResString(6221, nullptr).Text(), " ");
}

}  // namespace
