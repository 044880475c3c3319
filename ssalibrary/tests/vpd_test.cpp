// A disk's inquiry data and VPD text, against the simulator's disks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "storage_hw.h"

using ssatest::DiskSerial;
using ssatest::SimTest;

namespace {

// Each test gets the simulator's storage hardware, an adapter object for node 11 and that
// adapter's 'D' filter of disks.
class VpdTest : public SimTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Load(ssatest::kStorageHardware));
    adapter = std::make_unique<Adapter>(11, nullptr);
    disks = adapter->GetFilter('D');
  }
  // The items of a walk, as (number, text), until the walk ends.
  std::vector<std::pair<uint32_t, std::string>> Walk(Resource& r) {
    std::vector<std::pair<uint32_t, std::string>> items;
    DynString text;
    uint32_t item = 0;
    // If even the first item cannot be read, the walk is empty.
    if (r.GetVpdItem(text, item) != kStatusOk) return items;
    while (true) {
      items.emplace_back(item, text.CStr() ? text.CStr() : "");
      // Stops after item 8 or on the first failed step, so a disk whose numbering skips ahead (1,
      // 2, 9) also ends its walk.
      if (item >= 8 || r.ReadNextVpdItem(text, item) != kStatusOk) break;
    }
    return items;
  }
  // Counts newline characters; a null string counts as 0.
  static size_t Lines(const DynString& s) {
    size_t n = 0;
    for (const char* p = s.CStr(); p && *p; ++p) n += *p == '\n';
    return n;
  }
  std::unique_ptr<Adapter> adapter;
  Filter* disks = nullptr;
};

}  // namespace

TEST_F(VpdTest, TheMakersDisksShowEightItemsOthersThree) {
  Resource maker(disks, DiskSerial(7).c_str());
  uint32_t count = 0;
  ASSERT_EQ(maker.GetVpdItemCount(count), kStatusOk);
  EXPECT_EQ(count, 8u);
  const std::vector<std::pair<uint32_t, std::string>> want = {
      {1, "QVX     "}, {2, "TPWM091 SSA    N"}, {3, "091"}, {4, "03"}, {5, "67"}, {6, "98123"}, {7, "S123"},
      {8, "QXD00000070000  "}};
  EXPECT_EQ(Walk(maker), want);
  DynString text;
  uint32_t item = 0;
  // Once the walk has passed its last item, a further step reports that the walk ended rather than
  // repeating the last item.
  EXPECT_EQ(maker.ReadNextVpdItem(text, item), kStatusVpdWalkEnded);
  DynString block;
  ASSERT_EQ(maker.FormatVpd(block), kStatusOk);
  // The formatted block has seven lines, although the walk gave eight items.
  EXPECT_EQ(Lines(block), 7u);
  EXPECT_EQ(std::string(block.CStr()).substr(0, 46), "Drive Serial Number       : QXD00000070000   \n");

  Resource other(disks, DiskSerial(14).c_str());
  ASSERT_EQ(other.GetVpdItemCount(count), kStatusOk);
  EXPECT_EQ(count, 3u);
  auto items = Walk(other);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].first, 1u);
  EXPECT_EQ(items[1].first, 2u);
  // The third item of a disk of another maker is numbered 9, not 3.
  EXPECT_EQ(items[2].first, 9u);  // the walk ends here
  DynString three;
  ASSERT_EQ(other.FormatVpd(three), kStatusOk);
  EXPECT_EQ(Lines(three), 3u);
}

TEST_F(VpdTest, TheTkwmSVariantKeepsItsRamLevelFurtherOn) {
  Resource r(disks, DiskSerial(13).c_str());
  int16_t failing = 0;
  // The inquiry is read first; the walk then goes four steps from item 1 and lands on item 5,
  // whose text is "12".
  ASSERT_EQ(r.ReadDiskInquiry(failing), kStatusOk);
  DynString text;
  uint32_t item = 0;
  ASSERT_EQ(r.GetVpdItem(text, item), kStatusOk);
  for (int i = 0; i < 4; ++i) r.ReadNextVpdItem(text, item);
  EXPECT_EQ(item, 5u);
  EXPECT_STREQ(text.CStr(), "12");
}

