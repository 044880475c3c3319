// Resources: serial checks, views, sizes, components, disk numbers and deep
// copies, against the simulator.
#include <gtest/gtest.h>

#include <cstring>

#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "storage_hw.h"

using ssatest::DiskSerial;
using ssatest::SimTest;

namespace {

class ResourceTest : public SimTest {
 protected:
  // ASSERT in SetUp stops each test at once when the engine refuses the hardware description; the
  // fixture's Load also records the engine's error text as a failure.
  void SetUp() override { ASSERT_TRUE(Load(ssatest::kStorageHardware)); }
};

// The opcodes and the serials (parameter bytes 4..18) of the IACL requests.
std::vector<std::pair<int, std::string>> Requests(const std::vector<qvxsim::TraceEntry>& t) {
  // Pairs come out in trace order, one per qualifying entry, so callers can check which request
  // went first.
  std::vector<std::pair<int, std::string>> out;
  // Only command 101 counts, and only with at least 19 parameter bytes, so the 15-byte copy of
  // bytes 4..18 never reads past parm; shorter entries are skipped without notice.
  for (auto& e : t)
    if (e.command == 101 && e.parm.size() >= 19)
      out.emplace_back(e.parm[0], std::string(reinterpret_cast<const char*>(&e.parm[4]), 15));
  return out;
}

}  // namespace

// Return codes by case: 0 for exactly 15 letters, digits, blanks or underscores; 412 for any other
// length, empty and null included; 413 for a character such as '-'; 414 for all blanks or one
// letter followed by underscores.
TEST(ResourceSerialTest, SerialNumbersARequestNames) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"ABCDEFGHIJ12345", 0},    {"AB CD_EF 123 45", 0},   {"ABCDEFGHIJ1234", 412}, {"ABCDEFGHIJ123456", 412},
      {"ABCDEFG-IJ12345", 413},  {"               ", 414}, {"A______________", 414}, {"", 412},
      {nullptr, 412},
  };
  // A null text is printed as "null", because streaming a null char pointer is undefined.
  for (auto& c : cases) EXPECT_EQ(Resource::ValidateSerialNumber(c.text), c.want) << (c.text ? c.text : "null");
}

TEST_F(ResourceTest, SizesAndTheirText) {
  Adapter a(11, nullptr);
  Filter* d = a.GetFilter('D');
  // The disk's blocks and block size come from its view.
  struct Case {
    uint32_t blocks, blockSize;
    const char* text;
  } cases[] = {{1, 999, "999"}, {2, 500, "1.0K"}, {3000, 500, "1.5M"}, {4000000, 512, "2.0G"}};
  for (auto& c : cases) {
    TamperIacl([&](IaclExchange& x) {
      // The hook rewrites the simulator's answer to opcode 4 after it is produced: a little-endian
      // 32-bit block count at status offset 12 and a 16-bit block size at offset 16; the size
      // check of 52 keeps both writes inside the status area.
      if (x.opcode == 4 && x.statSize >= 52) {
        plat::StoreLE32(x.stat + 12, c.blocks);
        plat::StoreLE16(x.stat + 16, static_cast<uint16_t>(c.blockSize));
      }
    });
    // Each case builds a new Resource after its hook is set, so no size from an earlier case is
    // reused.
    Resource r(d, DiskSerial(7).c_str());
    EXPECT_STREQ(r.GetSizeText(), c.text);
  }
  // The hook comes off before the fault case, so the simulator's own view numbers are used from
  // here on.
  TamperIacl(nullptr);
  // A size that cannot be read shows "Error", and keeps showing it.
  Resource r(d, DiskSerial(7).c_str());
  // After this, node 11 answers every opcode 4 request with result -5.
  ASSERT_EQ(Control("fault iacl-result node=11 op=4 result=-5"), "ok\n");
  EXPECT_STREQ(r.GetSizeText(), "Error");
  EXPECT_STREQ(r.GetSizeText(), "Error");
  float size = 0;
  // GetSize still succeeds with the simulator's disk of 17773524 blocks of 512 bytes, so the byte
  // count and the text fail separately.
  EXPECT_EQ(r.GetSize(size), kStatusOk);
  EXPECT_FLOAT_EQ(size, 17773524.0f * 512);
  uint32_t count = 9, blocks = 0;
  uint8_t s1 = 0, s2 = 0;
  // count starts at 9 so the test can see it overwritten with 0 for a disk that has no components.
  EXPECT_EQ(r.GetViewData(count, blocks, s1, s2, size), kStatusOk);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(s1, ')');
}

