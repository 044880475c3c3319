// The disks, the domains and what the adapters derive from them: filter
// lists, views, components, inquiry data, hop positions, data areas, and the
// configuration kept across restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/atomicfile.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/configfile.h"
#include "qvxsim/engine.h"
#include "qvxsim/testing/simdaemon.h"
#include "request.h"

using namespace qvxsim;
using namespace qvxsim::testing;

namespace {

// A1 reaches both loops while A2 has only L2 and B1 only L1 on host OTHER. L1 has an explicit
// cabling order and L2 does not. D4 is attached as number 7 with fastwrite, which puts it on the
// cached lists, and the two nvram entries differ only in state.
const char kHardware[] =
    "host OTHER\nloop L1\nloop L2\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2 cache=1\n"
    "adapter B1 host=OTHER level=10 serial=S00000B1 uid=0004AC00000B1000 sic0=L1\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 sic0=L2\n"
    "disk D1 loop=L1 uid=0004AC5000000100 ses=1\n"
    "disk D2 loop=L1 blocks=1000\n"
    "disk D3 loop=L1 blocks=2000\n"
    "disk D4 loop=L1\n"
    "disk D5 loop=L2\n"
    "disk D6 loop=L2 state=failed\n"
    "disk D7 loop=L2 vendor=\"OTHERC  \" product=\"TKWM4500      xS\"\n"
    "cabling L1 order=A1,D1,D2,B1,D3,D4\n"
    "array R5 adapter=A1 kind=K members=D1,D2,D3\n"
    "attach D4 adapter=A1 number=7 letters=F\n"
    "fastwrite D4 adapter=A1\n"
    "hotspare D5 adapter=A2\n"
    "nvram OLD adapter=A1\n"
    "nvram R5 adapter=A1 state=F\n";

// The tests pass this to Wrap to reach adapter B1 through node 11.
const uint8_t kUidB1[8] = {0x00, 0x04, 0xAC, 0, 0, 0x0B, 0x10, 0x00};

// At most 15 characters are copied into the 16 zeroed bytes, so the field always ends in a zero
// and longer names are cut.
std::vector<uint8_t> Serial(const std::string& s) {
  std::vector<uint8_t> v(16, 0);
  std::memcpy(v.data(), s.data(), std::min<size_t>(s.size(), 15));
  return v;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(kHardware)); }
  // The check is non-fatal, so callers choose whether to ASSERT on the returned flag.
  bool Load(const std::string& hw) {
    std::string err;
    bool ok = engine.Load(hw, err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }

  // The serials of a filter's list as node `node` (or B1 through node 11's
  // gateway) lists it, read with one count and pages of 16.
  std::vector<std::string> List(char letter, uint32_t node = 11, bool remote = false) {
    // Node 12 is reached on port 2 and every other node on port 1.
    auto go = [&](Request r) { return Send(engine, remote ? Wrap(r, kUidB1) : r, node == 12 ? 2 : 1); };
    // Opcode 2 with a 12-byte status returns the count at status byte 8. Pages then use opcode 3
    // with first and 16, and status byte 4 gives the bytes of 20-byte entries returned. Each entry
    // starts with a zero-ended serial. With 37 entries, pages start at 0, 16 and 32, and the last
    // returns 5.
    Answer count = go(Iacl(node, 2, letter, 12));
    EXPECT_EQ(count.application, 0) << letter;
    uint32_t n = plat::LoadLE32(&count.stat[8]);
    std::vector<std::string> out;
    for (uint32_t first = 0; first < n; first += 16) {
      Answer page = go(Iacl(node, 3, letter, 8 + 320, Join(Le32(first), Le32(16))));
      uint32_t got = plat::LoadLE32(&page.stat[4]) / 20;
      for (uint32_t i = 0; i < got; ++i) out.emplace_back(reinterpret_cast<const char*>(&page.stat[8 + 20 * i]));
    }
    return out;
  }

  std::string SerialOf(const std::string& disk) {
    return engine.world().disks[engine.world().DiskIndex(disk)].serial;
  }

  Engine engine;
};

}  // namespace

