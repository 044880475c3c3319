// The enclosures of the simulator: their records in the description, the
// SES pages as an independent decoder reads them, the descriptor chain, and
// the control commands with their faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/results.h"
#include "qvxsim/views.h"
#include "request.h"

using namespace qvxsim;
using namespace qvxsim::testing;

namespace {

const char kHardware[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "enclosure E1 id=EN01 eli=0004ACE0000000AA thresholds=55,45,10,5 temperature=31 code=0107\n"
    "disk D1 loop=L1 enclosure=E1 slot=1 ses=1\n"
    "disk D2 loop=L1 enclosure=E1 slot=2 state=failed\n"
    "disk D3 loop=L1 enclosure=E2 slot=16 ses=1\n";

class SimEnclosureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine.Load(kHardware, err)) << err;
  }
  SimEnclosure& E(const char* name) { return *engine.world().enclosures.Find(name); }
  std::vector<uint8_t> Page(const char* name, uint8_t page, int reader = 0) {
    return SesPage(engine.world(), E(name), page, reader);
  }

  testsupport::TempStateDir state;
  Engine engine;
};

// Runs sg_ses on pages given as hexadecimal text; its output.
std::string Decode(const testsupport::TempStateDir& dir, const std::vector<std::vector<uint8_t>>& pages,
                   const std::string& options) {
  const std::string file = dir.path() + "/pages.hex";
  {
    std::ofstream out(file);
    for (auto& p : pages) {
      for (size_t i = 0; i < p.size(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", p[i]);
        out << b << ((i % 16 == 15 || i + 1 == p.size()) ? "\n" : " ");
      }
    }
  }
  const std::string command = "sg_ses --inhex=" + file + " " + options + " 2>&1";
  std::string text;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const int status = pclose(f);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << text;
  }
  return text;
}

void ExpectAll(const std::string& text, std::initializer_list<const char*> parts) {
  for (const char* p : parts) EXPECT_NE(text.find(p), std::string::npos) << "missing '" << p << "' in\n" << text;
}

}  // namespace

TEST_F(SimEnclosureTest, RecordsAndTheEnclosuresDisksNameWithoutOne) {
  ASSERT_EQ(engine.world().enclosures.list.size(), 2u);
  const SimEnclosure& e1 = E("E1");
  EXPECT_EQ(e1.id, "EN01");
  EXPECT_EQ(e1.logicalId[7], 0xAA);
  EXPECT_EQ(e1.thresholds, (std::array<int, 4>{55, 45, 10, 5}));
  EXPECT_EQ(e1.codeLevel, "0107");
  const SimEnclosure& e2 = E("E2");
  EXPECT_EQ(e2.id, "E2  ");
  EXPECT_NE(e2.logicalId, e1.logicalId);

  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"enclosure E1 id=LONGER", "id must have 4 characters"},
      {"enclosure E1 thresholds=55,45,10", "thresholds must be four numbers"},
      {"enclosure E1 thresholds=55,45,10,-20", "thresholds must be four numbers"},
      {"enclosure E1 thresholds=55,45,x,5", "thresholds must be four numbers"},
      {"enclosure E1 temperature=300", "temperature must be a number"},
      {"enclosure E1 colour=red", "unknown key 'colour'"},
      {"enclosure E1\nenclosure E1", "line 2: enclosure E1: enclosure E1 declared twice"},
      {"enclosure E1 eli=0000000000000001\nenclosure E2 eli=0000000000000001", "eli used twice"},
  };
  for (auto& c : cases) {
    std::string err;
    Engine e;
    EXPECT_FALSE(e.Load(c.text, err)) << c.text;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.text << ": " << err;
  }
}

