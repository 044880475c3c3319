/*
 * Tests reading the computer name from the registry and the cache behind LocalComputerName, each
 * in a fresh temporary state directory.
 */
#include <gtest/gtest.h>

#include "platform/computername.h"
#include "platform/registry.h"
#include "platform/testsupport/testsupport.h"

namespace {
const char kKey[] = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
}

TEST(ComputerNameTest, ReadsCachesAndRefusesOtherTypes) {
  testsupport::TempStateDir state;
  // The cache is cleared first, since a name cached by an earlier test would hide the missing key.
  ResetComputerName();
  EXPECT_EQ(ReadComputerName(), 2u);
  EXPECT_STREQ(LocalComputerName(), "");

  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Create(kKey, k), 0);
  ASSERT_EQ(k.SetString("ComputerName", "SSAHOST"), 0);
  EXPECT_STREQ(LocalComputerName(), "SSAHOST");
  ASSERT_EQ(k.SetString("ComputerName", "OTHER"), 0);
  EXPECT_STREQ(LocalComputerName(), "SSAHOST");  // cached

  ASSERT_EQ(k.SetString("ComputerName", "EXPANDED", plat::REG_EXPAND_SZ), 0);
  // A value of the wrong type is refused with its own code, and after the failed read
  // LocalComputerName is empty.
  EXPECT_EQ(ReadComputerName(), 5118u);
  EXPECT_STREQ(LocalComputerName(), "");
  ASSERT_EQ(k.SetString("ComputerName", std::string(60, 'N')), 0);
  EXPECT_EQ(ReadComputerName(), 234u);  // longer than the cache holds
  ResetComputerName();
}
