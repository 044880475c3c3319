// The filter's view requests and its resource list: status mapping, paging,
// the second pass, cursors, searches and usage resolution, against the
// simulator (with answers damaged where a test needs it).
#include <gtest/gtest.h>

#include <cstring>

#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "ssalibrary/transaction.h"
#include "storage_hw.h"

using ssatest::DiskSerial;
using ssatest::SimTest;

namespace {

// The IACL opcodes of the commands sent, with the count field of list
// pages (parameter bytes 8..11).
std::vector<std::pair<uint8_t, uint32_t>> IaclSent(const std::vector<qvxsim::TraceEntry>& trace) {
  std::vector<std::pair<uint8_t, uint32_t>> out;
  for (auto& e : trace) {
    if (e.command != 101 || e.parm.size() < 4) continue;
    const uint32_t count = e.parm.size() >= 12 ? plat::LoadLE32(&e.parm[8]) : 0;
    out.emplace_back(e.parm[0], e.parm[0] == 3 ? count : 0);
  }
  return out;
}

class FilterListTest : public SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(ssatest::kStorageHardware)); }
};

}  // namespace

TEST_F(FilterListTest, ResourceViewResultsBecomeLibraryCodes) {
  Adapter a(11, 'K', nullptr);
  Filter* k = a.GetFilter('K');
  ASSERT_NE(k, nullptr);
  uint8_t view[52];
  ASSERT_EQ(k->GetResourceDetails("R5____________K", view, sizeof view), kStatusOk);
  EXPECT_EQ(plat::LoadLE32(view + 8), 3u);
  struct Case {
    int result;
    int32_t status;
  } cases[] = {{-495, 102}, {-24, 110}, {-17, 109}, {-496, 5}, {-485, 5}};
  for (auto& c : cases) {
    ASSERT_EQ(Control("fault iacl-result node=11 op=4 result=" + std::to_string(c.result)), "ok\n");
    int16_t failing = 0;
    EXPECT_EQ(k->GetResourceDetailsWithStatus(failing, "R5____________K", view, sizeof view), c.status) << c.result;
    EXPECT_EQ(failing, c.result);
  }
  Sent();
  EXPECT_EQ(k->GetResourceDetails("", view, sizeof view), kStatusNoSuchResource);
  EXPECT_EQ(k->GetResourceDetails(nullptr, view, sizeof view), kStatusNoSuchResource);
  EXPECT_TRUE(Sent().empty());  // nothing sent for an empty serial
}

TEST_F(FilterListTest, FiltersOfOtherLettersAndTheAdapterBehind) {
  Adapter a(11, nullptr);
  Filter* c = a.GetFilter('C');
  ASSERT_NE(c, nullptr);
  Filter* f = nullptr;
  EXPECT_EQ(c->GetFilterOfType('C', f), kStatusOk);
  EXPECT_EQ(f, c);
  EXPECT_EQ(c->GetFilterOfType('K', f), kStatusOk);
  EXPECT_EQ(f, a.GetFilter('K'));
  EXPECT_EQ(c->GetFilterOfType('Q', f), kStatusNoSuchFilter);
  uint32_t level = 0;
  EXPECT_EQ(c->GetAdapterType(level), kStatusOk);
  EXPECT_EQ(level, 0x3130u);
  EXPECT_STREQ(c->GetAdapterSerialNumber(), "S0000011");
  EXPECT_EQ(c->GetAdapterNodeNumber(), 11u);
  Pfa* pfa = nullptr;
  EXPECT_EQ(c->GetPfaFile(pfa), kStatusNoSuchFilter);
}