TEST_F(ResourceTest, ComponentsArePagedAndReloadedWhileThereAreNone) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  Resource r(k, "R5____________K");
  TamperIacl([](IaclExchange& x) {
    // Status offset 8 carries the component count; forcing it to 20 makes the first load page
    // through 20 components.
    if (x.opcode == 4 && x.statSize >= 52) plat::StoreLE32(x.stat + 8, 20);
  });
  Sent();
  uint32_t total = 0;
  ASSERT_EQ(r.LoadComponents(total, 0), kStatusOk);
  EXPECT_EQ(total, 20u);
  std::vector<uint32_t> pages;
  for (auto& e : Sent())
    if (e.command == 101 && e.parm[0] == 10) pages.push_back(plat::LoadLE32(&e.parm[24]));
  // The 32-bit page count at parameter bytes 24..27 shows that 20 components go out as a page of
  // 16 and then a page of 4.
  EXPECT_EQ(pages, (std::vector<uint32_t>{16, 4}));
  TamperIacl(nullptr);

  // With the hook removed, a second argument of 1 reads the list again, and the total drops to the
  // array's three members D1..D3.
  ASSERT_EQ(r.LoadComponents(total, 1), kStatusOk);
  EXPECT_EQ(total, 3u);
  char serial[16];
  uint8_t bytes[2];
  ASSERT_EQ(r.FirstComponent(serial, bytes), kStatusOk);
  EXPECT_STREQ(serial, DiskSerial(1).c_str());
  EXPECT_EQ(r.NextComponent(serial, bytes), kStatusOk);
  EXPECT_EQ(r.NextComponent(serial, bytes), kStatusOk);
  // The fourth step of the walk reports kStatusNoMoreComponents.
  EXPECT_EQ(r.NextComponent(serial, bytes), kStatusNoMoreComponents);
  Resource* c = nullptr;
  // Index 3 lies past the three components, so the lookup gives kStatusNoList and no resource.
  EXPECT_EQ(r.GetComponent(3, c), kStatusNoList);
  std::string other = DiskSerial(2);
  // Only the 15th character differs: with 0, HasComponent still finds a match; with 1 it does not.
  other[14] = 'X';
  EXPECT_EQ(r.HasComponent(other.c_str(), 0), 1u);
  EXPECT_EQ(r.HasComponent(other.c_str(), 1), 0u);
  int32_t index = -1;
  EXPECT_NE(r.FindComponent(DiskSerial(3).c_str(), index), nullptr);
  // The index is zero-based, so D3, the third member, is at 2.
  EXPECT_EQ(index, 2);

  // A resource without components asks for its view each time.
  Resource disk(a.GetFilter('D'), DiskSerial(7).c_str());
  Sent();
  disk.LoadComponents(total, 0);
  disk.LoadComponents(total, 0);
  // Two loads of a resource with no components send two IACL requests, one each, so a zero count
  // is not kept between calls.
  EXPECT_EQ(Requests(Sent()).size(), 2u);
}

TEST_F(ResourceTest, DiskNumbersBehindACacheAskWithTheCachesName) {
  Adapter a(11, nullptr);
  Filter* d = a.GetFilter('D');
  // The filter must list its resources before FindResourceExact can find D4 (attached as 7, behind
  // the fast-write cache) and D9 (attached as 8).
  ASSERT_GT(d->RefreshResources(1), 0);
  Resource* cached = d->FindResourceExact(DiskSerial(4).c_str());
  Resource* plain = d->FindResourceExact(DiskSerial(9).c_str());
  ASSERT_TRUE(cached && plain);
  EXPECT_EQ(cached->HasFastWrite(), 1);
  EXPECT_EQ(plain->HasFastWrite(), 0);
  Sent();
  int16_t failing = 0;
  int32_t number = -5;
  ASSERT_EQ(cached->GetDiskNumber(failing, number), kStatusOk);
  EXPECT_EQ(number, 7);
  auto sent = Requests(Sent());
  ASSERT_FALSE(sent.empty());
  // The first request is opcode 4 with D4's serial and its last character replaced by 'E', the
  // letter FindOtherFilterType reports below.
  EXPECT_EQ(sent.front(), std::make_pair(4, DiskSerial(4).substr(0, 14) + "E"));
  ASSERT_EQ(plain->GetDiskNumber(failing, number), kStatusOk);
  EXPECT_EQ(number, 8);
  EXPECT_EQ(plain->DiskNumber(), 8);
  // Only a disk in host use has one.
  Resource* free = d->FindResourceExact(DiskSerial(7).c_str());
  EXPECT_EQ(free->GetDiskNumber(failing, number), kStatusOk);
  // D7 is not attached, so the call succeeds and stores -1.
  EXPECT_EQ(number, -1);
  // A resource of the 'C' filter reads its own.
  Filter* c = a.GetFilter('C');
  ASSERT_GT(c->RefreshResources(0), 0);
  Resource* attached = c->FindResource(DiskSerial(9).c_str(), 0);
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->ReadDeviceNumber(number), kStatusOk);
  EXPECT_EQ(number, 8);
  // ReadDeviceNumber works on the 'C' filter's resource; the 'D' filter's D7 gets
  // kStatusNoSuchFilter.
  EXPECT_EQ(free->ReadDeviceNumber(number), kStatusNoSuchFilter);
  EXPECT_EQ(cached->FindOtherFilterType(), 'E');
}

