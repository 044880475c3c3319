// The link-speed check against the simulated loops in this process: the walk
// of a closed and of an open loop, the slow link found and posted as an
// event, one check at a time; and the library's walk of the same loop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "errlog/linkcheck.h"
#include "errlog/logrecord.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "qvxsim/testing/loophw.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/topology.h"

namespace {

const char kSelf[] = "AC000000110000D";  // the walking adapter, from its identifier
const char kD1[] = "ACD00000010000D";
const char kD2[] = "ACD00000020000D";
const char kD3[] = "ACD00000030000D";

// A clock whose sleeps can be held until the test lets them go.
class GateClock : public plat::ManualClock {
 public:
  void SleepMs(uint32_t ms) override {
    plat::ManualClock::SleepMs(ms);
    std::unique_lock<std::mutex> l(mu_);
    ++sleepers_;
    changed_.notify_all();
    changed_.wait(l, [this] { return open_; });
    --sleepers_;
  }
  void Close() {
    std::lock_guard<std::mutex> l(mu_);
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> l(mu_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitForSleeper() {
    std::unique_lock<std::mutex> l(mu_);
    changed_.wait(l, [this] { return sleepers_ > 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = true;
  int sleepers_ = 0;
};

class LinkCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine.Load(qvxsim::testing::kClosedLoop, err)) << err;
    engine.WriteDeviceMap();
    InjectInit();
  }
  void TearDown() override {
    clock.Open();
    WaitForLinkCheck();
    InjectTerm();
  }
  void Arm(const std::string& fault) { ASSERT_EQ(engine.Control("fault " + fault).substr(0, 2), "ok") << fault; }
  static std::vector<std::string> Serials(const LoopWalk& walk) {
    std::vector<std::string> s;
    for (const LoopDevice& d : walk.devices) s.push_back(d.serial);
    return s;
  }
  // The link-speed events in the queue: the serials they name.
  std::vector<std::string> Posted() {
    std::vector<std::string> out;
    for (const qvxsim::QueueItem& i : engine.queue().Items())
      if (i.kind == 1 && i.data[kEvType] == 6)
        out.emplace_back(reinterpret_cast<const char*>(i.data.data() + kEvSerial), kSerialLength);
    return out;
  }

  testsupport::TempStateDir state;
  GateClock clock;
  plat::ScopedClock useClock{&clock};
  qvxsim::Engine engine;
  qvxsim::InProcessDriver driver{engine};
};

}  // namespace

TEST_F(LinkCheckTest, TheWalksOfAClosedAndOfAnOpenLoop) {
  // The probe is the adapter itself; the positions from 0 follow, the
  // remote adapter by the serial it gives through the gateway, and the walk
  // ends where it comes round to the adapter.
  LoopWalk walk;
  ASSERT_EQ(WalkLoop(11, 0, 1, walk), 0);
  EXPECT_EQ(Serials(walk), (std::vector<std::string>{kSelf, kD1, kD2, "S00000B1", kD3, kSelf}));
  const bool remote[] = {false, false, false, true, false, false};
  const size_t last = walk.devices.size() - 1;
  for (size_t i = 0; i < walk.devices.size(); ++i) {
    EXPECT_EQ(walk.devices[i].remoteAdapter, remote[i]) << i;
    // The adapter is left through port 1 and come back to through port 2.
    EXPECT_EQ(walk.devices[i].arrivalPort, i == 0 ? 2 : 1) << i;
    EXPECT_TRUE(walk.devices[i].portValid[0]) << i;
    // The other port is read for every device but the adapter at either end.
    EXPECT_EQ(walk.devices[i].portValid[1], i != 0 && i != last) << i;
  }
  EXPECT_EQ(PostLinkSpeedEvent(walk), 0);  // every link at full speed

  // A link down behind B1: the walk ends at B1, the last of an open string.
  Arm("link-down adapter=A1 position=3");
  ASSERT_EQ(WalkLoop(11, 0, 1, walk), 0);
  EXPECT_EQ(Serials(walk), (std::vector<std::string>{kSelf, kD1, kD2, "S00000B1"}));
  EXPECT_FALSE(walk.devices.back().portValid[1]);
}

TEST_F(LinkCheckTest, ASlowLinkIsPostedForTheDeviceBehindIt) {
  // Slow links into D1 (from the adapter), into D2 and into D3, and back
  // into the adapter: each is posted for the device behind it.
  for (int position : {0, 1, 4, 3}) Arm("slow-link adapter=A1 position=" + std::to_string(position));
  const size_t before = engine.Trace().size();
  LinkSpeedCheckThread();
  EXPECT_EQ(Posted(), (std::vector<std::string>{kD1, kD2, kD3, kSelf}));
  const qvxsim::QueueItem& ev = engine.queue().Items()[engine.queue().Items().size() - 2];
  EXPECT_EQ(ev.data[kEvDeviceKind], kDeviceDisk);
  EXPECT_EQ(plat::LoadLE32(ev.data.data() + kEvDataLength), 9u);
  EXPECT_EQ(std::vector<uint8_t>(ev.data.begin() + kEvData, ev.data.begin() + kEvData + 8),
            (std::vector<uint8_t>{0x0D, 0x6F, 0xFF, 0, 1, 0, 2, 0}));
  // Node numbers 11 to 62 are asked for their adapter; only node 11 walks.
  EXPECT_GT(engine.Trace().size() - before, 52u);
}

TEST_F(LinkCheckTest, BothLoopsOfAnAdapterAreWalked) {
  std::string err;
  ASSERT_TRUE(engine.Load("loop L1\nloop L2\n"
                          "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
                          "disk D1 loop=L1 uid=0004ACD000000100\ndisk D2 loop=L1 uid=0004ACD000000200\n"
                          "disk D3 loop=L2 uid=0004ACD000000300\ndisk D4 loop=L2 uid=0004ACD000000400\n",
                          err))
      << err;
  Arm("slow-link adapter=A1 sic=1 position=1");
  LinkSpeedCheckThread();
  EXPECT_EQ(Posted(), std::vector<std::string>{"ACD00000040000D"});
}

TEST_F(LinkCheckTest, OneCheckAtATime) {
  // The check waits in a slow answer of the adapter, held there.
  Arm("slow node=11 ms=100");
  clock.Close();
  ASSERT_TRUE(StartLinkCheckThread());
  clock.WaitForSleeper();
  EXPECT_TRUE(LinkCheckRunning());
  EXPECT_FALSE(StartLinkCheckThread());  // an hourly pass or a request now starts none
  clock.Open();
  WaitForLinkCheck();
  EXPECT_FALSE(LinkCheckRunning());
  engine.Control("clear");
  EXPECT_TRUE(StartLinkCheckThread());
  WaitForLinkCheck();
}

TEST_F(LinkCheckTest, TheLibraryAndTheLoggerReadTheSameLoop) {
  // The library's topology of node 11's adapter lists the devices of SIC 0
  // port 1 by position; the logger's walk meets each at that position, one
  // behind the adapter's own probe.
  Adapter adapter(11, nullptr);
  ASSERT_EQ(adapter.GetTopology().Read(), 0);
  const AdapterSic* sic = adapter.GetTopology().GetSic(0);
  ASSERT_NE(sic, nullptr);
  std::map<std::string, int> library;
  for (const TopologyEntity& e : sic->GetPortList(0))
    if (e.GetPosition() >= 0) library[e.GetSerial()] = e.GetPosition();
  EXPECT_EQ(library.size(), 4u) << "D1, D2, B1, D3";
  LoopWalk walk;
  ASSERT_EQ(WalkLoop(11, 0, 1, walk), 0);
  ASSERT_EQ(walk.devices.size(), library.size() + 2);
  for (size_t i = 1; i + 1 < walk.devices.size(); ++i) {
    auto it = library.find(walk.devices[i].serial);
    ASSERT_NE(it, library.end()) << walk.devices[i].serial;
    EXPECT_EQ(it->second, static_cast<int>(i) - 1) << walk.devices[i].serial;
  }
}