TEST_F(FilterListTest, ListsAreReadInPagesOfSixteen) {
  std::string hw = "loop L1\nadapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n";
  for (int i = 0; i < 37; ++i) hw += "disk X" + std::to_string(i) + " loop=L1\n";
  ASSERT_TRUE(Load(hw));
  Adapter a(11, 'A', nullptr);
  Filter* f = a.GetFilter('A');
  Sent();
  EXPECT_EQ(f->RefreshResources(1), 37);
  const std::vector<std::pair<uint8_t, uint32_t>> want = {{2, 0}, {3, 16}, {3, 16}, {3, 5}};
  EXPECT_EQ(IaclSent(Sent()), want);
  // Cached until forced; the cursors start again.
  Resource* r = nullptr;
  int n = 0;
  while (f->NextResource(r) == kStatusOk) ++n;
  EXPECT_EQ(n, 37);
  EXPECT_EQ(f->NextResource(r), kStatusEndOfList);
  EXPECT_EQ(f->RefreshResources(0), 37);
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(f->NextResource(r), kStatusOk);
  EXPECT_EQ(r->GetSerialNumber(), DiskSerial(1));
  EXPECT_EQ(r->GetUsage(), uint32_t('A'));
  EXPECT_EQ(f->GetResource(-1, r), kStatusBadIndex);
  EXPECT_EQ(f->GetResource(37, r), kStatusBadIndex);
  EXPECT_EQ(f->GetResource(36, r), kStatusOk);
  char serial[16];
  uint8_t bytes[4];
  f->RewindResources();
  ASSERT_EQ(f->NextResourceEntryFull(serial, bytes), kStatusOk);
  EXPECT_EQ(bytes[0], ')');
}

TEST_F(FilterListTest, ACountThatChangesUnderTheReadingIsReadTwiceThenDropped) {
  Adapter a(11, 'D', nullptr);
  Filter* d = a.GetFilter('D');
  struct Case {
    int failPages;     // the first pages that fail
    int32_t want;      // the refresh's result
    size_t requests;   // count + pages
  } cases[] = {
      {0, 14, 2},  // 14 disks: one page
      {1, 14, 3},  // the first page fails: a second pass succeeds
      {2, -1, 3},  // both passes lose their page: the list is dropped
  };
  for (auto& c : cases) {
    int failing = c.failPages;
    TamperIacl([&](IaclExchange& x) {
      if (x.opcode == 3 && failing > 0) {
        --failing;
        plat::StoreLE16(x.result, static_cast<uint16_t>(-5));
      }
    });
    Sent();
    EXPECT_EQ(d->RefreshResources(1), c.want) << c.failPages;
    EXPECT_EQ(IaclSent(Sent()).size() >= c.requests, true) << c.failPages;
    Resource* r = nullptr;
    EXPECT_EQ(d->NextResource(r), c.want < 0 ? kStatusNoList : kStatusOk);
  }
  // A count that drops between the count and the pages: each pass loads
  // fewer than the count said, so the list is dropped.
  TamperIacl([](IaclExchange& x) {
    if (x.opcode == 2 && x.statSize >= 12) plat::StoreLE32(x.stat + 8, 15);
  });
  EXPECT_EQ(d->RefreshResources(1), -1);
  EXPECT_EQ(d->GetLoadedCount(), -1);
  // A count no adapter gives is not believed: an empty list, not a loop of
  // billions of pages.
  TamperIacl([](IaclExchange& x) {
    if (x.opcode == 2 && x.statSize >= 12) plat::StoreLE32(x.stat + 8, 0x7FFFFFF0);
  });
  EXPECT_EQ(d->RefreshResources(1), 0);
  TamperIacl(nullptr);
}

TEST_F(FilterListTest, AnEmptyListAndAListNotLoaded) {
  Adapter a(11, 'Y', nullptr);
  Filter* f = a.GetFilter('P');  // no P arrays
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->RefreshResources(1), 0);
  Resource* r = nullptr;
  EXPECT_EQ(f->NextResource(r), kStatusEndOfList);
  TamperIacl([](IaclExchange& x) {
    if (x.opcode == 2 && x.statSize >= 12) plat::StoreLE32(x.stat + 8, 0xFFFFFFFF);
  });
  EXPECT_EQ(f->RefreshResources(1), -1);
  EXPECT_EQ(f->NextResource(r), kStatusNoList);
  int32_t count = 5;
  EXPECT_EQ(f->CountArrays(count), kStatusNoList);
}