// Each case is appended to a one-loop, one-adapter base and loaded into a fresh Engine. The check
// is only that the error text contains the phrase. The hostdisk case also gets a port record
// first, so the refusal comes from the drive letter clash.
TEST_F(StorageTest, DescriptionsThatBreakTheHardwareAreRefused) {
  const std::string base = "loop L1\nadapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n";
  struct Case {
    const char* records;
    const char* why;
  } cases[] = {
      {"disk D1 loop=L1 ses=1 vendor=\"QVX     \"\n", "needs a letter as 7th vendor character"},
      {"disk D1 loop=L1 vendor=\"QVX  SES\"\n", "must be a blank"},
      {"disk D1 loop=L9\n", "names no declared loop"},
      {"disk D1 loop=L1\ndisk D2 loop=L1\ncabling L1 order=A1,D1\n", "every adapter and disk on the loop"},
      {"disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\narray R adapter=A1 kind=K members=D1,D2,D3\n"
       "attach D3 adapter=A1 number=1\n",
       "has a role already"},
      {"disk D1 loop=L1\ndisk D2 loop=L1\narray R adapter=A1 kind=K members=D1,D2\n", "3 to 16 members"},
      {"loop L2\ndisk D1 loop=L2\nattach D1 adapter=A1 number=1\n", "does not reach"},
      {"hostdisk S port=0 letters=C\ndisk D1 loop=L1\nattach D1 adapter=A1 number=1 letters=C\n", "drive letters"},
      {"disk D1 loop=L1\nfastwrite D1 adapter=A1\n", "has no filter E"},
      {"disk D1 loop=L1\nlisted D1 adapter=A1 filter=Q\n", "filter must be B, U or W"},
      {"nvram OLD adapter=A1 state=Q\n", "state must be G (dormant) or F (in use)"},
      {"nvram OLD adapter=A1 kind=E\n", "kind must be an array letter"},
      {"nvram OLD adapter=A1\nnvram OLD adapter=A1 state=F\n", "declared twice"},
  };
  for (auto& c : cases) {
    std::string hw = base + c.records;
    if (std::string(c.records).find("hostdisk") != std::string::npos) hw = "port 0 driver=atapi\n" + hw;
    Engine e;
    std::string err;
    EXPECT_FALSE(e.Load(hw, err)) << c.records;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
}

// A1 lists all seven disks on 'D' because it sits on both loops, while A2 lists only the L2 disks.
// 'A' keeps only D7, because D1-D3 are array members, D4 is attached, D5 is a spare and D6 has
// failed. B1 through the gateway sees A1's arrays and cache.
TEST_F(StorageTest, FilterListsFollowTheDomainAndTheDisks) {
  const std::string d1 = SerialOf("D1"), d4 = SerialOf("D4"), d5 = SerialOf("D5"), d6 = SerialOf("D6"),
                    d7 = SerialOf("D7");
  EXPECT_EQ(d1, "AC500000010000D");  // the UID's last six bytes, then "00D"
  const std::string cached = d4.substr(0, 14) + "E";
  struct Case {
    char letter;
    uint32_t node;
    bool remote;
    std::vector<std::string> serials;
  } cases[] = {
      {'D', 11, false, {d1, SerialOf("D2"), SerialOf("D3"), d4, d5, d6, d7}},
      {'A', 11, false, {d7}},  // D5 is A2's spare, D6 failed
      {'W', 11, false, {d6}},
      {'K', 11, false, {"R5____________K"}},
      {'C', 11, false, {cached}},  // listed under its cache's name
      {'E', 11, false, {cached}},
      {'Y', 11, false, {}},
      {'X', 11, false, {"OLD___________K", "R5____________K"}},
      // B1 shares A1's domain; A2 has its own.
      {'K', 11, true, {"R5____________K"}},
      {'C', 11, true, {cached}},
      {'D', 12, false, {d5, d6, d7}},
      {'Y', 12, false, {d5}},
      {'K', 12, false, {}},
      {'A', 12, false, {d7}},
  };
  for (auto& c : cases) EXPECT_EQ(List(c.letter, c.node, c.remote), c.serials) << c.letter << " " << c.node;
  // Attribute bytes: the state letter and progress.
  Answer page = Send(engine, Iacl(11, 3, 'D', 8 + 320, Join(Le32(0), Le32(16))));
  EXPECT_EQ(page.stat[8 + 16], ')');
  EXPECT_EQ(page.stat[8 + 5 * 20 + 16], '(');
}

TEST_F(StorageTest, NvramEntriesAreListedWithTheirStateAndDeletedOneByOne) {
  // A length of 40 means two entries, and byte 16 of each holds the state letter.
  Answer page = Send(engine, Iacl(11, 3, 'X', 8 + 320, Join(Le32(0), Le32(16))));
  ASSERT_EQ(plat::LoadLE32(&page.stat[4]), 2u * 20);
  EXPECT_EQ(page.stat[8 + 16], 'G');       // OLD: dormant
  EXPECT_EQ(page.stat[8 + 20 + 16], 'F');  // R5: in use
  std::string s = engine.Control("config");
  EXPECT_NE(s.find("  nvram OLD serial=OLD___________K state=dormant\n"), std::string::npos) << s;
  EXPECT_NE(s.find("  nvram R5 serial=R5____________K state=in-use\n"), std::string::npos) << s;

  // The delete names the entry with the filter letter 'X'; the array R5
  // that shares its serial stays.
  EXPECT_EQ(Send(engine, Iacl(11, 8, 'X', 0, Serial("OLD___________K"))).application, 0);
  EXPECT_EQ(List('X'), std::vector<std::string>{"R5____________K"});
  EXPECT_EQ(Send(engine, Iacl(11, 8, 'X', 0, Serial("R5____________K"))).application, 0);
  EXPECT_EQ(List('X'), std::vector<std::string>{});
  EXPECT_EQ(List('K'), std::vector<std::string>{"R5____________K"});
  // A2 has a domain of its own, without entries.
  EXPECT_EQ(List('X', 12), std::vector<std::string>{});
}

TEST_F(StorageTest, ListsArePagedAndCountedOnEachRequest) {
  std::string hw = "loop L1\nadapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n";
  for (int i = 0; i < 37; ++i) hw += "disk X" + std::to_string(i) + " loop=L1\n";
  ASSERT_TRUE(Load(hw));
  EXPECT_EQ(List('A').size(), 37u);
  // Starting at 32 of 37 leaves five entries, and a request for 40 from 0 is capped at 16, so the
  // length is 320.
  Answer page = Send(engine, Iacl(11, 3, 'A', 8 + 20 * 40, Join(Le32(32), Le32(40))));
  EXPECT_EQ(plat::LoadLE32(&page.stat[4]), 5u * 20);  // the last five
  page = Send(engine, Iacl(11, 3, 'A', 8 + 20 * 40, Join(Le32(0), Le32(40))));
  EXPECT_EQ(plat::LoadLE32(&page.stat[4]), 16u * 20);  // never more than 16
  // A caller's short area gets what fits; the length still says the whole.
  Answer count = Send(engine, Iacl(11, 12, 'A', 8, Le32(1)));
  EXPECT_EQ(plat::LoadLE32(&count.stat[4]), 4u + 24 * 2);  // block size and network
  EXPECT_EQ(count.stat.size(), 8u);
}

TEST_F(StorageTest, ADiskMovesFromFreeToAnArrayAndBack) {
  {
    // The array is pushed into A1's domain directly under the engine's lock; the trailing 255 is
    // the member's second field. Removing it with pop_back returns D7 to 'A'.
    std::lock_guard<std::mutex> l(engine.lock());
    World& w = engine.world();
    SimArray a;
    a.name = "NEW";
    a.serial = "NEW___________F";
    a.letter = 'F';
    a.members = {{w.DiskIndex("D7"), 255}};
    w.DomainOf(*w.AdapterByName("A1")).arrays.push_back(a);
  }
  EXPECT_EQ(List('A'), std::vector<std::string>{});
  EXPECT_EQ(List('F'), std::vector<std::string>{"NEW___________F"});
  EXPECT_EQ(List('A', 12), std::vector<std::string>{});  // used by another domain
  {
    std::lock_guard<std::mutex> l(engine.lock());
    World& w = engine.world();
    w.DomainOf(*w.AdapterByName("A1")).arrays.pop_back();
  }
  EXPECT_EQ(List('A'), std::vector<std::string>{SerialOf("D7")});
  EXPECT_EQ(List('F'), std::vector<std::string>{});
}

TEST_F(StorageTest, ViewsComponentsAndTheSerialLookUp) {
  auto view = [&](char letter, const std::string& serial) {
    return Send(engine, Iacl(11, 4, letter, 52, Serial(serial)));
  };
  // Opcode 4 with a 52-byte status area: the member count is at byte 8, the block count at 12 and
  // the parameter words from byte 16. R5's smallest member is D2 with 1000 blocks, so the count is
  // 2000. The letter at byte 48 changes with member failures below.
  Answer v = view('K', "R5____________K");
  ASSERT_EQ(v.application, 0);
  EXPECT_EQ(plat::LoadLE32(&v.stat[8]), 3u);     // members
  EXPECT_EQ(plat::LoadLE32(&v.stat[12]), 2000u);  // two of the smallest member's blocks
  EXPECT_EQ(plat::LoadLE16(&v.stat[16]), 512u);   // block size, id 1 at bit 0
  EXPECT_EQ(plat::LoadLE16(&v.stat[16 + 6]), 32u);  // strip size, id 3 at bit 48
  EXPECT_EQ(v.stat[48], '*');
  // The cached disk answers under its own serial too (14 characters), and
  // its view through 'C' carries the disk number.
  v = view('C', SerialOf("D4"));
  ASSERT_EQ(v.application, 0);
  // Status bytes 18-19 carry the attach number 7 from the description.
  EXPECT_EQ(plat::LoadLE16(&v.stat[16 + 2]), 7u);
  EXPECT_EQ(view('K', "NOSUCHARRAY___K").application, -495);
  EXPECT_EQ(Send(engine, Iacl(11, 4, 'Q', 52, Serial("x"))).application, -301);  // no such filter

  // Opcode 10 from index 1 with room for 16 entries returns two of R5's three members (40 bytes),
  // starting with D2.
  Answer c = Send(engine, Iacl(11, 10, 'K', 8 + 320, Join(Serial("R5____________K"), Join(Le32(1), Le32(16)))));
  ASSERT_EQ(plat::LoadLE32(&c.stat[4]), 40u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.stat[8])), SerialOf("D2"));
  EXPECT_EQ(c.stat[8 + 16], 'A');  // present
  // Through 'E' the cached disk answers with one 20-byte entry under its own serial.
  Answer e = Send(engine, Iacl(11, 45, 'E', 488, Join(Serial(SerialOf("D4")), Join(Le32(0), Le32(24)))));
  ASSERT_EQ(plat::LoadLE32(&e.stat[4]), 20u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e.stat[8])), SerialOf("D4"));
}