TEST_F(SimEnclosureTest, AStandardDecoderReadsTheConfigurationAndStatusPages) {
  ASSERT_EQ(engine.Control("fault fan enclosure=E1 n=2"), "ok\n");
  ASSERT_EQ(engine.Control("fault power-supply enclosure=E1 n=1"), "ok\n");
  const auto page1 = Page("E1", 1);
  const auto page2 = Page("E1", 2, engine.world().DiskIndex("D1"));
  const std::string config = Decode(state, {page1}, "--status --page=1");
  ExpectAll(config, {"vendor: QVX", "product: SSA DRAWER  EN01", "rev: T012", "0004ace0000000aa",
                     "Element type: Device slot, subenclosure id: 0", "number of possible elements: 8",
                     "Element type: Cooling", "number of possible elements: 3",
                     "Element type: Power supply", "number of possible elements: 2", "Element type: Temperature sensor",
                     "Element type: Enclosure services controller electronics", "Element type: Display"});
  const std::string status = Decode(state, {page1, page2}, "--status --page=2");
  // Slot 1 reports (D1 read the page); slot 2 holds the failed disk, whose
  // fault bit (byte 2 bit 6) the decoder names "Do not remove".
  ExpectAll(status, {"CRIT=1", "NON-CRIT=1", "generation code: 0x", "Slot address: 1\n", "Report=1",
                     "Slot address: 2\n        App client bypassed A=0, Do not remove=1", "Device bypassed A=1",
                     "Element type: Cooling", "Actual speed=9000 rpm", "Actual speed=0 rpm",
                     "DC overcurrent=0, Hot swap=0, Fail=1", "Temperature=31 C", "Element type: Display"});
}

TEST_F(SimEnclosureTest, PagesLieWhereTheLibraryReadsThem) {
  const int reader = engine.world().DiskIndex("D1");
  const auto p2 = Page("E1", 2, reader);
  ASSERT_EQ(p2.size(), 172u);
  EXPECT_EQ(p2[3], 168);
  EXPECT_EQ(p2[12 + 2] & 0x01, 1);   // slot 1 reports: D1 read the page
  EXPECT_EQ(p2[16] & 0x0F, 1);       // slot 2: the failed disk, there
  EXPECT_EQ(p2[16 + 2] & 0x40, 0x40);  // with its fault light on
  EXPECT_EQ(p2[20] & 0x0F, 5);       // slot 3: a dummy
  EXPECT_EQ(p2[23] & 0x02, 2);
  const uint8_t numbers[8] = {1, 16, 4, 5, 8, 9, 12, 13};
  for (int n = 0; n < 8; ++n) EXPECT_EQ(p2[84 + 4 * n + 1], numbers[n]);
  EXPECT_EQ(p2[146], 51);            // 31 degrees
  EXPECT_EQ(p2[152], 1);             // controller
  EXPECT_EQ(Page("E1", 2, -1)[14] & 0x01, 0);

  const auto p5 = Page("E1", 5);
  EXPECT_EQ(std::vector<uint8_t>(p5.begin() + 144, p5.begin() + 148), (std::vector<uint8_t>{75, 65, 30, 25}));
  EXPECT_EQ(Page("E1", 0), (std::vector<uint8_t>{0, 0, 0, 7, 0, 1, 2, 4, 5, 7, 8}));
  // A disk that lost its power shows as a failed power supply; a removed
  // one leaves its slot empty.
  EXPECT_EQ(p2[136], 1);
  ASSERT_EQ(engine.Control("disk D1 power"), "ok\n");
  EXPECT_EQ(Page("E1", 2)[136] & 0x0F, 3);
  EXPECT_EQ(Page("E1", 2)[1] & 0x02, 2);
  ASSERT_EQ(engine.Control("disk D1 remove"), "ok\n");
  EXPECT_EQ(Page("E1", 2)[12] & 0x0F, 5);
  EXPECT_TRUE(Page("E1", 3).empty());

  // Page 7: a chain of length-prefixed descriptors from byte 8 that ends at
  // 772; the first of 36 bytes or more is the controller's, with its level.
  const auto p7 = Page("E1", 7);
  ASSERT_EQ(p7.size(), 772u);
  EXPECT_EQ((p7[2] << 8) | p7[3], 768);
  std::vector<uint32_t> headers;
  uint32_t at = 8;
  while (at + 4 <= p7.size()) {
    headers.push_back(at);
    at += 4 + ((p7[at + 2] << 8) | p7[at + 3]);
  }
  EXPECT_EQ(at, 772u);
  const std::vector<uint32_t> want = {8,   22,  38,  54,  70,  86,  102, 118, 134, 150, 162, 178, 194, 210, 226,
                                      242, 258, 274, 290, 301, 333, 365, 397, 429, 461, 493, 525, 557, 561, 577,
                                      593, 609, 613, 645, 677, 685, 729};
  EXPECT_EQ(headers, want);
  uint32_t first = 0;
  for (uint32_t h : headers)
    if (((p7[h + 2] << 8) | p7[h + 3]) >= 36) {
      first = h;
      break;
    }
  ASSERT_EQ(first, 685u);
  EXPECT_EQ(std::string(p7.begin() + first + 4, p7.begin() + first + 7), "FN ");
  EXPECT_EQ(std::string(p7.begin() + first + 4 + 28, p7.begin() + first + 4 + 31), "CL ");
  // The controller's 7-character code level at page offset 720.
  EXPECT_EQ(std::string(p7.begin() + 720, p7.begin() + 727), "0000107");
  EXPECT_EQ(p7[727], 0);
}

