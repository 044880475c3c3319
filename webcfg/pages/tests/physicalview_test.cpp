// The physical view and the all-resources list against recorded back-end
// replies.
#include <cstring>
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

// A loop record: the head, then port 1's entries and port 2's.
Bytes LoopRecord(uint32_t kind, uint32_t wrapped, const std::vector<Entry>& port1, const std::vector<Entry>& port2,
                 uint32_t state = 0) {
  Bytes b;
  U32(b, state);
  U32(b, kind);
  U32(b, wrapped);
  U32(b, static_cast<uint32_t>(port1.size()));
  U32(b, static_cast<uint32_t>(port2.size()));
  for (const auto* list : {&port1, &port2})
    for (const Entry& e : *list) b.insert(b.end(), e.b, e.b + le::kSize);
  return b;
}

Bytes TypeField(uint32_t type) {
  Bytes b;
  U32(b, type);
  return b;
}

const Entry kSelf = AdapterEntry("S0712011", 0x3130, 0);

// Six disks on a closed loop: D1 to D3 out of port 1, D6 to D4 back.
std::vector<Entry> Disks(int from, int to, uint32_t usage = 'A') {
  std::vector<Entry> list;
  for (int i = from; i <= to; ++i) {
    // 15 characters; the pages show the 5th to 12th: AC5000<nn>.
    const std::string serial = "0000AC5000" + std::to_string(10 + i) + "00D";
    list.push_back(DiskEntry(serial.c_str(), usage));
  }
  return list;
}

