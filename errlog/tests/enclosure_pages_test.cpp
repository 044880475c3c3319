// What the logger reads off the SES pages and the loop answers: the fault
// items of a status page, the slot that reports, which adapter events
// announce an enclosure change, the disk lists under a damaged count, and
// the slow links of a walk.
#include <gtest/gtest.h>

#include <cstring>

#include "errlog/enclosure_map.h"
#include "errlog/linkcheck.h"
#include "errlog/logrecord.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/listpage.h"

namespace {

std::vector<uint8_t> Codes(const std::vector<FaultItem>& faults) {
  std::vector<uint8_t> codes;
  for (const FaultItem& f : faults) {
    EXPECT_EQ(f[0], 0x08);
    EXPECT_EQ(f[1], 0x02);
    codes.push_back(f[2]);
  }
  return codes;
}

}  // namespace

TEST(EnclosurePages, FaultItemsOfAStatusPage) {
  const struct {
    const char* what;
    std::vector<std::pair<int, uint8_t>> bytes;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"a healthy page (controller OK)", {{152, 0x01}}, {}},
      {"fan 2 behind the fans' overall element", {{152, 1}, {119, 0x40}, {127, 0x40}}, {0x32}},
      {"a fan bit without its overall element", {{152, 1}, {127, 0x40}}, {}},
      {"both power supplies", {{152, 1}, {135, 0x40}, {139, 0x40}, {143, 0x40}}, {0x21, 0x22}},
      {"bypass cards 1 and 8", {{152, 1}, {83, 0x40}, {87, 0x40}, {115, 0x40}}, {0x41, 0x48}},
      {"the panel's status code 3", {{152, 1}, {160, 0x83}}, {0x11}},
      {"temperature flags in the order 0, 1, 2, 3", {{152, 1}, {147, 0x0F}}, {0x53, 0x54, 0x52, 0x51}},
      {"a controller that is not OK", {{152, 0x02}}, {0x10}},
      {"everything in the order it is logged",
       {{152, 3}, {160, 3}, {147, 1}, {83, 0x40}, {91, 0x40}, {119, 0x40}, {123, 0x40}, {135, 0x40}, {143, 0x40}},
       {0x22, 0x31, 0x42, 0x11, 0x53, 0x10}},
  };
  for (const auto& c : cases) {
    uint8_t page[172] = {};
    for (auto [at, v] : c.bytes) page[at] = v;
    EXPECT_EQ(Codes(CollectEnclosureFaults(page)), c.codes) << c.what;
  }
}

TEST(EnclosurePages, TheSlotThatReports) {
  const struct {
    std::vector<int> reporting;  // element offsets with the report bit
    int slot;
  } cases[] = {{{}, 0}, {{12}, 1}, {{40}, 8}, {{48}, 9}, {{76}, 16}, {{56, 20}, 3}};
  for (const auto& c : cases) {
    uint8_t page[172] = {};
    for (int at : c.reporting) page[at + 2] = 0x01;
    page[44 + 2] = 0x01;  // between the two groups of slots: no slot
    EXPECT_EQ(FindReportingSlotIndex(page), c.slot);
  }
}

TEST(EnclosurePages, EventsThatAnnounceAnEnclosureChange) {
  const struct {
    uint8_t d0, d1, d2;
    bool enclosure;
  } cases[] = {
      {0x03, 0x00, 0xC0, true}, {0x13, 0x01, 0xC0, true}, {0x03, 0x02, 0xC0, false}, {0x03, 0x00, 0xC1, false},
      {0x02, 0xA0, 0x06, true}, {0xF2, 0xA1, 0x06, true}, {0x02, 0xA2, 0x06, false}, {0x04, 0xA0, 0x06, false},
  };
  for (const auto& c : cases) {
    const uint8_t data[3] = {c.d0, c.d1, c.d2};
    EXPECT_EQ(IsEnclosureEvent(data), c.enclosure) << std::hex << int(c.d0) << " " << int(c.d1) << " " << int(c.d2);
  }
}

// A disk count no adapter could hold: the lists end where the adapter's
// pages end, and an adapter whose pages never end is read no further than
// the most any adapter lists.
TEST(EnclosureMap, DamagedDiskCountsReadNoFurtherThanTheAdapterLists) {
  testsupport::TempStateDir state;
  qvxsim::Engine engine;
  std::string err;
  ASSERT_TRUE(engine.Load("loop L1\n"
                          "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
                          "disk D01 loop=L1\ndisk D02 loop=L1\n",
                          err))
      << err;
  engine.WriteDeviceMap();
  qvxsim::InProcessDriver driver{engine};
  InjectInit();
  const std::vector<std::string> disks = LoadDiskSerials(11);
  ASSERT_EQ(disks.size(), 2u);

  ASSERT_EQ(engine.Control("fault list-count node=11 op=2 entries=0xFFFFFFF1"), "ok\n");
  EXPECT_EQ(LoadDiskSerials(11), disks);

  // Every page lists as many disks as were asked for, the first again.
  namespace mp = plat::miniport;
  int pages = 0;
  driver.SetAnswerHook([&](uint8_t* b, uint32_t length) {
    uint32_t parmSize = 0, statSize = 0;
    const uint8_t* parm = mp::DescribedArea(b, length, mp::kOffParmDdr, parmSize);
    uint8_t* stat = mp::DescribedArea(b, length, mp::kOffStatDdr, statSize);
    if (!parm || parmSize < 12 || parm[0] != 3 || !stat) return;
    const uint32_t asked = plat::LoadLE32(parm + 8);
    if (statSize < 8 + kSnsSize * asked) return;
    plat::StoreLE32(stat + 4, kSnsSize * asked);
    for (uint32_t i = 0; i < asked; ++i) std::memcpy(stat + 8 + kSnsSize * i, disks[0].data(), disks[0].size());
    ++pages;
  });
  const std::vector<std::string> endless = LoadDiskSerials(11);
  driver.SetAnswerHook(nullptr);
  InjectTerm();
  EXPECT_EQ(endless.size(), kMostResources);
  EXPECT_EQ(pages, static_cast<int>(kMostResources / 16));
}