TEST_F(StorageTest, FailedDisksAndDegradedArrays) {
  const auto d6 = Serial(SerialOf("D6"));
  // A failed drive still gives its inquiry data, but not its data; one
  // without power gives neither.
  EXPECT_EQ(Send(engine, Iacl(11, 15, 'D', 172, Join(d6, {0, 0, 0, 0}))).application, 0);
  EXPECT_EQ(Send(engine, Iacl(11, 27, 'A', 40, Join(d6, {0, 0, 0, 0, 0x80, 0x42, 0, 0x10}))).application, -480);
  EXPECT_EQ(Send(engine, Iacl(11, 27, 'A', 40, Join(d6, {0, 0, 0, 0, 0, 0, 0, 0}))).application, -4);
  Answer hw = Send(engine, Iacl(11, 16, 'D', 16, d6));
  ASSERT_EQ(hw.application, 0);
  EXPECT_EQ(hw.stat[12], 1);  // failed
  ASSERT_EQ(engine.Control("disk D6 power"), "ok\n");
  EXPECT_EQ(Send(engine, Iacl(11, 15, 'D', 172, Join(d6, {0, 0, 0, 0}))).application, -4);
  auto fail = [&](const char* disk) {
    std::lock_guard<std::mutex> l(engine.lock());
    engine.world().disks[engine.world().DiskIndex(disk)].condition = DiskCondition::Failed;
  };
  // With D1 failed the view letter changes from '*' to '+'. With D2 failed as well, the array view
  // gives -24, while D2 itself stays viewable through 'D'.
  fail("D1");
  Answer v = Send(engine, Iacl(11, 4, 'K', 52, Serial("R5____________K")));
  EXPECT_EQ(v.stat[48], '+');
  fail("D2");
  EXPECT_EQ(Send(engine, Iacl(11, 4, 'K', 52, Serial("R5____________K"))).application, -24);
  EXPECT_EQ(Send(engine, Iacl(11, 4, 'D', 52, Serial(SerialOf("D2")))).application, 0);  // shown, failed
}

