// The hot-spare pool list and pool view against storbase's replies recorded
// on tests/pools.hw, whose pools are in every state (failures and damaged
// replies are made here).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/requests.h"
#include "standinbackend.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/poolpages.h"

namespace {

using namespace standin;

Bytes U32Field(uint32_t v) {
  Bytes b;
  U32(b, v);
  return b;
}

// Each row clears one more of the high flag bits, so each expected id shows which bit wins while
// the ones above it are clear. With no flags, a pool that has spares gives 6417, and one without
// spares gives 6412, the same id as bit 0 alone with no spares.
TEST(PoolTexts, StatusInOrderOfPrecedence) {
  const struct {
    uint8_t flags;
    uint32_t spares, id;
  } rows[] = {{0x3F, 1, 6404}, {0x1F, 1, 6406}, {0x17, 1, 6408}, {0x13, 1, 6410}, {0x01, 0, 6412},
              {0x11, 1, 6414}, {0x10, 1, 6416}, {0x00, 1, 6417}, {0x00, 0, 6412}};
  for (const auto& row : rows) EXPECT_EQ(PoolStatusText(row.flags, row.spares), row.id) << int(row.flags);
}

// PoolWarningText hands out one id per call and advances the cursor through the set bits. For
// example, 0x21 yields 6435 before 6430, so bit 5 is reported ahead of bit 0, and 0xFF's eight
// bits yield eight ids.
TEST(PoolTexts, WarningsOneForEachBitInTheirOrder) {
  const struct {
    uint8_t flags;
    std::vector<uint32_t> ids;
  } rows[] = {{0x21, {6435, 6430}},
              {0xFF, {6435, 6433, 6432, 6431, 6430, 6434, 6416, 6416}},
              {0x10, {6434}},
              {0x00, {}}};
  for (const auto& row : rows) {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    // The loop stops at the first 0, and the cap of ten stops it if the cursor never runs out.
    for (uint32_t id = PoolWarningText(row.flags, cursor); id != 0 && ids.size() < 10;
         id = PoolWarningText(row.flags, cursor))
      ids.push_back(id);
    EXPECT_EQ(ids, row.ids) << int(row.flags);
    // After the last warning the cursor is back at 0, so it can be reused for the next list.
    EXPECT_EQ(cursor, 0u);
  }
}

using PoolListTest = StandInPagesTest;

// tests/pools.hw after B0's spare took a place in RAID10A: A0 full, A1
// critical, B2 unused, B3 mixed (B0 is gone with its one spare).
TEST_F(PoolListTest, PoolsOfNetworkAThenBWithTheirStatusAndLinks) {
  g_answers[Key(REQ_POOL_LIST)] = Recorded("pools/pool_list_takeover");
  const std::string out = Run(std::string("pageid=24&prevpgId=3") + kLocal + "&filter=Y");
  // A single pool-list request goes out, with three fields, for the page's filter and the adapter
  // given by kLocal.
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].fields.size(), 3u);
  // The takeover warning has to come before the warning about unprotected arrays.
  const size_t warning1 = out.find("replaced with hot-spares from a pool"),
               warning2 = out.find("arrays without hot-spare protection");
  ASSERT_NE(warning1, std::string::npos) << out;
  EXPECT_LT(warning1, warning2);
  // Pools are listed with network A's before network B's, and in pool order within each network.
  // A0 < A1 < B2 < B3 is checked in turn.
  const size_t a1 = out.find("hpId=A1"), b2 = out.find("hpId=B2");
  ASSERT_NE(a1, std::string::npos) << out;
  EXPECT_LT(out.find("hpId=A0"), a1);
  EXPECT_LT(a1, b2);
  EXPECT_LT(b2, out.find("hpId=B3"));
  EXPECT_TRUE(Has(out, "pageid=25&prevpgId=24&node=11&Local=1&adpsn=S0712011&filter=Y&hpId=A1"));
  // Each network with two listed pools spans its label over two rows.
  EXPECT_TRUE(Has(out, "rowspan=2>A</td>"));
  EXPECT_TRUE(Has(out, "rowspan=2>B</td>"));
  EXPECT_TRUE(Has(out, "<font color=red>Mixed</font>"));
  EXPECT_TRUE(Has(out, "<font color=red>Unused</font>"));
  EXPECT_TRUE(Has(out, "<td align=center>Full</td>"));
  EXPECT_TRUE(Has(out, "value=\"Create Hot-spare Pool\""));
  // Before the takeover: no warning of it.
  g_answers[Key(REQ_POOL_LIST)] = Recorded("pools/pool_list");
  // The recording from before the takeover has no pool warning bit for it.
  EXPECT_FALSE(Has(Run(std::string("pageid=24&prevpgId=3") + kLocal + "&filter=Y"), "replaced with hot-spares"));
}