// The enclosure's pages through a disk, as the library reads them: opened
// (2/50/16), then RECEIVE DIAGNOSTIC RESULTS (2/59/16); the result and page 2.
Answer StatusPageThrough(Engine& engine, const char* disk) {
  std::vector<uint8_t> parm(8, 0);
  plat::StoreLE32(parm.data(), engine.world().disks[engine.world().DiskIndex(disk)].resourceId);
  parm[4] = parm[6] = 1;
  const Answer open = Send(engine, Cmd(11, 2, 50, 16, parm, 4));
  EXPECT_EQ(open.application, 0);
  std::vector<uint8_t> receive(14, 0);
  std::copy(open.stat.begin(), open.stat.begin() + 4, receive.begin());
  const uint8_t cdb[6] = {0x1C, 0x01, 2, 0, 172, 0};
  std::copy(std::begin(cdb), std::end(cdb), receive.begin() + 8);
  const Answer page = Send(engine, Cmd(11, 2, 59, 16, receive, 4, 172));
  Send(engine, Cmd(11, 2, 51, 16, std::vector<uint8_t>(open.stat.begin(), open.stat.begin() + 4)));
  return page;
}

// A drive that failed is still in its slot, powered and on its loop: the
// enclosure is read through it and reports it there, itself the reporting
// slot. Without power it answers nothing, and the slot still holds it.
TEST_F(SimEnclosureTest, AFailedDiskStillAnswersForItsEnclosureOneWithoutPowerDoesNot) {
  ASSERT_EQ(engine.Control("disk D1 fail"), "ok\n");
  Answer through = StatusPageThrough(engine, "D1");
  ASSERT_EQ(through.application, 0);
  ASSERT_EQ(through.recv.size(), 172u);
  EXPECT_EQ(through.recv[12] & 0x0F, 1);
  EXPECT_EQ(through.recv[12 + 2], 0x41);  // fault light, and the reporting slot

  ASSERT_EQ(engine.Control("disk D1 return"), "ok\n");
  ASSERT_EQ(engine.Control("disk D1 power"), "ok\n");
  EXPECT_EQ(StatusPageThrough(engine, "D1").application, result::kDiskFailed);
  const auto p2 = Page("E1", 2, -1);
  EXPECT_EQ(p2[12] & 0x0F, 1);
  EXPECT_EQ(p2[12 + 2], 0x40);
}

