// The hot-spare pool list and pool view against recorded back-end replies.
#include <cstring>
#include <string>
#include <vector>

#include "base/requests.h"
#include "standinbackend.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/poolpages.h"

namespace {

using namespace standin;

struct Pool {
  uint8_t id, flags;
  uint32_t spares = 1;
};

Bytes PoolListRecord(uint8_t flags, const std::vector<Pool>& a, const std::vector<Pool>& b) {
  Bytes r;
  U32(r, static_cast<uint32_t>(a.size() + b.size()));
  U32(r, static_cast<uint32_t>(a.size()));
  r.push_back(flags);
  for (const auto* list : {&a, &b})
    for (const Pool& p : *list) {
      U32(r, p.spares);
      U32(r, 1);
      U32(r, 2);
      r.push_back(p.id);
      r.push_back(p.flags);
    }
  return r;
}

struct Component {
  const char* serial;
  uint32_t status;
  uint8_t protectedFlag;
};
struct PoolArray {
  const char* serial;
  std::vector<Component> components;
};

void Serial16(Bytes& b, const char* serial) {
  const size_t at = b.size();
  b.resize(at + 16, 0);
  std::memcpy(&b[at], serial, std::strlen(serial));
}

Bytes PoolViewRecord(uint8_t id, uint8_t flags, const std::vector<const char*>& spares,
                     const std::vector<PoolArray>& arrays) {
  Bytes r;
  U32(r, 1);
  U32(r, 2);
  U32(r, static_cast<uint32_t>(spares.size()));
  U32(r, static_cast<uint32_t>(arrays.size()));
  U32(r, 0);
  r.push_back(id);
  r.push_back(flags);
  for (const char* s : spares) Serial16(r, s);
  for (const PoolArray& a : arrays) {
    U32(r, static_cast<uint32_t>(a.components.size()));
    Serial16(r, a.serial);
    for (const Component& c : a.components) {
      Serial16(r, c.serial);
      U32(r, c.status);
      r.push_back(c.protectedFlag);
    }
  }
  return r;
}

Bytes U32Field(uint32_t v) {
  Bytes b;
  U32(b, v);
  return b;
}

TEST(PoolTexts, StatusInOrderOfPrecedence) {
  const struct {
    uint8_t flags;
    uint32_t spares, id;
  } rows[] = {{0x3F, 1, 6404}, {0x1F, 1, 6406}, {0x17, 1, 6408}, {0x13, 1, 6410}, {0x01, 0, 6412},
              {0x11, 1, 6414}, {0x10, 1, 6416}, {0x00, 1, 6417}, {0x00, 0, 6412}};
  for (const auto& row : rows) EXPECT_EQ(PoolStatusText(row.flags, row.spares), row.id) << int(row.flags);
}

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
    for (uint32_t id = PoolWarningText(row.flags, cursor); id != 0 && ids.size() < 10;
         id = PoolWarningText(row.flags, cursor))
      ids.push_back(id);
    EXPECT_EQ(ids, row.ids) << int(row.flags);
    EXPECT_EQ(cursor, 0u);
  }
}

using PoolListTest = StandInPagesTest;

TEST_F(PoolListTest, PoolsOfNetworkAThenBWithTheirStatusAndLinks) {
  g_answers[Key(REQ_POOL_LIST)] = ReplyFields({PoolListRecord(0x21, {{0, 0x00}, {1, 0x21}}, {{0, 0x10}})});
  const std::string out = Run(std::string("pageid=24&prevpgId=3") + kLocal + "&filter=Y");
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].fields.size(), 3u);
  const size_t warning1 = out.find("replaced with hot-spares from a pool"),
               warning2 = out.find("arrays without hot-spare protection");
  ASSERT_NE(warning1, std::string::npos) << out;
  EXPECT_LT(warning1, warning2);
  const size_t a1 = out.find("hpId=A1"), b0 = out.find("hpId=B0");
  ASSERT_NE(a1, std::string::npos) << out;
  EXPECT_LT(out.find("hpId=A0"), a1);
  EXPECT_LT(a1, b0);
  EXPECT_TRUE(Has(out, "pageid=25&prevpgId=24&node=11&Local=1&adpsn=S0712011&filter=Y&hpId=A1"));
  EXPECT_TRUE(Has(out, "rowspan=2>A</td>"));
  EXPECT_TRUE(Has(out, "rowspan=1>B</td>"));
  EXPECT_TRUE(Has(out, "<font color=red>Mixed</font>"));
  EXPECT_TRUE(Has(out, "<font color=red>Unused</font>"));
  EXPECT_TRUE(Has(out, "<td align=center>Full</td>"));
  EXPECT_TRUE(Has(out, "value=\"Create Hot-spare Pool\""));
}