// The default system without its one spare on network A.
TEST_F(PoolListTest, OnlyNetworkB) {
  g_answers[Key(REQ_POOL_LIST)] = Recorded("faults/pool_list_network_B");
  const std::string out = Run(std::string("pageid=24&prevpgId=3") + kLocal + "&filter=Y");
  // With pools on network B only, there is a single network cell, and its span is 1.
  EXPECT_EQ(Count(out, "rowspan="), 1u) << out;
  EXPECT_TRUE(Has(out, "rowspan=1>B</td>"));
  EXPECT_TRUE(Has(out, "hpId=B0"));
  EXPECT_FALSE(Has(out, "hpId=A"));
}

// For each query and reply pair, the page result is checked. No filter gives 5004. A pool count
// byte forced to 255 gives 6807. A failed reply passes its own status 202 through. A first byte
// set to 9 is taken as a damaged reply, 6822.
TEST_F(PoolListTest, FailuresBeforeTheList) {
  const struct {
    std::string query;
    Reply reply;
    uint32_t result;
  } rows[] = {
      {"", Recorded("wiring/pool_list"), 5004},
      // An adapter without pools, a count past the pools sent: no simulated
      // adapter sends either.
      {"&filter=Y", Damaged("wiring/pool_list", [](recorded::Reply& r) { r.fields[0][8] = 255; }), 6807},
      {"&filter=Y", ReplyFailure(202), 202},
      {"&filter=Y", Damaged("pools/pool_list", [](recorded::Reply& r) { r.fields[0][0] = 9; }), 6822},
  };
  for (const auto& row : rows) {
    g_answers[Key(REQ_POOL_LIST)] = row.reply;
    uint32_t result = 0;
    const std::string out = Run(std::string("pageid=24&prevpgId=3") + kLocal + row.query, &result);
    EXPECT_EQ(result, row.result) << row.query << out;
  }
  // tests/wiring.hw's adapter has no disks.
  g_answers[Key(REQ_POOL_LIST)] = Recorded("wiring/pool_list");
  // The same undamaged reply under the filter draws an empty list instead of failing.
  EXPECT_TRUE(Has(Run(std::string("pageid=24&prevpgId=3") + kLocal + "&filter=Y"), "No hot-spare pools"));
}

// View builds a pool-view request for the reference given as hpId, always under filter Y and the
// local adapter.
class PoolViewTest : public StandInPagesTest {
 protected:
  std::string View(const std::string& reference, const std::string& extra = "", uint32_t* result = nullptr) {
    return Run(std::string("pageid=25&prevpgId=24") + kLocal + "&filter=Y&hpId=" + reference + extra, result);
  }
};

