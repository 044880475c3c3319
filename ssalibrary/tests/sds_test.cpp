// Attribute descriptors and RDV blocks: the SDS read and kept, every field
// the simulator's tables use written and read back at its limits, the
// checks of limits, steps and doubling series, and damaged tables refused.
#include <gtest/gtest.h>

#include <cstring>

#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "storage_hw.h"

using ssatest::SimTest;

namespace {

class SdsTest : public SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(ssatest::kStorageHardware)); }

  // A Get MetaData answer: head, limits, count byte, entries.
  static std::vector<uint8_t> Answer(uint8_t count, const std::vector<SdsEntry>& entries, uint32_t length = 0) {
    std::vector<uint8_t> a(8 + 4 + 24 * entries.size(), 0);
    plat::StoreLE32(&a[4], length ? length : static_cast<uint32_t>(a.size() - 8));
    a[8] = 2;
    a[9] = 16;
    a[11] = count;
    std::memcpy(&a[12], entries.data(), 24 * entries.size());
    return a;
  }
};

// Counts every trace entry, whatever its command.
size_t Requests(const std::vector<qvxsim::TraceEntry>& t) { return t.size(); }

}  // namespace

TEST_F(SdsTest, EveryFieldOfEveryTableHoldsItsLimits) {
  Adapter a(11, nullptr);
  int fields = 0;
  for (Filter* f = a.FirstFilter(); f; f = a.NextFilter()) {
    ASSERT_EQ(f->LoadSds(0), kStatusOk) << f->GetType();
    uint8_t defaults[32] = {};
    // The filter's own defaults must always pass its checks.
    f->FillDefaultRdvs(defaults);
    int16_t failing = 0;
    EXPECT_EQ(f->ValidateRdvs(failing, defaults), kStatusOk) << f->GetType();
    std::vector<SdsEntry> entries;
    for (const SdsEntry* e = f->FirstSdsEntry(); e; e = f->NextSdsEntry()) entries.push_back(*e);
    // The First/Next walk must yield exactly GetSdsEntryCount entries.
    ASSERT_EQ(static_cast<int32_t>(entries.size()), f->GetSdsEntryCount());
    for (const SdsEntry& e : entries) {
      ++fields;
      // Minimum, maximum and default each round-trip through insert and extract, and also pass
      // validation in a block where every other field holds its default.
      for (uint32_t v : {e.minimum, e.maximum, e.def}) {
        uint8_t block[32] = {};
        ASSERT_EQ(Resource::InsertBitField(block, e.offset, e.width, v), kStatusOk);
        EXPECT_EQ(Resource::ExtractBitField(e.offset, e.width, block), v) << f->GetType() << " id " << int(e.id);
        // The same value among the others' defaults passes the checks.
        uint8_t full[32] = {};
        for (const SdsEntry& o : entries)
          if (o.id != e.id) Resource::InsertBitField(full, o.offset, o.width, o.def);
        Resource::InsertBitField(full, e.offset, e.width, v);
        EXPECT_EQ(f->ValidateRdvs(failing, full), kStatusOk) << f->GetType() << " id " << int(e.id) << " = " << v;
      }
      // Width 32 is special-cased, because 1u << 32 is undefined; width 8 gives 255.
      const uint32_t fieldMax = e.width >= 32 ? 0xFFFFFFFF : (1u << e.width) - 1;
      std::vector<uint32_t> bad;
      // Values just outside the rules: maximum+1 only if the width can hold it, minimum-1 only
      // above 0 so it cannot wrap, and minimum+step/2 for steps above 1, for example 512+6 = 518
      // with step 12.
      if (e.maximum < fieldMax) bad.push_back(e.maximum + 1);
      if (e.minimum > 0) bad.push_back(e.minimum - 1);
      if (e.step > 1) bad.push_back(e.minimum + e.step / 2);
      for (uint32_t v : bad) {
        uint8_t block[32] = {};
        for (const SdsEntry& o : entries) Resource::InsertBitField(block, o.offset, o.width, o.id == e.id ? v : o.def);
        EXPECT_EQ(f->ValidateRdvs(failing, block), kStatusRdvRejected) << f->GetType() << " id " << int(e.id) << " = " << v;
      }
    }
  }
  // More than 20 fields across all filters, so the loops cannot pass with empty tables.
  EXPECT_GT(fields, 20);
  uint32_t low = 0, high = 0;
  ASSERT_EQ(a.GetFilter('K')->GetComponentLimits(low, high), kStatusOk);
  EXPECT_EQ(low, 3u);
  EXPECT_EQ(high, 16u);
  SdsEntry e;
  // Id 99 is in no table of K, which gives kStatusNoList.
  EXPECT_EQ(a.GetFilter('K')->GetSdsEntry(99, e), kStatusNoList);
  EXPECT_TRUE(Filter::HasSdsEntry(a.GetFilter('C'), 2));
  EXPECT_FALSE(Filter::HasSdsEntry(a.GetFilter('K'), 2));
}

