// Enclosures through the simulator: discovery, each setting written and read
// back, the descriptor page, and SES failures reaching the caller through
// the retry rules on the test clock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>

#include "platform/bytes.h"
#include "enclosure_hw.h"
#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "ssalibrary/transaction.h"

using ssatest::SimTest;

namespace {

using ssatest::kEnclosureHardware;

std::string Serial(int n) {
  char s[16];
  std::snprintf(s, sizeof s, "ACD000%04X00", n);
  return std::string(s) + "00D";
}

constexpr const uint8_t* kE1 = ssatest::kEnclosureE1;

class EnclosureTest : public SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(kEnclosureHardware)); }

  AdapterAddress Address() {
    AdapterAddress a;
    a.nodeNumber = 11;
    return a;
  }

  // A fresh discovery of node 11's adapter; E1 from it.
  CDrawerEnclosure DiscoverE1() {
    Adapter a(Address(), 'D');
    CDrawers list;
    list.Discover(a);
    const int32_t i = list.FindByLogicalId(kE1);
    EXPECT_GE(i, 0);
    return i >= 0 ? *list.GetEnclosure(static_cast<uint32_t>(i)) : CDrawerEnclosure();
  }

  int Count(const std::vector<qvxsim::TraceEntry>& t, uint16_t command) {
    int n = 0;
    for (auto& e : t) n += e.command == command ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST_F(EnclosureTest, DiscoveryFindsEachEnclosureOnceWithItsElements) {
  Adapter a(Address(), 'D');
  Sent();
  CDrawers list;
  list.Discover(a);
  const auto sent = Sent();
  ASSERT_EQ(list.GetCount(), 2u);
  // Three SES disks: pages 1 and 2 each, page 5 for the two new enclosures;
  // every page opens, reads and closes.
  EXPECT_EQ(Count(sent, 59), 8);
  EXPECT_EQ(Count(sent, 50), 8);
  EXPECT_EQ(Count(sent, 51), 8);

  const int32_t i = list.FindByLogicalId(kE1);
  ASSERT_GE(i, 0);
  CDrawerEnclosure& e1 = *list.GetEnclosure(static_cast<uint32_t>(i));
  EXPECT_STREQ(e1.GetEnclosureId(), "EN01");
  EXPECT_STREQ(e1.GetVendorId(), "QVX     ");
  EXPECT_EQ(e1.GetModelLetter(), 'T');
  EXPECT_EQ(e1.GetAdapterCount(), 1u);
  EXPECT_STREQ(e1.GetAdapterSerialNumber(0), "S0000011");
  EXPECT_TRUE(e1.IsComplete());
  EXPECT_FALSE(e1.HasTroubleStatus());
  const uint8_t thresholds[4] = {75, 65, 30, 25};
  EXPECT_EQ(std::memcmp(e1.GetThresholdBytes(), thresholds, 4), 0);
  EXPECT_EQ(e1.GetTemperature().GetTemperature(), 24);
  EXPECT_TRUE(e1.GetTemperature().HasThresholds());
  // Slots: drives in 1, 2, 3 and 5, dummies elsewhere; only the disk that
  // read the page reported itself.
  const uint32_t codes[16] = {1, 1, 1, 37, 1, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37};
  for (uint32_t s = 0; s < 16; ++s) {
    EXPECT_EQ(e1.GetEntity(s)->GetStatusCode(), codes[s]) << s;
    EXPECT_EQ(e1.GetEntity(s)->GetSlotNumber(), s + 1);
  }
  EXPECT_TRUE(e1.GetEntity(0)->HoldsDrive(Serial(1).c_str()));
  EXPECT_EQ(e1.GetEntity(0)->GetAdapterIndex(), 0);
  EXPECT_EQ(e1.GetEntity(1)->GetDriveData(), nullptr);
  for (uint8_t number : {1, 16, 4, 5, 8, 9, 12, 13}) EXPECT_LT(e1.FindBypassIndex(number), 8u);

  char id[5];
  uint32_t slot = 99;
  EXPECT_EQ(list.FindEnclosureOfDrive(Serial(6).c_str(), id, slot), 0);
  EXPECT_STREQ(id, "E2  ");
  EXPECT_EQ(slot, 1u);
  EXPECT_EQ(list.FindEnclosureOfDrive(Serial(7).c_str(), id, slot), 114);

  // The adapter's enclosures are there already: nothing is asked again.
  list.Discover(a);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(list.GetCount(), 2u);

  // The configuration alone: no status, no thresholds.
  CDrawers config;
  config.DiscoverConfiguration(a);
  EXPECT_EQ(Count(Sent(), 59), 3);
  ASSERT_EQ(config.GetCount(), 2u);
  EXPECT_EQ(config.GetEnclosure(0)->CountReportedSlots(), 0u);
}

TEST_F(EnclosureTest, EachSettingIsWrittenAndReadBack) {
  const AdapterAddress address = Address();
  CDrawerEnclosure current = DiscoverE1();

  // The enclosure ID, with its pause after the write.
  clock.ClearSleeps();
  EXPECT_EQ(current.WriteEnclosureId(address, "EN01"), 1);
  EXPECT_EQ(current.WriteEnclosureId(address, "NEW1"), 0);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1000});
  current = DiscoverE1();
  EXPECT_STREQ(current.GetEnclosureId(), "NEW1");

  // Thresholds: the ones that pass their tests are sent, the others kept.
  struct Case {
    int hc, hw, lw, lc;
    int32_t rc;
    int wantHc, wantHw, wantLw, wantLc;
  } cases[] = {
      {60, 50, 10, 5, 0, 60, 50, 10, 5},    // both high ones
      {60, 58, 10, 5, 0, 60, 50, 10, 5},    // a high warning too close to high critical: kept
      {60, 50, 10, -19, 0, 60, 50, 10, -19},  // the lowest low critical there is
      {60, 50, 10, -20, 1, 60, 50, 10, -19},  // -20 means not set: nothing to send
      {60, 50, 12, -19, 0, 60, 50, 12, -19},
  };
  for (auto& c : cases) {
    CDrawerEnclosure wanted = current;
    wanted.GetTemperature().SetHighCriticalThreshold(c.hc);
    wanted.GetTemperature().SetHighWarningThreshold(c.hw);
    wanted.GetTemperature().SetLowWarningThreshold(c.lw);
    wanted.GetTemperature().SetLowCriticalThreshold(c.lc);
    EXPECT_EQ(current.WriteThresholds(address, wanted), c.rc) << c.hc << "," << c.hw << "," << c.lw << "," << c.lc;
    current = DiscoverE1();
    const CDrawerTemperature& t = current.GetTemperature();
    EXPECT_EQ(t.GetHighCriticalThreshold(), c.wantHc);
    EXPECT_EQ(t.GetHighWarningThreshold(), c.wantHw);
    EXPECT_EQ(t.GetLowWarningThreshold(), c.wantLw);
    EXPECT_EQ(t.GetLowCriticalThreshold(), c.wantLc);
  }

  // Control: a bypass card's forced mode (and its pair's), and the swap bits
  // of a replaced power supply and panel reset.
  ASSERT_EQ(Control("fault power-supply enclosure=E1 n=2"), "ok\n");
  ASSERT_EQ(Control("clear power-supply"), "ok\n");
  ASSERT_EQ(Control("fault panel enclosure=E1"), "ok\n");
  ASSERT_EQ(Control("clear panel"), "ok\n");
  current = DiscoverE1();
  EXPECT_TRUE(current.GetPowerSupply(1)->IsSwapped());
  EXPECT_FALSE(current.GetPowerSupply(0)->IsSwapped());
  EXPECT_TRUE(current.GetDisplay().IsSwapped());
  // Cards 8 and 9 (a pair) end slots 5-8 and 9-12: forced to bypass, they
  // take D4 in slot 5 off the loop, while the enclosure is still read
  // through D1 in slot 1.
  CDrawerEnclosure wanted = current;
  wanted.SetBypassMode(4, 8, 1);
  wanted.GetPowerSupply(1)->SetSwap(1);
  EXPECT_EQ(current.WriteControl(address, wanted), 0);
  current = DiscoverE1();
  EXPECT_EQ(current.GetBypass(4)->GetForcedMode(), 8u);
  EXPECT_EQ(current.GetBypass(5)->GetForcedMode(), 8u);
  EXPECT_EQ(current.GetBypass(3)->GetForcedMode(), 0u);
  EXPECT_FALSE(current.GetPowerSupply(1)->IsSwapped());
  EXPECT_FALSE(current.GetDisplay().IsSwapped());
  EXPECT_EQ(current.GetEntity(4)->GetStatusCode(), 33u);  // a drive, bypassed
  EXPECT_EQ(current.GetEntity(0)->GetStatusCode(), 1u);
  Adapter a(address, 'D');
  EXPECT_EQ(a.GetFilter('D')->FindResource(Serial(4).c_str(), 0), nullptr);
}

