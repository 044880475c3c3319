// The adapter view, the logical view, the resource list and the
// confirmation page, run through the dispatcher against storbase's replies
// recorded on the default system and on tests/states.hw (failures and
// damaged replies are made here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "followredirect.h"
#include "pagefixtures.h"
#include "standinbackend.h"
#include "tempdir.h"
#include "webcfg/pages/adapterview.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/dumptext.h"

namespace {

using namespace standin;

class ViewsTest : public StandInPagesTest {};

// Resource list ------------------------------------------------------------

TEST_F(ViewsTest, ResourceListRefusesFiltersItCannotList) {
  for (const char* filter : {"D", "d", "1", "[", ""}) {
    g_sent.clear();
    uint32_t result = 0;
    const std::string out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=" + filter, &result);
    EXPECT_EQ(result, 4402u) << filter;
    EXPECT_TRUE(Has(out, "Error=Error%2c%20the%20filter%20does%20not%20exist")) << out;
    EXPECT_TRUE(g_sent.empty()) << filter;
  }
}

// tests/states.hw: S19 attached as disk number 10, a dormant and an in-use
// NVRAM entry, and with the cache card failed FAST5's offline fast-write
// resource.
TEST_F(ViewsTest, ResourceListColumnsByFilter) {
  g_answers[Key(REQ_RESOURCE_LIST, 'C')] = Recorded("states/resource_list_C");
  g_answers[Key(REQ_RESOURCE_LIST, 'X')] = Recorded("states/resource_list_X");
  g_answers[Key(REQ_RESOURCES_BY_STATE, 'E')] = Recorded("states/resources_by_state_E");

  std::string out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=C");
  EXPECT_TRUE(Has(out, "<td align=right nowrap>0Ah</td>")) << out;
  EXPECT_TRUE(Has(out, "<b>Resource number</b>"));
  EXPECT_TRUE(Has(out, "pageid=6&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=C&disksn=AC510001900000D"));
  EXPECT_TRUE(Has(out, ">00019000</a>"));

  out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=X");
  EXPECT_FALSE(Has(out, "<b>Size</b>"));
  EXPECT_FALSE(Has(out, "<b>Type</b>"));
  EXPECT_TRUE(Has(out, "arrname=OLDRAID5______K\"")) << out;
  EXPECT_TRUE(Has(out, ">OLDRAID5</a>"));
  EXPECT_TRUE(Has(out, "<td align=center nowrap>NEWRAID5    <td align=center nowrap>Resource in use  0%")) << out;

  // The fast-write list holds the offline ones, asked for by their state.
  out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=E");
  ASSERT_EQ(g_sent.back().code, static_cast<uint32_t>(REQ_RESOURCES_BY_STATE));
  ASSERT_EQ(g_sent.back().fields.size(), 5u);
  EXPECT_EQ(g_sent.back().fields[3], (Bytes{'E', 0, 0, 0}));
  EXPECT_EQ(g_sent.back().fields[4], (Bytes{40, 0, 0, 0}));
  EXPECT_TRUE(Has(out, "<font color=#ff0000>Offline</font>"));
}

// tests/states.hw lists its spares B, A, B, A, A: the rows come A, A, A, B, B.
TEST_F(ViewsTest, HotSparesComeGroupedByNetwork) {
  g_answers[Key(REQ_RESOURCE_LIST, 'Y')] = Recorded("states/resource_list_Y");
  std::string out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=Y");
  const size_t a1 = out.find(">00007000<"), a2 = out.find(">00008000<"), a3 = out.find(">00009000<");
  const size_t b1 = out.find(">00001000<"), b2 = out.find(">00002000<");
  ASSERT_NE(b2, std::string::npos) << out;
  EXPECT_TRUE(a1 < a2 && a2 < a3 && a3 < b1 && b1 < b2) << out;
  EXPECT_TRUE(Has(out, "<b>Network ID</b>"));
  EXPECT_TRUE(Has(out, "bgcolor=lightblue rowspan=3>A</td>"));
  EXPECT_TRUE(Has(out, "bgcolor=lightblue rowspan=2>B</td>"));

  // A spare of no network (which no simulated adapter reports) goes last
  // and takes the column away.
  g_answers[Key(REQ_RESOURCE_LIST, 'Y')] = Damaged("states/resource_list_Y", [](recorded::Reply& r) {
    r.fields[0][4 + rec::kResourceRecord + rec::resource::kPoolListNumber] = 2;  // S07
  });
  out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=Y");
  EXPECT_FALSE(Has(out, "Network ID"));
  EXPECT_GT(out.find(">00007000<"), out.find(">00009000<")) << out;
}

TEST_F(ViewsTest, ListOfOnlyNonDisksOrABrokenReply) {
  // A list of arrays (the default system's 'K' list) where disks are listed.
  g_answers[Key(REQ_RESOURCE_LIST, 'A')] = Recorded("resource_list_K");
  std::string out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=A");
  EXPECT_TRUE(Has(out, "<center>no resources</center>"));
  EXPECT_FALSE(Has(out, "<table align=center border>"));

  // A count that passes its field: the list fails, nothing past the bytes is
  // read.
  g_answers[Key(REQ_RESOURCE_LIST, 'A')] = Damaged("resource_list_A", [](recorded::Reply& r) { r.fields[0][0] = 200; });
  uint32_t result = 0;
  out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=A", &result);
  EXPECT_EQ(result, 6822u);
  EXPECT_TRUE(Has(out, "Error=Error%20getting%20filter%20resources")) << out;

  g_answers[Key(REQ_RESOURCE_LIST, 'A')] = ReplyFailure(202);
  out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=A", &result);
  EXPECT_EQ(result, 202u);
}

TEST_F(ViewsTest, NamesFromRepliesStayText) {
  // Names no adapter gives: markup, and a name that fills its whole field.
  g_answers[Key(REQ_RESOURCE_LIST, 'K')] = Damaged("resource_list_K", [](recorded::Reply& r) {
    std::memcpy(&r.fields[0][4 + rec::resource::kSerial], "<b>'x\"&_______K", 15);
  });
  const std::string out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=K");
  EXPECT_FALSE(Has(out, "<b>'x")) << out;
  EXPECT_TRUE(Has(out, "&lt;b&gt;&#39;x&quot;&amp;</a>")) << out;
  EXPECT_TRUE(Has(out, "arrname=%3cb%3e%27x%22%26_______K")) << out;

  // A name that fills its whole field, with nothing after it in the reply:
  // the name is its first 15 characters, and nothing past the field is read.
  for (char filter : {'K', 'A'}) {
    const char* whole = filter == 'K' ? "WHOLEFIELD____KX" : "AC50A13A7B00D0DX";
    // The list's first record alone.
    g_answers[Key(REQ_RESOURCE_LIST, filter)] = Damaged(std::string("resource_list_") + filter, [=](recorded::Reply& r) {
      Bytes& f = r.fields[0];
      f.resize(4 + rec::kResourceRecord);
      f[0] = 1;
      std::memcpy(&f[4 + rec::resource::kSerial], whole, 16);
    });
    const std::string list = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=" + filter);
    EXPECT_TRUE(Has(list, filter == 'K' ? "arrname=WHOLEFIELD____K" : "disksn=AC50A13A7B00D0D")) << list;
    EXPECT_FALSE(Has(list, "D0DX") || Has(list, "KX")) << list;
  }
}

// The delete actions ---------------------------------------------------------

TEST_F(ViewsTest, DeleteAllOnPreconfiguredDisksAsksFirst) {
  g_answers[Key(REQ_RESOURCE_LIST, 'U')] = Recorded("states/resource_list_U");  // S21
  g_answers[Key(REQ_DELETE_ALL)] = Recorded("states/delete_all_U");
  const std::string list = std::string("pageid=4&prevpgId=3") + kLocal + "&filter=U";

  std::string out = Run(list + "&action=Delete+all");
  EXPECT_TRUE(g_sent.empty()) << "the confirmation page asks nothing";
  EXPECT_TRUE(Has(out, "<b>Are you sure you want to delete these resources ?</b>")) << out;
  EXPECT_TRUE(Has(out, "These disks were previously configured"));
  EXPECT_TRUE(Has(out, "<input type=submit name=\"answer\" value=\"Yes\">"));
  EXPECT_TRUE(Has(out, "<input type=submit name=\"answer\" value=\"No\">"));
  EXPECT_TRUE(Has(out, Hidden("action", "Delete all")));
  EXPECT_TRUE(Has(out, Hidden("pageid", "4"))) << "the answer goes back to the list";
  EXPECT_TRUE(Has(out, Hidden("prevpgId", "3")));
  EXPECT_TRUE(Has(out, Hidden("filter", "U")));
  EXPECT_FALSE(Has(out, "name=\"elid\""));
  EXPECT_TRUE(Has(out, "S0712011</td>"));

  out = Run(list + "&action=Delete+all&elid=0004ACE000000001");
  EXPECT_TRUE(Has(out, Hidden("elid", "0004ACE000000001")));

  out = Run(list + "&action=Delete+all&answer=No");
  EXPECT_EQ(SentCount(REQ_DELETE_ALL), 0u);
  EXPECT_TRUE(Has(out, ">00021000</a>")) << "answered No, the list is written";

  out = Run(list + "&action=Delete+all&answer=Yes");
  ASSERT_EQ(SentCount(REQ_DELETE_ALL), 1u);
  const Sent del = g_sent.back();
  EXPECT_EQ(del.code, static_cast<uint32_t>(REQ_DELETE_ALL));
  EXPECT_EQ(del.fields[3], (Bytes{'U', 0, 0, 0}));
  EXPECT_EQ(del.fields[0], (Bytes{11, 0, 0, 0}));
  // Then the list again, through a redirect: showing it deletes nothing more.
  out = FollowRedirect(out);
  EXPECT_EQ(SentCount(REQ_DELETE_ALL), 1u);
  EXPECT_EQ(g_sent.back().code, static_cast<uint32_t>(REQ_RESOURCE_LIST)) << "then the list again";
  EXPECT_TRUE(Has(out, ">00021000</a>")) << out;
}

TEST_F(ViewsTest, DeleteActionsByFilter) {
  g_answers[Key(REQ_RESOURCE_LIST)] = Recorded("states/resource_list_B");  // S22
  g_answers[Key(REQ_DELETE_ALL)] = ReplyFailure(202);
  struct Case {
    const char* filter;
    const char* action;
    size_t deletes;
    const char* message;
  } cases[] = {
      {"B", "Delete+all", 1, "Error deleting resources."},  // behind the browser's confirm
      {"W", "Delete+all", 1, "Error deleting resources."},
      {"X", "Delete+All+Dormant", 1, "Error deleting resources."},
      {"K", "Delete+all", 0, "Invalid action."},  // the tail never offers it there
      {"X", "Delete+all", 0, "Invalid action."},
      {"B", "Create+array", 0, "Invalid action."},  // arrays come from an array list
      {"B", "Format", 0, "Invalid action."},
  };
  for (const Case& c : cases) {
    g_sent.clear();
    std::string out =
        Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=" + c.filter + "&action=" + c.action);
    // A deletion that was asked for comes back to the list through a
    // redirect, which deletes nothing more.
    if (c.deletes > 0) out = FollowRedirect(out);
    EXPECT_EQ(SentCount(REQ_DELETE_ALL), c.deletes) << c.filter << " " << c.action;
    EXPECT_TRUE(Has(out, c.message)) << c.filter << " " << c.action << out;
    if (std::string("BW").find(c.filter) != std::string::npos) {
      EXPECT_TRUE(Has(out, ">00022000</a>")) << "the list follows";
    }
  }
}

TEST_F(ViewsTest, DeleteFromAnotherSiteIsRefused) {
  g_answers[Key(REQ_DELETE_ALL)] = Recorded("states/delete_all_U");
  uint32_t result = 0;
  Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=B&action=Delete+all&answer=Yes", &result,
      "Referer: http://elsewhere.example/page\r\n");
  EXPECT_EQ(result, 5012u);
  EXPECT_TRUE(g_sent.empty());
}

