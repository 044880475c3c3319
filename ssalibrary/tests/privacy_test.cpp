// The disk privacy record: reading the access state from what the disk
// holds, writing it, and each failure the library maps.
#include <gtest/gtest.h>

#include <array>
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

using Record = std::array<uint8_t, 32>;

Record MakeRecord(const char* signature, uint32_t count, const char* tag, const char* owner) {
  Record r{};
  std::memcpy(r.data(), signature, 8);
  plat::StoreLE32(r.data() + 8, count);
  if (tag) std::memcpy(r.data() + 16, tag, 8);
  if (owner) std::memcpy(r.data() + 24, owner, 8);
  return r;
}

class PrivacyTest : public SimTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Load(ssatest::kStorageHardware));
    adapter = std::make_unique<Adapter>(11, nullptr);
    host = adapter->GetFilter('C');
    ASSERT_EQ(host->RefreshResources(1), 2);
    // D9, attached without a cache, as the 'C' filter lists it.
    disk = host->FindResourceExact(DiskSerial(9).c_str());
    ASSERT_NE(disk, nullptr);
  }
  Record& OnDisk(int n) {
    return engine.world().disks[engine.world().DiskIndex("D" + std::to_string(n))].privacy;
  }
  size_t Sends(uint8_t opcode) {
    size_t n = 0;
    for (auto& e : Sent()) n += e.command == 101 && e.parm[0] == opcode;
    return n;
  }
  size_t Writes() { return Sends(28); }
  size_t Reads() { return Sends(27); }
  std::unique_ptr<Adapter> adapter;
  Filter* host = nullptr;
  Resource* disk = nullptr;
};

}  // namespace

TEST_F(PrivacyTest, TheTagAndTheOwnerDecideTheState) {
  struct Case {
    Record record;
    uint32_t state;
    const char* owner;
  } cases[] = {
      {MakeRecord("ISALSIGN", 1, "PRIVDISK", "S0000011"), 0, "S0000011"},
      {MakeRecord("ISALSIGN", 1, "PRIVDISK", "S0000099"), 1, "S0000099"},
      {MakeRecord("ISALSIGN", 1, "PRIVDISK", nullptr), 3, ""},
      {MakeRecord("ISALSIGN", 1, nullptr, "S0000011"), 2, ""},
      {MakeRecord("GARBAGE!", 1, "PRIVDISK", "S0000011"), 0, "S0000011"},  // the signature is not checked
      {Record{}, 2, ""},
  };
  for (auto& c : cases) {
    OnDisk(9) = c.record;
    Resource::AccessResult result;
    ASSERT_EQ(disk->ReadDiskAccess(result), kStatusOk);
    EXPECT_EQ(result.state, c.state);
    EXPECT_STREQ(result.owner, c.owner);
    EXPECT_EQ(disk->GetDiskAccess(), c.state);
  }
}

TEST_F(PrivacyTest, ReadFailuresTheLibraryMaps) {
  struct Case {
    int result;
    int32_t status;
  } cases[] = {{-18, 404}, {-479, 404}, {-480, 404}, {-481, 404}, {-4, 404}, {-3, 404}, {-5, 0}, {-495, 0}};
  for (auto& c : cases) {
    Resource fresh(*disk);
    fresh.SetUsage(0);  // so that asking for the state does not read again
    ASSERT_EQ(Control("fault iacl-result node=11 op=27 result=" + std::to_string(c.result)), "ok\n");
    int16_t failing = 0;
    char owner[9] = "x";
    EXPECT_EQ(fresh.ReadPrivacy(failing, owner), c.status) << c.result;
    EXPECT_EQ(fresh.GetDiskAccess(), 4u);  // unchanged
    EXPECT_STREQ(owner, "");
  }
  // The area's length is read first, then the area; the second read
  // failing is unreadable too.
  Resource again(host, DiskSerial(9).c_str());
  int16_t failing = 0;
  Sent();
  ASSERT_EQ(again.ReadPrivacy(failing, nullptr), kStatusOk);
  EXPECT_EQ(Reads(), 2u);
  int reads = 0;
  TamperIacl([&](IaclExchange& x) {
    if (x.opcode != 27) return;
    if (++reads == 1) plat::StoreLE32(x.stat + 4, 48);
    if (reads == 2) plat::StoreLE16(x.result, static_cast<uint16_t>(-5));
  });
  Resource longer(host, DiskSerial(9).c_str());
  EXPECT_EQ(longer.ReadPrivacy(failing, nullptr), kStatusPrivacyUnreadable);
  EXPECT_EQ(longer.GetDiskAccess(), 4u);
  EXPECT_EQ(reads, 2);
  // An area length that no privacy area has is not believed.
  TamperIacl([](IaclExchange& x) {
    if (x.opcode == 27) plat::StoreLE32(x.stat + 4, 0x7FFFFFF0);
  });
  EXPECT_EQ(again.ReadPrivacy(failing, nullptr), kStatusPrivacyUnreadable);
  TamperIacl(nullptr);
  // A failed disk's area cannot be read.
  Adapter a4(14, nullptr);
  Filter* c4 = a4.GetFilter('C');
  ASSERT_EQ(c4->RefreshResources(1), 1);
  Resource* failed = nullptr;
  ASSERT_EQ(c4->GetResource(0, failed), kStatusOk);
  EXPECT_EQ(failed->ReadPrivacy(failing, nullptr), kStatusPrivacyUnreadable);
  EXPECT_EQ(failing, -480);
}

