// The physical view and the all-resources list against storbase's replies
// recorded on the default system, on it made to fail and on tests/states.hw
// (failures and damaged replies are made here).
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/requests.h"
#include "standinbackend.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/physicalview.h"

namespace {

using namespace standin;
namespace le = loopentry;

struct Entry {
  uint8_t b[le::kSize] = {};
};

Entry AdapterEntry(const char* serial, uint32_t type, uint8_t link) {
  Entry e;
  e.b[le::kKind] = 'Z';
  e.b[le::kLink] = link;
  plat::StoreLE32(e.b + le::kLocation, type);
  std::memcpy(e.b + le::kSerial, serial, std::strlen(serial));
  return e;
}

Entry DiskEntry(const char* serial, uint32_t usage, char status = 41, uint8_t slot = 255) {
  Entry e;
  e.b[le::kKind] = '[';
  e.b[le::kLink] = slot;
  plat::StoreLE32(e.b + le::kUsage, usage);
  plat::StoreLEFloat(e.b + le::kCapacity, 4.5e9f);
  std::memcpy(e.b + le::kSerial, serial, std::strlen(serial));
  e.b[le::kStatus] = static_cast<uint8_t>(status);
  return e;
}

TEST(LoopTexts, UsageColours) {
  const struct {
    uint32_t usage;
    const char* colour;
  } rows[] = {{2, "#808080"}, {'A', "#00FFFF"}, {'B', "#FFFFFF"}, {'U', "#FFFFFF"}, {'Z', "#FFFFFF"},
              {'C', "#00FF00"}, {'V', "#C0C0C0"}, {'W', "#FF0000"}, {'Y', "#FFFF00"}, {'K', ""}, {1, ""}};
  for (const auto& row : rows) EXPECT_STREQ(UsageColour(row.usage), row.colour) << row.usage;
}

TEST(LoopTexts, AdapterImages) {
  const struct {
    uint32_t type;
    int link;  // -1: no entry
    const char* image;
  } rows[] = {{0x3035, 0, "Ssasscza.gif"},  {0x3130, 0, "SsaSadpa.gif"},  {0x3035, 1, "Ssassczb.gif"},
              {0x3130, 15, "SsaSadpb.gif"}, {0x3035, 16, "Ssassczd.gif"}, {0x3130, 31, "SsaSadpd.gif"},
              {0x3035, 32, "Ssasscz.gif"},  {0x3130, 255, "SsaSadp.gif"}, {0x3035, -1, "Ssasscz.gif"},
              {0x3130, -1, "SsaSadp.gif"}};
  for (const auto& row : rows) {
    const Entry e = AdapterEntry("X", row.type, static_cast<uint8_t>(row.link < 0 ? 0 : row.link));
    EXPECT_STREQ(AdapterImageName(row.type, row.link < 0 ? nullptr : e.b), row.image) << row.type << " " << row.link;
  }
}

TEST(LoopTexts, EntryStatus) {
  PageRun run(GetRequest("/ssa?pageid=2"));
  const struct {
    uint8_t status, progress, failure;
    const char* text;
  } rows[] = {
      {44, 0xF6, 0, "Online (rebuilding) -10%"},
      {44, 30, 0, "Online (rebuilding) 30%"},
      {40, 0, 0, "<font color=#ff0000>"},
      {41, 0, 1, " (<font color=#ff0000>Failed</font>)"},
      {41, 0, 2, " (<font color=#ff0000>Power</font>)"},
  };
  for (const auto& row : rows) {
    Entry e = DiskEntry("X", 'A', static_cast<char>(row.status));
    e.b[le::kProgress] = row.progress;
    e.b[le::kFailure] = row.failure;
    EXPECT_TRUE(Has(LoopEntryStatusText(run.page, e.b, 0), row.text)) << LoopEntryStatusText(run.page, e.b, 0);
  }
}

class PhysicalViewTest : public StandInPagesTest {
 protected:
  std::string View(const Reply& reply, const std::string& extra = "", uint32_t* result = nullptr) {
    g_answers[Key(REQ_PHYSICAL_VIEW)] = reply;
    return Run(std::string("pageid=2&prevpgId=1") + kLocal + extra, result);
  }
};

// The default system's node 11: network A goes from A1 through D01 to D08,
// B1, then D09 to D16 and back; network B likewise.
TEST_F(PhysicalViewTest, AClosedLoopGoesOutOfPort1AndBackIntoPort2WithoutABreak) {
  const std::string out = View(Recorded("physical_view"));
  const size_t d1 = out.find(">00000100<"), d8 = out.find(">00000800<"), b1 = out.find("S0712021"),
               d9 = out.find(">00000900<"), d16 = out.find(">00001000<");
  ASSERT_NE(d1, std::string::npos) << out;
  EXPECT_TRUE(d1 < d8 && d8 < b1 && b1 < d9 && d9 < d16) << out;
  EXPECT_FALSE(Has(out, ">Break")) << out;
  // Every disk may be wrapped but the arrays' members and D07, under the
  // fast-write resource: D08 to D16 and D21 to D32.
  EXPECT_EQ(Count(out, "&wrap=1"), 21u) << out;
  EXPECT_FALSE(Has(out, "disksn=ACD00000010000D&wrap=1"));
  EXPECT_FALSE(Has(out, "disksn=ACD00000070000D&wrap=1"));
  EXPECT_TRUE(Has(out, "pageid=6&prevpgId=2&node=11&Local=1&adpsn=S0712011&disksn=ACD00000080000D&wrap=1"));
  EXPECT_EQ(Count(out, "<td nowrap> <b>A1</b></td>"), 1u);
  EXPECT_EQ(Count(out, "<td nowrap> <b>B2</b></td>"), 1u);
  EXPECT_TRUE(Has(out, "DRW1 - 7")) << "D07's enclosure and slot";
  EXPECT_TRUE(Has(out, "9.1 GB"));
  // A closed loop offers no reset of service mode.
  EXPECT_FALSE(Has(out, "value=\"Reset service mode\""));
}

// Network A of the default system opened by a link down before position 5,
// and by D13 wrapped: only the disks beside the break may be wrapped, and
// the array members beside it may not.
TEST_F(PhysicalViewTest, AnOpenLoopShowsItsBreakAndOnlyTheDisksBesideItMayBeWrapped) {
  const struct {
    const char* reply;
    const char* text;
    std::vector<const char*> wrappable;  // on network A
  } rows[] = {{"faults/physical_view_open", "<b>Break</b>", {}},
              {"faults/physical_view_wrapped", "Break, at least 1 resource wrapped", {"ACD000000E0000D"}}};
  for (const auto& row : rows) {
    const std::string out = View(Recorded(row.reply));
    EXPECT_TRUE(Has(out, row.text)) << row.reply << out;
    EXPECT_EQ(Count(out, "&wrap=1"), 12u + row.wrappable.size()) << row.reply;
    for (const char* disk : row.wrappable) EXPECT_TRUE(Has(out, std::string("disksn=") + disk + "&wrap=1")) << disk;
    EXPECT_TRUE(Has(out, "value=\"Reset service mode\"")) << out;
    EXPECT_TRUE(Has(out, "Reset takes up to 1 min."));
  }
  // The break row stands between port 1's last disk and port 2's far end.
  const std::string out = View(Recorded("faults/physical_view_open"));
  EXPECT_LT(out.find(">00000400<"), out.find("Break"));
  EXPECT_LT(out.find("Break"), out.find(">00001000<"));
}

// The disk of a fast-write resource, which no simulated adapter lists as
// used by 'E' with a disk it caches, nor with a predicted failure: D07's
// entry made so.
TEST_F(PhysicalViewTest, AFastWriteDiskLinksToTheResourceItCaches) {
  const size_t d07 = 7;
  g_answers[Key(REQ_PHYSICAL_VIEW)] = Damaged("physical_view", [](recorded::Reply& r) {
    uint8_t* e = &r.fields.at(0).at(20 + le::kSize * d07);
    plat::StoreLE32(e + le::kUsage, 'E');
    std::memcpy(e + le::kCachedName, "RAID5A________C", 15);
    plat::StoreLE32(e + le::kCachedUsage, 'C');
    e[le::kPfa] = 1;
  });
  const std::string out = Run(std::string("pageid=2&prevpgId=1") + kLocal);
  EXPECT_EQ(Count(out, "rowspan=2>"), 6u) << out;
  EXPECT_TRUE(Has(out, "<td align=center nowrap bgcolor=#00FF00>")) << out;
  EXPECT_TRUE(Has(out, "pageid=5&prevpgId=2&node=11&Local=1&adpsn=S0712011&filter=C&arrname=")) << out;
  EXPECT_TRUE(Has(out, ">RAID5A</a>"));
  EXPECT_TRUE(Has(out, "pfasmall.gif"));
  EXPECT_TRUE(Has(out, "DRW1 - 7"));
}

// Node 12 of the default system: its loop holds C1, a level "04" adapter
// of SERVER3, after A2's port 1 walk.
TEST_F(PhysicalViewTest, ARemoteAdapterTellsItsPortsAndItsTextsAreEscaped) {
  g_answers[Key(REQ_PHYSICAL_VIEW)] = Recorded("faults/physical_view_node12");
  std::string out = Run("pageid=2&prevpgId=1&node=12&Local=1&adpsn=S0712012");
  EXPECT_TRUE(Has(out, "In: A1, Out: A2")) << out;
  // Another type than the viewed adapter's shows the serial in red.
  EXPECT_TRUE(Has(out, "<font color=red>S0712031"));
  // Texts no adapter sends stay text: C1's serial and a disk's made so.
  g_answers[Key(REQ_PHYSICAL_VIEW)] = Damaged("faults/physical_view_node12", [](recorded::Reply& r) {
    std::memcpy(&r.fields.at(0).at(20 + le::kSize * 5 + le::kSerial), "S07<'b>", 8);
    std::memcpy(&r.fields.at(0).at(20 + le::kSize * 6 + le::kSerial), "ACD00<x>250000D", 15);
  });
  out = Run("pageid=2&prevpgId=1&node=12&Local=1&adpsn=S0712012");
  EXPECT_FALSE(Has(out, "S07<'b>"));
  EXPECT_TRUE(Has(out, "S07&lt;&#39;b&gt;")) << out;
  EXPECT_FALSE(Has(out, "<x>"));
}

TEST_F(PhysicalViewTest, AMissingLoopDrawsItsRowADamagedOneFailsThePage) {
  // Network A's record empty, and network B's whole or of a SIC that cannot
  // be read (state 712, no entries past the adapter's) or empty too.
  const std::function<void(recorded::Reply&)> missing[] = {
      [](recorded::Reply& r) { r.fields[0].clear(); },
      [](recorded::Reply& r) {
        r.fields[0].clear();
        r.fields[1].assign(20 + le::kSize, 0);
        plat::StoreLE32(r.fields[1].data(), 712);
      },
      [](recorded::Reply& r) { r.fields[0].clear(), r.fields[1].clear(); },
  };
  const size_t unable[] = {1, 1, 2};
  for (size_t i = 0; i < std::size(missing); ++i) {
    uint32_t result = 1;
    const std::string out = View(Damaged("physical_view", missing[i]), "", &result);
    EXPECT_EQ(result, 0u) << out;
    EXPECT_EQ(Count(out, "Unable to get resources."), unable[i]) << out;
    EXPECT_TRUE(Has(out, "<td nowrap> <b>B2</b></td>"));
  }
  // Cut short, or a network's record of three bytes.
  const std::function<void(recorded::Reply&)> damaged[] = {
      [](recorded::Reply& r) { r.fields[0].resize(r.fields[0].size() - 10), r.fields[1].clear(); },
      [](recorded::Reply& r) { r.fields[1] = {1, 2, 3}; },
  };
  for (const auto& damage : damaged) {
    uint32_t result = 1;
    const std::string out = View(Damaged("physical_view", damage), "", &result);
    EXPECT_EQ(result, 6822u) << out;
    EXPECT_FALSE(Has(out, "Unable to get resources.")) << out;
    EXPECT_FALSE(Has(out, "<b>B2</b>")) << out;
    EXPECT_TRUE(Has(out, "&Error=4216")) << out;  // the message page, with the view's message
  }
}

TEST_F(PhysicalViewTest, ResetServiceModeIsSentOnceAndARefreshDoesNotRepeatIt) {
  g_answers[Key(REQ_RESET_SERVICE_MODE)] = Recorded("faults/reset_service_mode");
  View(Recorded("faults/physical_view_wrapped"), "&action=Reset%20service%20mode");
  EXPECT_EQ(SentCount(REQ_RESET_SERVICE_MODE), 1u);
  EXPECT_EQ(SentCount(REQ_PHYSICAL_VIEW), 1u);
  ASSERT_EQ(g_sent[0].code, static_cast<uint32_t>(REQ_RESET_SERVICE_MODE));
  EXPECT_EQ(g_sent[0].fields.size(), 3u);
  g_sent.clear();
  const std::string out = View(Recorded("faults/physical_view_wrapped"), "&action=Refresh");
  EXPECT_EQ(SentCount(REQ_RESET_SERVICE_MODE), 0u);
  EXPECT_FALSE(Has(out, "name=\"action\"\n       value=\"Reset service mode\"")) << out;
  // From another site's page nothing is sent.
  g_sent.clear();
  Run(std::string("pageid=2&prevpgId=1") + kLocal + "&action=Reset%20service%20mode", nullptr,
      "Origin: http://evil.example\r\n");
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(PhysicalViewTest, ABackEndFailureIsShownOnTheMessagePage) {
  g_answers[Key(REQ_PHYSICAL_VIEW)] = ReplyFailure(202);
  uint32_t result = 0;
  Run(std::string("pageid=2&prevpgId=1") + kLocal, &result);
  EXPECT_EQ(result, 202u);
}

// All resources ------------------------------------------------------------

using AllResourcesTest = StandInPagesTest;

TEST_F(AllResourcesTest, FiltersThatListNothingAreRefused) {
  for (const char* filter : {"&filter=D", "&filter=d", "&filter=%5B", "&filter=1", ""}) {
    g_sent.clear();
    uint32_t result = 0;
    const std::string out = Run(std::string("pageid=23&prevpgId=0") + filter, &result);
    EXPECT_EQ(result, 4402u) << filter;
    EXPECT_TRUE(Has(out, "Error=Error%2c%20the%20filter%20does%20not%20exist")) << out;
    EXPECT_TRUE(g_sent.empty());
  }
}

// The default system's RAID-5 arrays, one on each node; tests/states.hw's
// attached array and disk with their drive letters and NVRAM entries.
TEST_F(AllResourcesTest, ColumnsFollowTheFilter) {
  const struct {
    char filter;
    const char* reply;
    std::vector<std::string> present, absent;
  } rows[] = {
      {'K',
       "all_resources_K",
       {"Resource name", "colspan=6>", "rowspan=1 nowrap> S0712011", "rowspan=1 nowrap> S0712012", "<a>RAID5A</a>",
        "<a>RAID5B</a>", "<b>Size</b>", "RAID 5"},
       {"Serial number", "Drive Letter(s)"}},
      {'C',
       "states/all_resources_C",
       {"Resource number", "Drive Letter(s)", "> 0Ah</td>", "> 07h</td>", "nowrap> F</td>", "nowrap> H</td>",
        "<a>00019000</a>", "<a>FAST5</a>", "rowspan=2 nowrap> S0712011"},
       {}},
      {'X', "states/all_resources_X", {"<a>OLDRAID5</a>"}, {"<a>NEWRAID5</a>", "Drive Letter(s)"}},
  };
  for (const auto& row : rows) {
    g_answers[Key(REQ_ALL_RESOURCES)] = Recorded(row.reply);
    g_sent.clear();
    const std::string out = Run(std::string("pageid=23&prevpgId=0&filter=") + row.filter);
    for (const std::string& part : row.present) EXPECT_TRUE(Has(out, part)) << row.filter << ": " << part << "\n" << out;
    for (const std::string& part : row.absent) EXPECT_FALSE(Has(out, part)) << row.filter << ": " << part;
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].fields, std::vector<Bytes>({Bytes{static_cast<uint8_t>(row.filter), 0, 0, 0}}));
  }
}

TEST_F(AllResourcesTest, NothingToListAndDamagedBlocks) {
  // No adapter of the default system has 'T' resources.
  g_answers[Key(REQ_ALL_RESOURCES)] = Recorded("all_resources_T");
  EXPECT_TRUE(Has(Run("pageid=23&prevpgId=0&filter=T"), "<tr>no resources</tr>"));
  g_answers[Key(REQ_ALL_RESOURCES)] = Damaged("all_resources_K", [](recorded::Reply& r) { r.fields[1].pop_back(); });
  uint32_t result = 0;
  const std::string out = Run("pageid=23&prevpgId=0&filter=K", &result);
  EXPECT_EQ(result, 6822u);
  EXPECT_TRUE(Has(out, "Error")) << out;
}

}  // namespace