TEST_F(PoolViewTest, TheReferenceNamesNetworkAndPool) {
  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_B2");
  // "B12" is sent as network 1 in field 3 and pool 12 in field 4, each as a four-byte number
  // compared through U32Field.
  View("B12");
  ASSERT_EQ(g_sent.size(), 1u);
  const auto& fields = g_sent[0].fields;
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[3], U32Field(1));
  EXPECT_EQ(fields[4], U32Field(12));
  const struct {
    std::string reference;
    uint32_t result;
  } bad[] = {{"C1", 6808}, {"A", 6808}, {"Ax", 6808}, {"A1234", 6808}, {"b1", 6808}, {"%3Cscript%3E", 6808}};
  for (const auto& row : bad) {
    g_sent.clear();
    uint32_t result = 0;
    View(row.reference, "", &result);
    EXPECT_EQ(result, row.result) << row.reference;
    EXPECT_TRUE(g_sent.empty());
  }
  uint32_t result = 0;
  // A view with no hpId at all is refused with its own result, 6809.
  Run(std::string("pageid=25&prevpgId=24") + kLocal + "&filter=Y", &result);
  EXPECT_EQ(result, 6809u);
}

// tests/pools.hw: A1's spare D10 is too small for RAID5A's members; A0
// protects MIRROR1 and the unprotected members of STRIPE1; B3's RAID10A
// has a member that B0's spare replaced.
TEST_F(PoolViewTest, HotSparesLinkToTheirDiskViewsAndComponentsShowTheirProtection) {
  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_A1");
  std::string out = View("A1");
  // A spare's link to its disk view carries the filter and the pool reference, so that the disk
  // view can lead back here.
  EXPECT_TRUE(Has(out, "pageid=6&prevpgId=25&node=11&Local=1&adpsn=S0712011&filter=Y&hpId=A1&disksn=ACD000000A0000D"))
      << out;
  EXPECT_TRUE(Has(out, "<font color=orange>Too large</font>"));
  EXPECT_TRUE(Has(out, "too small for this component"));
  // RAID5A's four member rows share one array cell.
  EXPECT_TRUE(Has(out, "rowspan=4>RAID5A</td>"));
  EXPECT_TRUE(Has(out, "value=\"Delete\""));
  EXPECT_TRUE(Has(out, "value=\"Add hot-spare\""));

  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_A0");
  out = View("A0");
  EXPECT_TRUE(Has(out, "<td align=center>Good</td>")) << out;
  // A member that the pool does not cover still shows Good, with Unprotected beside it.
  EXPECT_TRUE(Has(out, "Good (<font color=red>Unprotected</font>)")) << out;

  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_B3_takeover");
  out = View("B3");
  // A member filled by a spare from B0 shows as being in the wrong pool, and the pool's status as
  // Mixed.
  EXPECT_TRUE(Has(out, "<b><font color=red>Mixed</font></b>")) << out;
  EXPECT_TRUE(Has(out, "<font color=orange>Wrong pool</font>")) << out;
}

// B3 whose spare has failed; B2, whose spare protects nothing; A0 out of
// step with its spares.
TEST_F(PoolViewTest, APoolWithoutSparesOrArrays) {
  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_B3_spare_failed");
  std::string out = View("B3");
  EXPECT_TRUE(Has(out, "No hot-spares")) << out;
  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_B2");
  EXPECT_TRUE(Has(View("B2"), "No components associated"));
  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_A0_out_of_sync");
  out = View("A0");
  EXPECT_TRUE(Has(out, "<font color=red>Inconsistent</font>")) << out;
  // The out-of-step default pool A0 offers no Delete button.
  EXPECT_FALSE(Has(out, "value=\"Delete\""));  // the default pool
}

// Each damage gives a field 1 that no longer fits its own layout, and every one must end in 6822.
// The cuts are to 37 bytes and to 21 bytes, and a count of 1000 is written at byte 38.
TEST_F(PoolViewTest, DamagedViewsAreRefused) {
  // A spare's serial cut short, a component count past the record, a
  // record shorter than its head (22 bytes, then the spares' serials).
  constexpr size_t kViewHead = 22;
  const std::function<void(recorded::Reply&)> damages[] = {
      [](recorded::Reply& r) { r.fields[1].resize(kViewHead + 15); },
      [](recorded::Reply& r) { plat::StoreLE32(&r.fields[1][kViewHead + 16], 1000); },
      [](recorded::Reply& r) { r.fields[1].resize(21); },
  };
  for (const auto& damage : damages) {
    g_answers[Key(REQ_POOL_VIEW)] = Damaged("pools/pool_view_A1", damage);
    uint32_t result = 0;
    View("A1", "", &result);
    EXPECT_EQ(result, 6822u);
  }
}