// Logical view ---------------------------------------------------------------

TEST_F(ViewsTest, LogicalViewFiltersInTwoPasses) {
  AnswerAsTheDefaultSystem();
  const std::string out = Run(std::string("pageid=3&prevpgId=1") + kLocal);
  const size_t raid5 = out.find(">RAID 5</a></h3>"), disks = out.find("<h3>Non-RAID Disks</h3>"),
               free = out.find(">Free</a></h4>"), pc = out.find(">System (PC)</a></h4>");
  ASSERT_NE(raid5, std::string::npos) << out;
  EXPECT_TRUE(raid5 < disks && disks < free && free < pc) << out;
  EXPECT_TRUE(Has(out, "<br>00000A00\n")) << "D10, free";
  // The disk pass shows disks only: the arrays attached to the host are
  // listed under their kind alone.
  EXPECT_EQ(Count(out, "<br>RAID5A\n"), 1u) << out;
  EXPECT_TRUE(Has(out, "<br>00000700\n")) << "D07, attached";
  EXPECT_TRUE(Has(out, "ssa?pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=K"));
  // Each filter's list is asked for with the letter as one byte.
  for (const Sent& s : g_sent) {
    if (s.code == REQ_RESOURCE_LIST) {
      EXPECT_EQ(s.fields[3].size(), 1u);
    }
  }
  // The adapter lists no fast-write filter: no offline ones are asked for.
  EXPECT_EQ(SentCount(REQ_RESOURCES_BY_STATE), 0u);
}