TEST_F(StorageTest, HopPositionsFollowTheCablingOrder) {
  struct Case {
    const char* disk;
    bool remote;
    std::vector<uint8_t> hops;  // S1P2, S1P1, S0P2, S0P1, status
  } cases[] = {
      {"D1", false, {255, 255, 4, 0, 0}},  // A1,D1,D2,B1,D3,D4: the port's neighbour is 0
      {"D4", false, {255, 255, 0, 4, 0}},
      {"D1", true, {255, 255, 1, 3, 0}},   // from B1
      {"D5", false, {2, 1, 255, 255, 0}},  // L2 by default: A1,A2,D5,D6,D7
      {"D6", false, {1, 2, 255, 255, 1}},
  };
  for (auto& c : cases) {
    Request r = Iacl(11, 16, 'D', 16, Serial(SerialOf(c.disk)));
    Answer a = Send(engine, c.remote ? Wrap(r, kUidB1) : r);
    ASSERT_EQ(a.application, 0) << c.disk;
    EXPECT_EQ(std::vector<uint8_t>(a.stat.begin() + 8, a.stat.begin() + 13), c.hops) << c.disk;
  }
  // An array is no device on a loop.
  EXPECT_EQ(Send(engine, Iacl(11, 16, 'K', 16, Serial("R5____________K"))).application, -14);
}