std::vector<Entry> With(Entry first, std::vector<Entry> rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

class PhysicalViewTest : public StandInPagesTest {
 protected:
  std::string View(const Bytes& a, const Bytes& b, const std::string& extra = "", uint32_t* result = nullptr) {
    g_answers[Key(REQ_PHYSICAL_VIEW)] = ReplyFields({a, b, TypeField(0x3130)});
    return Run(std::string("pageid=2&prevpgId=1") + kLocal + extra, result);
  }
};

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

TEST_F(PhysicalViewTest, AClosedLoopGoesOutOfPort1AndBackIntoPort2WithoutABreak) {
  std::vector<Entry> port1 = With(kSelf, Disks(1, 3)), port2 = With(kSelf, Disks(4, 6));
  port1[2] = DiskEntry("0000AC50001200K", 'K');           // an array member: no wrap
  port2[1].b[le::kStateFlag] = 2;                          // resource state set: no wrap
  const std::string out = View(LoopRecord(950, 0, port1, port2), LoopRecord(950, 0, {kSelf}, {kSelf}));
  const size_t d1 = out.find("AC500011"), d3 = out.find("AC500013"), d6 = out.find("AC500016"),
               d4 = out.find("AC500014");
  ASSERT_NE(d1, std::string::npos) << out;
  EXPECT_LT(d1, d3);
  EXPECT_LT(d3, d6);
  EXPECT_LT(d6, d4);
  EXPECT_FALSE(Has(out, ">Break")) << out;
  EXPECT_EQ(Count(out, "&wrap=1"), 4u) << out;
  EXPECT_FALSE(Has(out, "disksn=0000AC50001400D&wrap=1"));
  EXPECT_TRUE(Has(out, "pageid=6&prevpgId=2&node=11&Local=1&adpsn=S0712011&disksn=0000AC50001100D&wrap=1"));
  // Network B holds only the adapter.
  EXPECT_TRUE(Has(out, "<b>Empty</b>")) << out;
  EXPECT_EQ(Count(out, "<td nowrap> <b>A1</b></td>"), 1u);
  EXPECT_EQ(Count(out, "<td nowrap> <b>B2</b></td>"), 1u);
  // A closed loop offers no reset of service mode.
  EXPECT_FALSE(Has(out, "value=\"Reset service mode\""));
}

TEST_F(PhysicalViewTest, AnOpenLoopShowsItsBreakAndOnlyTheDisksBesideItMayBeWrapped) {
  const struct {
    uint32_t wrapped;
    const char* text;
  } rows[] = {{3, "Break, at least 3 resources wrapped"}, {1, "Break, at least 1 resource wrapped"}, {0, "<b>Break</b>"}};
  for (const auto& row : rows) {
    const std::string out =
        View(LoopRecord(960, row.wrapped, With(kSelf, Disks(1, 3)), With(kSelf, Disks(4, 5))),
             LoopRecord(950, 0, {kSelf}, {kSelf}));
    EXPECT_TRUE(Has(out, row.text)) << out;
    EXPECT_EQ(Count(out, "&wrap=1"), 2u);
    EXPECT_TRUE(Has(out, "disksn=0000AC50001300D&wrap=1"));
    EXPECT_TRUE(Has(out, "disksn=0000AC50001500D&wrap=1"));
    // Break row between port 1's last disk and port 2's far end.
    EXPECT_LT(out.find("AC500013"), out.find("Break"));
    EXPECT_LT(out.find("Break"), out.find("AC500015"));
    EXPECT_TRUE(Has(out, "value=\"Reset service mode\"")) << out;
    EXPECT_TRUE(Has(out, "Reset takes up to 1 min."));
  }
}

TEST_F(PhysicalViewTest, AFastWriteDiskLinksToTheResourceItCaches) {
  Entry fw = DiskEntry("0000AC50001700D", 'E');
  std::memcpy(fw.b + le::kCachedName, "RAID5A________C", 15);
  plat::StoreLE32(fw.b + le::kCachedUsage, 'C');
  fw.b[le::kPfa] = 1;
  std::memcpy(fw.b + le::kLocation, "E1", 2);
  fw.b[le::kLink] = 7;
  const std::string out = View(LoopRecord(950, 0, {kSelf, fw}, {kSelf}), LoopRecord(950, 0, {kSelf}, {kSelf}));
  EXPECT_EQ(Count(out, "rowspan=2>"), 6u) << out;
  EXPECT_TRUE(Has(out, "<td align=center nowrap bgcolor=#00FF00>")) << out;
  EXPECT_TRUE(Has(out, "pageid=5&prevpgId=2&node=11&Local=1&adpsn=S0712011&filter=C&arrname=")) << out;
  EXPECT_TRUE(Has(out, ">RAID5A</a>"));
  EXPECT_TRUE(Has(out, "pfasmall.gif"));
  EXPECT_TRUE(Has(out, "E1 - 7"));
  EXPECT_TRUE(Has(out, "4.5 GB"));
}

TEST_F(PhysicalViewTest, ARemoteAdapterTellsItsPortsAndItsTexts_AreEscaped) {
  const Entry remote = AdapterEntry("S07<'b>", 0x3035, 16);
  Entry disk = DiskEntry("0000AC5<x>1100D", 'A');
  const std::string out = View(LoopRecord(950, 0, {kSelf, remote, disk}, {kSelf}), LoopRecord(950, 0, {kSelf}, {kSelf}));
  EXPECT_TRUE(Has(out, "In: B2, Out: B1")) << out;
  EXPECT_TRUE(Has(out, "Ssassczd.gif"));
  EXPECT_FALSE(Has(out, "S07<'b>"));
  EXPECT_TRUE(Has(out, "S07&lt;&#39;b&gt;"));
  // Another type than the viewed adapter's shows the serial in red.
  EXPECT_TRUE(Has(out, "<font color=red>S07&lt;"));
  EXPECT_FALSE(Has(out, "<x>"));
}

TEST_F(PhysicalViewTest, AMissingLoopDrawsItsRowADamagedOneFailsThePage) {
  Bytes invalidSic(20 + le::kSize, 0);  // the record of a SIC that cannot be read
  plat::StoreLE32(invalidSic.data(), 712);
  const struct {
    Bytes a, b;
    size_t unable;
  } missing[] = {{Bytes{}, LoopRecord(950, 0, {kSelf}, {kSelf}), 1}, {Bytes{}, invalidSic, 1}, {Bytes{}, Bytes{}, 2}};
  for (const auto& row : missing) {
    uint32_t result = 1;
    const std::string out = View(row.a, row.b, "", &result);
    EXPECT_EQ(result, 0u) << out;
    EXPECT_EQ(Count(out, "Unable to get resources."), row.unable) << out;
    EXPECT_TRUE(Has(out, "<td nowrap> <b>B2</b></td>"));
  }
  Bytes truncated = LoopRecord(950, 0, With(kSelf, Disks(1, 3)), {kSelf});
  truncated.resize(truncated.size() - 10);
  const struct {
    Bytes a, b;
  } damaged[] = {{truncated, Bytes{}}, {LoopRecord(950, 0, {kSelf}, {kSelf}), Bytes{1, 2, 3}}};
  for (const auto& row : damaged) {
    uint32_t result = 1;
    const std::string out = View(row.a, row.b, "", &result);
    EXPECT_EQ(result, 6822u) << out;
    EXPECT_FALSE(Has(out, "Unable to get resources.")) << out;
    EXPECT_FALSE(Has(out, "<b>B2</b>")) << out;
    EXPECT_TRUE(Has(out, "&Error=4216")) << out;  // the message page, with the view's message
  }
}

TEST_F(PhysicalViewTest, ResetServiceModeIsSentOnceAndARefreshDoesNotRepeatIt) {
  g_answers[Key(REQ_RESET_SERVICE_MODE)] = ReplyFields({});
  const Bytes open = LoopRecord(960, 1, With(kSelf, Disks(1, 2)), {kSelf});
  View(open, open, "&action=Reset%20service%20mode");
  EXPECT_EQ(SentCount(REQ_RESET_SERVICE_MODE), 1u);
  EXPECT_EQ(SentCount(REQ_PHYSICAL_VIEW), 1u);
  ASSERT_EQ(g_sent[0].code, static_cast<uint32_t>(REQ_RESET_SERVICE_MODE));
  EXPECT_EQ(g_sent[0].fields.size(), 3u);
  g_sent.clear();
  const std::string out = View(open, open, "&action=Refresh");
  EXPECT_EQ(SentCount(REQ_RESET_SERVICE_MODE), 0u);
  EXPECT_FALSE(Has(out, "name=\"action\"\n       value=\"Reset service mode\"")) << out;
  // From another site's page nothing is sent.
  g_sent.clear();
  g_answers[Key(REQ_PHYSICAL_VIEW)] = ReplyFields({open, open, TypeField(0x3130)});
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

Bytes Block(const char* serial, const std::vector<ResourceBytes>& records) {
  Bytes b(9, 0);
  std::memcpy(b.data(), serial, std::strlen(serial));
  U32(b, static_cast<uint32_t>(records.size()));
  for (const ResourceBytes& r : records) b.insert(b.end(), r.bytes, r.bytes + sizeof r.bytes);
  return b;
}

Reply AllResources(const std::vector<Bytes>& blocks) {
  Bytes count, joined;
  U32(count, static_cast<uint32_t>(blocks.size()));
  for (const Bytes& b : blocks) joined.insert(joined.end(), b.begin(), b.end());
  return ReplyFields({count, joined});
}

ResourceBytes Raid(const char* name) { return ResourceBytes(name, 'K', 'K', '*'); }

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

TEST_F(AllResourcesTest, ColumnsFollowTheFilter) {
  ResourceBytes attached("0000AC50001700D", 'D', 'C', ')');
  attached.Set(rec::resource::kDiskNumber, 10);
  std::memcpy(attached.bytes + rec::resource::kDriveLetters, "F,G", 3);
  ResourceBytes dormant("OLDR5__________", 'K', 'X', 'G'), inUse("BUSYR5_________", 'K', 'X', 'F');
  const struct {
    char filter;
    std::vector<Bytes> blocks;
    std::vector<std::string> present, absent;
  } rows[] = {
      {'K',
       {Block("S0712011", {Raid("R1"), Raid("R2"), Raid("R3")}), Block("S0712012", {}),
        Block("S0712013", {Raid("R4"), Raid("R5"), Raid("R6")})},
       {"Resource name", "colspan=6>", "rowspan=3 nowrap> S0712011", "rowspan=3 nowrap> S0712013", "<a>R5</a>",
        "<b>Size</b>", "RAID 5"},
       {"S0712012", "Serial number"}},
      {'C',
       {Block("S0712011", {attached}), Block("S0712012", {attached})},
       {"Resource number", "Drive Letter(s)", "0Ah", "F,G", "colspan=8>", "<a>AC500017</a>"},
       {"Resource name"}},
      {'X', {Block("S0712011", {dormant, inUse})}, {"<a>OLDR5</a>"}, {"<a>BUSYR5</a>", "<b>Size</b>", "<b>Type</b>"}},
  };
  for (const auto& row : rows) {
    g_answers[Key(REQ_ALL_RESOURCES)] = AllResources(row.blocks);
    g_sent.clear();
    const std::string out = Run(std::string("pageid=23&prevpgId=0&filter=") + row.filter);
    for (const std::string& part : row.present) EXPECT_TRUE(Has(out, part)) << row.filter << ": " << part << "\n" << out;
    for (const std::string& part : row.absent) EXPECT_FALSE(Has(out, part)) << row.filter << ": " << part;
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].fields, std::vector<Bytes>({Bytes{static_cast<uint8_t>(row.filter), 0, 0, 0}}));
  }
}

TEST_F(AllResourcesTest, NothingToListAndDamagedBlocks) {
  g_answers[Key(REQ_ALL_RESOURCES)] = AllResources({Block("S0712011", {}), Block("S0712012", {})});
  EXPECT_TRUE(Has(Run("pageid=23&prevpgId=0&filter=K"), "<tr>no resources</tr>"));
  Bytes cut = Block("S0712011", {Raid("R1")});
  cut.resize(cut.size() - 1);
  g_answers[Key(REQ_ALL_RESOURCES)] = AllResources({cut});
  uint32_t result = 0;
  const std::string out = Run("pageid=23&prevpgId=0&filter=K", &result);
  EXPECT_EQ(result, 6822u);
  EXPECT_TRUE(Has(out, "Error")) << out;
}

}  // namespace
