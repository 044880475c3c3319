// Adapter identity, VPD, filters and the adapter's own commands, against the
// simulator; the answers the simulator never gives come from a scripted
// driver.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_driver.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "platform/registry.h"
#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/pfa.h"
#include "ssalibrary/status.h"

namespace mp = plat::miniport;
using ssatest::FakeDriver;
using ssatest::SimTest;

namespace {

AdapterAddress Local(uint32_t node) {
  AdapterAddress a;
  a.nodeNumber = node;
  return a;
}

// The UID is 16 hex digits, two per byte, with the first pair going into ssaUid[0]. local is set
// to 0, so the node number names the gateway adapter.
AdapterAddress Remote(uint32_t node, const char* hexUid) {
  AdapterAddress a;
  a.nodeNumber = node;
  a.local = 0;
  for (int i = 0; i < 8; ++i) {
    char byte[3] = {hexUid[2 * i], hexUid[2 * i + 1], 0};
    a.ssaUid[i] = static_cast<uint8_t>(std::strtoul(byte, nullptr, 16));
  }
  return a;
}

// Counts trace entries that carried the given IACL opcode. Either command 101 has the opcode in
// parm[0], or a command 154 entry has 101 at parm[14] and the opcode at parm[16]. That wrapped
// form is only accepted when parm is longer than 16 bytes.
size_t CountIacl(const std::vector<qvxsim::TraceEntry>& t, uint8_t opcode) {
  size_t n = 0;
  for (auto& e : t) {
    const bool wrapped = e.command == 154 && e.parm.size() > 16;
    const uint8_t op = wrapped ? e.parm[16] : (e.parm.empty() ? 0 : e.parm[0]);
    if ((e.command == 101 || (wrapped && e.parm[14] == 101)) && op == opcode) ++n;
  }
  return n;
}

// A1 is the only adapter with a cache card. B1 sits on another host and is reached over loop L1
// through A1. A2 is a partner that lists filters A, C and Y. A3 and A4 have other level codes.
const char kHardware[] =
    "host OTHER\nloop L1\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=absent priority=5 "
    "cache=1 bus=3 slot=9\n"
    "adapter B1 host=OTHER level=10 serial=S00000B1 uid=0004AC00000B1000 sic0=L1 priority=6\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 partner=1 filters=ACY\n"
    "adapter A3 port=3 node=13 level=11 serial=S0000013\n"
    "adapter A4 port=4 node=14 level=03 serial=S0000014\n";

class AdapterTest : public SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(kHardware)); }
};

}  // namespace

// The level code holds the two level characters with the first in the high byte. For example,
// level=10 gives 0x3130 and level=05 gives 0x3035.
TEST_F(AdapterTest, IdentityComesFromTheVpd) {
  struct Case {
    uint32_t node;
    uint32_t level;
    const char* serial;
    uint32_t filters;
  } cases[] = {
      {11, 0x3130, "S0000011", 16}, {12, 0x3035, "S0000012", 3}, {13, 0x3131, "S0000013", 7}, {14, 0x3033, "S0000014", 7},
  };
  for (auto& c : cases) {
    Adapter a(c.node, nullptr);
    EXPECT_EQ(a.IsUnavailable(), 0u) << c.node;
    EXPECT_EQ(a.IsLocal(), 1u);
    uint32_t level = 0;
    EXPECT_EQ(a.GetLevelCode(level), 0);
    EXPECT_EQ(level, c.level) << c.node;
    EXPECT_STREQ(a.GetSerialNumber(), c.serial);
    EXPECT_TRUE(a.SerialNumberEquals(c.serial));
    EXPECT_FALSE(a.SerialNumberEquals("S9999999"));
    EXPECT_EQ(a.GetValidFilterCount(), c.filters) << c.node;
    EXPECT_GT(a.GetVpdKeywordCount(), 8u);
  }
  // A remote adapter reads the same through the gateway.
  Adapter b(Remote(11, "0004AC00000B1000"), 1);
  EXPECT_EQ(b.IsUnavailable(), 0u);
  EXPECT_EQ(b.IsLocal(), 0u);
  EXPECT_STREQ(b.GetSerialNumber(), "S00000B1");
  EXPECT_EQ(b.GetValidFilterCount(), 15u);  // no cache card

  // No adapter at a node: unusable, without filters.
  Sent();
  Adapter none(20, nullptr);
  EXPECT_EQ(none.IsUnavailable(), 1u);
  EXPECT_EQ(none.GetValidFilterCount(), 0u);
  EXPECT_EQ(Sent().size(), 1u);  // the VPD read, nothing more
}