TEST_F(SimEnclosureTest, FaultsAreListedClearedAndChangeTheGeneration) {
  const uint32_t g = E("E1").generation;
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"fault fan enclosure=E1 n=3", "ok\n"},
      {"fault fan enclosure=E1 n=4", "error: fault fan: n must be a number from 1 to 3\n"},
      {"fault fan enclosure=E9 n=1", "error: fault fan: no enclosure named 'E9'\n"},
      {"fault fan n=1", "error: fault fan: name the enclosure: enclosure=NAME\n"},
      {"fault panel enclosure=E1 n=1", "error: fault panel takes no key 'n'\n"},
      {"fault temperature enclosure=E1 degrees=300", "error: fault temperature: degrees must be a number from -20 to 234\n"},
      {"fault ses-busy adapter=A9", "error: fault ses-busy: no adapter named 'A9'\n"},
      {"fault ses-busy node=12", "error: fault ses-busy: no adapter at node 12\n"},
      {"fault ses-busy node=11 page=256", "error: fault ses-busy: page must be a number from 0 to 255\n"},
      {"fault ses-busy node=11 page=7 result=-22 count=3", "ok\n"},
      {"fault generation enclosure=E2", "ok\n"},
      {"fault temperature enclosure=E1", "ok\n"},
      {"clear bypass", "error: no fault 'bypass' is armed\n"},
  };
  for (auto& c : cases) EXPECT_EQ(engine.Control(c.command), c.reply) << c.command;
  const std::string armed = engine.Control("faults");
  ExpectAll(armed, {"fan enclosure=E1 n=3\n", "temperature enclosure=E1 degrees=60\n",
                    "ses-busy node=11 page=7 result=-22 (3 left)\n", "generation enclosure=E2 (1 left)\n"});
  EXPECT_GT(E("E1").generation, g);
  // Each enclosure fault was reported through the adapter that reaches it.
  EXPECT_EQ(engine.queue().Newest(), 5);

  EXPECT_EQ(engine.Control("clear fan"), "ok\n");
  EXPECT_EQ(engine.Control("faults").find("fan "), std::string::npos);
  EXPECT_EQ(engine.Control("clear"), "ok\n");
  EXPECT_EQ(engine.Control("faults"), "ok\n");
}

TEST(SimEnclosureDefaultTest, TheDefaultSystemShowsTwoEnclosuresOfSixteenSlots) {
  testsupport::TempStateDir state;
  Engine e;
  std::string err;
  ASSERT_TRUE(e.LoadFile(QVXSIM_DEFAULT_HARDWARE, err)) << err;
  const std::string text = e.Control("enclosures");
  ExpectAll(text, {"enclosure E1 id=", "enclosure E2 id=", "status=ok",
                   "slots 1:D01(ses) 2:D02(ses) 3:D03(ses)", "16:D16(ses)\n", "slots 1:D17(ses)", "16:D32(ses)\n",
                   "bypass 1:ok 16:ok 4:ok 5:ok 8:ok 9:ok 12:ok 13:ok", "fans 1:ok,speed=3", "power 1:ok 2:ok",
                   "temperature ", "controller ok code=", "panel ok"});
  EXPECT_NE(e.Control("help").find("enclosures"), std::string::npos);
}