// tests/states.hw's pools: A0 and B0 protect nothing (0x10), as B4 does;
// A2 and A3 are full.
TEST_F(ViewsTest, LogicalViewPoolsAndNetworkStates) {
  AnswerAsTheStatesSystem();
  std::string out = Run(std::string("pageid=3&prevpgId=1") + kLocal);
  EXPECT_TRUE(Has(out, ">Hot-spare pools</a>")) << out;
  EXPECT_TRUE(Has(out, "ssa?pageid=24&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=Y"));
  EXPECT_TRUE(Has(out, "<br>A2</td>")) << out;
  EXPECT_TRUE(Has(out, "<font color=#ff0000><br>B4</font>"));
  EXPECT_TRUE(Has(out, "hpool.gif"));
  EXPECT_TRUE(Has(out, "hpoolng.gif"));

  // An adapter of tests/wiring.hw with more adapters on its network than it
  // works with.
  g_answers[Key(REQ_LOGICAL_VIEW)] = Recorded("wiring/logical_view_remote");
  g_answers[Key(REQ_POOL_LIST)] = Recorded("wiring/pool_list");
  out = Run(std::string("pageid=3&prevpgId=1") + kLocal);
  EXPECT_EQ(Count(out, "too many remote adapters connected to local adapter through Network A."), 1u) << out;

  // A state that is no link state: the general message; a pool list of an
  // adapter without pools (neither comes from a simulated adapter).
  g_answers[Key(REQ_LOGICAL_VIEW)] =
      Damaged("states/logical_view", [](recorded::Reply& r) { plat::StoreLE32(r.fields[0].data(), 700); });
  g_answers[Key(REQ_POOL_LIST)] = Damaged("states/pool_list", [](recorded::Reply& r) { r.fields[0][8] = 255; });
  out = Run(std::string("pageid=3&prevpgId=1") + kLocal);
  EXPECT_TRUE(Has(out, "Unable to get the state of the SSA networks."));
  EXPECT_TRUE(Has(out, "<font color=#ff0000>")) << "the pool filter's failure in red";
  EXPECT_TRUE(Has(out, "This adapter does not support hot-spare pools."));
}

// tests/states.hw has nine RAID-5 arrays.
TEST_F(ViewsTest, LogicalViewRowsOfSix) {
  AnswerAsTheStatesSystem();
  const std::string out = Run(std::string("pageid=3&prevpgId=1") + kLocal);
  const size_t from = out.find(">RAID 5</a></h3>");
  ASSERT_NE(from, std::string::npos) << out;
  const std::string raid5 = out.substr(from, out.find("<h3>", from) - from);
  // The heading row takes four, the next row five.
  EXPECT_EQ(Count(raid5, "  <tr align=center>\n    <td align=center>"), 1u) << raid5;
  const size_t second = raid5.find("  <tr align=center>\n    <td align=center>");
  EXPECT_EQ(Count(raid5.substr(0, second), "<td align=center><a"), 4u) << raid5;
}

TEST_F(ViewsTest, LogicalViewFailures) {
  g_answers[Key(REQ_LOGICAL_VIEW)] = ReplyFailure(210);
  uint32_t result = 0;
  Run(std::string("pageid=3&prevpgId=1") + kLocal, &result);
  EXPECT_EQ(result, 210u);
  // A filter count that passes its field.
  g_answers[Key(REQ_LOGICAL_VIEW)] = Damaged("logical_view", [](recorded::Reply& r) { r.fields[0][4] = 99; });
  Run(std::string("pageid=3&prevpgId=1") + kLocal, &result);
  EXPECT_EQ(result, 6822u);
  EXPECT_EQ(SentCount(REQ_RESOURCE_LIST), 0u);
}

// Adapter view ---------------------------------------------------------------

Bytes Vpd(const std::vector<std::pair<std::string, std::string>>& records) {
  Bytes b = {'V', 'P', 'D', 0, 0, 0, 0};
  for (const auto& [keyword, value] : records) {
    const size_t size = (4 + value.size() + 1) & ~size_t(1);
    b.push_back('*');
    b.push_back(static_cast<uint8_t>(keyword[0]));
    b.push_back(static_cast<uint8_t>(keyword[1]));
    b.push_back(static_cast<uint8_t>(size / 2));
    b.insert(b.end(), value.begin(), value.end());
    b.resize(b.size() + size - 4 - value.size(), 0);
  }
  return b;
}