TEST_F(EnclosureTest, ControlWithNothingRequestedSendsNothing) {
  CDrawerEnclosure current = DiscoverE1();
  Sent();
  EXPECT_EQ(current.WriteControl(Address(), current), 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(EnclosureTest, AStaleGenerationCodeIsRefusedWithoutRetries) {
  CDrawerEnclosure current = DiscoverE1();
  ASSERT_EQ(Control("fault generation enclosure=E1"), "ok\n");
  CDrawerEnclosure wanted = current;
  wanted.SetBypassMode(0, 4, 0);
  clock.ClearSleeps();
  Sent();
  int16_t failing = 0;
  EXPECT_EQ(current.WriteControl(Address(), wanted, &failing), kTrxApplicationFailure);
  EXPECT_EQ(failing, -17);
  EXPECT_EQ(Count(Sent(), 59), 1);
  EXPECT_TRUE(clock.Sleeps().empty());
  // Read again, the write goes through.
  current = DiscoverE1();
  EXPECT_EQ(current.WriteControl(Address(), wanted), 0);
  EXPECT_EQ(DiscoverE1().GetBypass(0)->GetForcedMode(), 4u);
}

TEST_F(EnclosureTest, SesFailuresReachTheCallerThroughTheRetryRules) {
  Adapter a(Address(), 'D');
  Resource* disk = a.GetFilter('D')->FindResource(Serial(1).c_str(), 0);
  ASSERT_NE(disk, nullptr);
  struct Case {
    const char* fault;
    int32_t rc;
    int16_t failing;
    std::vector<uint32_t> sleeps;
    bool marked;  // the last attempt carries the retry mark
  } cases[] = {
      {"result=-14 count=2", 0, 0, {1000, 2000}, true},
      {"result=-22", 0, 0, {1000}, true},
      {"result=-17", kTrxApplicationFailure, -17, {}, false},
      {"result=-4", kTrxApplicationFailure, -4, {}, false},
      {"result=-40", kTrxApplicationFailure, -40, {}, false},
      {"result=-30 count=8", 0, 0, {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000}, false},
      {"result=-30 count=9", kTrxApplicationFailure, -30,
       {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(Control(std::string("fault ses-busy node=11 ") + c.fault), "ok\n");
    clock.ClearSleeps();
    Sent();
    uint8_t page[172];
    int16_t failing = 1;
    EXPECT_EQ(RunDiagnosticCommand(28, 2, page, Address(), disk, 0, &failing), c.rc);
    EXPECT_EQ(failing, c.failing);
    EXPECT_EQ(clock.Sleeps(), c.sleeps);
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().command, 51);  // closed whatever came of it
    const qvxsim::TraceEntry* last = nullptr;
    for (auto& e : sent)
      if (e.command == 59) last = &e;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(plat::LoadLE16(last->parm.data() + 6), c.marked ? 2 : 0);
    Control("clear ses-busy");
  }
  const uint32_t total = 1000 + 2000 + 4000 + 8000 + 16000 + 32000 + 64000 + 128000 + 256000;
  EXPECT_EQ(total, 511000u);

  // Within a budget the waits stop before one would end past it: the
  // command gives its last result, and later commands wait no more.
  ASSERT_EQ(Control("fault ses-busy node=11 result=-30 count=20"), "ok\n");
  clock.ClearSleeps();
  {
    SesRetryBudget budget(20000);
    uint8_t page[172];
    int16_t failing = 0;
    EXPECT_EQ(RunDiagnosticCommand(28, 2, page, Address(), disk, 0, &failing), kTrxApplicationFailure);
    EXPECT_EQ(failing, -30);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 2000, 4000, 8000}));
    clock.ClearSleeps();
    EXPECT_EQ(RunDiagnosticCommand(28, 2, page, Address(), disk, 0, &failing), kTrxApplicationFailure);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 2000}));
  }
  Control("clear ses-busy");
}

