// Request 550: the snapshot storbase answers beside the simulator for the
// requests the explorer builds from its query.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "base/explorer.h"
#include "base/records.h"
#include "base/requests.h"
#include "storbase_fixture.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/tests/pagefixtures.h"

namespace {

// The body the explorer sends for a query.
std::string Body(const std::string& query) {
  // The query is appended to the explorer page's address, so Body("") is the body the explorer
  // builds when nothing is asked for beyond the page itself.
  PageRun run(GetRequest("/ssa?pageid=30" + query));
  // The body has the fixed explorer::kRequestSize and starts as all NUL bytes, so
  // BuildExplorerRequest writes into a buffer already of the size the request carries.
  std::string body(explorer::kRequestSize, '\0');
  BuildExplorerRequest(run.page, reinterpret_cast<uint8_t*>(body.data()));
  return body;
}

// One record of the reply's tree with its children, read by the links.
struct TreeNode {
  TreeNode(char k, std::string b) : kind(k), bytes(std::move(b)) {}
  char kind;  // 'A' adapter, 'F' filter, 'I' item
  std::string bytes;
  // The word after the record's Next link. Read follows it with child records only when it is
  // positive; a zero or negative count is kept as the record's own value, with nothing read after
  // it.
  int32_t count = 0;
  std::vector<TreeNode> children;

  // Adapter records keep their serial at rec::kSerialNumber, up to 8 bytes; every other kind, 'R'
  // included, keeps it at rec::resource::kSerial, up to 15. strnlen stops at the first NUL, or at
  // the full width when the field has none.
  std::string Serial() const {
    const char* p = bytes.data() + (kind == 'A' ? rec::kSerialNumber : rec::resource::kSerial);
    return std::string(p, strnlen(p, kind == 'A' ? 8 : 15));
  }
  // A branch is known by the first byte of its record. The first child whose byte matches is
  // returned, nullptr when none does; children of any kind are searched alike.
  const TreeNode* Filter(char letter) const {
    for (const TreeNode& c : children)
      if (c.bytes[0] == letter) return &c;
    return nullptr;
  }
};

// Reads `count` records of `kind` at `at`; every Next must match what the
// record's children take.
void Read(const std::string& tree, size_t& at, char kind, int32_t count, std::vector<TreeNode>& out) {
  // Record and link sizes come from the kind. Any kind other than 'A' or 'F' uses the item sizes,
  // so items nested under items (an array under a resource, members under an array) are read with
  // the same layout.
  const uint32_t size = kind == 'A' ? explorer::kAdapterRecord : kind == 'F' ? explorer::kFilterRecord
                                                                              : explorer::kItemRecord;
  const uint32_t link = kind == 'A' ? explorer::kAdapterLink : kind == 'F' ? explorer::kFilterLink : explorer::kItemLink;
  for (int32_t i = 0; i < count; ++i) {
    // ASSERT_LE only returns from this call of Read, leaving `out` short. The caller's checks on
    // `at` and on the counts then report the truncated tree.
    ASSERT_LE(at + size, tree.size());
    TreeNode n(kind, tree.substr(at, size));
    const uint32_t next = plat::LoadLE32(tree.data() + at + link);
    n.count = static_cast<int32_t>(plat::LoadLE32(tree.data() + at + link + 4));
    const size_t start = at;
    at += size;
    const char childKind = kind == 'A' ? 'F' : 'I';
    // A filter whose first byte is '[' holds remote adapters. They are item-sized records with no
    // Next and no children, so they are stepped over flat instead of read through the recursion.
    const bool remotes = kind == 'F' && n.bytes[0] == '[';
    if (n.count > 0) {
      if (remotes) {
        for (int32_t r = 0; r < n.count; ++r, at += explorer::kItemRecord) {
          ASSERT_LE(at + explorer::kItemRecord, tree.size());
          EXPECT_EQ(plat::LoadLE32(tree.data() + at + explorer::kItemLink), 0u) << "remote items have no Next";
          // Remote items take kind 'R'. Serial() then reads them at the resource offset, which is
          // why the test reads their serial directly at rec::kSerialNumber instead.
          n.children.push_back(TreeNode('R', tree.substr(at, explorer::kItemRecord)));
        }
      } else {
        Read(tree, at, childKind, n.count, n.children);
      }
    }
    EXPECT_EQ(next, at - start) << kind << " record at " << start;
    out.push_back(std::move(n));
  }
}

// A 550 reply has two fields: the computer name and the tree. The tree starts with a little-endian
// adapter count, then the adapter records with their descendants. Any other field count gives an
// empty vector after a failed expectation.
std::vector<TreeNode> Adapters(const Reply& r) {
  std::vector<TreeNode> nodes;
  EXPECT_EQ(r.fields.size(), 2u);
  if (r.fields.size() != 2) return nodes;
  EXPECT_EQ(r.fields[0].back(), '\0') << "the computer name ends in its NUL";
  const std::string& tree = r.fields[1];
  // Skips the adapter count read at offset 0 in the next line.
  size_t at = 4;
  Read(tree, at, 'A', static_cast<int32_t>(plat::LoadLE32(tree.data())), nodes);
  // Every byte of the tree must belong to some record; trailing bytes or a short tree both fail
  // here.
  EXPECT_EQ(at, tree.size()) << "the tree is exactly as large as its records";
  return nodes;
}

class SnapshotTest : public StorBaseTest {
 protected:
  void SetUp() override { Start(testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath())); }
};

}  // namespace