namespace {

// Disks in three of E1's four-slot groups; the enclosure is read through D1.
const char kBypassHardware[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "disk D1 loop=L1 enclosure=E1 slot=1 ses=1\n"
    "disk D5 loop=L1 enclosure=E1 slot=5\n"
    "disk D6 loop=L1 enclosure=E1 slot=6\n"
    "disk D8 loop=L1 enclosure=E1 slot=8\n"
    "disk D9 loop=L1 enclosure=E1 slot=9\n";

class SimBypassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine.Load(kBypassHardware, err)) << err;
    std::vector<uint8_t> parm(8, 0);
    plat::StoreLE32(parm.data(), engine.world().disks[0].resourceId);
    parm[4] = parm[6] = 1;
    const Answer open = Send(engine, Cmd(11, 2, 50, 16, parm, 4));
    ASSERT_EQ(open.application, 0);
    handle = plat::LoadLE32(open.stat.data());
  }

  // Sends a page-2 control page through D1 that selects card n (1-8) with
  // the forced mode; the application result.
  int16_t Force(uint32_t n, uint8_t mode) {
    const SimEnclosure& e = *engine.world().enclosures.Find("E1");
    std::vector<uint8_t> page(172, 0);
    page[0] = 2;
    page[3] = 168;
    for (int i = 0; i < 4; ++i) page[4 + i] = static_cast<uint8_t>(e.generation >> (24 - 8 * i));
    page[84 + 4 * (n - 1)] = 0x80;
    page[84 + 4 * (n - 1) + 3] = mode;
    std::vector<uint8_t> parm(14, 0);
    plat::StoreLE32(parm.data(), handle);
    const uint8_t cdb[6] = {0x1D, 0x10, 0, 0, 172, 0};
    std::copy(std::begin(cdb), std::end(cdb), parm.begin() + 8);
    Request r = Cmd(11, 2, 59, 16, parm);
    r.xmit = page;
    return Send(engine, r).application;
  }

  // The disks each view still shows, in hardware order: the loop order of
  // `loops`, the disk lines of `config` and the adapter's disk list.
  struct Shown {
    std::string loops, config, list;
  };
  Shown Present() {
    const World& w = engine.world();
    const std::string loops = engine.Control("loops"), config = engine.Control("config");
    const std::vector<Listed> listed = FilterList(w, *engine.world().AdapterByName("A1"), 'D');
    Shown s;
    for (const SimDisk& d : w.disks) {
      auto add = [&d](std::string& to, bool present) {
        if (present) to += (to.empty() ? "" : " ") + d.name;
      };
      add(s.loops, loops.find(" " + d.name + " ") != std::string::npos);
      add(s.config, config.find("disk " + d.name + " ") != std::string::npos);
      bool inList = false;
      for (const Listed& l : listed) inList = inList || l.serial.rfind(d.serial, 0) == 0;
      add(s.list, inList);
    }
    return s;
  }
  void ExpectPresent(const std::string& disks, const std::string& when) {
    const Shown s = Present();
    EXPECT_EQ(s.loops, disks) << when << ": loops";
    EXPECT_EQ(s.config, disks) << when << ": config";
    EXPECT_EQ(s.list, disks) << when << ": disk list";
  }

  testsupport::TempStateDir state;
  Engine engine;
  uint32_t handle = 0;
};

const char kAll[] = "D1 D5 D6 D8 D9";

}  // namespace

// Card n sits next to slot 1, 16, 4, 5, 8, 9, 12, 13 (n = 1..8); only the
// forced bypass (8) takes the disks of its four-slot group off the loop.
TEST_F(SimBypassTest, AForcedBypassTakesItsGroupsDisksOffTheLoopUntilAutomatic) {
  ExpectPresent(kAll, "before");
  const struct {
    uint32_t card;
    uint8_t mode;
    const char* present;
  } cases[] = {
      {4, 8, "D1 D9"},          // next to slot 5: slots 5-8
      {5, 8, "D1 D9"},          // next to slot 8: the same group
      {6, 8, "D1 D5 D6 D8"},    // next to slot 9: slots 9-12
      {2, 8, kAll},             // next to slot 16: an empty group
      {4, 4, kAll},             // forced inline
      {4, 12, kAll},
      {4, 16, kAll},
  };
  for (const auto& c : cases) {
    const std::string what = "card " + std::to_string(c.card) + " mode " + std::to_string(c.mode);
    ASSERT_EQ(Force(c.card, c.mode), 0) << what;
    EXPECT_EQ(engine.world().enclosures.Find("E1")->bypass[c.card - 1].forcedMode, c.mode) << what;
    ExpectPresent(c.present, what);
    ASSERT_EQ(Force(c.card, 0), 0) << what;
    ExpectPresent(kAll, what + " back to automatic");
  }
}