TEST_F(SdsTest, TheTableIsReadOnceUnlessForced) {
  Adapter a(11, 'K', nullptr);
  Filter* k = a.GetFilter('K');
  Sent();
  ASSERT_EQ(k->LoadSds(0), kStatusOk);
  // The first read sends the length request and then the full read; the second call reuses the
  // kept table and sends nothing.
  EXPECT_EQ(Requests(Sent()), 2u);  // the length, then the whole
  ASSERT_EQ(k->LoadSds(0), kStatusOk);
  EXPECT_EQ(Requests(Sent()), 0u);
  ASSERT_EQ(k->LoadSds(1), kStatusOk);
  EXPECT_EQ(Requests(Sent()), 2u);
  // A failing read leaves the table in place.
  ASSERT_EQ(Control("fault iacl-result node=11 op=12 result=-5"), "ok\n");
  // The fault's result -5 comes back as 5, and the earlier table keeps its entries.
  EXPECT_EQ(k->LoadSds(1), 5);
  EXPECT_GT(k->GetSdsEntryCount(), 0);
}


TEST_F(SdsTest, EntryAtAnIndexInSdsOrder) {
  Adapter a(11, 'K', nullptr);
  Filter* k = a.GetFilter('K');
  // Nothing is found by index before any table is read.
  EXPECT_EQ(k->SdsEntryAt(0), nullptr);  // no table read yet
  ASSERT_EQ(k->LoadSds(0), kStatusOk);
  const int32_t count = k->GetSdsEntryCount();
  ASSERT_GT(count, 1);
  int32_t i = 0;
  for (const SdsEntry* e = k->FirstSdsEntry(); e; e = k->NextSdsEntry(), ++i) {
    ASSERT_NE(k->SdsEntryAt(i), nullptr) << i;
    // Each indexed entry is byte-equal to the entry the walk gives at the same place.
    EXPECT_EQ(std::memcmp(k->SdsEntryAt(i), e, sizeof *e), 0) << i;
  }
  EXPECT_EQ(i, count);
  // One past the end and -1 both give null rather than a stray entry.
  EXPECT_EQ(k->SdsEntryAt(count), nullptr);
  EXPECT_EQ(k->SdsEntryAt(-1), nullptr);
  // Reading by index leaves the walk where it was.
  const SdsEntry* first = k->FirstSdsEntry();
  k->SdsEntryAt(count - 1);
  // Reading the last entry by index between First and Next leaves the walk on entry 1.
  EXPECT_EQ(k->NextSdsEntry(), k->SdsEntryAt(1));
  EXPECT_NE(first, nullptr);
}
TEST_F(SdsTest, BitFields) {
  uint8_t b[32] = {};
  // Offsets count bits from bit 0 of byte 0, and the value's bits go in lowest first: 5 is 101, so
  // bit offsets 6, 7 and 8 get 1, 0 and 1.
  ASSERT_EQ(Resource::InsertBitField(b, 6, 3, 5), kStatusOk);
  EXPECT_EQ(b[0], 0x40);  // bits 6 and 7: 1 and 0
  EXPECT_EQ(b[1], 0x01);  // the rest in bit 0 of the next byte
  EXPECT_EQ(Resource::ExtractBitField(6, 3, b), 1u);  // reading keeps to the first byte

  std::memset(b, 0, sizeof b);
  // Only the low 24 bits, 0x223344, are stored, little-endian in bytes 1..3, and byte 4 is left
  // alone.
  ASSERT_EQ(Resource::InsertBitField(b, 8, 24, 0x11223344), kStatusOk);
  EXPECT_EQ(b[1], 0x44);
  EXPECT_EQ(b[3], 0x22);
  EXPECT_EQ(b[4], 0);
  EXPECT_EQ(Resource::ExtractBitField(8, 24, b), 0u);
  // A 12-bit width is refused outright.
  EXPECT_EQ(Resource::InsertBitField(b, 0, 12, 1), kStatusBadFieldWidth);
  // Nothing reaches past the block, whatever a descriptor says.
  struct Case {
    uint32_t offset, width;
  } outside[] = {{256, 8}, {248, 16}, {255, 2}, {0, 264}, {0xFFFFFFF8u, 16}};
  for (auto& c : outside) {
    // The 40-byte guard shows that byte 32, the first past the block, is never written.
    uint8_t guard[40] = {};
    EXPECT_EQ(Resource::InsertBitField(guard, c.offset, c.width, 0xFFFFFFFF), kStatusBadFieldWidth) << c.offset;
    EXPECT_EQ(guard[32], 0);
    EXPECT_EQ(Resource::ExtractBitField(c.offset, c.width, guard), 0u);
  }
  // The block's last byte, bits 248..255, is still reachable.
  EXPECT_EQ(Resource::InsertBitField(b, 248, 8, 0xAB), kStatusOk);
  EXPECT_EQ(Resource::ExtractBitField(248, 8, b), 0xABu);
  // A null block reads as 0.
  EXPECT_EQ(Resource::ExtractBitField(0, 8, nullptr), 0u);
}