// Node 11 answers with a single command, and byte 6 of its UID 0004AC0000001100 is 0x11. For node
// 13 the test expects the preset UID to be zeroed with no command sent.
TEST_F(AdapterTest, TheUidIsAskedOnlyOfAdaptersThatHaveOne) {
  Adapter a(Local(11), 0);
  Sent();
  EXPECT_EQ(a.GetAdapterUid(), 0);
  EXPECT_EQ(a.GetAddress().ssaUid[6], 0x11);
  EXPECT_EQ(Sent().size(), 1u);

  Adapter old(Local(13), 0);
  const uint8_t junk[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  old.SetSsaUid(junk);
  Sent();
  EXPECT_EQ(old.GetAdapterUid(), 0);
  EXPECT_TRUE(Sent().empty());
  const uint8_t zero[8] = {};
  EXPECT_EQ(0, std::memcmp(old.GetAddress().ssaUid, zero, 8));
}

// An absent filter is asked for on each request: two GetFilter('Q') calls make two opcode-1
// commands. '[' and lower-case 'a' are refused before anything is sent, and 'a' gives status 2.
// 'D' costs one command and gives 101. A filter that exists is created once and cached.
TEST_F(AdapterTest, FiltersAreCreatedOnlyForWhatTheAdapterHas) {
  Adapter a(Local(12), 0);  // filters A, C and Y
  EXPECT_EQ(a.GetValidFilterCount(), 0u);
  Sent();
  EXPECT_EQ(a.GetFilter('Q'), nullptr);
  EXPECT_EQ(a.GetFilter('Q'), nullptr);  // asked again: the slot stayed empty
  EXPECT_EQ(CountIacl(Sent(), 1), 2u);
  EXPECT_EQ(a.GetFilter('['), nullptr);
  EXPECT_EQ(a.CreateFilter('a'), 2);
  EXPECT_EQ(a.CreateFilter('D'), 101);
  EXPECT_TRUE(Sent().size() == 1);  // only 'D' was asked
  Filter* c = a.GetFilter('C');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetType(), 'C');
  EXPECT_EQ(c->GetAdapter(), &a);
  EXPECT_EQ(a.GetValidFilterCount(), 1u);
  EXPECT_EQ(a.GetFilter('C'), c);
  EXPECT_TRUE(Sent().size() == 1);
  a.GetFilter('Y');
  std::string order;
  // The filters are walked in letter order, so C comes before Y even if Y were created first.
  for (Filter* f = a.FirstFilter(); f; f = a.NextFilter()) order += f->GetType();
  EXPECT_EQ(order, "CY");
  EXPECT_EQ(Adapter::FilterIndex('Z'), 25);
  EXPECT_EQ(Adapter::FilterIndex('['), -1);

  // The second constructor argument creates just that one filter.
  Adapter one(Local(11), 'E');
  EXPECT_EQ(one.GetValidFilterCount(), 1u);
  EXPECT_NE(one.GetFilter('E'), nullptr);
  EXPECT_TRUE(one.GetFilter('E')->IsPresent());
}