// Node 11 of the default system: a level "10" adapter with a fast-write
// cache, the other adapter of its pair on CLUSTER2.
TEST_F(ViewsTest, AdapterViewOfALocalAdapter) {
  g_answers[Key(REQ_ADAPTER_VIEW)] = Recorded("adapter_view");
  g_answers[Key(REQ_ADAPTER_VPD)] = Recorded("adapter_vpd");
  std::string out = Run(std::string("pageid=1&prevpgId=0") + kLocal);
  EXPECT_TRUE(Has(out, "<b>Location</b></td>\n     <td colspan=3 nowrap>Local</td>")) << out;
  EXPECT_TRUE(Has(out, "Lumetta Cluster Adapter"));
  EXPECT_TRUE(Has(out, "<b>Access mode</b></td>\n     <td colspan=3 nowrap>Primary</td>")) << "the pair's master";
  // Two keywords a row: twelve records give six rows.
  EXPECT_EQ(Count(out, " <tr align=left>\n    <td nowrap><b>"), 6u) << out;
  EXPECT_TRUE(Has(out, "<td nowrap><b>Product Number</b></td>\n    <td nowrap>QX10A100</td>"));
  EXPECT_TRUE(Has(out, "?LL=10\\x26ROS=0100\\x26OS=NT4', 'CodeLevelCheck', "
                       "'toolbar=0,location=0,directories=0,menubar=1,resizable=1,scrollbars=1,width=410,height=400'); "
                       "return false;"))
      << out;
  EXPECT_TRUE(Has(out, "\\nA1\\t40 MBs\\nA2\\t40 MBs\\nB1\\t40 MBs\\nB2\\t40 MBs")) << out;
  EXPECT_TRUE(Has(out, "value=\"Format cache\"")) << "a cache with memory";
  EXPECT_EQ(g_sent[0].fields.size(), 1u) << "110 carries the node alone";
  EXPECT_EQ(g_sent[1].fields.size(), 3u);

  // Vital product data stays text where it lands (no adapter reports these
  // characters in its ROS level).
  g_answers[Key(REQ_ADAPTER_VPD)] = Damaged("adapter_vpd", [](recorded::Reply& r) {
    Bytes& vpd = r.fields.at(1);
    const Bytes keyword = {'*', 'R', 'L'};
    const auto at = std::search(vpd.begin(), vpd.end(), keyword.begin(), keyword.end());
    ASSERT_NE(at, vpd.end());
    std::memcpy(&*(at + 4), "0'<1", 4);
  });
  out = Run(std::string("pageid=1&prevpgId=0") + kLocal);
  EXPECT_TRUE(Has(out, "<td nowrap>0&#39;&lt;1</td>")) << out;
  EXPECT_TRUE(Has(out, "?LL=10\\x26ROS=0%27%3c1\\x26OS=NT4'")) << out;
}

TEST_F(ViewsTest, AdapterViewOfAClusterNodesOtherAdapter) {
  g_answers[Key(REQ_ADAPTER_VIEW)] = Recorded("adapter_view");
  g_answers[Key(REQ_ADAPTER_VPD)] = Recorded("adapter_vpd_B1");
  std::string out = Run("pageid=1&prevpgId=0&node=11&Local=0&ssauid=0004ac7200000000&adpsn=S0712021");
  EXPECT_TRUE(Has(out, "<td colspan=3 nowrap>Remote</td>")) << out;
  EXPECT_TRUE(Has(out, "<b>Access mode</b></td>\n     <td colspan=3 nowrap>Secondary</td>")) << out;
  EXPECT_TRUE(Has(out, "<td nowrap>S0712021</td>")) << "its own vital product data";
  EXPECT_EQ(g_sent[1].fields[2], (Bytes{0x00, 0x04, 0xac, 0x72, 0, 0, 0, 0}));

  uint32_t result = 0;
  out = Run("pageid=1&prevpgId=0&node=11&Local=1&adpsn=S0799999", &result);
  EXPECT_EQ(result, 4153u);
  EXPECT_TRUE(Has(out, "Error=The%20adapter%20was%20not%20found%20in%20the%20node"));
}

// Node 12 of the default system: a level "05" adapter whose SIC 1 is absent.
TEST_F(ViewsTest, AdapterViewFailuresAndActions) {
  const std::string node12 = "&node=12&Local=1&adpsn=S0712012";
  g_answers[Key(REQ_ADAPTER_VIEW)] = Recorded("adapter_view_node12");
  // An adapter whose vital product data cannot be read.
  g_answers[Key(REQ_ADAPTER_VPD)] = Damaged("adapter_vpd_node12", [](recorded::Reply& r) {
    r.fields.resize(1);
    r.fields[0] = {0, 0, 0, 0};
  });
  uint32_t result = 0;
  std::string out = Run(std::string("pageid=1&prevpgId=0") + node12 + "&action=Fix", &result);
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(Has(out, "Unavailable action.")) << out;
  EXPECT_EQ(g_sent.size(), 2u) << "only the view's own requests";
  EXPECT_TRUE(Has(out, "Ssascz.gif"));
  EXPECT_TRUE(Has(out, "\\nB1\\tNot operational\\nB2\\tNot operational")) << "SIC 1 is absent" << out;
  EXPECT_TRUE(Has(out, "?LL=\\x26ROS=\\x26OS=NT4")) << "no VPD, empty levels";

  g_sent.clear();
  g_answers[Key(REQ_ADAPTER_VIEW)] = ReplyFailure(202);
  out = Run(std::string("pageid=1&prevpgId=0") + node12, &result);
  EXPECT_EQ(result, 202u);
  EXPECT_TRUE(Has(out, "Unable%20to%20get%20the%20adapters"));
  EXPECT_EQ(SentCount(REQ_ADAPTER_VPD), 0u);

  // VPD lengths that pass the bytes received.
  g_answers[Key(REQ_ADAPTER_VIEW)] = Recorded("adapter_view_node12");
  g_answers[Key(REQ_ADAPTER_VPD)] = ReplyFields({Bytes{200, 0, 0, 0}, Bytes{'V', 'P', 'D'}});
  out = Run(std::string("pageid=1&prevpgId=0") + node12, &result);
  EXPECT_EQ(result, 6822u);
  EXPECT_TRUE(Has(out, "Unable%20to%20get%20the%20adapter%20VPD"));
  // A node reply whose count passes its records.
  g_answers[Key(REQ_ADAPTER_VIEW)] = Damaged("adapter_view_node12", [](recorded::Reply& r) { r.fields[0][0] = 3; });
  Run(std::string("pageid=1&prevpgId=0") + node12, &result);
  EXPECT_EQ(result, 6822u);
}

// Codes the string table has no text for are written as empty texts; the
// page goes on to its end.
TEST_F(ViewsTest, CodesWithoutATextLeaveTheirCellEmpty) {
  // An adapter of a level no adapter has.
  g_answers[Key(REQ_ADAPTER_VIEW)] = Damaged("adapter_view", [](recorded::Reply& r) {
    plat::StoreLE32(&r.fields[1][rec::kNodeRecord + rec::kLevelCode], 0x7000);
  });
  g_answers[Key(REQ_ADAPTER_VPD)] = Recorded("adapter_vpd");
  std::string out = Run(std::string("pageid=1&prevpgId=0") + kLocal);
  EXPECT_TRUE(Has(out, "<b>Type</b></td>\n     <td colspan=3 nowrap></td>")) << out;
  EXPECT_TRUE(Has(out, "</form>"));
  g_answers[Key(REQ_RESOURCE_LIST, 'T')] = Recorded("states/resource_list_T");
  out = Run(std::string("pageid=4&prevpgId=3") + kLocal + "&filter=T");
  EXPECT_TRUE(Has(out, ">COPY1</a>")) << out;
  EXPECT_TRUE(Has(out, "</form>"));
}