TEST_F(ResourceTest, IdentityAndKinds) {
  Adapter a(11, nullptr);
  Resource r(a.GetFilter('K'), "R5____________K");
  char letter = 0;
  uint32_t flag = 0;
  EXPECT_EQ(r.GetFilterType(letter), kStatusOk);
  EXPECT_EQ(letter, 'K');
  r.IsArray(flag);
  EXPECT_EQ(flag, 1u);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  r.SetIdentityFull("ABCDEFGHIJKLMNOPQRS", bytes);  // kept to 15 characters
  EXPECT_STREQ(r.GetSerialNumber(), "ABCDEFGHIJKLMNO");
  Resource same(nullptr, "ABCDEFGHIJKLMNO");
  // A resource with no filter and the same 15 characters compares equal, and so does the plain C
  // string.
  EXPECT_TRUE(r == same);
  EXPECT_TRUE(r == "ABCDEFGHIJKLMNO");
  // No owner, or the 'X' filter: unused and never behind a cache, without
  // asking anything.
  EXPECT_EQ(same.GetUsage(), 1u);
  Filter* x = a.GetFilter('X');
  ASSERT_NE(x, nullptr);
  Resource nv(x, "NVRAM_ENTRY___G");
  Sent();
  EXPECT_EQ(nv.GetUsage(), 1u);
  EXPECT_EQ(nv.HasFastWrite(), 0);
  nv.GetFilterType(letter);
  EXPECT_EQ(letter, 'X');
  // The empty trace shows that none of these three calls sent a command.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ResourceTest, CopiesAreDeep) {
  Adapter a(11, nullptr);
  auto* original = new Resource(a.GetFilter('K'), "R5____________K");
  uint32_t total = 0;
  // Components and details (the SDS table) are loaded first, so the copies have both lists to
  // duplicate.
  ASSERT_EQ(original->LoadComponents(total, 0), kStatusOk);
  ASSERT_EQ(a.GetFilter('K')->LoadResourceDetails(original), kStatusOk);
  Resource copy(*original);
  Resource assigned(nullptr);
  assigned = *original;
  Resource& self = assigned;
  assigned = self;  // assigning a resource to itself keeps it whole
  // The original is deleted before the checks, so the copies must still hold their own components
  // and table.
  delete original;
  for (Resource* r : {&copy, &assigned}) {
    ASSERT_EQ(r->GetComponentTotal(), 3u);
    EXPECT_STREQ(r->ComponentAt(2)->GetSerialNumber(), DiskSerial(3).c_str());
    ASSERT_GT(r->SdsFieldCount(), 0u);
    EXPECT_EQ(r->SdsTable()[0].id, 1);
    // The filter pointer is the same adapter filter in every copy.
    EXPECT_EQ(r->GetFilter(), a.GetFilter('K'));
  }
}

TEST_F(ResourceTest, OwnersOfDisksInNoUsageList) {
  // Node 12 is the level "05" adapter with the R0 array (kind F) of D11 and D12, and D10 attached
  // as 1.
  Adapter a(12, nullptr);
  Filter* d = a.GetFilter('D');
  ASSERT_GT(d->RefreshResources(1), 0);
  Resource* member = d->FindResourceExact(DiskSerial(11).c_str());
  ASSERT_NE(member, nullptr);
  // Usage code 2 marks an array member; its owner serial is R0's name, ending in the kind letter
  // F.
  ASSERT_EQ(member->UsageCode(), 2u);
  EXPECT_STREQ(member->GetOwnerSerial(), "R0____________F");
  Resource* attached = d->FindResourceExact(DiskSerial(10).c_str());
  EXPECT_EQ(attached->FindOwner(), nullptr);  // in a usage list
}