// The file name is read from the registry only when the first 'D' filter opens the shared file. y
// therefore keeps "first.pfa" after the name changes. After both owners are gone, z opens the file
// again under the new name. A filter of another type gets 101.
TEST_F(AdapterTest, TheDiskFiltersShareOnePredictiveFailureFile) {
  auto setName = [](const char* name) {
    plat::RegKey k;
    ASSERT_EQ(plat::RegKey::Create("SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters", k), 0);
    k.SetString("PFAFilename", name);
  };
  auto fileOf = [](Adapter& a) -> std::string {
    Pfa* p = nullptr;
    Filter* d = a.GetFilter('D');
    if (!d || d->GetPfaFile(p) != 0) return "-";
    return p->GetFileName().CStr();
  };
  setName("first.pfa");
  auto x = std::make_unique<Adapter>(11, 'D', nullptr);
  auto y = std::make_unique<Adapter>(13, 'D', nullptr);
  setName("second.pfa");
  EXPECT_EQ(fileOf(*x), "first.pfa");
  EXPECT_EQ(fileOf(*y), "first.pfa");
  {
    Adapter noDisks(12, nullptr);  // its 'D' filter is not present
    EXPECT_EQ(noDisks.GetFilter('D'), nullptr);
  }
  x.reset();
  EXPECT_EQ(fileOf(*y), "first.pfa");  // still shared
  y.reset();
  Adapter z(14, 'D', nullptr);
  EXPECT_EQ(fileOf(z), "second.pfa");  // the last one closed it; a new one opened

  Pfa* p = nullptr;
  EXPECT_EQ(z.GetFilter('C')->GetPfaFile(p), 101);
}

// No name is set in this test, so no file is opened and the call gives 2.
TEST_F(AdapterTest, AFileWithoutANameIsNoFile) {
  Adapter a(11, 'D', nullptr);
  Pfa* p = nullptr;
  EXPECT_EQ(a.GetFilter('D')->GetPfaFile(p), 2);
}

// The first call sends one command and the second is served from the cache. Invalidating forces
// exactly one new command. A level other than "10" gives 203 and a missing adapter gives 202. When
// the remote B1 fails once, the call gives 204 and writes the still-unread cached 0. The retry
// then reads 6.
TEST_F(AdapterTest, MasterPriorityIsCachedUntilInvalidated) {
  Adapter a(Local(11), 0);
  Sent();
  uint8_t p = 0;
  EXPECT_EQ(a.GetMasterPriority(p), 0);
  EXPECT_EQ(p, 5);
  EXPECT_EQ(a.GetMasterPriority(p), 0);
  EXPECT_EQ(Sent().size(), 1u);
  a.InvalidateMasterPriority();
  a.GetMasterPriority(p);
  EXPECT_EQ(Sent().size(), 1u);

  Adapter b(Local(12), 0);
  EXPECT_EQ(b.GetMasterPriority(p), 203);
  Adapter none(Local(20), 0);
  EXPECT_EQ(none.GetMasterPriority(p), 202);

  Adapter c(Remote(11, "0004AC00000B1000"), 0);
  Control("fault not-responding adapter=B1 count=1");
  p = 77;
  EXPECT_EQ(c.GetMasterPriority(p), 204);
  EXPECT_EQ(p, 0);  // the cached value, never read
  EXPECT_EQ(c.GetMasterPriority(p), 0);
  EXPECT_EQ(p, 6);
}

TEST_F(AdapterTest, BusSlotAndErrorRegisters) {
  int32_t v[5] = {9, 9, 9, 9, 9};
  Adapter a(Local(11), 0);
  EXPECT_EQ(a.GetBusSlot(v), 0);
  // bus=3 and slot=9 come from the configuration. A1 has 1 in the last slot, while the partner A2
  // has 0 there.
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{3, 0, 9, 1, 1}));
  EXPECT_EQ(Adapter::QueryBusSlot(12, nullptr, v), 0);
  EXPECT_EQ(v[4], 0);  // a partner
  int32_t untouched[5] = {7, 7, 7, 7, 7};
  // A node with no adapter gives 3 and leaves the output array as it was.
  EXPECT_EQ(Adapter::QueryBusSlot(20, nullptr, untouched), 3);
  EXPECT_EQ(untouched[0], 7);
  Adapter none(Local(20), 0);
  EXPECT_EQ(none.GetBusSlot(v), 202);

  IPNResult r{};
  EXPECT_EQ(a.GetErrorRegisters(r), 0);
  EXPECT_EQ(r.reg[0], 'O');
  EXPECT_EQ(+r.report.cls, 3);
  EXPECT_EQ(+r.report.command, 2);
  EXPECT_EQ(+r.report.nodeNumber, 11u);

  Control("fault sick node=11 srn=5A012");
  // A sick adapter gives 210, and the test expects register bytes 05 A0 12 00 for the configured
  // code.
  EXPECT_EQ(a.GetErrorRegisters(r), 210);
  EXPECT_EQ(std::vector<uint8_t>(r.reg, r.reg + 4), (std::vector<uint8_t>{5, 0xA0, 0x12, 0}));
  EXPECT_EQ(+r.report.command, 3);
  EXPECT_EQ(+r.report.service, 6u);
}