TEST(VpdRecords, WalkStopsAtWhatCannotBeRead) {
  struct Case {
    Bytes vpd;
    std::vector<int32_t> results;  // of each call until the first failure
  } cases[] = {
      {Vpd({{"PN", "AB"}, {"SN", "12345678"}}), {7, 6, 12}},
      {{'V', 'P', 'X', 0, 0, 0, 0}, {kVpdBadRecord}},
      {{'V', 'P', 'D', 0, 0}, {kVpdBadRecord}},                     // a head shorter than 7
      {{'V', 'P', 'D', 0, 0, 0, 0, '#', 'P', 'N', 3, 'A', 'B'}, {7, kVpdBadRecord}},
      {{'V', 'P', 'D', 0, 0, 0, 0, '*', 'P', 'N', 2}, {7, kVpdBadLength}},  // no data
      {{'V', 'P', 'D', 0, 0, 0, 0, '*', 'P', 'N', 0x80, 'A'}, {7, kVpdBadLength}},  // negative
      {{'V', 'P', 'D', 0, 0, 0, 0, '*', 'P', 'N', 40, 'A', 'B'}, {7, kVpdBadLength}},  // past the end
  };
  for (const Case& c : cases) {
    const uint8_t* at = c.vpd.data();
    const uint8_t* end = at + c.vpd.size();
    uint32_t index = 0, length = 0;
    char value[30];
    for (int32_t expected : c.results) {
      const uint8_t* before = at;
      EXPECT_EQ(NextVpdRecord(at, end, index, length, value, sizeof value), expected);
      if (expected < 0) {
        EXPECT_EQ(at, before);
        EXPECT_STREQ(value, "");
      }
    }
  }
  // A value longer than the room is cut to it.
  const Bytes vpd = Vpd({{"DS", std::string(40, 'x')}});
  const uint8_t* at = vpd.data();
  uint32_t index = 0, length = 0;
  char value[30];
  NextVpdRecord(at, vpd.data() + vpd.size(), index, length, value, sizeof value);
  EXPECT_EQ(NextVpdRecord(at, vpd.data() + vpd.size(), index, length, value, sizeof value), 44);
  EXPECT_EQ(length, 40u);
  EXPECT_EQ(std::string(value), std::string(29, 'x'));
  EXPECT_EQ(VpdKeywordText("*Z2"), 4115u);
  EXPECT_EQ(VpdKeywordText("*QQ"), 4102u);
}

// The adapter view's actions ------------------------------------------------

// A failure reply whose record carries a Detail.
std::function<uint32_t(IpcMessage&)> FailureWith(uint32_t code, uint32_t detail) {
  return [code, detail](IpcMessage& m) {
    Bytes b;
    U32(b, code);
    U32(b, detail);
    U32(b, 0);
    m.AddReplyParam(b.data(), static_cast<uint32_t>(b.size()));
    return code;
  };
}

// The actions of node 11's adapter of the default system, whose view is
// storbase's recorded reply.
class AdapterActionsTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    g_answers[Key(REQ_ADAPTER_VIEW)] = Recorded("adapter_view");
    g_answers[Key(REQ_ADAPTER_VPD)] = Recorded("adapter_vpd");
  }
  std::string Act(const std::string& action, const std::string& answer = "", uint32_t* result = nullptr) {
    g_sent.clear();
    std::string query = std::string("pageid=1&prevpgId=0") + kLocal + "&action=" + action;
    if (!answer.empty()) query += "&answer=" + answer;
    return Run(query, result);
  }
};

TEST_F(AdapterActionsTest, EachActionItsRequestAndMessage) {
  struct Case {
    const char* action;
    const char* answer;
    uint32_t request;
    std::function<uint32_t(IpcMessage&)> reply;
    const char* shown;  // in the page; null: no message
  } cases[] = {
      {"NonCDiagnostics", "Yes", REQ_NONCONCURRENT_DIAG, Recorded("states/nonconcurrent_diagnostics"),
       "Adapter non-concurrent diagnostics were completed successfully!"},
      {"NonCDiagnostics", "Yes", REQ_NONCONCURRENT_DIAG, ReplyFailure(202), "Failed to process action."},
      {"Async+Health+Check", "", REQ_HEALTH_CHECK, Recorded("states/health_check"),
       "Adapter asynchronous health check was completed successfully!"},
      {"Async+Health+Check", "", REQ_HEALTH_CHECK, ReplyFailure(202), "Failed to perform an Asynchronous Health Check!"},
      {"Format+cache", "", REQ_FORMAT_CACHE, Recorded("states/format_cache"), nullptr},
      {"Format+cache", "", REQ_FORMAT_CACHE, FailureWith(5, 0xFFFD),
       "Couldn&#39;t format cache - the cache may contain data"},
      {"Format+cache", "", REQ_FORMAT_CACHE, FailureWith(5, 0xFFFE), "Failed to format cache."},
      {"Format+cache", "", REQ_FORMAT_CACHE, ReplyFailure(10002), "Invalid action, it does not support cache."},
      {"Reset+Battery+count", "Yes", REQ_RESET_BATTERY, Recorded("states/reset_battery"), nullptr},
      {"Reset+Battery+count", "Yes", REQ_RESET_BATTERY, ReplyFailure(10002), "Invalid action, it does not support cache."},
      {"Reset+Battery+count", "Yes", REQ_RESET_BATTERY, ReplyFailure(202), "Failed to reset battery."},
      {"Flash+All+Off", "", REQ_FLASH_ALL_OFF, Recorded("states/flash_all_off"), "All resources were successfuly flashed off."},
      {"Flash+All+Off", "", REQ_FLASH_ALL_OFF, ReplyFailure(208), "Some resources could still be flashing."},
      {"CDiagnostics", "Yes", REQ_CONCURRENT_DIAG, ReplyFailure(4070), nullptr},
      {"CDiagnostics", "Yes", REQ_CONCURRENT_DIAG, ReplyFailure(202), "Failed to process action."},
  };
  for (const Case& c : cases) {
    g_answers[Key(c.request)] = c.reply;
    // Done or refused, the action comes back to the view through a
    // redirect, which sends it no more.
    const std::string out = FollowRedirect(Act(c.action, c.answer));
    const std::string what = std::string(c.action) + (c.shown ? c.shown : " (no message)");
    EXPECT_EQ(SentCount(c.request), 1u) << what;
    EXPECT_EQ(g_sent[0].code, c.request) << what << ": the action goes before the view";
    ASSERT_GE(g_sent[0].fields.size(), 3u) << what;
    EXPECT_EQ(g_sent[0].fields[0], (Bytes{11, 0, 0, 0})) << what;
    if (c.shown) {
      EXPECT_TRUE(Has(out, c.shown)) << what << "\n" << out;
    }
    EXPECT_TRUE(Has(out, "Adapter view")) << what << ": the view follows";
    EXPECT_FALSE(Has(out, "Unavailable action.")) << what;
  }
  // The diagnostics carry the logger's wait budget.
  g_answers[Key(REQ_CONCURRENT_DIAG)] = ReplyFailure(202);
  Act("CDiagnostics", "Yes");
  ASSERT_EQ(g_sent[0].fields.size(), 4u);
  EXPECT_EQ(g_sent[0].fields[3].size(), 4u);
}