TEST_F(SimBypassTest, DisksComeBackOnlyWhenNoCardOfTheGroupBypassesAndNotWhenRemovedBefore) {
  ASSERT_EQ(engine.Control("disk D6 remove"), "ok\n");
  ASSERT_EQ(Force(4, 8), 0);
  ASSERT_EQ(Force(5, 8), 0);
  ExpectPresent("D1 D9", "both cards of slots 5-8");
  ASSERT_EQ(Force(4, 0), 0);
  ExpectPresent("D1 D9", "one card still bypasses");
  ASSERT_EQ(Force(5, 0), 0);
  ExpectPresent("D1 D5 D8 D9", "both automatic: D6 stays removed");
  ASSERT_EQ(engine.Control("disk D6 return"), "ok\n");
  ExpectPresent(kAll, "D6 returned");

  // The bypass-card fault forces the same way; clearing it returns the disks.
  ASSERT_EQ(engine.Control("fault bypass-card enclosure=E1 n=6 mode=8"), "ok\n");
  ExpectPresent("D1 D5 D6 D8", "fault");
  ASSERT_EQ(engine.Control("clear bypass-card"), "ok\n");
  ExpectPresent(kAll, "fault cleared");
}

// A drive that a bypass took off the loop stays in its slot, reported OK and
// bypassed; an empty slot stays a bypassed dummy. The listing names the
// bypassed drives.
TEST_F(SimBypassTest, BypassedDrivesStayInTheirSlotsAsBypassed) {
  ASSERT_EQ(Force(4, 8), 0);
  World& w = engine.world();
  const std::vector<uint8_t> p = SesPage(w, *w.enclosures.Find("E1"), 2, 0);
  const struct {
    uint32_t slot;  // 1..16
    uint8_t code, byte3;
  } cases[] = {{1, 1, 0}, {5, 1, 2}, {6, 1, 2}, {7, 5, 2}, {8, 1, 2}, {9, 1, 0}};
  for (const auto& c : cases) {
    const uint32_t at = c.slot <= 8 ? 12 + 4 * (c.slot - 1) : 48 + 4 * (c.slot - 9);
    EXPECT_EQ(p[at] & 0x0F, c.code) << "slot " << c.slot;
    EXPECT_EQ(p[at + 3], c.byte3) << "slot " << c.slot;
  }
  // A standard decoder reads slot 5 the same way.
  const std::string status = Decode(state, {SesPage(w, *w.enclosures.Find("E1"), 1), p}, "--status --page=2");
  const size_t slot5 = status.find("status: OK\n        Slot address: 5\n");
  ASSERT_NE(slot5, std::string::npos) << status;
  EXPECT_NE(status.substr(slot5, status.find("Slot address: 6", slot5) - slot5).find("Device bypassed A=1"),
            std::string::npos)
      << status;
  const std::string listing = engine.Control("enclosures");
  EXPECT_NE(listing.find(" 5:D5(bypassed) 6:D6(bypassed) 7:- 8:D8(bypassed) 9:D9 "), std::string::npos) << listing;
  ASSERT_EQ(Force(4, 0), 0);
  EXPECT_NE(engine.Control("enclosures").find(" 5:D5 6:D6 7:- 8:D8 9:D9 "), std::string::npos);
}

// Bypassing the group of the disk the enclosure is read through cuts the
// enclosure services off; the bypass-card fault sets the card back to
// automatic, which is the way back.
TEST_F(SimBypassTest, BypassingTheEnclosureServicesDiskCutsItOffUntilTheCardIsSetBack) {
  ASSERT_EQ(Force(1, 8), 0);  // the card next to slot 1: slots 1-4 with D1
  ExpectPresent("D5 D6 D8 D9", "the enclosure services disk bypassed");
  EXPECT_NE(Force(1, 0), 0) << "the enclosure still answers through a bypassed disk";
  ASSERT_EQ(engine.Control("fault bypass-card enclosure=E1 n=1 mode=0"), "ok\n");
  ExpectPresent(kAll, "card set back to automatic");
  EXPECT_EQ(Force(1, 0), 0);
  ASSERT_EQ(engine.Control("clear bypass-card"), "ok\n");
  ExpectPresent(kAll, "fault cleared");
}