TEST_F(SnapshotTest, ClosedBranchesCarryTheirNegativeChildCounts) {
  std::vector<TreeNode> closed = Adapters(Ask(REQ_SYSTEM_SNAPSHOT, {Body("")}));
  ASSERT_EQ(closed.size(), 2u);
  for (const TreeNode& a : closed) {
    EXPECT_LT(a.count, 0) << a.Serial();
    EXPECT_TRUE(a.children.empty());
  }
  EXPECT_EQ(closed[0].Serial(), "S0712011");
  EXPECT_EQ(plat::LoadLE32(closed[0].bytes.data() + explorer::kAdapterNodeNumber), 11u);
  EXPECT_EQ(closed[0].bytes[rec::kMaster], 1);
  EXPECT_EQ(plat::LoadLE32(closed[1].bytes.data() + rec::kLevelCode), 0x3035u);

  // Node 11 open, its disks closed, the resources of this computer open:
  // arrays are reached through their use, not through their own type.
  std::vector<TreeNode> open = Adapters(Ask(REQ_SYSTEM_SNAPSHOT, {Body("&adp=S0712011&filter=C")}));
  ASSERT_EQ(open.size(), 2u);
  const TreeNode& a1 = open[0];
  EXPECT_GT(a1.count, 0);
  EXPECT_LT(open[1].count, 0) << "the other adapter stays closed";
  EXPECT_EQ(a1.Filter('K'), nullptr) << "array types are not branches of their own";
  const TreeNode* disks = a1.Filter('D');
  ASSERT_NE(disks, nullptr);
  EXPECT_EQ(disks->count, -32) << "every disk of the adapter's loops";
  EXPECT_EQ(a1.Filter('E'), nullptr) << "no fast-write resource is offline";
  const TreeNode* remote = a1.Filter('[');
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->count, -1);
  const TreeNode* attached = a1.Filter('C');
  ASSERT_NE(attached, nullptr);
  ASSERT_EQ(attached->count, 5) << "two disks and three arrays attached";
  // The size of the vector stands for "not found". The loop keeps the last child whose type code
  // is 'K', and ASSERT_LT then proves one was found.
  size_t raid5 = attached->children.size();
  for (size_t i = 0; i < attached->children.size(); ++i)
    if (plat::LoadLE32(attached->children[i].bytes.data() + rec::resource::kTypeCode) == 'K') raid5 = i;
  ASSERT_LT(raid5, attached->children.size());
  EXPECT_EQ(attached->children[raid5].count, -1) << "the array under the host's resource, closed";
  EXPECT_EQ(plat::LoadLE32(attached->children[raid5].bytes.data() + rec::resource::kUsage), static_cast<uint32_t>('C'));

  // The host's resource and its array opened by position and serial, the
  // disks and the remote adapters too.
  const std::string serial = attached->children[raid5].Serial();
  const std::string item = "C_" + std::to_string(raid5);
  std::vector<TreeNode> host = Adapters(Ask(REQ_SYSTEM_SNAPSHOT, {Body("&adp=S0712011&filter=C&" + item + "=" + serial)}));
  ASSERT_EQ(host.size(), 2u);
  ASSERT_NE(host[0].Filter('C'), nullptr);
  const TreeNode& resource = host[0].Filter('C')->children.at(raid5);
  ASSERT_EQ(resource.count, 1);
  const TreeNode& array = resource.children[0];
  EXPECT_EQ(array.Serial()[14], 'K');
  EXPECT_EQ(array.count, -4) << "four members, closed";

  // %5B is the URL-encoded '[' that opens the remote adapters' filter.
  std::vector<TreeNode> deeper = Adapters(Ask(
      REQ_SYSTEM_SNAPSHOT, {Body("&adp=S0712011&filter=D&filter=C&filter=%5B&" + item + "=" + serial + "&" + item +
                                 "_0=" + array.Serial())}));
  ASSERT_EQ(deeper.size(), 2u);
  const TreeNode* c2 = deeper[0].Filter('C');
  ASSERT_NE(c2, nullptr);
  ASSERT_EQ(c2->children.size(), 5u);
  ASSERT_EQ(c2->children[raid5].count, 1);
  ASSERT_EQ(c2->children[raid5].children[0].count, 4);
  for (const TreeNode& member : c2->children[raid5].children[0].children) {
    EXPECT_EQ(member.Serial()[14], 'D');
    EXPECT_EQ(plat::LoadLE32(member.bytes.data() + rec::resource::kUsage), static_cast<uint32_t>('K'));
  }
  const TreeNode* d2 = deeper[0].Filter('D');
  ASSERT_NE(d2, nullptr);
  EXPECT_GT(d2->count, 0);
  for (const TreeNode& disk : d2->children) {
    const uint32_t usage = plat::LoadLE32(disk.bytes.data() + rec::resource::kUsage);
    EXPECT_TRUE(usage == 'A' || usage == 'B' || usage == 'C' || usage == 'U' || usage == 'W' || usage == 'Y' ||
                usage == 'E' || usage == 1)
        << "disks in arrays are shown under the arrays: " << disk.Serial() << " " << usage;
  }
  const TreeNode* remote2 = deeper[0].Filter('[');
  ASSERT_NE(remote2, nullptr);
  ASSERT_EQ(remote2->children.size(), 1u);
  EXPECT_EQ(std::string(remote2->children[0].bytes.data() + rec::kSerialNumber, 8), "S0712021");
  EXPECT_EQ(plat::LoadLE32(remote2->children[0].bytes.data() + rec::kLocalInfo), 0u);
  EXPECT_EQ(remote2->children[0].bytes[rec::kMaster], 2);
}

