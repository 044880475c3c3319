// The explorer: the snapshot request its query makes, and the tree drawn from
// storbase's snapshots recorded on the default system and on tests/pools.hw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/explorer.h"
#include "base/records.h"
#include "pagefixtures.h"
#include "recordedreplies.h"
#include "platform/bytes.h"

namespace {

ExplorerTree RequestOf(const std::string& query, uint32_t* used = nullptr) {
  PageRun run(GetRequest("/ssa?pageid=30" + query));
  uint8_t body[explorer::kRequestSize] = {};
  BuildExplorerRequest(run.page, body);
  ExplorerTree tree;
  EXPECT_TRUE(ParseExplorerRequest(body, sizeof body, tree)) << query;
  if (used != nullptr) {
    *used = 4;
    for (const ExplorerAdapterEntry& a : tree.adapters) {
      *used += explorer::kAdapterEntry;
      for (const ExplorerFilterEntry& f : a.filters) {
        *used += explorer::kFilterEntry;
        std::vector<const std::vector<ExplorerItemEntry>*> open = {&f.items};
        while (!open.empty()) {
          const auto* items = open.back();
          open.pop_back();
          for (const ExplorerItemEntry& i : *items) {
            *used += explorer::kItemEntry;
            open.push_back(&i.children);
          }
        }
      }
    }
  }
  return tree;
}

std::string Letters(const ExplorerAdapterEntry& a) {
  std::string s;
  for (const ExplorerFilterEntry& f : a.filters) s += f.letter;
  return s;
}

}  // namespace

TEST(ExplorerRequest, TheQueryNamesTheOpenBranches) {
  EXPECT_TRUE(RequestOf("").adapters.empty());

  ExplorerTree two = RequestOf("&adp=S0712011&filter=C&filter=Y&adp=S0712012");
  ASSERT_EQ(two.adapters.size(), 2u);
  EXPECT_EQ(std::string(two.adapters[0].serial, 8), "S0712011");
  EXPECT_EQ(Letters(two.adapters[0]), "CY");
  EXPECT_EQ(Letters(two.adapters[1]), "CY") << "the same filters open under every adapter";

  ExplorerTree skipped = RequestOf("&adp=S0712011&filter=5&filter=&filter=K&filter=%5B");
  EXPECT_EQ(Letters(skipped.adapters[0]), "K[");

  ExplorerTree items = RequestOf("&adp=S0712011&filter=C&C_0=DISK0&C_2=DISK2&C_2_1=PART&C_x=9");
  const auto& c = items.adapters[0].filters[0].items;
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].value, "DISK0");
  EXPECT_EQ(c[1].value, "DISK2");
  ASSERT_EQ(c[1].children.size(), 1u);
  EXPECT_EQ(c[1].children[0].value, "PART");

  ExplorerTree empty = RequestOf("&adp=&adp=S0712011");
  EXPECT_TRUE(empty.adapters.empty()) << "the first empty adp ends the list";

  // Values longer than their fields keep their first bytes only.
  ExplorerTree longer = RequestOf("&adp=S0712011XYZ&filter=K&K_0=ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_EQ(std::string(longer.adapters[0].serial, 8), "S0712011");
  EXPECT_EQ(longer.adapters[0].filters[0].items[0].value, "ABCDEFGHIJKLMNOP");
}

TEST(ExplorerRequest, LargeItemNumbersCostNoMoreThanSmallOnes) {
  // The items named are taken in ascending order of their numbers, however
  // far apart the numbers are.
  ExplorerTree tree =
      RequestOf("&adp=S0712011&filter=K&K_4294967295=LAST&K_100000000=MIDDLE&K_0=FIRST&K_4294967296=NONE"
                "&K_100000000_4294967295=INNER");
  const auto& k = tree.adapters[0].filters[0].items;
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].value, "FIRST");
  EXPECT_EQ(k[1].value, "MIDDLE");
  EXPECT_EQ(k[2].value, "LAST");
  ASSERT_EQ(k[1].children.size(), 1u);
  EXPECT_EQ(k[1].children[0].value, "INNER");
}