// The help link that page `pageId` makes in place for the failure of
// storbase's reply `name`, as the pages report a reply's failure.
std::string InPlaceSrnLink(const std::string& name, uint32_t pageId) {
  PageRun run(GetRequest("/ssa?pageid=" + std::to_string(pageId)));
  run.page.pageId = pageId;
  IpcMessage reply(0);
  const uint32_t status = Recorded(name)(reply);
  const RequestStatus failure = ReplyStatus(reply, status);
  run.page.AddSrnStatusMessage(&failure, 4072, kMessageError, kClassSrn);
  run.page.WriteMessagePage(0);
  return ShownSrnLink(run.Finish());
}

// The SRN of an action's failure is data beside the words of its message in
// the redirect's address: the page it lands on makes of it the help link
// that page makes in place.
TEST_F(AdapterActionsTest, AnSrnAfterTheRedirectIsTheHelpLinkOfThePageInPlace) {
  const std::string diagnostics = "Diagnostics ended in error. Error from Synchronous Health check - SRN: ";
  const struct {
    std::string query;  // the adapter view's
    uint32_t request;
    const char* reply;   // storbase's, with the SRN
    uint32_t landsOn;    // the page the redirect goes to
    const char* title;   // its title
    std::string words;   // the message up to the SRN
  } cases[] = {
      {kLocal + std::string("&action=NonCDiagnostics&answer=Yes"), REQ_NONCONCURRENT_DIAG, "faults/nonconcurrent_diagnostics_srn", 1,
       "Adapter view", diagnostics},
      {kLocal + std::string("&action=CDiagnostics&answer=Yes"), REQ_CONCURRENT_DIAG, "faults/concurrent_diagnostics_srn", 1,
       "Adapter view", diagnostics},
      // The view of tests/wiring.hw's sick adapter goes back to the adapter
      // list.
      {"&node=12&Local=1&adpsn=S0712012", REQ_ADAPTER_VIEW, "wiring/adapter_view_node12", 0, "Adapter list",
       "No response from Adapter at Node/SRN: 0/"},
  };
  g_answers[Key(REQ_ADAPTER_LIST)] = Recorded("wiring/adapter_list");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    g_answers[Key(c.request)] = Recorded(c.reply);
    const std::string shown = FollowRedirect(Run("pageid=1&prevpgId=0" + c.query));
    EXPECT_TRUE(Has(shown, std::string(" ") + c.title + "</h1>")) << shown;
    const std::string link = ShownSrnLink(shown, c.words);
    EXPECT_NE(link, "") << shown;
    EXPECT_EQ(link, InPlaceSrnLink(c.reply, c.landsOn));
  }
  // The link the adapter view makes in place, as it always has.
  EXPECT_EQ(InPlaceSrnLink("faults/nonconcurrent_diagnostics_srn", 1),
            "<a target=\"help\" href=\"help/ssasrn.htm#4A123\" onMouseOver=\"window.status='Display help for this SRN'; "
            "return true;\" onMouseOut=\"window.status='Adapter view'; return true;\" onClick='window.open( "
            "\"help/ssasrn.htm#4A123\", \"help\", \"toolbar=0,location=0,directories=0,menubar=1,resizable=1,"
            "scrollbars=1,width=600,height=400\")'>4A123</a>");
}

TEST_F(AdapterActionsTest, ConcurrentDiagnosticsShowTheLoggersAnswer) {
  // The logger's analysis of an error of this adapter: its rows are the
  // answer, not the view, under one header whose previous page is the
  // adapter view.
  g_answers[Key(REQ_CONCURRENT_DIAG)] = Recorded("logger/concurrent_diagnostics");
  std::string out = Act("CDiagnostics", "Yes");
  EXPECT_TRUE(Has(out, ">D2B35</a>")) << out;
  EXPECT_FALSE(Has(out, "Adapter view"));
  EXPECT_EQ(Count(out, "<html"), 1u) << out;
  EXPECT_EQ(Count(out, "name=\"CfgForm\""), 1u) << out;
  EXPECT_TRUE(Has(out, Hidden("pageid", "18"))) << out;
  EXPECT_TRUE(Has(out, Hidden("prevpgId", "1"))) << out;

  // Reports no logger wrote here, in the back-end's form (word by word, each
  // word followed by a line feed, without a NUL): twice this adapter's SRN,
  // another adapter's between.
  auto text = [](const std::string& report) {
    Bytes b;
    std::istringstream in(report);
    for (std::string word; in >> word;) {
      b.insert(b.end(), word.begin(), word.end());
      b.push_back('\n');
    }
    return b;
  };
  auto report = [&](const Bytes& t) {
    return Damaged("logger/concurrent_diagnostics", [=](recorded::Reply& r) { r.fields.at(1) = t; });
  };
  g_answers[Key(REQ_CONCURRENT_DIAG)] =
      report(text("14 Dec 2026 10:00:00|S0712011       |Adapter|SSA_HDW_ERROR|50001\n"
                  "14 Dec 2026 10:05:00|S0712021       |Adapter|SSA_HDW_ERROR|50002\n"
                  "15 Dec 2026 09:00:00|S0712011       |Adapter|SSA_HDW_ERROR|50001\n"));
  out = Act("CDiagnostics", "Yes");
  EXPECT_TRUE(Has(out, ">50001</a>")) << out;
  EXPECT_TRUE(Has(out, "<td align=right nowrap> 2</td>\n  <td nowrap> 14 Dec 2026</td>\n  <td nowrap> 10:00:00</td>\n"
                       "  <td nowrap> 15 Dec 2026</td>\n  <td nowrap> 09:00:00</td>"))
      << out;
  EXPECT_FALSE(Has(out, "50002")) << "another adapter's row";

  // The logger's outcome of the analysis: 2 (the recorded one, after a fix)
  // and, made here, 3 and 7 (no entries, flagged fixed); 1 with a report of
  // another adapter only, or with no text.
  auto outcome = [](uint8_t detail) {
    return Damaged("logger/concurrent_diagnostics_fixed", [=](recorded::Reply& r) { r.fields.at(0).at(4) = detail; });
  };
  const struct {
    Reply reply;
    const char* shown;
  } cases[] = {
      {report(text("14 Dec 2026 10:05:00|S0712021       |Adapter|SSA_HDW_ERROR|50002\n")),
       "Adapter concurrent diagnostics were completed successfully!"},
      {report(Bytes{'x'}), "Adapter concurrent diagnostics were completed successfully!"},
      {Recorded("logger/concurrent_diagnostics_fixed"), "Adapter concurrent diagnostics were completed successfully!"},
      {outcome(3), "Adapter concurrent diagnostics were completed successfully!"},
      {outcome(7), "Errors were flagged as fixed."},
  };
  for (const auto& c : cases) {
    g_answers[Key(REQ_CONCURRENT_DIAG)] = c.reply;
    out = FollowRedirect(Act("CDiagnostics", "Yes"));
    EXPECT_TRUE(Has(out, c.shown)) << c.shown << "\n" << out;
    EXPECT_TRUE(Has(out, "Adapter view")) << c.shown << ": the view follows";
    EXPECT_FALSE(Has(out, "50002"));
  }
}

