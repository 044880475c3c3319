// Every family of pages answered with storbase's own replies, recorded on the
// simulator's default system (tests/replies, which the contract tests keep
// equal to what storbase answers now): what the pages make of the replies
// as they really are.
#include <gtest/gtest.h>

#include <string>

#include "standinbackend.h"
#include "tempdir.h"

namespace {

using namespace standin;

// Each test here answers every request with the default system's recorded replies. The base set-up
// runs first, and the default system's answers are put in place after it.
class DefaultSystemPagesTest : public StandInPagesTest {
 protected:
  void SetUp() override {
    StandInPagesTest::SetUp();
    AnswerAsTheDefaultSystem();
  }
  // The page, which must not have failed.
  std::string Page(const std::string& query) {
    // Starts at 1, not 0, so a run that never writes its result fails the check below instead of
    // passing.
    uint32_t result = 1;
    const std::string out = Run(query, &result);
    EXPECT_EQ(result, 0u) << query << "\n" << out;
    // A page can report a failure with its error picture while still returning 0, so both are
    // checked.
    EXPECT_FALSE(Has(out, "error.gif")) << query << "\n" << out;
    return out;
  }
  // Constructed before SetUp and removed after the test, it gives the pages a working directory of
  // their own. The dump read at the end of the file is found under this path.
  InTempDir dir;  // dumps and the wait budget
};

// This is the query tail naming node 11's local adapter S0712011. Because it is a std::string, a
// literal can be joined to it with + directly.
const std::string kNode11 = kLocal;

TEST_F(DefaultSystemPagesTest, AdapterListAndViews) {
  std::string out = Page("pageid=0");
  for (const char* serial : {">S0712011</a>", ">S0712012</a>", "S0712021", "S0712031", "1.20.0.7"})
    EXPECT_TRUE(Has(out, serial)) << serial << out;
  out = Page("pageid=1&prevpgId=0" + kNode11);
  for (const char* text : {"Lumetta Cluster Adapter", "<td nowrap>QX10A100</td>", "0004AC7100000000", ">Primary<"})
    EXPECT_TRUE(Has(out, text)) << text << out;
  out = Page("pageid=2&prevpgId=1" + kNode11);
  // Disks are shown by the 5th to 12th characters of their serial. For example, ACD000000A0000D
  // gives 00000A00.
  for (const char* disk : {">00000100</a>", ">00000A00</a>", ">00001000</a>", ">00001100</a>", ">00002000</a>"})
    EXPECT_TRUE(Has(out, disk)) << disk << out;
  EXPECT_FALSE(Has(out, "Unable to get resources.")) << out;
  EXPECT_TRUE(Has(out, "DRW1 - 1")) << out;
  out = Page("pageid=3&prevpgId=1" + kNode11);
  // The logical view lists D10, a free disk, by its shown serial on a line of its own.
  for (const char* text : {"RAID5A", "MIRROR1", "RAID10A", "<br>00000A00\n", ">Hot-spare pools</a>"})
    EXPECT_TRUE(Has(out, text)) << text << out;
  out = Page("pageid=23&prevpgId=0&filter=K");
  EXPECT_TRUE(Has(out, ">RAID5A</a>")) << out;
  EXPECT_TRUE(Has(out, ">RAID5B</a>")) << out;
}

TEST_F(DefaultSystemPagesTest, ResourceListsArraysDisksAndTheWizard) {
  std::string out = Page("pageid=4&prevpgId=3" + kNode11 + "&filter=K");
  EXPECT_TRUE(Has(out, ">RAID5A</a>")) << out;
  EXPECT_TRUE(Has(out, "Online (non-degraded)")) << out;
  out = Page("pageid=4&prevpgId=3" + kNode11 + "&filter=A");
  EXPECT_TRUE(Has(out, ">00000A00</a>")) << out;
  out = Page("pageid=5&prevpgId=4" + kNode11 + "&filter=K&arrname=RAID5A________K");
  for (const char* text : {">00000100</a>", ">00000400</a>", "Data scrub rate", "name=\"bs\"\n       value=\"512\""})
    EXPECT_TRUE(Has(out, text)) << text << out;
  // The disk view is asked for by the full 15-character serial, and the page shows the model, the
  // 14-character middle and the usage.
  out = Page("pageid=6&prevpgId=4" + kNode11 + "&filter=A&disksn=ACD000000A0000D");
  for (const char* text : {"TPWM091 SSA", "QXD000000A0000", ">Free<"}) EXPECT_TRUE(Has(out, text)) << text << out;

  const std::string wizard = "pageid=4&prevpgId=3" + kNode11 + "&filter=K&action=Create+array";
  out = Page(wizard);
  EXPECT_TRUE(Has(out, "name=\"newarn\"")) << out;
  // With valid attributes for network A, the wizard's next step lists the network's free disks by
  // their full serials.
  out = Page(wizard + "&answer=OK&newarn=CT5&numacomp=3&1=512&21=A&12=4&3=32&16=10");
  for (const char* disk : {"ACD000000A0000D", "ACD00000100000D"}) EXPECT_TRUE(Has(out, disk)) << disk << out;
}

TEST_F(DefaultSystemPagesTest, PoolsAndEnclosures) {
  std::string out = Page("pageid=24&prevpgId=3" + kNode11 + "&filter=Y");
  EXPECT_TRUE(Has(out, "hpId=A0")) << out;
  EXPECT_TRUE(Has(out, "hpId=B0")) << out;
  out = Page("pageid=25&prevpgId=24" + kNode11 + "&filter=Y&hpId=A0");
  EXPECT_TRUE(Has(out, ">00000900</a>")) << out;
  out = Page("pageid=27&prevpgId=1" + kNode11);
  EXPECT_TRUE(Has(out, "DRW1")) << out;
  EXPECT_TRUE(Has(out, "elid=0004ace000000002")) << out;
  out = Page("pageid=28&prevpgId=27" + kNode11 + "&elid=0004ace000000001");
  EXPECT_TRUE(Has(out, "level=0000042")) << out;
  EXPECT_TRUE(Has(out, ">00000100</a>")) << out;
  out = Page("pageid=28&prevpgId=27" + kNode11 + "&elid=0004ace000000001&action=Modify");
  EXPECT_TRUE(Has(out, "CheckValueLimits( 'lwt', 10, 0, 24 );")) << out;
}

TEST_F(DefaultSystemPagesTest, ControlFileExplorerAndDump) {
  std::string out = Page("pageid=22");
  EXPECT_TRUE(Has(out, "name=\"lfn\"\n       value=\"ssaevent.log\"")) << out;
  EXPECT_TRUE(Has(out, "name=\"ls\"\n       value=\"1024\"")) << out;
  out = Page("pageid=30&adp=S0712011&filter=C");
  for (const char* text : {"RAID5A", "MIRROR1", "00000700", "S0712012"}) EXPECT_TRUE(Has(out, text)) << text << out;
  out = Page("pageid=1&prevpgId=0" + kNode11 + "&action=Dump+Cfg");
  EXPECT_TRUE(Has(out, "RAID5A")) << out;
  // The dump file is named after the adapter serial and lands in the temporary working directory.
  // It holds full disk serials, not the shown eight characters.
  EXPECT_TRUE(Has(testsupport::ReadFile(dir.dir.path() + "/S0712011.dat"), "ACD000000A0000D"));
}

}  // namespace