TEST(ExplorerRequest, EntriesStopWhereTheBodyWouldOverflow) {
  // An adapter entry is added while the size is below 1135: the 67th at
  // 1126, and none at 1143.
  std::string many;
  for (int i = 0; i < 80; ++i) many += "&adp=A" + std::to_string(1000000 + i);
  uint32_t used = 0;
  ExplorerTree tree = RequestOf(many, &used);
  EXPECT_EQ(tree.adapters.size(), 67u);
  EXPECT_EQ(used, 4u + 67 * 17);

  // Items: each is 24 bytes and is added while the size is below 1128.
  std::string items = "&adp=S0712011&filter=K";
  for (int i = 0; i < 60; ++i) items += "&K_" + std::to_string(i) + "=R" + std::to_string(i);
  tree = RequestOf(items, &used);
  EXPECT_LE(used, explorer::kRequestSize);
  EXPECT_GT(used, explorer::kRequestSize - explorer::kItemEntry);
  EXPECT_EQ(tree.adapters[0].filters[0].items.size(), (explorer::kRequestSize - 4 - 17 - 9) / 24);
}

namespace {

// A recorded snapshot, written record by record.
class Snapshot {
 public:
  explicit Snapshot(uint32_t nodes) { U32(nodes); }
  size_t Adapter(const char* serial, uint32_t node, uint32_t level) {
    size_t at = Record(explorer::kAdapterRecord);
    std::memcpy(&bytes[at + rec::kSerialNumber], serial, 8);
    plat::StoreLE32(&bytes[at + rec::kLocalInfo], 1);
    plat::StoreLE32(&bytes[at + rec::kLevelCode], level);
    plat::StoreLE32(&bytes[at + explorer::kAdapterNodeNumber], node);
    return at;
  }
  size_t Filter(char letter) {
    size_t at = Record(explorer::kFilterRecord);
    bytes[at] = static_cast<uint8_t>(letter);
    return at;
  }
  size_t Item(const char* serial, uint32_t type, uint32_t usage) {
    size_t at = Record(explorer::kItemRecord);
    std::memcpy(&bytes[at + rec::resource::kSerial], serial, std::strlen(serial));
    plat::StoreLE32(&bytes[at + rec::resource::kTypeCode], type);
    plat::StoreLE32(&bytes[at + rec::resource::kUsage], usage);
    bytes[at + rec::resource::kListBytes] = 'G';
    bytes[at + rec::resource::kPoolId] = static_cast<char>(255);
    bytes[at + rec::resource::kPoolListNumber] = 2;
    return at;
  }
  // Completes a record's link once its children are written.
  void Close(size_t at, uint32_t link, int32_t children) {
    plat::StoreLE32(&bytes[at + link], static_cast<uint32_t>(bytes.size() - at));
    plat::StoreLE32(&bytes[at + link + 4], static_cast<uint32_t>(children));
  }

  std::string bytes;

 private:
  void U32(uint32_t v) {
    bytes.append(4, '\0');
    plat::StoreLE32(&bytes[bytes.size() - 4], v);
  }
  size_t Record(size_t size) {
    size_t at = bytes.size();
    bytes.append(size, '\0');
    return at;
  }
};

// The explorer page of `query` with storbase's reply recorded under `name`,
// the host's name in it made "HOST<1>" (a name no host has, to be escaped)
// and its snapshot changed by `damage` when one is given.
std::string Explorer(const std::string& query, const std::string& name,
                     const std::function<void(std::vector<uint8_t>&)>& damage = nullptr) {
  recorded::Reply r = recorded::Load(name);
  EXPECT_EQ(r.fields.size(), 2u) << "no recorded reply " << name;
  r.fields.resize(2);
  const std::string host = std::string("HOST<1>") + '\0';
  r.fields[0].assign(host.begin(), host.end());
  if (damage) damage(r.fields[1]);
  IpcMessage message(550);
  recorded::Answer(r, message);
  PageRun run(ForeignRequest("/ssa?pageid=030" + query));
  EXPECT_EQ(WriteExplorerReply(run.page, message, 0), 0u);
  return run.Finish();
}
std::string Explorer(const std::string& query, const Snapshot& snapshot) {
  IpcMessage message(550);
  const std::string name = std::string("HOST<1>") + '\0';
  message.AddReplyParam(name.data(), static_cast<uint32_t>(name.size()));
  message.AddReplyParam(snapshot.bytes.data(), static_cast<uint32_t>(snapshot.bytes.size()));
  PageRun run(ForeignRequest("/ssa?pageid=030" + query));
  EXPECT_EQ(WriteExplorerReply(run.page, message, 0), 0u);
  return run.Finish();
}

}  // namespace