TEST_F(FilterListTest, UsageOfEveryKindOfDisk) {
  struct Case {
    uint32_t node;
    int disk;
    uint32_t usage;           // after resolution
    const char* parent;       // parent serial, or ""
  } cases[] = {
      {11, 1, 'K', "R5____________K"},  // RAID-5 member
      {11, 4, 'C', ""},                 // attached behind the cache
      {11, 5, 'Y', ""},
      {11, 6, 'W', ""},
      {11, 7, 'A', ""},
      {11, 10, 2, ""},                  // the other domain's: undetermined on a "10" adapter
      {11, 11, 2, ""},                  // a member of the other domain's array
      {12, 11, 'F', "R0____________F"},
      {12, 9, 1, ""},                   // A1's attached disk, seen by a "05" adapter
      {12, 10, 'C', ""},
  };
  Adapter a1(11, nullptr), a2(12, nullptr);
  for (auto& c : cases) {
    Adapter& a = c.node == 11 ? a1 : a2;
    Filter* d = a.GetFilter('D');
    ASSERT_GT(d->RefreshResources(0), 0);
    Resource* r = d->FindResourceExact(DiskSerial(c.disk).c_str());
    ASSERT_NE(r, nullptr) << c.disk;
    EXPECT_EQ(r->GetUsage(), c.usage) << "D" << c.disk << " on " << c.node;
    EXPECT_STREQ(r->GetParentSerial(), c.parent);
  }
  // The array's own usage is the parent's usage code.
  Resource* member = a1.GetFilter('D')->FindResourceExact(DiskSerial(1).c_str());
  EXPECT_EQ(member->GetParentUsage(), 2u);  // the array itself is in no usage list
  // Sorted by usage, stable.
  Filter* d = a1.GetFilter('D');
  d->SortResourcesByUsage(0);
  uint32_t last = 0;
  for (int32_t i = 0; i < d->GetLoadedCount(); ++i) {
    Resource* r = nullptr;
    d->GetResource(i, r);
    EXPECT_LE(last, r->UsageCode());
    last = r->UsageCode();
  }
}

TEST_F(FilterListTest, UsageFiltersAreAskedInTheirOrder) {
  // The 'W' list also names the attached disk: 'C' comes first.
  TamperIacl([](IaclExchange& x) {
    if (x.letter == 'W' && x.opcode == 3 && x.statSize >= 28) std::memcpy(x.stat + 8, DiskSerial(9).c_str(), 15);
  });
  Adapter a(11, nullptr);
  Filter* d = a.GetFilter('D');
  d->RefreshResources(1);
  EXPECT_EQ(d->FindResourceExact(DiskSerial(9).c_str())->GetUsage(), uint32_t('C'));
  // One resource is resolved filter by filter, stopping at the first.
  Resource* one = nullptr;
  ASSERT_EQ(d->GetResource(4, one), kStatusOk);  // D5, the spare
  Resource copy(*one);
  copy.SetUsage(0);
  Resource* list[1] = {&copy};
  Sent();
  EXPECT_EQ(d->AssignResourceUsage(1, list), kStatusOk);
  EXPECT_EQ(copy.UsageCode(), uint32_t('Y'));
  TamperIacl(nullptr);

  // Without 'U' usage still resolves; without 'W' nothing is resolved.
  Adapter a4(14, nullptr);
  Filter* d4 = a4.GetFilter('D');
  ASSERT_EQ(d4->RefreshResources(1), 2);
  Resource* r = nullptr;
  d4->GetResource(0, r);
  EXPECT_EQ(r->UsageCode(), 0u);
  Resource* both[2] = {nullptr, nullptr};
  d4->GetResource(0, both[0]);
  d4->GetResource(1, both[1]);
  EXPECT_EQ(d4->AssignResourceUsage(2, both), kStatusNoSuchFilter);
  EXPECT_EQ(a4.GetFilter('C')->AssignResourceUsage(2, both), kStatusOk);  // a usage filter needs no others
  EXPECT_EQ(both[0]->UsageCode(), uint32_t('C'));
}

// The letters of the resource lists counted since the last call.
std::string ListsCounted(const std::vector<qvxsim::TraceEntry>& trace) {
  std::string letters;
  for (const auto& e : trace)
    if (e.command == 101 && e.parm.size() >= 4 && e.parm[0] == 2) letters += static_cast<char>(e.parm[2]);
  return letters;
}