TEST_F(SnapshotTest, MalformedRequestsAreRefusedBeforeTheWalk) {
  sim.Control("trace clear");
  std::string nextOutside = Body("&adp=S0712011&filter=C");
  // The link of the adapter entry after the body's leading word is pointed outside the body. The
  // next patch instead sets the count that follows the link to 1000.
  plat::StoreLE32(nextOutside.data() + 4 + explorer::kAdapterEntryLink, 5000);
  std::string countTooLarge = Body("&adp=S0712011&filter=C");
  plat::StoreLE32(countTooLarge.data() + 4 + explorer::kAdapterEntryLink + 4, 1000);
  // Bodies of one byte, or one byte off either side of 1152, are refused for their length alone.
  for (const std::string& body : {std::string(1, '\0'), std::string(1151, '\0'), std::string(1153, '\0'), nextOutside,
                                  countTooLarge}) {
    Reply r = Ask(REQ_SYSTEM_SNAPSHOT, {body});
    EXPECT_EQ(r.status, kReqMalformedRequest) << body.size();
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.U32(0), kReqMalformedRequest);
  }
  // An empty trace shows no IACL request went out, so each refusal is decided from the body before
  // any adapter is asked.
  EXPECT_EQ(sim.Control("trace 10"), "") << "no adapter was asked";
}