// Node 11 of the default system open with its 'C' resources and RAID5A
// (attached to the host) open; node 12 closed.
TEST(ExplorerPage, TreeOfTheRecordedSnapshot) {
  const std::string query = "&adp=S0712011&filter=C&C_0=RAID5A________K";
  const std::string out = Explorer(query, "snapshot_node11_C_RAID5A");
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
  EXPECT_TRUE(Has(out, "<b>HOST&lt;1&gt;</b>")) << out;
  // The refresh link is the frame's own query, encoded.
  EXPECT_TRUE(Has(out, "href=\"/ssa?pageid=030&adp=S0712011&filter=C&C%5f0=RAID5A%5f%5f%5f%5f%5f%5f%5f%5fK&\"")) << out;
  // Node 11 is open: its joint closes it, and nothing else survives that.
  EXPECT_TRUE(Has(out, "name=\"S0712011\" href=\"ssa?pageid=30#S0712011\"")) << out;
  EXPECT_TRUE(Has(out, "<img src=\"ssalmm.gif\" height=39 width=40>")) << out;
  // Node 12, the last adapter, is closed: a corner with a plus opens it alone.
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=30&adp=S0712012#S0712012\"")) << out;
  EXPECT_TRUE(Has(out, "<img src=\"ssalbp.gif\" height=39 width=40>")) << out;
  // A is closed: its link opens it and keeps C and the array open (by its
  // place in C's list).
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=30&adp=S0712011&filter=A&filter=C&C_2=RAID5A________K#A\"")) << out;
  // C is open: its link closes it with everything under it.
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=30&adp=S0712011#C\"")) << out;
  // The array's joint closes the array and keeps C.
  EXPECT_TRUE(Has(out, "name=\"RAID5A________K\" href=\"ssa?pageid=30&adp=S0712011&filter=C#RAID5A________K\""))
      << out;
  // Views: the resource list of C, the attached disk D07's view, the array
  // view and, from its component, the array view from the array view.
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=4&node=11&Local=1&adpsn=S0712011&prevpgId=03&filter=C\"")) << out;
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=6&node=11&Local=1&adpsn=S0712011&prevpgId=04&filter=C&disksn=ACD00000070000D\""))
      << out;
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=5&node=11&Local=1&adpsn=S0712011&prevpgId=04&filter=C&arrname="
                       "RAID5A________K\"")) << out;
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=5&node=11&Local=1&adpsn=S0712011&prevpgId=05&filter=C&arrname="
                       "RAID5A________K\"")) << out;
  EXPECT_TRUE(Has(out, "&nbsp Non-RAID Disks<")) << out;
  EXPECT_TRUE(Has(out, "&nbsp Remote Adapters<")) << out;
  // Below an adapter that is not the last, its rows carry the line.
  EXPECT_TRUE(Has(out, "    <td align=right><img src=\"ssal.gif\" height=39 width=40></td>\n")) << out;
  EXPECT_TRUE(Has(out, "alt=\"Adapter\"")) << out;
}

TEST(ExplorerPage, RemoteAdaptersAndFailures) {
  // Node 11's remote adapter B1 of CLUSTER2.
  const std::string out = Explorer("&adp=S0712011&filter=%5B", "snapshot_node11_remote");
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=1&prevpgId=0&node=11&Local=0&ssauid=0004ac7200000000&adpsn=S0712021\""))
      << out;

  // A reply cut short draws what fits and no more.
  const std::string partial = Explorer("&adp=S0712011&filter=C&C_0=RAID5A________K", "snapshot_node11_C_RAID5A",
                                       [](std::vector<uint8_t>& s) { s.resize(s.size() - 150); });
  EXPECT_TRUE(Has(partial, "</table>\n")) << partial;

  IpcMessage failed(550);
  PageRun run(GetRequest("/ssa?pageid=30"));
  EXPECT_EQ(WriteExplorerReply(run.page, failed, 202), 202u);
  const std::string& page = run.Finish();
  EXPECT_TRUE(Has(page, "<b></b></a></td></tr>\n</table>")) << page;
}

TEST(ExplorerPage, JointImages) {
  EXPECT_STREQ(TreeNodeImage(3, 2), "ssalmm.gif");
  EXPECT_STREQ(TreeNodeImage(2, -1), "ssalmp.gif");
  EXPECT_STREQ(TreeNodeImage(2, 0), "ssalm.gif");
  EXPECT_STREQ(TreeNodeImage(1, 5), "ssalbm.gif");
  EXPECT_STREQ(TreeNodeImage(1, -5), "ssalbp.gif");
  EXPECT_STREQ(TreeNodeImage(0, 0), "ssalb.gif");
  EXPECT_STREQ(TreeLineImage(2), "ssal.gif");
  EXPECT_STREQ(TreeLineImage(1), "");
}