TEST_F(StorageTest, InquiryDataAndVpdPages) {
  // The four bytes after the serial are the EVPD flag, the page number and two zeros. Standard
  // data is 164 bytes.
  auto inquiry = [&](const char* disk, uint8_t evpd, uint8_t page, uint32_t size) {
    return Send(engine, Iacl(11, 15, 'D', size, Join(Serial(SerialOf(disk)), {evpd, page, 0, 0})));
  };
  Answer std1 = inquiry("D1", 0, 0, 172);
  ASSERT_EQ(std1.application, 0);
  EXPECT_EQ(plat::LoadLE32(&std1.stat[4]), 164u);
  EXPECT_EQ(std1.stat[8 + 6] & 0x40, 0x40);  // enclosure services
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&std1.stat[8 + 8]), 8), "QVX  SES");
  // Vendor byte 6 is the seventh vendor character; the refusal test requires it to be a letter
  // when ses=1, and D7's custom vendor has a blank there.
  EXPECT_EQ(std1.stat[8 + 14], 'E');
  Answer std7 = inquiry("D7", 0, 0, 172);
  EXPECT_EQ(std7.stat[8 + 6] & 0x40, 0);
  EXPECT_EQ(std7.stat[8 + 14], ' ');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&std7.stat[8 + 16]), 16), "TKWM4500      xS");
  Answer servo = inquiry("D1", 1, 3, 48);
  EXPECT_GE(servo.stat[8 + 3], 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&servo.stat[8 + 36]), 4), "S123");
  Answer serial = inquiry("D1", 1, 0x80, 48);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&serial.stat[8 + 4]), 16), "QX500000010000  ");
  // The unsupported page 0x42 gives -2, and the same inquiry through filter 'A' is refused with -2
  // as well.
  EXPECT_EQ(inquiry("D1", 1, 0x42, 48).application, -2);
  EXPECT_EQ(Send(engine, Iacl(11, 15, 'A', 172, Join(Serial(SerialOf("D7")), {0, 0, 0, 0}))).application, -2);
}

TEST_F(StorageTest, DataAreasAreKeptOnTheDisk) {
  // Written through the cache's name on 'C', read back under the disk's own.
  std::vector<uint8_t> record(32);
  for (int i = 0; i < 32; ++i) record[i] = static_cast<uint8_t>(i + 1);
  const std::string cached = SerialOf("D4").substr(0, 14) + "E";
  // The write names the area with 0x80 0x40 and the read with 0x80 0x42 … 0x10; both reach the
  // same 32 bytes. An 8-byte status still reports the full 32 in its length field.
  Answer w = Send(engine, Iacl(11, 28, 'C', 0, Join(Join(Serial(cached), {0, 0, 0, 0, 0x80, 0x40, 0, 0}), record)));
  ASSERT_EQ(w.application, 0);
  Answer r = Send(engine, Iacl(11, 27, 'C', 8, Join(Serial(SerialOf("D4")), {0, 0, 0, 0, 0x80, 0x42, 0, 0x10})));
  EXPECT_EQ(plat::LoadLE32(&r.stat[4]), 32u);
  r = Send(engine, Iacl(11, 27, 'C', 40, Join(Serial(SerialOf("D4")), {0, 0, 0, 0, 0x80, 0x42, 0, 0x10})));
  EXPECT_EQ(std::vector<uint8_t>(r.stat.begin() + 8, r.stat.end()), record);
  // The boot block is a separate area.
  r = Send(engine, Iacl(11, 27, 'A', 8, Join(Serial(SerialOf("D4")), {0, 0, 0, 0, 0, 0, 0, 0})));
  // The all-zero selector reaches the boot area, whose length is 512.
  EXPECT_EQ(plat::LoadLE32(&r.stat[4]), 512u);
  // A short write is refused.
  EXPECT_EQ(Send(engine, Iacl(11, 28, 'C', 0, Join(Serial(cached), {0, 0, 0, 0, 0x80, 0x40, 0, 0}))).application, -2);
}