TEST_F(SnapshotTest, AnEmptyBodyExpandsNothing) {
  const Reply closed = Ask(REQ_SYSTEM_SNAPSHOT, {Body("")});
  ASSERT_EQ(closed.status, 0u);
  // An empty parameter and no parameter at all must both answer exactly as the explorer's body for
  // an empty query.
  for (const Reply& r : {Ask(REQ_SYSTEM_SNAPSHOT, {std::string()}), Ask(REQ_SYSTEM_SNAPSHOT)}) {
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.fields, closed.fields);
  }
}

TEST_F(SnapshotTest, HotSparesAreShownUnderTheirPools) {
  std::vector<TreeNode> closed = Adapters(Ask(REQ_SYSTEM_SNAPSHOT, {Body("&adp=S0712011")}));
  ASSERT_FALSE(closed.empty());
  const TreeNode* y = closed[0].Filter('Y');
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->count, -2) << "pool 0 of each network, closed";

  // Y_0=A0 opens the first pool of filter Y, and filter D is opened beside it so the disks can be
  // checked against the spare.
  std::vector<TreeNode> open = Adapters(Ask(REQ_SYSTEM_SNAPSHOT, {Body("&adp=S0712011&filter=Y&filter=D&Y_0=A0")}));
  ASSERT_FALSE(open.empty());
  const TreeNode* pools = open[0].Filter('Y');
  ASSERT_NE(pools, nullptr);
  ASSERT_EQ(pools->count, 2);
  for (size_t i = 0; i < 2; ++i) {
    const TreeNode& pool = pools->children[i];
    EXPECT_EQ(plat::LoadLE32(pool.bytes.data() + rec::resource::kTypeCode), static_cast<uint32_t>('U'));
    EXPECT_EQ(pool.bytes[rec::resource::kPoolLetter], static_cast<char>(i)) << "list 0 first";
    EXPECT_EQ(pool.bytes[rec::resource::kPoolNumber], 0);
    EXPECT_EQ(plat::LoadLE32(pool.bytes.data() + rec::resource::kPoolHotspares), 1u);
  }
  ASSERT_EQ(pools->children[0].count, 1) << "pool A0 opened";
  const TreeNode& spare = pools->children[0].children[0];
  EXPECT_EQ(spare.Serial()[14], 'D');
  EXPECT_EQ(plat::LoadLE32(spare.bytes.data() + rec::resource::kUsage), static_cast<uint32_t>('Y'));
  EXPECT_EQ(pools->children[1].count, -1) << "pool B0 closed";
  const TreeNode* disks = open[0].Filter('D');
  ASSERT_NE(disks, nullptr);
  for (const TreeNode& disk : disks->children)
    EXPECT_NE(disk.Serial(), spare.Serial()) << "a hot spare is shown under its pool, not under the disks";

  // Without hot-spare information there is no pool branch.
  sim.Control("fault iacl-result node=11 op=32 result=-495");
  std::vector<TreeNode> none = Adapters(Ask(REQ_SYSTEM_SNAPSHOT, {Body("&adp=S0712011&filter=Y")}));
  ASSERT_FALSE(none.empty());
  EXPECT_EQ(none[0].Filter('Y'), nullptr);
}

