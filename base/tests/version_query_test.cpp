// Request 770 through storbase: the level-check query names the driver, this
// product and the highest microcode level of each kind of adapter and disk
// found on the simulated hardware.
#include "base/tests/storbase_fixture.h"

namespace {

// Two nodes with adapters of one level at two microcode levels, disks of
// three products, two of them at two code levels, and two drawers whose
// controller levels differ in their last character.
const char kLevels[] =
    "host H2\nloop L1\nloop L2\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 ros=0051 sic0=L1\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 ros=0060 sic0=L2\n"
    "adapter R1 host=H2 level=04 serial=S0000021 uid=0004AC0000002100 ros=0099 sic0=L1\n"
    "disk D1 loop=L1 product=\"TPWM091 SSA    N\" code=0367\n"
    "disk D2 loop=L2 product=\"TPWM091 SSA    N\" code=0412\n"
    "disk D3 loop=L1 product=\"DFHCC4B1       S\" code=0400\n"
    "disk D4 loop=L2 product=\"DFHCC4B1       S\" code=0355\n"
    "disk D5 loop=L2 product=\"DCHC09B1       T\" code=1234\n"
    "enclosure E1 id=EA01 eli=0004ACE0000000A1 code=0107\n"
    "enclosure E2 id=EA02 eli=0004ACE0000000A2 code=0106\n"
    "disk D6 loop=L1 enclosure=E1 slot=1 ses=1\n"
    "disk D7 loop=L2 enclosure=E2 slot=1 ses=1\n"
    "driver qvxssa version=1.20.0.7\n";

TEST_F(StorBaseTest, TheVersionQueryNamesTheHighestLevelOfEachKind) {
  Start(kLevels);
  Reply r = Ask(REQ_VERSION_QUERY);
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 1u);
  const std::string& q = r.fields[0];
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.back(), '\0');
  // The remote adapter R1 is not asked: only the adapter at each node's
  // first place.
  EXPECT_EQ(std::string(q.c_str()),
            "check=ALL&OS=NT4&ddv=1.20.0.7&dvnv=1.53&05=0060&TPWM=0412&DFHCS=0400&DCHCT=1234&enc=0106");
}

// Without a running event logger the query has no logger part; asking it
// costs the logger's wait.
TEST_F(StorBaseTest, TheVersionQueryWithoutALogger) {
  Start(testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()));
  Reply r = Ask(REQ_VERSION_QUERY);
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 1u);
  EXPECT_EQ(std::string(r.fields[0].c_str()),
            "check=ALL&OS=NT4&ddv=1.20.0.7&dvnv=1.53&10=0100&05=0050&TPWM=0367&enc=0042");
}

TEST_F(StorBaseTest, TheVersionQueryLeavesOutWhatCannotBeRead) {
  // No driver image and no adapters: the fixed parts alone.
  Start("port 0 driver=atapi\n");
  ASSERT_EQ(std::remove(plat::StatePath("drivers/qvxssa.sys").c_str()), 0);
  Reply r = Ask(REQ_VERSION_QUERY);
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 1u);
  EXPECT_EQ(std::string(r.fields[0].c_str()), "check=ALL&OS=NT4&dvnv=1.53");
}

}  // namespace