TEST_F(SdsTest, LimitsStepsAndDoublingSeries) {
  struct Series {
    uint32_t min, max, v, want;
  } series[] = {
      {4, 64, 4, 1},  {4, 64, 8, 1},  {4, 64, 16, 1}, {4, 64, 32, 1}, {4, 64, 64, 1}, {4, 64, 12, 0},
      {4, 64, 68, 0}, {4, 48, 32, 1}, {4, 48, 48, 0}, {4, 48, 64, 0}, {0, 8, 0, 1},   {0, 8, 4, 0},
      {0x80000000u, 0xFFFFFFFFu, 0x80000000u, 1},
  };
  for (auto& s : series) EXPECT_EQ(Filter::IsInDoublingSeries(s.min, s.max, s.v), s.want) << s.min << " " << s.v;

  // A table of our own: step 0 puts no condition on the value.
  Adapter a(11, 'K', nullptr);
  Filter* k = a.GetFilter('K');
  // The fields read as id, width, bit offset, minimum, maximum, default, step and flags: id 1 is
  // 16 bits at 0 with range 4..64 and doubling, id 2 is 8 bits at 16 with range 0..100, and id 3
  // is 8 bits at 24 with range 0..8 and doubling.
  std::vector<SdsEntry> entries = {
      {1, 16, 0, 4, 64, 4, 4, kSdsDoublingFlag},
      {2, 8, 16, 0, 100, 0, 0, 0},
      {3, 8, 24, 0, 8, 0, 0, kSdsDoublingFlag},
  };
  auto answer = Answer(3, entries);
  ASSERT_EQ(k->StoreSds(answer.data(), static_cast<uint32_t>(answer.size())), kStatusOk);
  struct Case {
    uint32_t first, second, third;
    int32_t want;
  } cases[] = {{16, 37, 0, kStatusOk}, {12, 0, 0, kStatusRdvRejected}, {68, 0, 0, kStatusRdvRejected},
               {64, 101, 0, kStatusRdvRejected}, {8, 0, 4, kStatusRdvRejected}};
  for (auto& c : cases) {
    uint8_t block[32] = {};
    Resource::InsertBitField(block, 0, 16, c.first);
    Resource::InsertBitField(block, 16, 8, c.second);
    Resource::InsertBitField(block, 24, 8, c.third);
    int16_t failing = 0;
    EXPECT_EQ(k->ValidateRdvs(failing, block), c.want) << c.first << " " << c.second;
  }
  uint8_t block[32];
  std::memset(block, 0xFF, sizeof block);
  // Only the first two entries are used; the block starts at 0xFF, so byte 0 becoming 4 and byte
  // 31 becoming 0 show it is cleared before the defaults go in.
  Filter::BuildDefaultRdvs(2, entries.data(), block);
  EXPECT_EQ(block[0], 4);
  EXPECT_EQ(block[31], 0);
}

