// The requests that create, change and delete through storbase on the
// default system, and the requests the dispatcher refuses before any adapter
// hears of them.
#include <algorithm>
#include <cstring>
#include <map>

#include "base/tests/pool_fixture.h"

namespace {

class CreateRequestTest : public PoolTest {
 protected:
  // The attribute form of a filter and a block of its values.
  std::string Block(char letter, const std::map<uint8_t, uint32_t>& values = {}) {
    Reply form = Ask(REQ_CREATE_ATTRIBUTES, Node11({Letter(letter)}));
    EXPECT_EQ(form.status, 0u);
    return BlockOf(form.fields[3], form.U32(0), values);
  }
  std::string Entries(char letter, uint32_t& count) {
    Reply form = Ask(REQ_CREATE_ATTRIBUTES, Node11({Letter(letter)}));
    count = form.U32(0);
    return form.fields.size() > 3 ? form.fields[3] : std::string();
  }
  std::string Serials(const std::vector<std::string>& disks) {
    std::string s;
    for (const std::string& d : disks) s += Serial16(DiskSerial(d));
    return s;
  }
  Reply Create(char letter, const std::string& name, const std::vector<std::string>& disks,
               const std::vector<std::string>& more = {}) {
    std::vector<std::string> f = {Letter(letter), Serial16(name), U32(static_cast<uint32_t>(disks.size())),
                                  Serials(disks), Block(letter)};
    f.insert(f.end(), more.begin(), more.end());
    return Ask(REQ_CREATE_RESOURCE, Node11(f));
  }
  std::vector<std::string> Listed(char letter) {
    std::vector<std::string> out;
    const Reply reply = Ask(REQ_RESOURCE_LIST, Node11({Letter(letter)}));
    for (const Record& r : Records(reply.fields[0])) out.push_back(r.Serial());
    return out;
  }
};

TEST_F(CreateRequestTest, CandidatesOfANewArrayWithTheirPools) {
  uint32_t n = 0;
  const std::string entries = Entries('K', n);
  Reply r = Ask(REQ_ARRAY_CANDIDATES, Node11({Letter('K'), U32(n), entries}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 6u);
  const uint32_t count = r.U32(0);
  // The free disks of network A: D10 to D16.
  EXPECT_EQ(count, 7u);
  EXPECT_LE(r.U32(1), count);
  const auto records = Records(r.fields[2]);
  ASSERT_EQ(records.size(), count);
  for (const Record& c : records) {
    EXPECT_NE(c.Serial(), DiskSerial("D09"));  // a hot spare is no candidate
    EXPECT_GT(c.Size(), 0.0f);
  }
  // Pool 0 of network A.
  EXPECT_EQ(r.U32(3), 1u);
  EXPECT_EQ(r.fields[4], std::string(1, '\0'));
  // Where each one sits: the enclosure's ID and the slot, D10 in slot 10 of
  // DRW1 and so on.
  ASSERT_EQ(r.fields[5].size(), 6u * count);
  std::map<std::string, int> slots;
  for (int d = 10; d <= 16; ++d) {
    const std::string name = "D" + std::to_string(d);
    slots[DiskSerial(name)] = std::stoi(Config("disk " + name + " ", "slot"));
  }
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(slots.count(records[i].Serial()), 1u) << records[i].Serial();
    EXPECT_EQ(r.fields[5].substr(6 * i, 6), std::string("DRW1\0", 5) + static_cast<char>(slots[records[i].Serial()]))
        << records[i].Serial();
  }
  // A count the entries' field cannot hold never reaches the adapter.
  sim.Control("trace clear");
  EXPECT_EQ(Ask(REQ_ARRAY_CANDIDATES, Node11({Letter('K'), U32(n + 1), entries})).status, kReqMalformedRequest);
  EXPECT_EQ(Ask(REQ_ARRAY_CANDIDATES, Node11({Letter('K'), U32(0x80000000u), entries})).status,
            kReqMalformedRequest);
  EXPECT_EQ(sim.Control("trace 10"), "");
}

TEST_F(CreateRequestTest, HotSparesAreMadeOnTheNetworkAskedFor) {
  uint32_t n = 0;
  const std::string form = Entries('Y', n);
  auto candidates = [&](uint32_t network) {
    std::string entries = form;
    for (uint32_t i = 0; i < n; ++i)
      if (entries[24 * i] == 21) plat::StoreLE32(&entries[24 * i + 12], network);
    Reply r = Ask(REQ_ARRAY_CANDIDATES, Node11({Letter('Y'), U32(n), entries}));
    EXPECT_EQ(r.status, 0u);
    std::vector<std::string> out;
    for (const Record& c : Records(r.fields[2])) out.push_back(c.Serial());
    return out;
  };
  // Network A is loop L1 (free: D10 to D16), B loop L2 (D22 to D32).
  const std::vector<std::string> a = candidates(0), b = candidates(1);
  EXPECT_EQ(a.size(), 7u);
  EXPECT_EQ(b.size(), 11u);
  for (const std::string& s : a) EXPECT_EQ(std::count(b.begin(), b.end(), s), 0) << s;
  EXPECT_NE(std::count(b.begin(), b.end(), DiskSerial("D30")), 0);

  // A pool of network B is made of its disks only, and is a pool of B.
  EXPECT_NE(CreatePool(1, 1, {"D12"}, 1, 1), 0u) << "a disk of network A";
  EXPECT_EQ(PoolList().Find(0, 1), nullptr);
  ASSERT_EQ(CreatePool(1, 1, {"D30"}, 1, 1), 0u);
  EXPECT_NE(PoolList().Find(1, 1), nullptr);
  EXPECT_EQ(PoolList().Find(0, 1), nullptr);
  // A hot spare made the plain way serves the network its disk is on.
  ASSERT_EQ(Ask(REQ_CREATE_HOTSPARES, Node11({U32(1), Serials({"D31"})})).status, 0u);
  EXPECT_EQ(PoolList().Find(1, 0)->spares, 2u);
  // With the attributes the pages send along: the network they name.
  ASSERT_EQ(Ask(REQ_CREATE_HOTSPARES, Node11({U32(1), Serials({"D32"}), Block('Y', {{21, 1}})})).status, 0u);
  EXPECT_EQ(PoolList().Find(1, 0)->spares, 3u);
  EXPECT_NE(Ask(REQ_CREATE_HOTSPARES, Node11({U32(1), Serials({"D13"}), Block('Y', {{21, 1}})})).status, 0u);
}

TEST_F(CreateRequestTest, NoCandidatesAreTheCountsAlone) {
  // Network A's free disks gone: no candidate, and neither pools nor
  // locations follow the two counts.
  for (const char* d : {"D10", "D11", "D12", "D13", "D14", "D15", "D16"}) sim.Control(std::string("disk ") + d + " remove");
  uint32_t n = 0;
  const std::string entries = Entries('K', n);
  Reply r = Ask(REQ_ARRAY_CANDIDATES, Node11({Letter('K'), U32(n), entries}));
  ASSERT_EQ(r.status, 0u);
  EXPECT_EQ(r.fields, (std::vector<std::string>{U32(0), U32(0)}));
}

TEST_F(CreateRequestTest, CandidatesWithoutPoolInformation) {
  sim.Control("fault iacl-result node=11 op=32 result=-495");
  uint32_t n = 0;
  const std::string entries = Entries('K', n);
  Reply r = Ask(REQ_ARRAY_CANDIDATES, Node11({Letter('K'), U32(n), entries}));
  ASSERT_EQ(r.status, 0u);
  ASSERT_GE(r.fields.size(), 4u);
  EXPECT_EQ(r.U32(3), 0xFFFFFFFFu);
  // No pool ids follow: the next field is the candidates' places.
  ASSERT_EQ(r.fields.size(), 5u);
  EXPECT_EQ(r.fields[4].size(), 6u * r.U32(0));
}

TEST_F(CreateRequestTest, AnArrayCreatedWithItsOrderAndDeleted) {
  const std::string name = "NEWR5_________K";
  Reply r = Create('K', name, {"D10", "D11", "D12"}, {std::string(3, '\0')});
  ASSERT_EQ(r.status, 0u);
  ASSERT_TRUE(Lists('K', name));
  Reread();
  EXPECT_NE(Config("array NEWR5 ", ""), "") << "named without its filling: " << config;
  for (const char* d : {"D10", "D11", "D12"}) EXPECT_FALSE(Lists('A', DiskSerial(d))) << d;
  // Assigned to pool 0 of network A by its order bytes.
  const Pools pools = PoolList();
  const PoolSummary* a0 = pools.Find(0, 0);
  ASSERT_NE(a0, nullptr);
  EXPECT_EQ(a0->flags & 0x10, 0);

  // Refusals the adapter gives: the name exists, a disk that is no
  // candidate, too few components, an adapter in transition.
  EXPECT_EQ(Create('K', name, {"D13", "D14", "D15"}).status, 103u);
  EXPECT_EQ(Create('K', "OTHER_________K", {"D01", "D13", "D14"}).status, 104u);
  EXPECT_EQ(Create('K', "OTHER_________K", {"D13", "D14"}).status, 104u);
  sim.Control("fault iacl-result node=11 op=7 result=-17");
  EXPECT_NE(Create('K', "OTHER_________K", {"D13", "D14", "D15"}).status, 0u);
  EXPECT_FALSE(Lists('K', "OTHER_________K"));

  // Deleted: its disks are free again.
  ASSERT_EQ(Ask(REQ_DELETE_RESOURCE, Node11({Letter('K'), Serial16(name), U32(3010), U32(0)})).status, 0u);
  EXPECT_FALSE(Lists('K', name));
  for (const char* d : {"D10", "D11", "D12"}) EXPECT_TRUE(Lists('A', DiskSerial(d))) << d;
}

// Requests whose count does not fit the field of its entries, or that are
// otherwise malformed, are refused before anything reaches the adapter.
TEST_F(CreateRequestTest, CreatesTheDispatcherRefuses) {
  struct Case {
    const char* what;
    uint32_t code;
    std::vector<std::string> fields;
    uint32_t status;
  };
  const std::string block = Block('K');
  const std::string three = Serials({"D10", "D11", "D12"});
  const std::string seventeen = std::string(17 * 16, 'A');
  // A count field of one to three bytes: no count at all would mean none,
  // a short one is no number.
  const std::string shortCount = "\x67";
  const std::vector<Case> cases = {
      {"count beyond the serials",
       REQ_CREATE_RESOURCE,
       {Letter('K'), Serial16("NEWR5_________K"), U32(4), three, block},
       13},
      {"seventeen components",
       REQ_CREATE_RESOURCE,
       {Letter('K'), Serial16("NEWR5_________K"), U32(17), seventeen, block},
       13},
      {"order bytes beyond 24",
       REQ_CREATE_RESOURCE,
       {Letter('K'), Serial16("NEWR5_________K"), U32(3), three, block, std::string(25, '\0')},
       13},
      {"name without its end", REQ_CREATE_RESOURCE, {Letter('K'), std::string(16, 'N'), U32(3), three, block}, 412},
      {"short name", REQ_CREATE_RESOURCE, {Letter('K'), Serial16("NEWR5"), U32(3), three, block}, 412},
      {"name of other characters",
       REQ_CREATE_RESOURCE,
       {Letter('K'), Serial16("NEW/R5________K"), U32(3), three, block},
       413},
      {"name of blanks", REQ_CREATE_RESOURCE, {Letter('K'), Serial16("______________K"), U32(3), three, block}, 414},
      {"cache count beyond the serials",
       REQ_CREATE_RESOURCE,
       {Letter('E'), U32(2), Serial16(DiskSerial("D08")), block},
       13},
      {"short count of components",
       REQ_CREATE_RESOURCE,
       {Letter('K'), Serial16("NEWR5_________K"), "\x03", "", block},
       13},
      {"short count of a cache's components", REQ_CREATE_RESOURCE, {Letter('E'), shortCount, "", block}, 13},
      {"hot spares beyond the serials", REQ_CREATE_HOTSPARES, {U32(2), Serials({"D10"})}, 13},
      {"hot spares, short count", REQ_CREATE_HOTSPARES, {shortCount, ""}, 13},
      {"hot spares, three-byte count", REQ_CREATE_HOTSPARES, {std::string("\x01\x00\x00", 3), ""}, 13},
      {"pool beyond the serials", REQ_CREATE_POOL, {U32(1), "", block}, 13},
      {"pool, short count", REQ_CREATE_POOL, {"\x01\x00", "", block}, 13},
      {"attributes beyond the entries",
       REQ_MODIFY_ATTRIBUTES,
       {Letter('Y'), Serial16("A0"), U32(1), std::string(23, '\0')},
       13},
      {"attributes, short count", REQ_MODIFY_ATTRIBUTES, {Letter('Y'), Serial16("A0"), shortCount, ""}, 13},
      {"settings without a terminated name",
       REQ_SET_ATTRIBUTES,
       {Letter('Y'), std::string(16, 'A'), U32(0), ""},
       13},
      {"candidates, short count", REQ_ARRAY_CANDIDATES, {Letter('K'), shortCount, ""}, 13},
  };
  for (const Case& c : cases) {
    sim.Control("trace clear");
    EXPECT_EQ(Ask(c.code, Node11(c.fields)).status, c.status) << c.what;
    EXPECT_EQ(sim.Control("trace 10"), "") << c.what << ": nothing reaches the adapter";
  }
}

TEST_F(CreateRequestTest, HotSparesCacheAndAutomaticCreation) {
  // A hot spare made the plain way joins pool 0 of its network.
  ASSERT_EQ(Ask(REQ_CREATE_HOTSPARES, Node11({U32(1), Serials({"D12"})})).status, 0u);
  EXPECT_TRUE(Lists('Y', DiskSerial("D12")));
  EXPECT_EQ(PoolList().Find(0, 0)->spares, 2u);

  // A fast-write cache over an attached disk: named by its component.
  Reply fw = Ask(REQ_CREATE_RESOURCE,
                 Node11({Letter('E'), U32(1), Serial16(DiskSerial("D08")), Block('E')}));
  ASSERT_EQ(fw.status, 0u);
  std::string cache = DiskSerial("D08");
  cache[14] = 'E';
  EXPECT_TRUE(Lists('E', cache));
  // Deleting the attached disk with its cache: the cache goes first.
  ASSERT_EQ(Ask(REQ_DELETE_RESOURCE, Node11({Letter('C'), Serial16(cache), U32(3010), U32(1)})).status, 0u);
  EXPECT_FALSE(Lists('E', cache));

  // A mirror from the candidates the adapter offers, all of one size.
  std::vector<std::string> before = Listed('G');
  EXPECT_EQ(Ask(REQ_AUTO_CREATE, Node11({Letter('G'), Serial16("AUTOM_________G"), U32(2), Block('G')})).status, 0u);
  EXPECT_EQ(Listed('G').size(), before.size() + 1);
  // More components than there are candidates.
  EXPECT_EQ(Ask(REQ_AUTO_CREATE, Node11({Letter('K'), Serial16("AUTOK_________K"), U32(16), Block('K')})).status,
            4720u);
}

TEST_F(CreateRequestTest, ExchangeAttributesAndDeletingEverything) {
  const std::string raid = ArraySerial("RAID5A");
  ASSERT_EQ(Ask(REQ_EXCHANGE_COMPONENT,
                Node11({Letter('K'), Serial16(raid), Serial16(DiskSerial("D04")), Serial16(DiskSerial("D10"))}))
                .status,
            0u);
  Reply members = Ask(REQ_RESOURCE_MEMBERS, Node11({Letter('K'), Serial16(raid)}));
  EXPECT_EQ(Records(members.fields[1])[3].Serial(), DiskSerial("D10"));
  EXPECT_TRUE(Lists('A', DiskSerial("D04")));

  // A pool's settings through its key: the first spare takes them.
  Reply form = Ask(REQ_RESOURCE_ATTRIBUTES, Node11({Letter('Y'), Serial16("A0")}));
  ASSERT_EQ(form.status, 0u);
  std::string entries = form.fields[1];
  for (uint32_t i = 0; i < form.U32(0); ++i)
    if (entries[24 * i] == 47) plat::StoreLE32(entries.data() + 24 * i + 12, 2);
  ASSERT_EQ(Ask(REQ_MODIFY_ATTRIBUTES, Node11({Letter('Y'), Serial16("A0"), form.fields[0], entries})).status, 0u);
  EXPECT_EQ(PoolList().Find(0, 0)->setting, 2u);
  EXPECT_EQ(Ask(REQ_MODIFY_ATTRIBUTES, Node11({Letter('Y'), Serial16("A7"), form.fields[0], entries})).status,
            kReqNotFound);

  // The 'B' list is empty: nothing to delete.
  EXPECT_EQ(Ask(REQ_DELETE_SYSTEM_RESOURCES, Node11({})).status, 0u);
  // Every hot spare of node 12's adapter.
  EXPECT_EQ(Ask(REQ_DELETE_ALL, {U32(12), U32(1), std::string(8, '\0'), Letter('Y')}).status, 0u);
  EXPECT_EQ(PoolList(12).count, 0u);
}

}  // namespace