// An area shorter than a record ends where its answer says: the rest of
// the record reads as zero, whatever the answer's room holds beyond it
// (here what the simulator wrote there of the whole record on the disk).
TEST_F(PrivacyTest, AShortAreaEndsWhereItsAnswerSays) {
  OnDisk(9) = MakeRecord("ISALSIGN", 5, "PRIVDISK", "S0000099");
  struct Case {
    uint32_t length;  // the area's, as both reads answer it
    uint32_t state;
    const char* owner;
  } cases[] = {
      {16, 2, ""},  // the tag lies beyond: no record
      {24, 3, ""},  // the tag without the owner: public
      {32, 1, "S0000099"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TamperIacl([&c](IaclExchange& x) {
      if (x.opcode == 27) plat::StoreLE32(x.stat + 4, c.length);
    });
    Sent();
    Resource::AccessResult result;
    ASSERT_EQ(disk->ReadDiskAccess(result), kStatusOk);
    EXPECT_EQ(result.state, c.state);
    EXPECT_STREQ(result.owner, c.owner);
    EXPECT_EQ(Reads(), 2u);
  }
  TamperIacl(nullptr);
}

TEST_F(PrivacyTest, WritingCountsUpdatesAndKeepsWhatWasRead) {
  OnDisk(9) = MakeRecord("ISALSIGN", 7, nullptr, "OLDOWNER");
  int16_t failing = 0;
  ASSERT_EQ(disk->WritePrivacy(failing, 3), kStatusOk);
  EXPECT_EQ(OnDisk(9), MakeRecord("ISALSIGN", 8, "PRIVDISK", nullptr));
  EXPECT_EQ(disk->GetDiskAccess(), 3u);
  ASSERT_EQ(disk->SetDiskAccess(0), kStatusOk);
  EXPECT_EQ(OnDisk(9), MakeRecord("ISALSIGN", 9, "PRIVDISK", "S0000011"));
  ASSERT_EQ(disk->WritePrivacy(failing, 2), kStatusOk);
  EXPECT_EQ(OnDisk(9), MakeRecord("ISALSIGN", 10, nullptr, "S0000011"));  // the owner stays as read
  // After a failed read the record starts new.
  ASSERT_EQ(Control("fault iacl-result node=11 op=27 result=-480"), "ok\n");
  ASSERT_EQ(disk->WritePrivacy(failing, 2), kStatusOk);
  EXPECT_EQ(OnDisk(9), MakeRecord("ISALSIGN", 0, nullptr, nullptr));
  // States that cannot be written.
  Sent();
  EXPECT_EQ(disk->WritePrivacy(failing, 1), kStatusStateNotWritable);
  EXPECT_EQ(disk->WritePrivacy(failing, 4), kStatusStateNotWritable);
  EXPECT_EQ(disk->SetDiskAccess(1), kStatusStateNotWritable);
  EXPECT_EQ(Writes(), 0u);
}

TEST_F(PrivacyTest, ADiskBehindACacheIsNamedWithTheCachesLetter) {
  Resource* cached = host->FindResource(DiskSerial(4).c_str(), 0);
  ASSERT_NE(cached, nullptr);
  int16_t failing = 0;
  Sent();
  ASSERT_EQ(cached->WritePrivacy(failing, 0), kStatusOk);
  for (auto& e : Sent()) {
    if (e.command != 101 || (e.parm[0] != 27 && e.parm[0] != 28)) continue;
    EXPECT_EQ(e.parm[4 + 14], 'E');
    EXPECT_EQ(e.parm[2], 'C');
  }
  EXPECT_EQ(OnDisk(4), MakeRecord("ISALSIGN", 1, "PRIVDISK", "S0000011"));  // the blank area read counts
}

TEST_F(PrivacyTest, WhoMayAskAndOlderAdapters) {
  // Only disks in host use have an access state to read.
  Filter* d = adapter->GetFilter('D');
  ASSERT_GT(d->RefreshResources(1), 0);
  Resource* free = d->FindResourceExact(DiskSerial(7).c_str());
  ASSERT_EQ(free->UsageCode(), uint32_t('A'));
  Resource::AccessResult result;
  EXPECT_EQ(free->ReadDiskAccess(result), kStatusNotInHostUse);
  // Setting it needs a disk the 'C' filter lists.
  EXPECT_EQ(free->SetDiskAccess(3), kStatusNotInHostUse);
  Resource* attached = d->FindResourceExact(DiskSerial(9).c_str());
  EXPECT_EQ(attached->SetDiskAccess(3), kStatusOk);

  // Level "03" adapters keep no record: state 2, and a write sends nothing.
  Adapter old(13, nullptr);
  Filter* c3 = old.GetFilter('C');
  ASSERT_EQ(c3->RefreshResources(1), 1);
  Resource* r = nullptr;
  ASSERT_EQ(c3->GetResource(0, r), kStatusOk);
  Sent();
  ASSERT_EQ(r->ReadDiskAccess(result), kStatusOk);
  EXPECT_EQ(result.state, 2u);
  int16_t failing = 0;
  EXPECT_EQ(r->WritePrivacy(failing, 0), kStatusOk);
  EXPECT_EQ(Writes(), 0u);
  // No adapter behind the resource.
  Resource lone(nullptr, DiskSerial(9).c_str());
  EXPECT_EQ(lone.ReadPrivacy(failing, nullptr), kStatusNoAdapter);
  EXPECT_EQ(lone.WritePrivacy(failing, 0), kStatusNoAdapter);
  Resource::PrivacyRecord fresh;
  Resource::InitPrivacyRecord(fresh);
  EXPECT_EQ(std::memcmp(&fresh, MakeRecord("ISALSIGN", 0, nullptr, nullptr).data(), 32), 0);
}
