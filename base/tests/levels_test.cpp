/*
 * Checks that LevelList keeps one entry per exact name, holding the byte-wise highest level in
 * first-arrival order, and that DiskLevelName gives a product's first four characters plus a final
 * S or T.
 */
#include <gtest/gtest.h>

#include "base/levels.h"

TEST(LevelList, KeepsOneEntryPerNameWithTheHighestLevel) {
  LevelList list;
  list.Add("TPWM", "B2");
  list.Add("DFHS", "0367");
  list.Add("TPWM", "A9");  // lower: kept
  EXPECT_EQ(list.At(0)->Level(), "B2");
  list.Add("TPWM", "C1");  // higher: replaced
  list.Add("TPWM", "C1");  // equal: kept
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.At(0)->Name(), "TPWM");
  EXPECT_EQ(list.At(0)->Level(), "C1");
  EXPECT_EQ(list.At(1)->Name(), "DFHS");  // names stay in the order they first came
  // An index past the count gives null.
  EXPECT_EQ(list.At(2), nullptr);
}

TEST(LevelList, ComparesLevelsByteWiseAndNamesExactly) {
  LevelList list;
  list.Add("10", "0100");
  list.Add("10", "099");   // "099" < "0100" is false byte-wise: '9' > '1'
  list.Add("10 ", "0001");  // another name
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.At(0)->Level(), "099");
  // Null name and level still add a third entry, read back as an empty name.
  list.Add(nullptr, nullptr);
  EXPECT_EQ(list.At(2)->Name(), "");
}

TEST(LevelList, DiskNamesKeepATrailingSOrT) {
  const struct {
    const char* product;
    const char* name;
  } cases[] = {
      {"TPWM091 SSA    N", "TPWM"},
      {"DFHCC4B1       S", "DFHCS"},
      {"DCHC09B1       T", "DCHCT"},
      {"AB", "AB"},
      {"", ""},
  };
  // For example, "DCHC09B1       T" gives "DCHC" plus "T", while a final "N" adds nothing.
  for (const auto& c : cases) EXPECT_EQ(DiskLevelName(c.product), c.name) << c.product;
}