namespace {

// The views (opcode 4) a trace shows asked of each serial, whichever filter
// they went through (the serial is the parameter's bytes 4 to 18, in hex),
// and how many of them the adapter refused.
struct Views {
  // Keyed by the 30 hex digits after "parm=04" and its first 8 digits, that is, the parameter's
  // bytes 4 to 18.
  std::map<std::string, int> bySerial;
  int refused = 0;
  explicit Views(const std::string& trace) {
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("parm=04");
      // Skips lines too short to hold the 38 hex digits, 19 bytes, that the serial slice needs.
      if (at == std::string::npos || line.size() < at + 5 + 38) continue;
      ++bySerial[line.substr(at + 5 + 8, 30)];
      // Every view whose line lacks " app=0" counts as refused.
      refused += line.find(" app=0") == std::string::npos;
    }
  }
  // Hex-encodes the serial the way the trace prints it. A serial never viewed reads as 0, because
  // operator[] adds it with a zero count.
  int Of(const std::string& serial) {
    std::string hex;
    for (char c : serial) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
      hex += two;
    }
    return bySerial[hex];
  }
};

}  // namespace

// A disk's record is packed from its own view, which also gives its
// component count: the filter that holds it is not asked for that again.
TEST_F(SnapshotTest, ADiskIsViewedOnceAndShowsNoChildren) {
  // The host's resources, then each array under them, then its members.
  std::string query = "&adp=S0712011&filter=C";
  // The query grows across both passes. Pass 0 adds every closed host item. Pass 1 then asks again
  // with those opened and adds each first child that is still closed and whose letter at position
  // 14 is one of FGHIJKOPT.
  for (int level = 0; level < 2; ++level) {
    std::vector<TreeNode> tree = Adapters(Ask(REQ_SYSTEM_SNAPSHOT, {Body(query)}));
    ASSERT_FALSE(tree.empty());
    const TreeNode* host = tree[0].Filter('C');
    ASSERT_NE(host, nullptr);
    for (size_t i = 0; i < host->children.size(); ++i) {
      const TreeNode& item = host->children[i];
      const std::string name = "C_" + std::to_string(i);
      // Only closed items are added, so an item already open in the base query is not named twice.
      if (level == 0 && item.count < 0) query += "&" + name + "=" + item.Serial();
      if (level == 1 && item.count > 0 && item.children[0].count < 0 &&
          std::strchr("FGHIJKOPT", item.children[0].Serial()[14]) != nullptr)
        query += "&" + name + "_0=" + item.children[0].Serial();
    }
  }
  struct Case {
    const char* what;
    std::string query;
  };
  for (const Case& c : {Case{"free disks", "&adp=S0712011&filter=A"}, Case{"array members", query}}) {
    // Two alike first, as the benchmarks measure a request.
    for (int i = 0; i < 2; ++i) Ask(REQ_SYSTEM_SNAPSHOT, {Body(c.query)});
    sim.Control("trace clear");
    std::vector<TreeNode> open = Adapters(Ask(REQ_SYSTEM_SNAPSHOT, {Body(c.query)}));
    ASSERT_FALSE(open.empty());
    // The trace was cleared just before the third request, so only that request's views are
    // counted.
    Views views(sim.Control("trace 100000"));
    EXPECT_EQ(views.refused, 0) << c.what;
    std::vector<const TreeNode*> disks;
    if (const TreeNode* free = open[0].Filter('A'))
      for (const TreeNode& d : free->children) disks.push_back(&d);
    if (const TreeNode* host = open[0].Filter('C'))
      for (const TreeNode& item : host->children)
        for (const TreeNode& array : item.children)
          if (std::strchr("FGHIJKOPT", array.Serial()[14]) != nullptr)
            for (const TreeNode& member : array.children) disks.push_back(&member);
    EXPECT_GE(disks.size(), 4u) << c.what;
    for (const TreeNode* disk : disks) {
      EXPECT_EQ(disk->Serial()[14], 'D') << c.what;
      // A disk's own view already gave its component count, so each disk shows zero children and
      // is viewed exactly once.
      EXPECT_EQ(disk->count, 0) << c.what << " " << disk->Serial();
      EXPECT_EQ(views.Of(disk->Serial()), 1) << c.what << ": views of " << disk->Serial();
    }
  }
}