TEST_F(SdsTest, DamagedTablesAreRefusedAndTheOldOneKept) {
  Adapter a(11, 'K', nullptr);
  Filter* k = a.GetFilter('K');
  ASSERT_EQ(k->LoadSds(0), kStatusOk);
  const int32_t kept = k->GetSdsEntryCount();
  const SdsEntry good{1, 16, 0, 512, 524, 512, 12, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> answer;
  } cases[] = {
      {"more entries than the data", Answer(3, {good})},
      {"a length word shorter than the entries", Answer(1, {good}, 10)},
      {"a width of 12", Answer(1, {{1, 12, 0, 0, 1, 0, 1, 0}})},
      {"a width of 40", Answer(1, {{1, 40, 0, 0, 1, 0, 1, 0}})},
      {"a field past the block", Answer(1, {{1, 16, 248, 0, 1, 0, 1, 0}})},
      {"too short for its head", std::vector<uint8_t>(10, 0)},
  };
  for (auto& c : cases) {
    EXPECT_EQ(k->StoreSds(c.answer.data(), static_cast<uint32_t>(c.answer.size())), kStatusMalformedAnswer) << c.what;
    EXPECT_EQ(k->GetSdsEntryCount(), kept) << c.what;
  }
  // Damaged on the wire: an entry count past the answer, a length no table has.
  TamperIacl([](IaclExchange& x) {
    // Byte 11 is the entry count, and 200 entries run far past the answer.
    if (x.opcode == 12 && x.statSize > 12) x.stat[11] = 200;
  });
  EXPECT_EQ(k->LoadSds(1), kStatusMalformedAnswer);
  TamperIacl([](IaclExchange& x) {
    if (x.opcode == 12) plat::StoreLE32(x.stat + 4, 0x7FFFFFFF);
  });
  EXPECT_EQ(k->LoadSds(1), kStatusMalformedAnswer);
  TamperIacl(nullptr);
  // After both refusals, the table is still the one read at the start.
  EXPECT_EQ(k->GetSdsEntryCount(), kept);
}

TEST_F(SdsTest, AResourceTakesItsValuesIntoItsTable) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  Resource r(k, "R5____________K");
  // The resource gets its own copy of K's table, with each default replaced by the array's value.
  ASSERT_EQ(k->LoadResourceDetails(&r), kStatusOk);
  ASSERT_GT(r.SdsFieldCount(), 0u);
  bool sawStrip = false;
  for (uint32_t i = 0; i < r.SdsFieldCount(); ++i) {
    const SdsEntry& e = r.SdsTable()[i];
    if (e.id == 3) {
      sawStrip = true;
      EXPECT_EQ(e.def, 32u);  // the array's strip size, not the default
    }
    if (e.id == 9) {
      EXPECT_EQ(e.def, 6000u);  // capacity in blocks
    }
  }
  EXPECT_TRUE(sawStrip);
  std::vector<SdsEntry> copy(r.SdsFieldCount());
  // The caller's buffer is sized from SdsFieldCount.
  EXPECT_EQ(r.GetSdsTable(copy.data()), kStatusOk);
  // Only the ids that both filters describe are copied.
  Filter* g = a.GetFilter('G');
  ASSERT_EQ(g->LoadSds(0), kStatusOk);
  uint8_t block[32] = {};
  // The block is filled from r's values for the ids that K and G both describe; it starts zeroed,
  // so the ids left out read 0.
  ASSERT_EQ(Filter::CopyMatchingRdvs(k, &r, g, block), kStatusOk);
  EXPECT_EQ(plat::LoadLE16(block), 512u);           // id 1
  EXPECT_EQ(plat::LoadLE16(block + 6), 0u);         // id 3 (strip) is not G's
  EXPECT_EQ(plat::LoadLE32(block + 12), 6000u);     // id 9
}