TEST(LinkCheck, SerialsAndSpeedsOfTheAnswers) {
  const uint8_t uid[8] = {0x00, 0x00, 0x00, 0x04, 0xAC, 0x00, 0x00, 0x1f};
  EXPECT_EQ(SerialFromUid(uid), "0004AC00001F00D");
  uint8_t record[32] = {};
  plat::StoreLE32(record + 4, 24);
  plat::StoreLE16(record + 16, 2);
  plat::StoreLE16(record + 18, 1);
  EXPECT_EQ(BestSpeed(record), 2);
  EXPECT_EQ(CurrentSpeed(record), 1);
  plat::StoreLE32(record + 4, 20);  // too short to carry speeds: both 1
  EXPECT_EQ(BestSpeed(record), 1);
  EXPECT_EQ(CurrentSpeed(record), 1);
}

namespace {

LoopDevice Device(const char* serial, uint8_t arrival, int best1, int current1, int best2, int current2,
                  bool remote = false) {
  LoopDevice d;
  std::snprintf(d.serial, sizeof d.serial, "%s", serial);
  d.arrivalPort = arrival;
  d.remoteAdapter = remote;
  const int speeds[2][2] = {{best1, current1}, {best2, current2}};
  for (int p = 0; p < 2; ++p) {
    if (speeds[p][0] < 0) continue;
    d.portValid[p] = true;
    plat::StoreLE32(d.port[p] + 4, 24);
    plat::StoreLE16(d.port[p] + 16, static_cast<uint16_t>(speeds[p][0]));
    plat::StoreLE16(d.port[p] + 18, static_cast<uint16_t>(speeds[p][1]));
  }
  return d;
}

}  // namespace

TEST(LinkCheck, OneEventPerSlowLinkNamingTheLaterDevice) {
  testsupport::TempStateDir state;
  qvxsim::Engine engine;
  std::string err;
  ASSERT_TRUE(engine.Load("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n", err)) << err;
  engine.WriteDeviceMap();
  qvxsim::InProcessDriver driver{engine};
  InjectInit();
  LoopWalk walk;
  // Adapter, disk, disk, remote adapter, the adapter again: the link into
  // the second disk runs at 1 on the second disk's side, the link into the
  // remote adapter at 1 on the second disk's side; the last link is fast,
  // and the first, whose ends were not both read, is not judged.
  walk.devices = {
      Device("0004AC00001100D", 1, 2, 2, -1, 0),
      Device("0004AC00000100D", 1, 2, 2, 2, 2),
      Device("0004AC00000200D", 1, 4, 1, 2, 2),
      Device("S0000021", 1, 2, 2, 2, 2, true),
      Device("0004AC00001100D", 1, 2, 2, -1, 0),
  };
  walk.devices[2].port[1][18] = 1;  // the second disk's port towards the remote adapter
  const auto before = engine.queue().Newest();
  EXPECT_EQ(PostLinkSpeedEvent(walk), 2);
  InjectTerm();
  ASSERT_EQ(engine.queue().Newest(), before + 2);
  const struct {
    uint8_t kind;
    const char* serial;
    uint16_t current, best;
  } want[] = {{kDeviceDisk, "0004AC00000200D", 1, 4}, {kDeviceAdapter, "S0000021       ", 2, 2}};
  for (int i = 0; i < 2; ++i) {
    qvxsim::QueueItem item;
    ASSERT_EQ(engine.queue().Get(before + 1 + i, 1, item), 0);
    const uint8_t* ev = item.data.data();
    EXPECT_EQ(ev[kEvDeviceKind], want[i].kind);
    EXPECT_EQ(ev[kEvType], 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ev + kEvSerial), 15), want[i].serial);
    EXPECT_EQ(plat::LoadLE32(ev + kEvDataLength), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ev + kEvData), 4), std::string("\x0d\x6f\xff\x00", 4));
    EXPECT_EQ(plat::LoadLE16(ev + kEvData + 4), want[i].current);
    EXPECT_EQ(plat::LoadLE16(ev + kEvData + 6), want[i].best);
  }
}
