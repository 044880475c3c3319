// The disk and adapter operations through storbase on the default system,
// each followed by what shows its effect: the simulator's own listing, or
// the view request that shows it.
#include "base/tests/storbase_fixture.h"

namespace {

using DiskRequestTest = DefaultSystemTest;

// The record of a disk in the list of a filter of node 11.
std::string RecordOf(const Reply& list, const std::string& serial) {
  if (list.fields.empty()) return "";
  for (const Record& r : Records(list.fields[0]))
    if (r.Serial() == serial) return std::string(r.p, 104);
  return "";
}

TEST_F(DiskRequestTest, IdentifyLightsOneAllAndOfMirrors) {
  EXPECT_EQ(Ask(REQ_FLASH, Node11({Letter('D'), Serial16(DiskSerial("D10")), U32(1)})).status, 0u);
  Reread();
  EXPECT_NE(DiskLine("D10").find(" light=on"), std::string::npos) << DiskLine("D10");
  EXPECT_EQ(Ask(REQ_FLASH_ALL_OFF, Node11({})).status, 0u);
  Reread();
  EXPECT_EQ(config.find(" light=on"), std::string::npos);

  // A mirroring's pairs: primaries at the even places.
  const char* disks[] = {"D10", "D11", "D12", "D13"};
  std::string serials;
  for (const char* d : disks) serials += Serial16(DiskSerial(d));
  const struct {
    uint32_t mode;
    std::vector<bool> lit;
  } cases[] = {
      {0, {true, false, true, false}},
      {1, {false, true, false, true}},
      {2, {true, true, true, true}},
      {5, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    Ask(REQ_FLASH_DISKS, Node11({Serial16(DiskSerial("D10")) + serials, U32(0), U32(3)}));  // count 0: nothing
    ASSERT_EQ(Ask(REQ_FLASH_DISKS, Node11({serials, U32(4), U32(3)})).status, 0u);       // all off
    EXPECT_EQ(Ask(REQ_FLASH_DISKS, Node11({serials, U32(4), U32(c.mode)})).status, 0u) << c.mode;
    Reread();
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(DiskLine(disks[i]).find(" light=on") != std::string::npos, c.lit[i]) << c.mode << " " << disks[i];
  }
}

TEST_F(DiskRequestTest, ASerialListShorterThanItsCountIsRefusedUnsent) {
  sim.Control("trace clear");
  std::string two = Serial16(DiskSerial("D10")) + Serial16(DiskSerial("D11"));
  for (uint32_t count : {3u, 0x10000001u, 0xFFFFFFFFu}) {
    Reply r = Ask(REQ_FLASH_DISKS, Node11({two, U32(count), U32(2)}));
    EXPECT_EQ(r.status, kReqMalformedRequest) << count;
    EXPECT_EQ(r.fields.size(), 1u);
  }
  EXPECT_EQ(Ask(REQ_FLASH_DISKS, Node11({"", U32(1), U32(2)})).status, kReqMalformedRequest);
  EXPECT_EQ(sim.Control("trace 100"), "");  // nothing went to an adapter
}

TEST_F(DiskRequestTest, AttachingTakesTheNextFreeNumberAndAccessChanges) {
  Reply next = Ask(REQ_NEXT_DISK_NUMBER, Node11({}));
  ASSERT_EQ(next.status, 0u);
  ASSERT_EQ(next.fields.size(), 1u);
  EXPECT_EQ(next.U32(0), 6u);  // 1 to 5 are the domain's
  const std::string d10 = DiskSerial("D10");
  ASSERT_EQ(Ask(REQ_ATTACH_DISK, Node11({Serial16(d10), U32(6), U32(1)})).status, 0u);
  Reread();
  EXPECT_NE(config.find("attached D10 number=6"), std::string::npos) << config;
  EXPECT_EQ(Ask(REQ_NEXT_DISK_NUMBER, Node11({})).U32(0), 7u);
  // A number in use is refused by the library.
  EXPECT_NE(Ask(REQ_ATTACH_DISK, Node11({Serial16(DiskSerial("D11")), U32(6), U32(0)})).status, 0u);

  // Public access: the disk is attached again under its number.
  const std::string d08 = DiskSerial("D08");
  ASSERT_EQ(Ask(REQ_SET_ACCESS, Node11({Letter('C'), Serial16(d08), U32(3)})).status, 0u);
  std::string record = RecordOf(Ask(REQ_RESOURCE_LIST, Node11({Letter('C')})), d08);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(Record(record.data()).DiskAccess(), 3u);
  EXPECT_EQ(Record(record.data()).DiskNumber(), 2u);
  // A disk the filter does not list.
  EXPECT_EQ(Ask(REQ_SET_ACCESS, Node11({Letter('C'), Serial16(DiskSerial("D12")), U32(3)})).status, kReqNoMemory);
}

TEST_F(DiskRequestTest, FormatAndCertifyShowTheirProgress) {
  sim.Control("clock speed=0");  // the simulated time moves only when stepped
  const std::string d10 = DiskSerial("D10");
  auto listed = [&] {
    std::string record = RecordOf(Ask(REQ_RESOURCE_LIST, Node11({Letter('A')})), d10);
    EXPECT_FALSE(record.empty());
    record.resize(104);
    return record;
  };
  ASSERT_EQ(Ask(REQ_FORMAT_DISK, Node11({Letter('A'), Serial16(d10), U32(524)})).status, 0u);
  sim.Control("clock step=10000");
  std::string record = listed();
  EXPECT_EQ(record[48], '2');  // formatting, half done
  EXPECT_EQ(static_cast<uint8_t>(record[49]), 50);
  // A disk at work takes no other work.
  EXPECT_NE(Ask(REQ_CERTIFY_DISK, Node11({Letter('A'), Serial16(d10)})).status, 0u);
  sim.Control("clock step=11000");
  EXPECT_EQ(Record(listed().data()).BlockSize(), 524u);

  ASSERT_EQ(Ask(REQ_CERTIFY_DISK, Node11({Letter('A'), Serial16(d10)})).status, 0u);
  EXPECT_EQ(listed()[48], '4');  // certifying
  sim.Control("clock step=21000");
  EXPECT_EQ(Ask(REQ_DISK_TEST, Node11({Serial16(d10)})).status, 0u);

  // A member of an array is in use; serials that name nothing.
  EXPECT_EQ(Ask(REQ_FORMAT_DISK, Node11({Letter('D'), Serial16(DiskSerial("D01")), U32(512)})).status, 411u);
  EXPECT_EQ(Ask(REQ_FORMAT_DISK, Node11({Letter('A'), Serial16("NOSUCHDISK0000D"), U32(512)})).status, 4642u);
  EXPECT_EQ(Ask(REQ_CERTIFY_DISK, Node11({Letter('A'), Serial16("NOSUCHDISK0000D")})).status, 4642u);
  EXPECT_EQ(Ask(REQ_DISK_TEST, Node11({Serial16("NOSUCHDISK0000D")})).status, 400u);
  sim.Control("disk D10 fail");
  EXPECT_NE(Ask(REQ_DISK_TEST, Node11({Serial16(d10)})).status, 0u);
}

TEST_F(DiskRequestTest, AdapterOperations) {
  // The partner becomes the master of node 11's pair.
  EXPECT_EQ(Ask(REQ_SWITCH_PRIMARY, {U32(11)}).status, 0u);
  Reply list = Ask(REQ_ADAPTER_LIST);
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(list.fields[0][4 + 24 + 31], 2);       // A1 is no longer the master
  EXPECT_EQ(list.fields[0][4 + 24 + 88 + 31], 1);  // B1 is
  EXPECT_EQ(Ask(REQ_SWITCH_PRIMARY, {U32(20)}).status, kReqNoIacl);

  EXPECT_EQ(Ask(REQ_HEALTH_CHECK, Node11({})).status, 0u);
  EXPECT_EQ(Ask(REQ_FORMAT_CACHE, Node11({})).status, 0u);
  EXPECT_EQ(Ask(REQ_RESET_BATTERY, Node11({})).status, 0u);
  EXPECT_EQ(Ask(REQ_FORMAT_CACHE, Node(12, {})).status, 10002u);  // no fast-write cache
  EXPECT_EQ(Ask(REQ_RESET_BATTERY, Node(12, {})).status, 10002u);
  EXPECT_EQ(Ask(REQ_RESET_SERVICE_MODE, Node11({})).status, 0u);
}

TEST_F(DiskRequestTest, NonConcurrentDiagnosticsReportTheHealthCheck) {
  Reply clean = Ask(REQ_NONCONCURRENT_DIAG, Node(12, {}));
  EXPECT_EQ(clean.status, 0u);
  ASSERT_EQ(clean.fields.size(), 1u);
  EXPECT_EQ(clean.fields[0], std::string(12, '\0'));

  sim.Control("fault health-srn node=12 srn=D2B35");
  Reply sick = Ask(REQ_NONCONCURRENT_DIAG, Node(12, {}));
  EXPECT_EQ(sick.status, 10000u);
  ASSERT_EQ(sick.fields.size(), 1u);
  EXPECT_EQ(sick.U32(0), 10000u);
  EXPECT_EQ(sick.fields[0].substr(8), std::string("\x0d\x2b\x35\x00", 4));
}

}  // namespace