TEST_F(PoolListTest, OnlyNetworkB) {
  g_answers[Key(REQ_POOL_LIST)] = ReplyFields({PoolListRecord(0, {}, {{0, 0}, {3, 0}})});
  const std::string out = Run(std::string("pageid=24&prevpgId=3") + kLocal + "&filter=Y");
  EXPECT_EQ(Count(out, "rowspan="), 1u) << out;
  EXPECT_TRUE(Has(out, "rowspan=2>B</td>"));
  EXPECT_TRUE(Has(out, "hpId=B3"));
}

TEST_F(PoolListTest, FailuresBeforeTheList) {
  Bytes overcounted = PoolListRecord(0, {{0, 0}}, {});
  plat::StoreLE32(overcounted.data(), 5);
  const struct {
    std::string query;
    Reply reply;
    uint32_t result;
  } rows[] = {
      {"", ReplyFields({PoolListRecord(0, {}, {})}), 5004},
      {"&filter=Y", ReplyFields({PoolListRecord(255, {}, {})}), 6807},
      {"&filter=Y", ReplyFailure(202), 202},
      {"&filter=Y", ReplyFields({overcounted}), 6822},
  };
  for (const auto& row : rows) {
    g_answers[Key(REQ_POOL_LIST)] = row.reply;
    uint32_t result = 0;
    const std::string out = Run(std::string("pageid=24&prevpgId=3") + kLocal + row.query, &result);
    EXPECT_EQ(result, row.result) << row.query << out;
  }
  g_answers[Key(REQ_POOL_LIST)] = ReplyFields({PoolListRecord(0, {}, {})});
  EXPECT_TRUE(Has(Run(std::string("pageid=24&prevpgId=3") + kLocal + "&filter=Y"), "No hot-spare pools"));
}

class PoolViewTest : public StandInPagesTest {
 protected:
  std::string View(const std::string& reference, const std::string& extra = "", uint32_t* result = nullptr) {
    return Run(std::string("pageid=25&prevpgId=24") + kLocal + "&filter=Y&hpId=" + reference + extra, result);
  }
};

TEST_F(PoolViewTest, TheReferenceNamesNetworkAndPool) {
  g_answers[Key(REQ_POOL_VIEW)] = ReplyFields({U32Field(0), PoolViewRecord(12, 0, {}, {})});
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
  Run(std::string("pageid=25&prevpgId=24") + kLocal + "&filter=Y", &result);
  EXPECT_EQ(result, 6809u);
}