TEST_F(AdapterTest, HealthChecksResetAndWaitForReady) {
  Adapter a(Local(11), 0);
  int16_t failing = 0;
  uint8_t report[36];
  std::memset(report, 0xEE, sizeof report);
  EXPECT_EQ(a.SynchronousHealthCheck(failing, report), 0);
  EXPECT_EQ(report[0], 0);
  EXPECT_EQ(a.AsyncHealthCheck(failing), 0);

  // The fault makes the check itself succeed (status 0) while it sets failing to -3 and fills the
  // report.
  Control("fault health-srn node=11 srn=5A012 count=1");
  EXPECT_EQ(a.SynchronousHealthCheck(failing, report), 0);
  EXPECT_EQ(failing, -3);
  EXPECT_EQ(std::vector<uint8_t>(report, report + 5), (std::vector<uint8_t>{0xF5, 0xA0, 0x12, 0, 0}));

  clock.ClearSleeps();
  EXPECT_EQ(a.ResetAdapter(failing), 0);
  // Just after a reset the adapter answers 5 with -17. A 1000 ms wait is too short, and the 30000
  // ms wait succeeds after a further 4000 ms of recorded sleep.
  EXPECT_EQ(a.AsyncHealthCheck(failing), 5);
  EXPECT_EQ(failing, -17);
  EXPECT_EQ(a.WaitForReady(failing, 1000), 5);  // not long enough
  EXPECT_EQ(a.WaitForReady(failing, 30000), 0);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 4000}));
  EXPECT_EQ(a.AsyncHealthCheck(failing), 0);

  Control("fault not-responding node=11 ms=3000 count=1");
  EXPECT_EQ(a.AsyncHealthCheck(failing), 3);
  EXPECT_EQ(failing, -9);
}

TEST_F(AdapterTest, CacheFunctionsAndServiceMode) {
  Adapter a(Local(11), 0);
  int16_t failing = 0;
  EXPECT_EQ(a.FormatCache(failing), 0);
  EXPECT_EQ(a.ResetBatteryCount(), 0);
  Adapter b(Local(12), 0);
  EXPECT_EQ(b.FormatCache(failing), 5);
  EXPECT_EQ(failing, -301);

  // A pair adapter leaves service mode through its master (B1: priority 6).
  engine.world().AdapterByName("B1")->serviceMode = true;
  engine.world().AdapterByName("A1")->serviceMode = true;
  Sent();
  EXPECT_EQ(a.ResetServiceMode(failing), 0);
  EXPECT_FALSE(engine.world().AdapterByName("B1")->serviceMode);
  EXPECT_TRUE(engine.world().AdapterByName("A1")->serviceMode);
  auto t = Sent();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back().command, 154);
  EXPECT_EQ(t.back().parm[16], 23);
  // Any other adapter leaves it itself.
  Adapter c(Local(12), 0);
  EXPECT_EQ(c.ResetServiceMode(failing), 5);  // (it has no 'D' filter)
  EXPECT_EQ(failing, -301);
}