TEST(ExplorerRequestReader, MalformedBodiesAreRefused) {
  // A valid body: one adapter with one filter with one item.
  auto valid = [] {
    std::string b(explorer::kRequestSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    plat::StoreLE32(p, 1);
    std::memcpy(p + 4, "S0712011", 8);
    plat::StoreLE32(p + 4 + 9, 17 + 9 + 24);
    plat::StoreLE32(p + 4 + 13, 1);
    p[21] = 'K';
    plat::StoreLE32(p + 22, 9 + 24);
    plat::StoreLE32(p + 26, 1);
    std::memcpy(p + 30, "RAID5A", 6);
    plat::StoreLE32(p + 46, 24);
    plat::StoreLE32(p + 50, 0);
    return b;
  };
  ExplorerTree tree;
  std::string body = valid();
  ASSERT_TRUE(ParseExplorerRequest(reinterpret_cast<const uint8_t*>(body.data()), body.size(), tree));
  ASSERT_EQ(tree.adapters.size(), 1u);
  EXPECT_EQ(tree.adapters[0].filters[0].items[0].value, "RAID5A");

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    size_t size;
  } cases[] = {
      {"a short body", 0, 1, 1151},
      {"a long body", 0, 1, 1153},
      {"an empty body", 0, 1, 0},
      {"more adapters than the body holds", 0, 68, 1152},
      {"two adapters where one is", 0, 2, 1152},
      {"an adapter's Next past the end", 13, 1152, 1152},
      {"an adapter's Next inside itself", 13, 16, 1152},
      {"an adapter's Next that skips its children", 13, 17 + 9, 1152},
      {"a filter count larger than its bytes", 17, 7, 1152},
      {"an item's Next beyond its parent", 46, 25, 1152},
      {"an item count with no items", 50, 1, 1152},
      {"a huge count", 26, 0xFFFFFFFF, 1152},
  };
  for (const Case& c : cases) {
    std::string b = valid();
    plat::StoreLE32(b.data() + c.at, c.value);
    b.resize(c.size);
    EXPECT_FALSE(ParseExplorerRequest(reinterpret_cast<const uint8_t*>(b.data()), b.size(), tree)) << c.what;
    EXPECT_TRUE(tree.adapters.empty()) << c.what;
  }
}

// Node 11 of tests/pools.hw with its pools open, pool A0 open with its hot
// spare D09.
TEST(ExplorerPage, PoolsWithTheirHotSpares) {
  const std::string out = Explorer("&adp=S0712011&filter=Y&Y_0=A0", "pools/snapshot_node11_Y_A0");
  // Each pool by its key, with its view; the open one's joint closes it.
  EXPECT_TRUE(Has(out, "name=\"A0\" href=\"ssa?pageid=30&adp=S0712011&filter=Y#A0\"")) << out;
  EXPECT_TRUE(Has(out, "name=\"B2\" href=\"ssa?pageid=30&adp=S0712011&filter=Y&Y_0=A0&Y_3=B2#B2\"")) << out;
  EXPECT_TRUE(Has(out, "hpId=A0")) << out;
  EXPECT_TRUE(Has(out, ">A0<")) << out;
  // The hot spare under its pool, with its disk view, which needs the pool.
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=6&node=11&Local=1&adpsn=S0712011&prevpgId=25&filter=Y&hpId=A0&disksn="
                       "ACD00000090000D\"")) << out;
}

// Letters no adapter has are named by themselves: a snapshot made here.
TEST(ExplorerPage, FilterLettersWithoutAName) {
  Snapshot s(1);
  size_t a = s.Adapter("S0712011", 11, ('1' << 8) | '0');
  for (char letter : {'N', 'Q', 'S'}) {
    size_t f = s.Filter(letter);
    s.Close(f, explorer::kFilterLink, -1);
  }
  s.Close(a, explorer::kAdapterLink, 3);
  const std::string out = Explorer("&adp=S0712011", s);
  for (const char* letter : {"N", "Q", "S"})
    EXPECT_TRUE(Has(out, std::string("&prevpgId=03&filter=") + letter + "\" onMouseOut")) << letter << out;
  EXPECT_TRUE(Has(out, ">N</a></nobr>")) << out;
  EXPECT_TRUE(Has(out, "</table>\n")) << out;
}