TEST_F(EnclosureTest, EnclosureFaultsShowInTheStatus) {
  struct Case {
    const char* fault;
    std::function<bool(CDrawerEnclosure&)> shows;
  } cases[] = {
      {"fan enclosure=E1 n=2", [](CDrawerEnclosure& e) { return e.GetFan(1)->IsFaulty() && !e.GetFan(0)->IsFaulty(); }},
      {"power-supply enclosure=E1 n=1", [](CDrawerEnclosure& e) { return e.GetPowerSupply(0)->IsFaulty() != 0; }},
      {"bypass enclosure=E1 n=3",
       [](CDrawerEnclosure& e) { return e.GetBypass(2)->IsFaulty() && e.GetBypass(2)->GetCableType() == 4; }},
      {"controller enclosure=E1", [](CDrawerEnclosure& e) { return e.GetController().IsFaulty(); }},
      {"panel enclosure=E1", [](CDrawerEnclosure& e) { return e.GetDisplay().IsFaulty(); }},
      {"temperature enclosure=E1 degrees=61",
       [](CDrawerEnclosure& e) { return e.GetTemperature().IsCritical() && e.GetTemperature().GetTemperature() == 61; }},
      {"temperature enclosure=E1 degrees=50",
       [](CDrawerEnclosure& e) { return e.GetTemperature().IsWarning() && !e.GetTemperature().IsCritical(); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const int32_t before = engine.queue().Newest();
    ASSERT_EQ(Control(std::string("fault ") + c.fault), "ok\n");
    CDrawerEnclosure e = DiscoverE1();
    EXPECT_TRUE(c.shows(e));
    EXPECT_TRUE(e.HasTroubleStatus());
    // The adapter reported the change.
    ASSERT_EQ(engine.queue().Newest(), before + 1);
    const qvxsim::QueueItem& item = engine.queue().Items().back();
    EXPECT_EQ(item.data[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&item.data[4]), 8), "S0000011");
    EXPECT_EQ(item.data[28], 0x03);
    EXPECT_EQ(item.data[30], 0xC0);
    ASSERT_EQ(Control("clear all"), "ok\n");
    EXPECT_FALSE(DiscoverE1().HasTroubleStatus());
  }
}

TEST_F(EnclosureTest, AnOpenDeviceIsInUse) {
  Adapter a(Address(), 'D');
  Resource* disk = a.GetFilter('D')->FindResource(Serial(1).c_str(), 0);
  ASSERT_NE(disk, nullptr);
  uint32_t device = 0;
  ASSERT_EQ(disk->LocateDevice(device), 0);
  uint8_t open[8] = {};
  plat::StoreLE32(open, device);
  open[4] = open[6] = 1;
  uint8_t handle[4] = {};
  Transaction t(Address(), 2, 50, 16);
  t.SetParameterDdr(open, sizeof open);
  t.SetStatusDdr(handle, sizeof handle);
  ASSERT_EQ(t.Execute(), kTrxOk);
  uint8_t page[112];
  int16_t failing = 0;
  EXPECT_EQ(RunDiagnosticCommand(28, 1, page, Address(), disk, 0, &failing), kTrxApplicationFailure);
  EXPECT_EQ(failing, -12);
  Transaction close(Address(), 2, 51, 16);
  close.SetParameterDdr(handle, sizeof handle);
  ASSERT_EQ(close.Execute(), kTrxOk);
  EXPECT_EQ(RunDiagnosticCommand(28, 1, page, Address(), disk, 0, &failing), kTrxOk);
}

TEST_F(EnclosureTest, DescriptorPageThroughTheEnclosureAndThePackedStream) {
  Adapter a(Address(), 'D');
  CDrawers list;
  list.Discover(a);
  CDrawerEnclosure& e1 = *list.GetEnclosure(static_cast<uint32_t>(list.FindByLogicalId(kE1)));

  uint8_t* page = nullptr;
  ASSERT_EQ(e1.LoadDescriptors(page, &a), 0);
  std::unique_ptr<uint8_t[]> owned(page);
  EXPECT_EQ(e1.GetControllerCodeLevel(page), "0000042");
  EXPECT_EQ(e1.GetBypassSerialNumber(1, page), "EN01BYP00002");
  EXPECT_EQ(e1.GetPowerFruPartNumber(0, page), "QX031740");
  EXPECT_EQ(e1.GetDisplaySerialNumber(page), "EN01PNL00001");
  struct Link {
    uint32_t slot, port;
    char status;
    uint32_t connection;
  } links[] = {{0, 0, '2', 1}, {0, 1, '2', 17}, {2, 1, '2', 18}, {3, 0, 'F', 4}, {15, 0, 'F', 16}, {14, 1, 'F', 18}};
  for (auto& l : links) {
    EXPECT_EQ(e1.GetLinkStatus(l.slot, l.port, page), l.status) << l.slot << "/" << l.port;
    EXPECT_EQ(e1.GetConnection(l.slot, l.port, page), l.connection) << l.slot << "/" << l.port;
  }

  // Through a disk named directly.
  uint8_t* read = nullptr;
  Resource* d5 = a.GetFilter('D')->FindResource(Serial(5).c_str(), 0);
  ASSERT_EQ(CDrawerEnclosure::ReadDescriptorPage(read, Address(), d5), 0);
  std::unique_ptr<uint8_t[]> owned2(read);
  EXPECT_EQ(e1.GetBypassSerialNumber(0, read), "E2  BYP00001");

  // An adapter the enclosure was not seen through.
  Adapter other(AdapterAddress{12, {}, 1}, 'D');
  uint8_t* none = nullptr;
  EXPECT_EQ(e1.LoadDescriptors(none, &other), kStatusAdapterUnusable);

  // Packed with the adapter, the page travels in the stream; unpacked with
  // the flag, the enclosure points at it.
  uint32_t size = 0;
  uint8_t* behind = list.Pack(nullptr, size, &a);
  ASSERT_NE(behind, nullptr);
  std::unique_ptr<uint8_t[]> stream(behind - size);
  EXPECT_LE(size, list.PackedSize(1));
  CDrawers back;
  ASSERT_EQ(back.Unpack(stream.get(), stream.get() + size, 1), stream.get() + size);
  CDrawerEnclosure& b1 = *back.GetEnclosure(static_cast<uint32_t>(back.FindByLogicalId(kE1)));
  ASSERT_TRUE(b1.HasDescriptors());
  EXPECT_EQ(b1.GetControllerCodeLevel(), "0000042");
  // Without the flag the length word reads as the adapter count, which the
  // rest of the stream cannot hold.
  CDrawers misread;
  EXPECT_EQ(misread.Unpack(stream.get(), stream.get() + size, 0), nullptr);
}