// The reference sent comes from hpId, not from the reply: it goes into field 3 as 16 bytes, 'B'
// and '3' followed by zeros. The delete is the only request sent, and result 1 leads back to the
// pool list.
TEST_F(PoolViewTest, DeleteSendsTheReferenceAndReturnsToTheList) {
  g_answers[Key(REQ_DELETE_POOL)] = Recorded("pools/delete_pool_B2");
  uint32_t result = 0;
  const std::string out = View("B3", "&action=Delete", &result);
  EXPECT_EQ(result, 1u);
  ASSERT_EQ(g_sent.size(), 1u);
  ASSERT_EQ(g_sent[0].code, static_cast<uint32_t>(REQ_DELETE_POOL));
  Bytes reference(16, 0);
  reference[0] = 'B';
  reference[1] = '3';
  EXPECT_EQ(g_sent[0].fields[3], reference);
  EXPECT_TRUE(Has(out, "pageid=24")) << out;
}

// Deleting the default pool A0 is turned down on the page itself, and no delete request is sent.
TEST_F(PoolViewTest, TheDefaultPoolIsNotDeletedAndNothingIsSent) {
  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_A0");
  const std::string out = View("A0", "&action=Delete");
  EXPECT_EQ(SentCount(REQ_DELETE_POOL), 0u);
  EXPECT_TRUE(Has(out, "Unavailable action.")) << out;
  EXPECT_TRUE(Has(out, "Unable to delete hot-spare pool."));
}

// A failure of 114 after a spare's deletion (flag HDskD) means the pool is gone, so the page
// returns to the list. Without the flag, the same failure goes to the message page with the
// escaped text.
TEST_F(PoolViewTest, AGonePoolAfterItsLastSpareWasDeletedReturnsToTheList) {
  g_answers[Key(REQ_POOL_VIEW)] = ReplyFailure(114);
  uint32_t result = 0;
  std::string out = View("A2", "&flag=HDskD", &result);
  EXPECT_EQ(result, 1u);
  EXPECT_TRUE(Has(out, "pageid=24")) << out;
  out = View("A2", "", &result);
  EXPECT_EQ(result, 114u);
  EXPECT_TRUE(Has(out, "Unable%20to%20get%20the%20hot%2dspare%20pool%20view")) << out;
}

// Cancelling an add removes action and answer from the request. DispatchPage returns 0, the
// finished page matches the plain view, and no create request is sent.
TEST_F(PoolViewTest, CancelledAddHotSpareLeavesNoActionBehind) {
  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_A1");
  const std::string plain = View("A1");
  PageRun run(GetRequest(std::string("/ssa?pageid=25&prevpgId=24") + kLocal +
                         "&filter=Y&hpId=A1&action=Add%20hot-spare&answer=Cancel"));
  EXPECT_EQ(run.page.DispatchPage(), 0u);
  // The request's action and answer are gone: nothing after the view can
  // take them up again.
  EXPECT_EQ(run.page.Stream().GetArg("action"), nullptr);
  EXPECT_EQ(run.page.Stream().GetArg("answer"), nullptr);
  EXPECT_EQ(run.Finish(), plain);
  EXPECT_EQ(SentCount(REQ_CREATE_POOL), 0u);
}

// A Referer from another site stops the Delete before any request is sent.
TEST_F(PoolViewTest, ActionsFromAnotherSiteAreRefused) {
  g_answers[Key(REQ_DELETE_POOL)] = Recorded("pools/delete_pool_B2");
  Run(std::string("pageid=25&prevpgId=24") + kLocal + "&filter=Y&hpId=A1&action=Delete", nullptr,
      "Referer: http://evil.example/page\r\n");
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
