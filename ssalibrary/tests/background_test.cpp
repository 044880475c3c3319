// Long work on the simulated clock (parity build, rebuild, format, certify),
// the array states it passes through, disk faults and the events the
// adapters queue for them, through the library against a small system.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvxsim/testing/simdaemon.h"
#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "storage_hw.h"

using ssatest::DiskSerial;
using ssatest::SimTest;

namespace {

// One RAID adapter with six disks on its loop: a RAID-5 array R1 of the
// first three, three free disks.
const char kHardware[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\ndisk D4 loop=L1\ndisk D5 loop=L1\ndisk D6 loop=L1\n"
    "array R1 adapter=A1 kind=K members=D1,D2,D3\n";

const char kR1[] = "R1____________K";

// An adapter event as the queue holds it.
struct Event {
  uint8_t device = 0;
  uint8_t type = 0;
  std::string serial;  // blanks taken off
  std::string unit;    // data bytes 4 to 18 of an adapter's event about a unit
  uint8_t data[36] = {};
};

class BackgroundTest : public SimTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Load(kHardware));
    adapter = std::make_unique<Adapter>(11, nullptr);
    seen = engine.queue().Newest();
  }

  Filter* F(char letter) { return adapter->GetFilter(letter); }

  Resource* Find(char letter, const std::string& serial) {
    Resource* r = F(letter)->FindResource(serial.c_str(), 1);
    EXPECT_NE(r, nullptr) << letter << " " << serial;
    return r;
  }

  // The state letter and progress of a resource as its view gives them.
  std::string State(Resource* r) {
    Filter* f = nullptr;
    const int32_t rc = r->ReadView(f);
    if (rc != 0) return "status " + std::to_string(rc);
    const uint8_t* s = r->GetStateBytes();
    return std::string(1, static_cast<char>(s[0])) + " " + std::to_string(s[1]);
  }

  // The members' state letters, with the progress of one being rebuilt.
  std::string Members(Resource* arr) {
    uint32_t total = 0;
    EXPECT_EQ(arr->LoadComponents(total, 1), 0);
    std::string out;
    char serial[16];
    uint8_t bytes[2];
    for (int i = 0; arr->ComponentAt(i); ++i) {
      arr->ComponentAt(i)->GetIdentity(serial, bytes);
      out += static_cast<char>(bytes[0]);
      if (bytes[0] == 'B') out += std::to_string(bytes[1]);
    }
    return out;
  }

  // The events queued since the last call.
  std::vector<Event> Events() {
    std::vector<Event> out;
    for (const qvxsim::QueueItem& item : engine.queue().Items()) {
      if (item.seq <= seen || item.kind != qvxsim::kItemAdapterEvent) continue;
      Event e;
      e.device = item.data[0];
      e.type = item.data[1];
      e.serial.assign(reinterpret_cast<const char*>(item.data.data() + 4), 15);
      e.serial.erase(e.serial.find_last_not_of(' ') + 1);
      std::memcpy(e.data, item.data.data() + 28, 36);
      if (item.data[2]) e.unit.assign(reinterpret_cast<const char*>(e.data + 4), 15);
      out.push_back(e);
    }
    seen = engine.queue().Newest();
    return out;
  }

  // How many disks could make a new RAID-5 array.
  int32_t Candidates() {
    uint8_t block[32] = {};
    EXPECT_EQ(F('K')->LoadSds(0), 0);
    F('K')->FillDefaultRdvs(block);
    int32_t total = -1;
    EXPECT_EQ(F('K')->GetCandidateTotal(block, total), 0);
    return total;
  }

  static std::vector<int> Types(const std::vector<Event>& events) {
    std::vector<int> out;
    for (const Event& e : events) out.push_back(e.type);
    return out;
  }

  std::unique_ptr<Adapter> adapter;
  int32_t seen = 0;
};

}  // namespace