TEST_F(VpdTest, UnreadablePagesAndWalkErrors) {
  Resource fresh(disks, DiskSerial(7).c_str());
  DynString text;
  uint32_t item = 0;
  // Stepping or asking for a length before GetVpdItem has started a walk is refused.
  EXPECT_EQ(fresh.ReadNextVpdItem(text, item), kStatusVpdWalkNotStarted);
  uint32_t length = 0;
  EXPECT_EQ(fresh.GetVpdItemLength(length), kStatusVpdWalkNotStarted);

  // The servo page fails: its item is empty and gives the code each time,
  // the cursor staying on it.
  Resource r(disks, DiskSerial(7).c_str());
  ASSERT_EQ(r.GetVpdItem(text, item), kStatusOk);
  // Five steps from item 1 reach item 6, the servo page's item.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(r.ReadNextVpdItem(text, item), kStatusOk);
  EXPECT_EQ(item, 6u);
  // Changes the status answer of opcode-15 exchanges whose parameter byte 21 is 3. The second
  // failing step shows the cursor did not move past item 6.
  TamperIacl([](IaclExchange& x) {
    if (x.opcode == 15 && x.parm[21] == 3) x.stat[8 + 3] = 31;  // page length too short
  });
  EXPECT_EQ(r.ReadNextVpdItem(text, item), kStatusServoPageFailed);
  EXPECT_EQ(r.ReadNextVpdItem(text, item), kStatusServoPageFailed);
  TamperIacl(nullptr);
  // Once untampered, the same item reads with length 4, and the next step moves on to 7.
  ASSERT_EQ(r.GetVpdItemLength(length), kStatusOk);
  EXPECT_EQ(length, 4u);
  ASSERT_EQ(r.ReadNextVpdItem(text, item), kStatusOk);
  EXPECT_EQ(item, 7u);

  // A failing standard inquiry: 407 and nothing appended.
  Resource failed(disks, DiskSerial(7).c_str());
  // The fault is spent by the single exchange FormatVpd makes, since the following ReadDiskInquiry
  // succeeds; it is therefore armed again before the serial page is read.
  ASSERT_EQ(Control("fault iacl-result node=11 op=15 result=-4"), "ok\n");
  DynString block;
  EXPECT_EQ(failed.FormatVpd(block), kStatusInquiryFailed);
  EXPECT_EQ(block.Length(), 0u);
  // The serial page.
  int16_t failing = 0;
  ASSERT_EQ(failed.ReadDiskInquiry(failing), kStatusOk);
  ASSERT_EQ(Control("fault iacl-result node=11 op=15 result=-4"), "ok\n");
  EXPECT_EQ(failed.ReadDriveSerial(failing), kStatusSerialPageFailed);
  EXPECT_EQ(failing, -4);
}

TEST_F(VpdTest, OnlyDisksHaveVpdAndTheEnclosureServicesBit) {
  // A resource of the 'K' filter is refused every VPD call as not being a disk.
  Resource array(adapter->GetFilter('K'), "R5____________K");
  uint32_t count = 0;
  EXPECT_EQ(array.GetVpdItemCount(count), kStatusNotADisk);
  DynString text;
  uint32_t item = 0;
  EXPECT_EQ(array.GetVpdItem(text, item), kStatusNotADisk);
  Resource ses(disks, DiskSerial(8).c_str());
  Resource plain(disks, DiskSerial(7).c_str());
  // Disk 8 has the inquiry flag set, disk 7 not.
  EXPECT_EQ(ses.GetInquiryFlag(), 1u);
  EXPECT_EQ(plain.GetInquiryFlag(), 0u);
  // ClearVpd drops the walk, so stepping afterwards is refused as if no walk had been started.
  ses.ClearVpd();
  EXPECT_EQ(ses.ReadNextVpdItem(text, item), kStatusVpdWalkNotStarted);
}