TEST_F(PoolViewTest, HotSparesLinkToTheirDiskViewsAndComponentsShowTheirProtection) {
  ResourceBytes spare("0000AC50000900D", 'D', 'Y', ')');
  spare.Set(rec::resource::kSize, 0x4F8D4F2A);  // 4.74e9
  Bytes records;
  U32(records, 1);
  records.insert(records.end(), spare.bytes, spare.bytes + sizeof spare.bytes);
  g_answers[Key(REQ_POOL_VIEW)] = ReplyFields(
      {U32Field(0),
       PoolViewRecord(1, 0x21, {"0000AC50000900D", "0000AC50002100D"},
                      {{"RAID5A________K",
                        {{"0000AC50000100D", 0, 1},
                         {"0000AC50000200D", 0x30, 1},
                         {"0000AC50000300D", 0x20, 0},
                         {"0000AC50000400D", 0, 0}}}}),
       records});
  const std::string out = View("A1");
  EXPECT_TRUE(Has(out, "pageid=6&prevpgId=25&node=11&Local=1&adpsn=S0712011&filter=Y&hpId=A1&disksn=0000AC50000900D"))
      << out;
  EXPECT_TRUE(Has(out, ">AC500021</a>"));
  EXPECT_TRUE(Has(out, "hotsdisk.gif"));  // the second spare has no record
  EXPECT_TRUE(Has(out, "<b><font color=red>Mixed</font></b>"));
  EXPECT_TRUE(Has(out, "<td align=center>Good</td>"));
  EXPECT_TRUE(Has(out, "<font color=orange>Too large</font>"));
  EXPECT_TRUE(Has(out, "too small for this component"));
  EXPECT_TRUE(Has(out, "<font color=orange>Wrong pool</font> (<font color=red>Unprotected</font>)"));
  EXPECT_TRUE(Has(out, "Good (<font color=red>Unprotected</font>)"));
  EXPECT_TRUE(Has(out, "rowspan=4>RAID5A</td>"));
  EXPECT_TRUE(Has(out, "value=\"Delete\""));
  EXPECT_TRUE(Has(out, "value=\"Add hot-spare\""));
}

TEST_F(PoolViewTest, APoolWithoutSparesOrArrays) {
  g_answers[Key(REQ_POOL_VIEW)] = ReplyFields({U32Field(0), PoolViewRecord(0, 0x08, {}, {})});
  const std::string out = View("A0");
  EXPECT_TRUE(Has(out, "No hot-spares")) << out;
  EXPECT_TRUE(Has(out, "No components associated"));
  EXPECT_TRUE(Has(out, "hpoolng.gif"));
  EXPECT_TRUE(Has(out, "<font color=red>Inconsistent</font>"));
  EXPECT_FALSE(Has(out, "value=\"Delete\""));  // the default pool
  g_answers[Key(REQ_POOL_VIEW)] = ReplyFields({U32Field(0), PoolViewRecord(2, 0, {"0000AC50000900D"}, {})});
  EXPECT_TRUE(Has(View("A2"), "No components associated"));
}

TEST_F(PoolViewTest, DamagedViewsAreRefused) {
  Bytes spares = PoolViewRecord(1, 0, {"0000AC50000900D"}, {});
  spares.pop_back();
  Bytes components = PoolViewRecord(1, 0, {}, {{"RAID5A________K", {{"0000AC50000100D", 0, 1}}}});
  plat::StoreLE32(&components[22], 1000);
  for (const Bytes& view : {spares, components, Bytes(21, 0)}) {
    g_answers[Key(REQ_POOL_VIEW)] = ReplyFields({U32Field(0), view});
    uint32_t result = 0;
    View("A1", "", &result);
    EXPECT_EQ(result, 6822u);
  }
}

TEST_F(PoolViewTest, DeleteSendsTheReferenceAndReturnsToTheList) {
  g_answers[Key(REQ_DELETE_POOL)] = ReplyFields({});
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

TEST_F(PoolViewTest, TheDefaultPoolIsNotDeletedAndNothingIsSent) {
  g_answers[Key(REQ_POOL_VIEW)] = ReplyFields({U32Field(0), PoolViewRecord(0, 0, {}, {})});
  const std::string out = View("A0", "&action=Delete");
  EXPECT_EQ(SentCount(REQ_DELETE_POOL), 0u);
  EXPECT_TRUE(Has(out, "Unavailable action.")) << out;
  EXPECT_TRUE(Has(out, "Unable to delete hot-spare pool."));
}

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

TEST_F(PoolViewTest, CancelledAddHotSpareLeavesNoActionBehind) {
  g_answers[Key(REQ_POOL_VIEW)] = ReplyFields({U32Field(0), PoolViewRecord(1, 0, {"0000AC50000900D"}, {})});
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

TEST_F(PoolViewTest, ActionsFromAnotherSiteAreRefused) {
  g_answers[Key(REQ_DELETE_POOL)] = ReplyFields({});
  Run(std::string("pageid=25&prevpgId=24") + kLocal + "&filter=Y&hpId=A1&action=Delete", nullptr,
      "Referer: http://evil.example/page\r\n");
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