TEST_F(AdapterActionsTest, ConfirmedActions) {
  // Without an answer: the confirmation page, nothing sent.
  for (const char* action : {"Switch+primary", "CDiagnostics", "NonCDiagnostics"}) {
    const std::string out = Act(action);
    EXPECT_TRUE(g_sent.empty()) << action;
    EXPECT_TRUE(Has(out, "<input type=submit name=\"answer\" value=\"Yes\">")) << action << out;
    EXPECT_TRUE(Has(out, Hidden("pageid", "1"))) << action;
  }
  EXPECT_TRUE(Has(Act("Switch+primary"), "Are you sure you want to switch primary ?"));
  // "No": the view, nothing sent.
  std::string out = Act("Switch+primary", "No");
  EXPECT_EQ(SentCount(REQ_SWITCH_PRIMARY), 0u);
  EXPECT_TRUE(Has(out, "Adapter view"));

  // "Yes" and done: a redirect to the adapter list; the request names the node.
  g_answers[Key(REQ_SWITCH_PRIMARY)] = Recorded("states/switch_primary");
  uint32_t result = 0;
  out = Act("Switch+primary", "Yes", &result);
  ASSERT_EQ(SentCount(REQ_SWITCH_PRIMARY), 1u);
  EXPECT_EQ(g_sent[0].fields.size(), 1u);
  EXPECT_EQ(g_sent[0].fields[0], (Bytes{11, 0, 0, 0}));
  EXPECT_TRUE(Has(out, "pageid=0")) << out;
  EXPECT_FALSE(Has(out, "Adapter view"));

  // Refused: the view again, through a redirect that does not switch again.
  g_answers[Key(REQ_SWITCH_PRIMARY)] = ReplyFailure(202);
  out = FollowRedirect(Act("Switch+primary", "Yes"));
  EXPECT_EQ(SentCount(REQ_SWITCH_PRIMARY), 1u);
  EXPECT_TRUE(Has(out, "Failed to switch adapter primary.")) << out;
  EXPECT_TRUE(Has(out, "Adapter view"));

  // A refresh after an action does not repeat it.
  g_answers[Key(REQ_FLASH_ALL_OFF)] = Recorded("states/flash_all_off");
  Act("Flash+All+Off");
  out = Act("Refresh");
  EXPECT_EQ(SentCount(REQ_FLASH_ALL_OFF), 0u);
  EXPECT_TRUE(Has(out, "Adapter view"));
}

// The configuration dump page ------------------------------------------------

// Node 11's configuration as storbase sent it, its adapter serial and every
// "RAID5A________K" replaced (no adapter sends such texts).
Reply ConfigReply(const std::string& serial, const std::string& raid5 = "RAID5A________K") {
  return Damaged("adapter_config", [=](recorded::Reply& r) {
    Bytes& f = r.fields.at(0);
    std::memset(f.data(), 0, 9);
    std::memcpy(f.data(), serial.data(), serial.size());
    const std::string from = "RAID5A________K";
    for (auto at = f.begin(); (at = std::search(at, f.end(), from.begin(), from.end())) != f.end(); at += 15)
      std::copy(raid5.begin(), raid5.end(), at);
  });
}

std::string FileText(const std::string& name) {
  std::string text;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

class DumpPageTest : public AdapterActionsTest {
 protected:
  InTempDir cwd;
};

TEST_F(DumpPageTest, DumpWritesTheFileAndShowsIt) {
  g_answers[Key(REQ_ADAPTER_CONFIG)] = ConfigReply("AB123456", "<b>&__________K");
  uint32_t result = 1;
  const std::string out = Act("Dump+Cfg", "", &result);
  EXPECT_EQ(result, 0u);
  const std::string file = FileText("AB123456.dat");
  ASSERT_FALSE(file.empty()) << "the file is named from the reply's serial";
  EXPECT_TRUE(Has(file, "\r\nNode:")) << file;
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < file.size(); ++i)
    if (file[i] == '\n') ++lf, crlf += i > 0 && file[i - 1] == '\r';
  EXPECT_EQ(lf, crlf) << "every line ends CR LF on disk";
  EXPECT_TRUE(Has(file, "<b>&__________K")) << "the file keeps the text raw";

  EXPECT_TRUE(Has(out, "<pre>\n")) << out;
  EXPECT_FALSE(Has(out, "\r\nNode:")) << "the page shows plain lines";
  EXPECT_TRUE(Has(out, "&lt;b&gt;&amp;__________K")) << "the page escapes it";
  EXPECT_FALSE(Has(out, "<b>&_"));
  EXPECT_TRUE(Has(out, "<b>AB123456</b>"));
  EXPECT_TRUE(Has(out, "Adapter configuration</h1>"));
  EXPECT_TRUE(Has(out, "<h2>DUMP</h2>"));
  EXPECT_TRUE(Has(out, Hidden("pageid", "19")));
  EXPECT_FALSE(Has(out, "Adapter view</h1>"));

  // View Cfg and a refresh of the dump page show the stored file again,
  // without asking the back-end; the view offers a new dump.
  const std::string stored = std::string("&node=11&Local=1&adpsn=AB123456");
  for (const std::string& query : {"pageid=1&prevpgId=0" + stored + "&action=View+Cfg", "pageid=19&prevpgId=1" + stored}) {
    g_sent.clear();
    const std::string view = Run(query, &result);
    EXPECT_EQ(result, 0u) << query;
    EXPECT_EQ(SentCount(REQ_ADAPTER_CONFIG), 0u) << query;
    EXPECT_TRUE(Has(view, "&lt;b&gt;&amp;__________K")) << query << view;
    EXPECT_TRUE(Has(view, "value=\"Dump Cfg\"")) << query;
  }
  // The view says which dump it shows: the time the file was saved.
  struct stat st {};
  ASSERT_EQ(stat("AB123456.dat", &st), 0);
  const std::string view = Run("pageid=1&prevpgId=0" + stored + "&action=View+Cfg", &result);
  EXPECT_TRUE(Has(view, "<td>Dump saved on " + DumpTimeText(st.st_mtime) + ".</td>")) << view;
  EXPECT_FALSE(Has(out, "Dump saved on")) << "a dump just saved is the one the file holds";
  EXPECT_FALSE(Has(out, "could not be saved"));
}