// A disk's own blocks on 'D': a write keeps a block's worth of its bytes, a
// read answers the block's size, never more than 744 bytes, unwritten
// blocks read as zeros and the surface initialisation zeroes them in block
// order.
TEST_F(StorageTest, BlocksOfADiskAreReadAndWrittenByNumber) {
  // D8 has 524-byte blocks numbered 0 to 99, so block 100 gives -485 for both read and write. D5
  // keeps the default 512-byte blocks.
  ASSERT_TRUE(Load(std::string(kHardware) + "disk D8 loop=L2 blocksize=524 blocks=100\n"));
  std::vector<uint8_t> marker(744, 0);
  for (size_t i = 0; i < marker.size(); ++i) marker[i] = static_cast<uint8_t>(i * 7 + 1);
  // The block number goes little-endian into four bytes, followed by 0x80 and three zeros.
  auto at = [](uint32_t block) { return Join(Le32(block), {0x80, 0, 0, 0}); };
  auto read = [&](const std::string& disk, uint32_t block) {
    return Send(engine, Iacl(11, 27, 'D', 752, Join(Serial(SerialOf(disk)), at(block))));
  };
  auto write = [&](const std::string& disk, uint32_t block) {
    return Send(engine, Iacl(11, 28, 'D', 0, Join(Join(Serial(SerialOf(disk)), at(block)), marker))).application;
  };
  auto data = [](const Answer& a) {
    const uint32_t n = plat::LoadLE32(&a.stat[4]);
    // The status area has room for 744 data bytes after its 8-byte head, so data() never reads
    // past it.
    return std::vector<uint8_t>(a.stat.begin() + 8, a.stat.begin() + 8 + std::min<uint32_t>(n, 744));
  };
  ASSERT_EQ(write("D8", 98), 0);
  ASSERT_EQ(write("D8", 99), 0);
  ASSERT_EQ(write("D5", 7), 0);
  const struct {
    const char* disk;
    uint32_t block;
    uint32_t length;
    bool marked;
  } cases[] = {{"D8", 98, 524, true}, {"D8", 99, 524, true}, {"D8", 97, 524, false},
               {"D5", 7, 512, true},  {"D5", 0, 512, false}};
  for (const auto& c : cases) {
    const Answer a = read(c.disk, c.block);
    ASSERT_EQ(a.application, 0) << c.disk << " " << c.block;
    EXPECT_EQ(plat::LoadLE32(&a.stat[4]), c.length) << c.disk << " " << c.block;
    const std::vector<uint8_t> bytes = data(a);
    const std::vector<uint8_t> expected =
        c.marked ? std::vector<uint8_t>(marker.begin(), marker.begin() + c.length) : std::vector<uint8_t>(c.length, 0);
    EXPECT_EQ(bytes, expected) << c.disk << " " << c.block;
  }
  EXPECT_EQ(read("D8", 100).application, -485);
  EXPECT_EQ(write("D8", 100), -485);

  // Half-way the last two blocks still hold what was written; at the end
  // they are zeros.
  ASSERT_EQ(Send(engine, Iacl(11, 31, 'D', 0, Serial(SerialOf("D8")))).application, 0);
  engine.Control("clock step=10000");
  EXPECT_EQ(data(read("D8", 98)), std::vector<uint8_t>(marker.begin(), marker.begin() + 524));
  engine.Control("clock step=10000");
  EXPECT_EQ(data(read("D8", 98)), std::vector<uint8_t>(524, 0));
  EXPECT_EQ(data(read("D8", 99)), std::vector<uint8_t>(524, 0));
}

TEST_F(StorageTest, AMasterBootRecordFromTheDescriptionStaysClearedOnceCleared) {
  std::string err;
  std::vector<HwRecord> description;
  const std::string hw = std::string(kHardware) + "disk D8 loop=L2 mbr=1\n";
  // The description is parsed separately, because ApplyConfig rebuilds the world from it before
  // applying the saved text.
  ASSERT_TRUE(ParseHardware(hw, description, err));
  ASSERT_TRUE(Load(hw));
  World& w = engine.world();
  SimDisk& d8 = w.disks[w.DiskIndex("D8")];
  // mbr=1 puts the standard 0x55 0xAA signature at the end of the boot block.
  EXPECT_EQ(d8.boot[510], 0x55);
  EXPECT_EQ(d8.boot[511], 0xAA);
  // Cleared (as "Delete MBR and Attach" does) and the configuration kept:
  // the restart builds the disk from the description, then applies it.
  std::fill(d8.boot.begin(), d8.boot.end(), 0);
  World back;
  // The cleared block survives ConfigText followed by ApplyConfig as 512 zero bytes.
  ASSERT_TRUE(ApplyConfig(ConfigText(w), description, back, err)) << err;
  const SimDisk& kept = back.disks[back.DiskIndex("D8")];
  EXPECT_EQ(std::count(kept.boot.begin(), kept.boot.end(), 0), 512);
  Engine e;
  // Only mbr=1 appears accepted here; mbr=2 makes the description fail to load.
  EXPECT_FALSE(e.Load(std::string(kHardware) + "disk D8 loop=L2 mbr=2\n", err));
}