TEST_F(FilterListTest, UsageIsResolvedWhenFirstAskedFor) {
  Adapter a(11, nullptr);
  Sent();
  // Reading the disk list and searching it, its serials and its
  // components, asks no usage filter.
  Filter* d = a.GetFilter('D');
  ASSERT_GT(d->RefreshResources(0), 0);
  ASSERT_NE(d->FindResource(DiskSerial(4).c_str(), 0), nullptr);
  EXPECT_EQ(a.GetFilter('E')->ContainsResource(DiskSerial(4).c_str(), 1, 0), 1u);
  EXPECT_EQ(ListsCounted(Sent()), "DE");
  // The first usage asked for resolves the whole list, in the order of the
  // usage filters; the others are known then.
  EXPECT_EQ(d->FindResourceExact(DiskSerial(7).c_str())->UsageCode(), uint32_t('A'));
  EXPECT_EQ(ListsCounted(Sent()), "ACYBWU");
  EXPECT_EQ(d->FindResourceExact(DiskSerial(5).c_str())->GetUsage(), uint32_t('Y'));
  Resource copy(*d->FindResourceExact(DiskSerial(9).c_str()));
  EXPECT_EQ(copy.UsageCode(), uint32_t('C'));
  EXPECT_EQ(ListsCounted(Sent()), "");
  // A list read again is resolved again when asked, from the usage lists
  // as they are kept; a copy taken before it is resolved has the usage.
  ASSERT_GT(d->RefreshResources(1), 0);
  Resource early(*d->FindResourceExact(DiskSerial(6).c_str()));
  EXPECT_EQ(early.UsageCode(), uint32_t('W'));
  // The cache's list resolved alike: its resource is in host use.
  Filter* e = a.GetFilter('E');
  ASSERT_EQ(e->RefreshResources(1), 1);
  Resource* cache = nullptr;
  ASSERT_EQ(e->GetResource(0, cache), kStatusOk);
  EXPECT_EQ(cache->GetUsage(), uint32_t('C'));
}

TEST_F(FilterListTest, SearchesAndWildcards) {
  Adapter a(11, nullptr);
  Filter* e = a.GetFilter('E');
  const std::string d4 = DiskSerial(4);
  EXPECT_EQ(e->ContainsResource(d4.c_str(), 1, 0), 1u);  // its component
  EXPECT_EQ(a.GetFilter('C')->ContainsResource(d4.c_str(), 1, 0), 0u);  // listed as "...E"
  EXPECT_EQ(a.GetFilter('C')->ContainsResource(d4.c_str(), 0, 0), 1u);
  Filter* k = a.GetFilter('K');
  ASSERT_NE(k->FindResourceContaining(DiskSerial(2).c_str(), 0), nullptr);
  EXPECT_EQ(k->FindResourceContaining(DiskSerial(7).c_str(), 0), nullptr);
  EXPECT_NE(k->FindResource("R5____________X", 0), nullptr);  // 14 characters
  EXPECT_EQ(k->FindResourceExact("R5____________X"), nullptr);
  EXPECT_EQ(k->MatchResource("R5*", 0), 1u);
  EXPECT_EQ(k->MatchResource("R6*", 0), 0u);
  struct Case {
    const char* a;
    const char* b;
    uint32_t want;
  } cases[] = {{"ABC*", "ABCDEF", 1}, {"AB?D", "ABXD", 1}, {"ABCD", "ABXD", 0}, {"ABC", "ABCDE", 1}, {nullptr, "A", 0}};
  for (auto& c : cases) EXPECT_EQ(Filter::WildcardMatch(c.a, c.b, 14), c.want) << (c.a ? c.a : "null");
  int32_t arrays = 0, others = 0;
  EXPECT_EQ(k->CountArrays(arrays), kStatusOk);
  EXPECT_EQ(k->CountNonArrays(others), kStatusOk);
  EXPECT_EQ(arrays, 1);
  EXPECT_EQ(others, 0);
  EXPECT_EQ(a.GetFilter('C')->CountFastWriteResources(0), 1);
}

TEST_F(FilterListTest, BulkComponentsReadAtMostTwentyFour) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  Resource r(k, "R5____________K");
  Transaction t(k->GetAdapterTarget(), 2, 101, 6);
  uint32_t count = 0;
  ASSERT_EQ(k->ReadBulkComponents(t, &r, count), kStatusOk);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(r.ComponentAt(1)->GetSerialNumber(), DiskSerial(2).c_str());
  EXPECT_EQ(r.ComponentAt(1)->UsageCode(), uint32_t('K'));
  // A length word that claims more than the answer holds reads no further.
  TamperIacl([](IaclExchange& x) {
    if (x.opcode == 45) plat::StoreLE32(x.stat + 4, 20 * 1000);
  });
  Resource r2(k, "R5____________K");
  ASSERT_EQ(k->ReadBulkComponents(t, &r2, count), kStatusOk);
  EXPECT_EQ(count, 24u);
  TamperIacl(nullptr);
  uint32_t total = 0;
  EXPECT_EQ(k->LoadResourceComponents(nullptr, total), kStatusNoSuchEntry);
}