// With a last argument of 0, a cached port state is returned. With 1 the port is asked again. Only
// SIC and port indexes 0 and 1 are accepted. The same record object is returned for the same
// position.
TEST_F(AdapterTest, SicPortsAreAskedAgainUnlessKnown) {
  Adapter a(Local(11), 0);
  Sent();
  SicPortState* s = a.GetSicPort(0, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(+s->State, 3u);
  EXPECT_EQ(+s->Value1, 2u);
  EXPECT_EQ(+s->Value2, 2u);
  EXPECT_EQ(+a.GetSicPort(1, 1, 0)->State, 1u);  // SIC 1 is not fitted
  a.GetSicPort(0, 0, 0);
  a.GetSicPort(1, 1, 0);
  EXPECT_EQ(Sent().size(), 2u);  // both known: not asked again
  a.GetSicPort(0, 0, 1);
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_EQ(a.GetSicPort(2, 0, 0), nullptr);
  EXPECT_EQ(a.GetSicPort(0, 2, 0), nullptr);
  EXPECT_EQ(a.GetSicPort(1, 1, 0), a.GetSicPort(1, 1, 0));
  EXPECT_NE(a.GetSicPort(1, 1, 0), a.GetSicPort(0, 0, 0));
}

// Answers the simulator never gives, from a scripted driver: malformed VPDs,
// short port records, unreadable error codes.
class ScriptedAdapterTest : public ::testing::Test {
 protected:
  // The handler reads the parameter length at ParmDdr + 12, the status length at StatDdr + 12 and
  // the status offset at StatDdr + 4, all counted from buffer byte 140. Command 101 with opcode 19
  // gets the vpd bytes from status byte 8 on, cut to fit. Command 99 gets port and portResult.
  // Command 2 writes '!' as its first byte. Command 3 sets completion 0xF7, which reads as -9.
  void SetUp() override {
    ssatest::ServeNode11(driver, [this](std::vector<uint8_t>& b) {
      const uint32_t p = plat::LoadLE32(&b[mp::kOffParmDdr + 12]);
      const uint32_t s = plat::LoadLE32(&b[mp::kOffStatDdr + 12]);
      const uint32_t at = plat::LoadLE32(&b[mp::kOffStatDdr + 4]);
      std::vector<uint8_t> parm(b.begin() + 140, b.begin() + 140 + p);
      uint8_t* stat = b.data() + 140 + at;
      const uint16_t command = plat::LoadLE16(&b[mp::kOffCommand]);
      if (command == 101 && parm[0] == 19) {
        std::memcpy(stat + 8, vpd.data(), std::min<size_t>(vpd.size(), s - 8));
      } else if (command == 99) {
        std::memcpy(stat, port.data(), std::min<size_t>(port.size(), s));
        plat::StoreLE16(&b[mp::kOffApplicationResult], static_cast<uint16_t>(portResult));
      } else if (command == 2) {
        stat[0] = '!';
      } else if (command == 3) {
        b[mp::kOffCompletion] = 0xF7;  // -9
      }
      return true;
    });
    InjectInit();
  }
  void TearDown() override { InjectTerm(); }

  testsupport::TempStateDir state;
  FakeDriver driver{{1}};
  std::vector<uint8_t> vpd;
  std::vector<uint8_t> port;
  int16_t portResult = 0;
};

TEST_F(ScriptedAdapterTest, MalformedVpdsAreRefusedWithoutLeavingTheBlock) {
  // The length byte counts 2-byte words. For example, "SN" with "S1234567" makes a 12-byte record,
  // so its length byte is 6.
  auto record = [](const char* kw, std::string data) {
    std::vector<uint8_t> r(4 + data.size());
    r[0] = '*';
    r[1] = static_cast<uint8_t>(kw[0]);
    r[2] = static_cast<uint8_t>(kw[1]);
    r[3] = static_cast<uint8_t>(r.size() / 2);
    std::copy(data.begin(), data.end(), r.begin() + 4);
    return r;
  };
  // Byte 4 holds the head's length in words. Unless it is given, it is the bytes after the 7-byte
  // header divided by two, for example 18 bytes of records giving 9.
  auto build = [](std::vector<std::vector<uint8_t>> records, int headWords = -1) {
    std::vector<uint8_t> v = {'V', 'P', 'D', 0, 0, 0, 0};
    for (auto& r : records) v.insert(v.end(), r.begin(), r.end());
    v[4] = static_cast<uint8_t>(headWords >= 0 ? headWords : (v.size() - 7) / 2);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> vpd;
    int32_t level;      // GetLevelCode's status
    uint32_t keywords;  // GetVpdKeywordCount
  } cases[] = {
      {"well formed", build({record("SN", "S1234567"), record("LL", "05")}), 0, 3},
      {"second record without '*'", [&] {
         auto v = build({record("SN", "S1234567"), record("LL", "05")});
         // Byte 7 is the first record's '*' marker. Byte 10 below is that record's length byte.
         v[7] = '#';
         return v;
       }(), 206, 1},
      {"a record of length 0", [&] {
         auto v = build({record("SN", "S1234567"), record("LL", "05")});
         v[10] = 0;
         return v;
       }(), 206, 2},
      {"a record running past the end", build({record("SN", "S1234567"), record("LL", "05")}, 7), 206, 3},
      {"a level of one character", build({record("LL", "")}), 206, 2},
      {"a head longer than the block", [&] {
         auto v = build({record("SN", "S1234567")}, 255);
         v.resize(512, '*');  // records of '*' with length '*' (84 bytes) fill the block
         return v;
       }(), 206, 8},
  };
  for (auto& c : cases) {
    vpd = c.vpd;
    Adapter a(11, nullptr);
    uint32_t level = 99;
    EXPECT_EQ(a.GetLevelCode(level), c.level) << c.what;
    EXPECT_EQ(a.IsUnavailable(), c.level == 0 ? 0u : 1u) << c.what;
    // Whatever the head claims, the stored VPD never exceeds the 512-byte block.
    EXPECT_LE(a.GetVpdLength(), 512u) << c.what;
    EXPECT_EQ(a.GetVpdKeywordCount(), c.keywords) << c.what;
    if (c.level == 0) {
      EXPECT_EQ(level, 0x3035u);
    }
  }
}

TEST_F(ScriptedAdapterTest, PortRecordsDecodeByTheirCount) {
  // The smallest VPD the adapter accepts: a head of 3 words holding one 6-byte LL record with
  // level "10".
  vpd = {'V', 'P', 'D', 0, 3, 0, 0, '*', 'L', 'L', 3, '1', '0'};
  Adapter a(11, nullptr);
  ASSERT_EQ(a.IsUnavailable(), 0u);
  struct Case {
    uint32_t count;
    uint16_t best, current;
    uint8_t byte14;
    int16_t result;
    uint32_t state, v1, v2, v3;
  } cases[] = {
      {24, 2, 1, 9, 0, 3, 1, 2, 9},
      {24, 2, 0, 0, 0, 2, 0, 2, 0},
      {4, 2, 2, 5, 0, 3, 1, 1, 0},
      {0, 0, 0, 0, -1, 1, 0, 0, 0},
      {0, 0, 0, 0, -17, 0, 0, 0, 0},
  };
  // The port record gets its count at byte 4, byte 14, the best value at 16 and the current value
  // at 18. The rows expect a decoding that depends on the count (24 or 4). Results of -1 and -17
  // give states 1 and 0 without values.
  for (auto& c : cases) {
    port.assign(32, 0);
    plat::StoreLE32(&port[4], c.count);
    port[14] = c.byte14;
    plat::StoreLE16(&port[16], c.best);
    plat::StoreLE16(&port[18], c.current);
    portResult = c.result;
    SicPortState* s = a.GetSicPort(1, 0, 1);
    EXPECT_EQ(+s->State, c.state) << c.count << "/" << c.result;
    if (c.result == 0) {
      EXPECT_EQ(+s->Value1, c.v1);
      EXPECT_EQ(+s->Value2, c.v2);
      EXPECT_EQ(+s->Value3, c.v3);
    }
  }
}

// The first command returns '!' as its first register byte, and the test expects 209 with zeroed
// registers. The second command's completion of -9 is reported together with command 3.
TEST_F(ScriptedAdapterTest, ASickAdapterWhoseCodeCannotBeReadGives209) {
  IPNResult r{};
  AdapterAddress at;
  at.nodeNumber = 11;
  EXPECT_EQ(Adapter::ReadErrorRegisters(r, at), 209);
  EXPECT_EQ(std::vector<uint8_t>(r.reg, r.reg + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(+r.report.DsbResult, -9);
  EXPECT_EQ(+r.report.command, 3);
}