TEST_F(StorageTest, LocateAndDeviceState) {
  struct Case {
    const char* disk;
    uint32_t node;
    uint8_t network;
  } cases[] = {{"D1", 11, 0}, {"D5", 11, 1}, {"D5", 12, 0}};
  for (auto& c : cases) {
    std::vector<uint8_t> parm = Serial(SerialOf(c.disk));
    // Byte 15 is the terminator slot that Serial leaves zero; the locate request sets it to 3.
    parm[15] = 3;
    Answer loc = Send(engine, Cmd(c.node, 2, 32, 1, parm, 12), c.node == 12 ? 2 : 1);
    ASSERT_EQ(loc.application, 0) << c.disk;
    // The first four bytes of the locate answer are passed on as the device-state parameter, and
    // state byte 0 is the network value compared per case.
    Answer st = Send(engine, Cmd(c.node, 2, 66, 16, std::vector<uint8_t>(loc.stat.begin(), loc.stat.begin() + 4), 4),
                     c.node == 12 ? 2 : 1);
    ASSERT_EQ(st.application, 0);
    EXPECT_EQ(st.stat[0], c.network) << c.disk << " " << c.node;
  }
  EXPECT_EQ(Send(engine, Cmd(11, 2, 32, 1, Serial("NOSUCHDISK0000D"), 12)).application, -495);
  EXPECT_EQ(Send(engine, Cmd(12, 2, 66, 16, Le32(0x100), 4), 2).application, -495);  // D1 is not on A2's loop
}

TEST_F(StorageTest, TheResultFaultAnswersTheNextRequestOfItsOpcodeOnce) {
  // The fault needs both op= and result=. Once set, it answers only the next request of that
  // opcode on that node, so other opcodes and the following request pass.
  EXPECT_EQ(engine.Control("fault iacl-result node=11 op=4"), "error: fault iacl-result needs op= and result=\n");
  ASSERT_EQ(engine.Control("fault iacl-result node=11 op=4 result=-17"), "ok\n");
  EXPECT_EQ(Send(engine, Iacl(11, 2, 'K', 12)).application, 0);  // another opcode
  EXPECT_EQ(Send(engine, Iacl(11, 4, 'K', 52, Serial("R5____________K"))).application, -17);
  EXPECT_EQ(Send(engine, Iacl(11, 4, 'K', 52, Serial("R5____________K"))).application, 0);
  // Through the gateway it takes the adapter's name.
  ASSERT_EQ(engine.Control("fault iacl-result adapter=B1 op=2 result=-5"), "ok\n");
  EXPECT_EQ(Send(engine, Iacl(11, 2, 'K', 12)).application, 0);
  EXPECT_EQ(Send(engine, Wrap(Iacl(11, 2, 'K', 12), kUidB1)).application, -5);
}