TEST_F(BackgroundTest, ANewArrayBuildsItsRedundancyOnTheClock) {
  struct Case {
    char letter;
    const char* during;  // the state halfway
    const char* after;
  } cases[] = {{'K', ", 50", "* 0"}, {'F', "* 0", "* 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    ASSERT_TRUE(Load(kHardware));
    adapter = std::make_unique<Adapter>(11, nullptr);
    seen = engine.queue().Newest();
    Filter* f = F(c.letter);
    uint8_t block[32] = {};
    ASSERT_EQ(f->LoadSds(0), 0);
    f->FillDefaultRdvs(block);
    const std::string s4 = DiskSerial(4), s5 = DiskSerial(5), s6 = DiskSerial(6);
    const char* members[] = {s4.c_str(), s5.c_str(), s6.c_str()};
    ASSERT_EQ(f->CreateResource("NEW", block, 3, members), 0);
    std::string serial = "NEW___________";
    serial += c.letter;
    Resource* arr = Find(c.letter, serial);
    ASSERT_NE(arr, nullptr);
    clock.Advance(15000);
    EXPECT_EQ(State(arr), c.during);
    clock.Advance(15000);
    EXPECT_EQ(State(arr), c.after);
    const auto events = Events();
    ASSERT_EQ(Types(events), std::vector<int>{20});  // configuration complete
    EXPECT_EQ(events[0].device, 1);
    EXPECT_EQ(events[0].serial, "S0000011");
  }
}

TEST_F(BackgroundTest, AFailedMemberIsExchangedAndTheRebuildFollowedToItsEnd) {
  ASSERT_EQ(Control("clock speed=0"), "ok\nsim=" + std::to_string(engine.SimMs()) + " speed=0\n");
  ASSERT_EQ(Control("disk D2 fail").substr(0, 2), "ok");
  Resource* arr = Find('K', kR1);
  ASSERT_NE(arr, nullptr);
  EXPECT_EQ(State(arr), "+ 0");
  EXPECT_EQ(Members(arr), "A<A");
  // The disk's error, the array degraded, and no hot spare to take over.
  auto events = Events();
  ASSERT_EQ(Types(events), (std::vector<int>{14, 9, 16}));
  EXPECT_EQ(events[0].device, 0);
  EXPECT_EQ(events[0].serial, DiskSerial(2));
  EXPECT_EQ(events[0].data[2], 4);  // sense key: hardware error
  EXPECT_EQ(events[1].unit, kR1);
  EXPECT_EQ(events[2].unit, kR1);

  ASSERT_EQ(arr->ExchangeComponent(DiskSerial(2).c_str(), DiskSerial(4).c_str()), 0);
  EXPECT_EQ(Types(Events()), std::vector<int>{20});
  EXPECT_EQ(State(arr), ", 0");
  EXPECT_EQ(Members(arr), "AB0A");
  // Steps of the clock move the rebuild on; real time does not while the
  // speed is 0.
  clock.Advance(60000);
  EXPECT_EQ(State(arr), ", 0");
  ASSERT_EQ(Control("clock step=10000").substr(0, 2), "ok");
  EXPECT_EQ(State(arr), ", 33");
  EXPECT_EQ(Members(arr), "AB33A");
  ASSERT_EQ(Control("clock step=20000").substr(0, 2), "ok");
  EXPECT_EQ(State(arr), "* 0");
  EXPECT_EQ(Members(arr), "AAA");
  EXPECT_TRUE(Events().empty());
  EXPECT_NE(Control("config").find("array R1 kind=K serial=R1____________K state=good members=D1,D4,D3"),
            std::string::npos);
}

TEST_F(BackgroundTest, ARebuildEndsWhenAnotherMemberIsLost) {
  ASSERT_EQ(Control("disk D2 fail").substr(0, 2), "ok");
  Resource* arr = Find('K', kR1);
  ASSERT_NE(arr, nullptr);
  ASSERT_EQ(arr->ExchangeComponent(DiskSerial(2).c_str(), DiskSerial(4).c_str()), 0);
  clock.Advance(15000);
  EXPECT_EQ(State(arr), ", 50");
  Events();
  ASSERT_EQ(Control("disk D3 remove").substr(0, 2), "ok");
  // Two members without their data: the array can serve nothing, and its
  // view is refused as offline.
  EXPECT_EQ(State(arr), "status " + std::to_string(kStatusResourceOffline));
  const auto events = Events();
  // The loop opened, the array degraded with no spare, its rebuild failed.
  EXPECT_EQ(Types(events), (std::vector<int>{13, 9, 16, 16}));
  // The removed disk is in no list; back on its loop, the array is
  // degraded by the member that was never rebuilt.
  EXPECT_EQ(F('D')->FindResource(DiskSerial(3).c_str(), 1), nullptr);
  ASSERT_EQ(Control("disk D3 return").substr(0, 2), "ok");
  EXPECT_EQ(State(arr), "+ 0");
  EXPECT_EQ(Members(arr), "A<A");
}

TEST_F(BackgroundTest, FormatAndCertifyRunOnTheClockAndCanFailHalfWay) {
  struct Case {
    const char* job;
    int32_t (*start)(Resource*);
    const char* running;  // the view while it runs
    char failed;
  } cases[] = {
      // A disk being formatted refuses its view (the adapter's -24).
      {"format", [](Resource* r) { return r->Format(0u); }, "status 110", '3'},
      {"certify", [](Resource* r) { return r->Certify(); }, "4 25", '5'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    ASSERT_EQ(Control(std::string("fault job-fails disk=D5 job=") + c.job + " at=50"), "ok\n");
    Resource* d5 = Find('A', DiskSerial(5));
    ASSERT_NE(d5, nullptr);
    ASSERT_EQ(c.start(d5), 0);
    clock.Advance(5000);
    EXPECT_EQ(State(d5), c.running);
    // A disk at work takes no other request and is no candidate.
    EXPECT_EQ(d5->Test(), -17);
    EXPECT_EQ(Candidates(), 2);
    clock.Advance(10000);
    EXPECT_EQ(State(d5), std::string(1, c.failed) + " 50");
    const auto events = Events();
    ASSERT_EQ(Types(events), std::vector<int>{14});
    EXPECT_EQ(events[0].serial, DiskSerial(5));
    EXPECT_EQ(events[0].data[2], 3);  // sense key: medium error
    EXPECT_EQ(Candidates(), 2);
    // Run again without the fault, it ends with the disk ready.
    ASSERT_EQ(c.start(d5), 0);
    clock.Advance(20000);
    EXPECT_EQ(State(d5), ") 0");
    EXPECT_EQ(Candidates(), 3);
    EXPECT_TRUE(Events().empty());
  }
  EXPECT_EQ(Control("fault job-fails job=defrag at=5").substr(0, 6), "error:");
  EXPECT_EQ(Control("fault job-fails disk=NODISK at=5").substr(0, 6), "error:");
  EXPECT_EQ(Control("fault job-fails at=100").substr(0, 6), "error:");
}

TEST_F(BackgroundTest, DiskFaultsReachTheCallers) {
  // A disk in transition: its view is refused with the library's code.
  ASSERT_EQ(Control("fault disk-transient disk=D4 result=-17"), "ok\n");
  uint8_t view[52];
  int16_t failing = 0;
  EXPECT_EQ(F('A')->GetResourceDetailsWithStatus(failing, DiskSerial(4).c_str(), view, sizeof view),
            kStatusInTransition);
  EXPECT_EQ(failing, -17);
  EXPECT_EQ(F('A')->GetResourceDetails(DiskSerial(4).c_str(), view, sizeof view), 0);  // once
  ASSERT_EQ(Control("fault disk-transient disk=D4 result=-14 count=2"), "ok\n");
  EXPECT_EQ(F('K')->GetResourceDetails(kR1, view, sizeof view), 0);  // the array is not the disk
  EXPECT_EQ(Find('D', DiskSerial(4))->Test(), -14);

  // Without power: the hardware status, and the enclosure event.
  ASSERT_EQ(Control("disk D6 power").substr(0, 2), "ok");
  uint8_t answer[16] = {};
  ASSERT_EQ(Find('D', DiskSerial(6))->HardwareInquiry(failing, answer), 0);
  EXPECT_EQ(answer[12], 2);
  auto events = Events();
  ASSERT_EQ(Types(events), std::vector<int>{10});
  EXPECT_EQ(events[0].serial, "S0000011");
  EXPECT_EQ(std::vector<uint8_t>(events[0].data, events[0].data + 3), (std::vector<uint8_t>{3, 0, 0xC0}));

  // Predictive failures, each with its sense data.
  ASSERT_EQ(Control("disk D1 pfa n=2 type=3").substr(0, 2), "ok");
  events = Events();
  ASSERT_EQ(Types(events), (std::vector<int>{3, 3}));
  EXPECT_EQ(events[1].serial, DiskSerial(1));
  EXPECT_EQ(events[1].data[2], 1);
  EXPECT_EQ(events[1].data[12], 0x5D);
  EXPECT_EQ(Control("disk D1 pfa type=7").substr(0, 6), "error:");
  EXPECT_EQ(Control("disk D1 explode").substr(0, 6), "error:");

  // A slow disk answers later; the delay is waited outside the engine.
  ASSERT_EQ(Control("fault disk-slow disk=D1 ms=700 count=1"), "ok\n");
  EXPECT_EQ(Find('D', DiskSerial(1))->Test(), 0);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{700});
}

// The real daemon keeps what the requests built, and the work under way,
// across a restart.
TEST(BackgroundThroughTheDaemonTest, ANewArrayAndAFormatSurviveARestart) {
  testsupport::TempStateDir state;
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start(kHardware)) << sim.log();
  ASSERT_NE(sim.Control("clock speed=0"), "");
  const std::string mirror = "NEW___________G";
  // The state letter and progress of a resource's view; a disk being
  // formatted refuses it (110) with both still in the answer.
  auto viewState = [](Filter* f, const std::string& serial, int& progress) {
    uint8_t view[52] = {};
    const int32_t rc = f->GetResourceDetails(serial.c_str(), view, sizeof view);
    if (rc != 0 && rc != 110) return '?';
    progress = view[49];
    return static_cast<char>(view[48]);
  };
  InjectInit();
  {
    Adapter a(11, nullptr);
    Filter* g = a.GetFilter('G');
    uint8_t block[32] = {};
    ASSERT_EQ(g->LoadSds(0), 0);
    g->FillDefaultRdvs(block);
    const std::string s4 = DiskSerial(4), s5 = DiskSerial(5);
    const char* members[] = {s4.c_str(), s5.c_str()};
    ASSERT_EQ(g->CreateResource("NEW", block, 2, members), 0);
    Resource* d6 = a.GetFilter('A')->FindResource(DiskSerial(6).c_str(), 1);
    ASSERT_NE(d6, nullptr);
    ASSERT_EQ(d6->Format(524u), 0);
    ASSERT_NE(sim.Control("clock step=15000"), "");
    int progress = 0;
    EXPECT_EQ(viewState(g, mirror, progress), ',');
    EXPECT_EQ(progress, 50);
  }
  InjectTerm();

  ASSERT_TRUE(sim.Restart()) << sim.log();
  ASSERT_NE(sim.Control("clock speed=0"), "");
  InjectInit();
  {
    Adapter a(11, nullptr);
    Filter* g = a.GetFilter('G');
    ASSERT_EQ(g->LoadSds(0), 0);
    int progress = 0;
    // It goes on from where it was (the restart itself took a moment of
    // the clock at speed 1).
    EXPECT_EQ(viewState(g, mirror, progress), ',');
    EXPECT_GE(progress, 50);
    EXPECT_LT(progress, 60);
    ASSERT_EQ(a.GetFilter('A')->LoadSds(0), 0);
    EXPECT_EQ(viewState(a.GetFilter('A'), DiskSerial(6), progress), '2');
    EXPECT_GE(progress, 75);
    ASSERT_NE(sim.Control("clock step=20000"), "");
    EXPECT_EQ(viewState(g, mirror, progress), '*');
    Resource* d6 = a.GetFilter('A')->FindResource(DiskSerial(6).c_str(), 1);
    ASSERT_NE(d6, nullptr);
    uint32_t size = 0;
    ASSERT_EQ(d6->GetBlockSize(size), 0);
    EXPECT_EQ(size, 524u);
    EXPECT_EQ(viewState(a.GetFilter('A'), DiskSerial(6), progress), ')');
  }
  InjectTerm();
}