TEST_F(DumpPageTest, FailuresAndFallbacks) {
  // No file to view.
  uint32_t result = 0;
  std::string out = Act("View+Cfg", "", &result);
  EXPECT_TRUE(Has(out, "No adapter configuration file to view.")) << out;
  EXPECT_TRUE(Has(out, "Adapter view")) << "the view follows with the message";
  out = Run(std::string("pageid=19&prevpgId=1") + kLocal, &result);
  EXPECT_EQ(result, 6828u);
  EXPECT_TRUE(Has(out, "pageid=1")) << "back to the adapter view: " << out;

  // The back-end's failure.
  g_answers[Key(REQ_ADAPTER_CONFIG)] = ReplyFailure(202);
  out = Act("Dump+Cfg");
  EXPECT_TRUE(Has(out, "Unable to get the adapter configuration.")) << out;
  EXPECT_TRUE(Has(out, "Adapter view"));
  // A record shorter than its adapter part.
  g_answers[Key(REQ_ADAPTER_CONFIG)] = ReplyFields({Bytes(100, 'A')});
  EXPECT_TRUE(Has(Act("Dump+Cfg"), "Unable to get the adapter configuration."));

  // A read-only file is left as it is; the dump goes into the page.
  g_answers[Key(REQ_ADAPTER_CONFIG)] = Recorded("adapter_config");
  cwd.Write("S0712011.dat", "old dump\r\n");
  chmod("S0712011.dat", 0444);
  const time_t old = time(nullptr) - 86400;
  const struct timeval times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(utimes("S0712011.dat", times), 0);
  out = Act("Dump+Cfg");
  EXPECT_EQ(FileText("S0712011.dat"), "old dump\r\n");
  // The page says that its dump is not the stored one, why, and which the
  // stored one is.
  EXPECT_TRUE(Has(out, "warn.gif\" alt=\"WARNING\"")) << out;
  EXPECT_TRUE(Has(out, " This dump could not be saved and is shown here only: cannot write S0712011.dat: the file is "
                       "read-only. View Cfg shows the dump saved on " +
                           DumpTimeText(old) + ".</td>"))
      << out;
  EXPECT_TRUE(Has(out, "<pre>\n")) << out;
  EXPECT_TRUE(Has(out, "Node:"));
  EXPECT_FALSE(Has(out, "<pre>\n\n")) << "the page's dump has no opening empty line";

  // A serial in the reply that is no serial names no file.
  g_answers[Key(REQ_ADAPTER_CONFIG)] = ConfigReply("../abcde");
  out = Act("Dump+Cfg");
  EXPECT_TRUE(Has(out, "Node:")) << out;
  EXPECT_TRUE(FileText("../abcde.dat").empty());
  EXPECT_TRUE(Has(out, "<b>../abcde</b>"));
  EXPECT_TRUE(Has(out, "could not be saved and is shown here only: the serial in the reply is no adapter serial."))
      << out;
  // Nor is one taken from the query.
  g_sent.clear();
  out = Run("pageid=19&prevpgId=1&node=11&Local=1&adpsn=../abcde&action=Dump+Cfg", &result);
  EXPECT_EQ(result, 5006u);
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(DumpPageTest, AWorkingDirectoryThatIsGone) {
  // No file can be made where the pages run: the dump goes into the page.
  const std::string here = cwd.dir.path();
  ASSERT_EQ(rmdir(here.c_str()), 0);
  g_answers[Key(REQ_ADAPTER_CONFIG)] = Recorded("adapter_config");
  const std::string out = Act("Dump+Cfg");
  EXPECT_TRUE(Has(out, "<pre>\nMon") || Has(out, "<pre>\n")) << out;
  EXPECT_TRUE(Has(out, "Node:")) << out;
  EXPECT_TRUE(Has(out, "could not be saved and is shown here only: cannot write S0712011.dat: No such file or directory."))
      << out;
  EXPECT_FALSE(Has(out, "View Cfg shows")) << "there is no stored dump";
  mkdir(here.c_str(), 0700);
}

TEST(DumpCopy, ChunksAndLineEnds) {
  InTempDir cwd;
  struct Case {
    std::string file, shown;
  } cases[] = {
      {std::string(1024, 'x'), std::string(1024, 'x')},
      {std::string(1023, 'x') + "\r\n" + "y", std::string(1023, 'x') + "\ny"},
      {"a\rb\r", "a\rb\r"},
      {"<a>\r\n", "&lt;a&gt;\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    cwd.Write("copy.dat", c.file);
    PageRun run(GetRequest("/ssa"));
    FILE* f = std::fopen("copy.dat", "rb");
    ASSERT_NE(f, nullptr);
    const size_t before = run.output.size();
    CopyStreamToPage(f, run.page.Stream());
    run.page.Stream().flush();
    std::fclose(f);
    EXPECT_EQ(run.output.substr(before), c.shown) << c.file.size();
  }
}

}  // namespace