TEST_F(StorageTest, TheListingShowsDisksAndArrays) {
  std::string s = engine.Control("config");
  // B1 shares A1's domain, numbered 0 in the listing.
  EXPECT_NE(s.find("domain 0 adapters=A1,B1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("array R5 kind=K serial=R5____________K state=good members=D1,D2,D3\n"), std::string::npos);
  EXPECT_NE(s.find("disk D6 serial=" + SerialOf("D6") + " state=failed role=\"rejected\" loop=L2"), std::string::npos);
  EXPECT_NE(s.find("disk D4 serial=" + SerialOf("D4") + " state=ok role=\"attached 7 F\" loop=L1 position=5"),
            std::string::npos);
}

TEST_F(StorageTest, TheConfigurationSurvivesARestartAndADamagedOneIsRefused) {
  testsupport::TempStateDir dir;
  const std::string path = dir.path() + "/configuration";
  std::string err;
  // The first PersistConfig with the file absent succeeds. The second write follows the direct
  // strip change, and the reloaded engine reads back both the record and strip 64.
  ASSERT_TRUE(engine.PersistConfig(path, err)) << err;
  std::vector<uint8_t> record(32, 0x5A);
  ASSERT_EQ(Send(engine, Iacl(11, 28, 'C', 0, Join(Join(Serial(SerialOf("D4")), {0, 0, 0, 0, 0x80, 0x40, 0, 0}), record)))
                .application,
            0);
  {
    std::lock_guard<std::mutex> l(engine.lock());
    World& w = engine.world();
    w.DomainOf(*w.AdapterByName("A1")).arrays[0].strip = 64;
  }
  Send(engine, Iacl(11, 28, 'C', 0, Join(Join(Serial(SerialOf("D4")), {0, 0, 0, 0, 0x80, 0x40, 0, 0}), record)));

  Engine again;
  ASSERT_TRUE(again.Load(kHardware, err));
  ASSERT_TRUE(again.PersistConfig(path, err)) << err;
  Answer r = Send(again, Iacl(11, 27, 'C', 40, Join(Serial(SerialOf("D4")), {0, 0, 0, 0, 0x80, 0x42, 0, 0x10})));
  EXPECT_EQ(std::vector<uint8_t>(r.stat.begin() + 8, r.stat.end()), record);
  Answer v = Send(again, Iacl(11, 4, 'K', 52, Serial("R5____________K")));
  EXPECT_EQ(plat::LoadLE16(&v.stat[16 + 6]), 64u);

  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string good = ss.str();
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {good.substr(0, good.size() / 2), "not a complete configuration file"},
      {"", "not a complete configuration file"},
      {std::string(good).replace(good.find("kind=K"), 6, "kind=F"), "checksum"},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(plat::WriteFileAtomic(path, c.text, err));
    Engine e;
    ASSERT_TRUE(e.Load(kHardware, err));
    EXPECT_FALSE(e.PersistConfig(path, err));
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
  // A whole file that names what the hardware lacks is refused the same way.
  World w;
  // An empty description makes a well-formed file fail as well.
  EXPECT_FALSE(ApplyConfig(good, {}, w, err));
}

TEST_F(StorageTest, WorkUnderWayAndBlankSlotsAreKeptWithTheConfiguration) {
  std::string err;
  World& w = engine.world();
  SimArray& arr = w.DomainOf(*w.AdapterByName("A1")).arrays[0];
  // Disk -1 marks a blank member slot, written as "-" in the text. A member's order becomes its
  // pool number, so pools reads 2,255,255.
  arr.members[1].disk = -1;
  arr.members[2].rebuilding = true;
  arr.job = ArrayJob::Rebuild;
  arr.progress = 40;
  arr.members[0].order = 2;  // assigned to hot-spare pool 2
  SimDisk& d6 = w.disks[w.DiskIndex("D6")];
  d6.failedJob = DiskJob::Certify;
  d6.progress = 50;
  SimDisk& d7 = w.disks[w.DiskIndex("D7")];
  d7.blockSize = 524;
  d7.job = DiskJob::Format;
  d7.progress = 30;
  const std::string text = ConfigText(w);
  EXPECT_NE(text.find("members=D1,-,D3 strip=32 job=rebuild progress=40 rebuilding=D3 pools=2,255,255\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("nvram OLD adapter=A1 kind=K state=G\nnvram R5 adapter=A1 kind=K state=F\n"), std::string::npos)
      << text;

  std::vector<HwRecord> description;
  ASSERT_TRUE(ParseHardware(kHardware, description, err));
  World back;
  ASSERT_TRUE(ApplyConfig(text, description, back, err)) << err;
  // The text rebuilt from the reloaded world must match byte for byte. The work done is derived
  // from progress: 40% of the rebuild gives 12000, and D7's 30% gives 6000, so a full format
  // counts 20000.
  EXPECT_EQ(ConfigText(back), text);
  const SimArray& kept = back.DomainOf(*back.AdapterByName("A1")).arrays[0];
  EXPECT_EQ(kept.members[1].disk, -1);
  EXPECT_EQ(kept.members[0].order, 2);
  EXPECT_EQ(kept.jobWorkMs, 12000u);  // 40% of the rebuild's 30 s
  EXPECT_EQ(back.disks[back.DiskIndex("D7")].jobWorkMs, 6000u);
  EXPECT_EQ(back.disks[back.DiskIndex("D7")].blockSize, 524u);

  // The same keys in a description are checked like every other.
  const std::string base = std::string(kHardware).substr(0, std::string(kHardware).find("array R5"));
  // The bad lines use an unknown job, progress 100, a rebuild of a non-member, two pools for three
  // members, a pool above 255 and a pool that is not a number.
  for (const char* bad : {"array X adapter=A1 kind=K members=D1,D2,D3 job=defrag\n",
                          "array X adapter=A1 kind=K members=D1,D2,D3 job=build progress=100\n",
                          "array X adapter=A1 kind=K members=D1,D2,D3 job=rebuild rebuilding=D4\n",
                          "array X adapter=A1 kind=K members=D1,D2,D3 pools=1,2\n",
                          "array X adapter=A1 kind=K members=D1,D2,D3 pools=1,2,256\n",
                          "array X adapter=A1 kind=K members=D1,D2,D3 pools=1,2,x\n"}) {
    Engine e;
    EXPECT_FALSE(e.Load(base + bad, err)) << bad;
  }
}
