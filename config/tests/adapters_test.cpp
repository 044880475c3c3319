// The transaction layer, the adapter list and the adapter menu against the
// simulator in this process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "config/eventlog.h"
#include "config/listscreens.h"
#include "simscreenfixture.h"

namespace cfgtest {
namespace {

// A pair on node 11 (A1 local, B1 on another host) and, when asked, more.
const std::string kPair =
    "host OTHER\n"
    "loop L1\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 bus=1 slot=3 priority=2 sic0=L1\n"
    "adapter B1 host=OTHER level=10 serial=S0000099 uid=0004AC0000009900 bus=1 slot=3 priority=1 sic0=L1\n";

// Fifteen characters plus the terminator, so the serial field carries 16 bytes in each disk
// request.
const char kDisk[] = "ABCDEFGHIJKLMND";
// kDisk's sixteen bytes, the terminator included, written in the lowercase hex that Hex gives for
// sent parameters.
const std::string kDiskHex = "4142434445464748494a4b4c4d4e4400";

// Ids joins the item numbers in screen order with single spaces; items 0 and 1 give "0 1".
struct Menu {
  std::vector<std::pair<int32_t, std::string>> items;
  std::string Ids() const {
    std::string r;
    for (auto& [id, text] : items) r += (r.empty() ? "" : " ") + std::to_string(id);
    return r;
  }
};

// Copies each menu line's number and text in queue order; the walk stops on reaching the head or
// on a null link.
Menu ItemsOf(ScreenData& data) {
  Menu m;
  QUE* head = &data.pMenu->menuItems;
  for (QUE* q = Que_First(head); q != nullptr && q != head; q = Que_Next(q)) {
    auto* item = reinterpret_cast<MENUITEM*>(q);
    m.items.push_back({item->id, item->text});
  }
  return m;
}

// ORs the key masks of all control items, so the result can be compared with sums of Prompt
// constants.
uint32_t PromptsOf(ScreenData& data) {
  uint32_t mask = 0;
  QUE* head = &data.pMenu->ctrlItems;
  for (QUE* q = Que_First(head); q != nullptr && q != head; q = Que_Next(q))
    mask |= reinterpret_cast<CTRLITEM*>(q)->keyMask;
  return mask;
}

// Node 11 holds two entries, the local master first and then the remote one, with uids equal to
// those of A1 and B1 in kPair.
class TransactionTest : public SimScreenTest {
 protected:
  void SetUp() override {
    SimScreenTest::SetUp();
    ASSERT_TRUE(Load(kPair));
    Que_Init(&node.adapters.queue);
    node.nodeNumber = 11;
    local = AdapterEntry{};
    local.node = &node;
    local.flags = AdapterLocal | AdapterTypePaired | AdapterMaster;
    std::memcpy(local.uid, "\x00\x04\xAC\x00\x00\x00\x11\x00", 8);
    remote = AdapterEntry{};
    remote.node = &node;
    remote.flags = AdapterTypePaired;
    std::memcpy(remote.uid, "\x00\x04\xAC\x00\x00\x00\x99\x00", 8);
    Que_InsertTail(&node.adapters.queue, &local.links);
    Que_InsertTail(&node.adapters.queue, &remote.links);
    node.adapters.count = 2;
  }
  NodeRecord node{};
  AdapterEntry local{}, remote{};
};

// Each row gives the request, the fault injected, and the expected return code, the three result
// fields, the triple and parameter bytes actually sent, and the serial read back from the answer.
// The rows run in the order written.
TEST_F(TransactionTest, LocalRemoteAbsentAndEachResult) {
  struct Case {
    const char* name;
    AdapterEntry* current;
    uint8_t cls;
    uint16_t command;
    uint32_t service;
    uint32_t node;
    uint16_t op;  // IACL operation; 0 for none
    const char* fault;
    int rc;
    int app, net, dsb;
    const char* sentTriple;
    const char* sentParm;
    const char* serial;  // answer bytes 8-15
  } cases[] = {
      {"local", nullptr, 2, 101, 6, 11, 29, nullptr, 0, 0, 0, 0, "2/101/6", "1d005b00", "S0000011"},
      {"remote, wrapped", &remote, 2, 101, 6, 11, 29, nullptr, 0, 0, 0, 0, "2/154/9",
       "0004ac00000099000000060000026500" "1d005b00", "S0000099"},
      {"local entry, not wrapped", &local, 2, 101, 6, 11, 29, nullptr, 0, 0, 0, 0, "2/101/6", "1d005b00", "S0000011"},
      {"absent node", nullptr, 2, 101, 6, 30, 29, nullptr, -1, 0, 0, 248, "2/101/6", "1d005b00", ""},
      {"adapter result", nullptr, 2, 101, 6, 11, 29, "fault answer triple=2/101/6 op=29 app=-5", -1, -5, 0, 0,
       "2/101/6", "1d005b00", "S0000011"},
      {"network result", &remote, 2, 101, 6, 11, 29, "fault gateway node=11 net=-21", -1, 0, 235, 0, "2/154/9",
       "0004ac00000099000000060000026500" "1d005b00", ""},
      // Last: the reset keeps the adapter busy for a while.
      {"every area absent", nullptr, 3, 5, 6, 11, 0, nullptr, 0, 0, 0, 0, "3/5/6", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault is armed before the call, and the simulator must accept it with an answer that
    // begins with "ok".
    if (c.fault) {
      ASSERT_EQ(engine.Control(c.fault).substr(0, 2), "ok");
    }
    // With no current entry, or the local one, the request goes out as given. With the remote
    // entry it is wrapped in 2/154/9, its parameters led by the remote uid's eight bytes and
    // followed by the original ones.
    CurrentAdapter = c.current;
    uint8_t parm[4] = {};
    // Operation 29 is 0x1d, written low byte first, then the letter '[' (0x5b) and a zero byte,
    // which gives "1d005b00".
    IaclHead(parm, c.op, '[', nullptr);
    uint8_t answer[16] = {};
    TransactionRequest r = MakeRequest(c.cls, c.command, c.service, c.node);
    // The row with operation 0 sends a request with neither parameter nor status area.
    if (c.op) {
      r.Parm = parm;
      r.ParmLength = sizeof parm;
      r.Stat = answer;
      r.StatLength = sizeof answer;
    }
    // The absent node 30 fails with a DSB result of 248. The gateway's -21 arrives as
    // NetworkResult 235, which is -21 read as an unsigned byte.
    EXPECT_EQ(SendTransaction(&r), c.rc);
    EXPECT_EQ(r.ApplicationResult, c.app);
    EXPECT_EQ(r.NetworkResult, c.net);
    EXPECT_EQ(r.DsbResult, c.dsb);
    // The caller's request is its own again.
    EXPECT_EQ(r.Class, c.cls);
    EXPECT_EQ(r.Command, c.command);
    EXPECT_EQ(r.Service, c.service);
    // Even after wrapping, the caller's request holds its own parameter pointer and length again.
    EXPECT_EQ(r.Parm, c.op ? static_cast<void*>(parm) : nullptr);
    EXPECT_EQ(r.ParmLength, c.op ? 4u : 0u);
    // The serial occupies answer bytes 8 to 15 and need not be terminated, so strnlen stops after
    // at most 8 characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer + 8), strnlen(reinterpret_cast<char*>(answer + 8), 8)),
              c.serial);
    // Sent returns the requests recorded since its last call and forgets them, so each row sees
    // only its own single request.
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(TripleOf(sent[0]), c.sentTriple);
    EXPECT_EQ(sent[0].node, c.node);
    EXPECT_EQ(Hex(sent[0].parm), c.sentParm);
    CurrentAdapter = nullptr;
    // Removes armed faults, so that a fault with repeats left cannot reach the next row.
    engine.Control("clear all");
  }
}

// Each wrapper's requests are checked as "triple node parameter-hex", in the order they were sent.
TEST_F(TransactionTest, EveryWrapperSendsItsParameterBytes) {
  uint8_t attributes[32] = {};
  attributes[0] = 0x5a;
  const char components[2][16] = {"COMPONENT0001AD", "COMPONENT0002AD"};
  uint8_t buffer[256];
  uint32_t sequence = 0;
  // Sent verbatim: the first byte is 7, the fifth 16, and the other ten bytes are zero.
  const uint8_t get[12] = {7, 0, 0, 0, 16};
  uint8_t item[136];
  int16_t result = 0;
  // ProxyPutEvent with a sequence pointer first sends 2/112/8 with no parameter; without one, only
  // 2/111/8 is sent.
  uint8_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    std::function<void()> call;
    // The format row encodes 524 as "0c020000" (0x20c, low byte first) followed by the flag word
    // 3.
    std::vector<std::string> sent;  // "triple node parm" per request
  } cases[] = {
      {"filter present", [] { IaclFilterPresent(11, 'K'); }, {"2/101/6 11 01004b00"}},
      {"delete", [] { IaclResourceDelete(11, 'K', kDisk); }, {"2/101/6 11 08004b00" + kDiskHex}},
      {"create, first 32 bytes",
       [&] { IaclResourceCreate(11, 'K', "MYARRAY_______K", attributes, components, 2); },
       {"2/101/6 11 07004b00" "4d5941525241595f5f5f5f5f5f5f4b00" "5a0000000000000000000000"}},
      {"flash on", [] { IaclFlashIndicator(11, 'A', kDisk, 1, 1); }, {"2/101/6 11 0e004100" + kDiskHex + "01000000"}},
      {"format", [] { IaclFormat(11, kDisk, 524, 3); },
       {"2/101/6 11 19004400" + kDiskHex + "0c02000003000000"}},
      {"certify", [] { IaclCertify(11, kDisk); }, {"2/101/6 11 1a004400" + kDiskHex}},
      {"initsurf", [] { IaclInitSurf(11, kDisk); }, {"2/101/6 11 1f004400" + kDiskHex}},
      {"wrap", [] { IaclWrap(11, kDisk); }, {"2/101/6 11 15004400" + kDiskHex}},
      {"unwrap", [] { IaclUnwrap(11, kDisk); }, {"2/101/6 11 16004400" + kDiskHex}},
      {"test", [&] { IaclTest(11, kDisk, &result); }, {"2/101/6 11 18004400" + kDiskHex + "01000000"}},
      {"adapter vpd", [&] { IaclAdapterVpd(11, buffer, sizeof buffer); }, {"2/101/6 11 13005b00"}},
      {"health check", [&] { IaclHealthCheck(11, buffer, 36); }, {"2/101/6 11 14005b00"}},
      {"hardware inquiry", [&] { IaclHardwareInquiry(11, kDisk, buffer); }, {"2/101/6 11 10004400" + kDiskHex}},
      {"reset", [] { GatewayResetAdapter(11); }, {"3/5/6 11 "}},
      {"error register", [&] { ReadErrorRegister(11, buffer, 4); }, {"3/2/6 11 "}},
      {"error code register", [&] { ReadErrorCodeRegister(11, buffer, 4); }, {"3/3/6 11 "}},
      {"put event", [&] { ProxyPutEvent(record, sizeof record, &sequence); },
       {"2/112/8 1 ", "2/111/8 1 0102030405060708"}},
      {"put event without sequence", [&] { ProxyPutEvent(record, sizeof record, nullptr); },
       {"2/111/8 1 0102030405060708"}},
      {"get event", [&] { ProxyGetEvent(get, item, &result); }, {"2/110/8 1 070000001000000000000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The proxy operations go to node 1 unwrapped whatever adapter is current.
    CurrentAdapter = std::string(c.name).find("event") != std::string::npos ? &remote : nullptr;
    c.call();
    std::vector<std::string> sent;
    for (auto& e : Sent()) sent.push_back(TripleOf(e) + " " + std::to_string(e.node) + " " + Hex(e.parm));
    EXPECT_EQ(sent, c.sent);
    // A call must not change the entry that was current before it.
    if (CurrentAdapter) {
      EXPECT_EQ(CurrentAdapter, &remote);
    }
    CurrentAdapter = nullptr;
    engine.Control("clear all");
  }
}

// The health check copies its report only when the simulator returns an SRN, and for 5A012 the
// first three bytes read F5 A0 12. An application error on operation 20 fails the check and shows
// a screen. The same error on operation 16 (hardware inquiry) returns 0 without a screen.
TEST_F(TransactionTest, HealthCheckAndHardwareInquiryReadTheirResultsDifferently) {
  uint8_t report[36];
  ASSERT_EQ(engine.Control("fault health-srn node=11 srn=5A012").substr(0, 2), "ok");
  EXPECT_EQ(IaclHealthCheck(11, report, sizeof report), 0);
  EXPECT_EQ(report[0], 0xF5);
  EXPECT_EQ(report[1], 0xA0);
  EXPECT_EQ(report[2], 0x12);
  EXPECT_EQ(ErrorScreens(), 0);
  engine.Control("clear all");

  EXPECT_EQ(IaclHealthCheck(11, report, sizeof report), 0);  // clean: nothing copied
  EXPECT_EQ(report[0], 0);

  engine.Control("fault answer triple=2/101/6 op=20 app=-14");
  EXPECT_EQ(IaclHealthCheck(11, report, sizeof report), -1);
  EXPECT_EQ(ErrorScreens(), 1);

  uint8_t hops[16];
  engine.Control("fault answer triple=2/101/6 op=16 app=-14");
  EXPECT_EQ(IaclHardwareInquiry(11, kDisk, hops), 0);
  EXPECT_EQ(ErrorScreens(), 1);
}

// Each busy answer (network -31) to a wrap is repeated after a pause. Three busy answers give four
// sends; an endless run stops after 1 + kWrapRetryLimit sends with an error screen. Application
// result -481 is not repeated, and neither is a busy unwrap.
TEST_F(TransactionTest, WrapRepeatsABusyLoopABoundedNumberOfTimes) {
  struct Case {
    const char* fault;
    bool wrap;
    size_t sent;
    bool screen;
  } cases[] = {
      {"fault answer triple=2/101/6 op=21 net=-31 count=3", true, 4, false},
      {"fault answer triple=2/101/6 op=21 net=-31 count=100", true, 1 + kWrapRetryLimit, true},
      {"fault answer triple=2/101/6 op=21 app=-481", true, 1, false},
      {"fault answer triple=2/101/6 op=22 net=-31", false, 1, true},  // unwrap: no repeat
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(engine.Control(c.fault).substr(0, 2), "ok");
    clock.ClearSleeps();
    const int before = ErrorScreens();
    // Once the busy answers are used up, the wrap reaches a disk that is not
    // simulated here and fails for that; only the busy answers are counted.
    if (c.wrap)
      IaclWrap(11, kDisk);
    else
      IaclUnwrap(11, kDisk);
    auto sent = Sent();
    EXPECT_EQ(sent.size(), c.sent);
    // A pause comes only between two sends, so there is one pause fewer than there are sends.
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(c.sent - 1, kWrapRetryPauseMs));
    if (c.screen) {
      EXPECT_GE(ErrorScreens() - before, 1);
    }
    engine.Control("clear all");
  }
}

// The wrap is sent through whichever entry of the pair is master. From the local entry it is
// wrapped for the remote master; from the remote entry it goes out directly to the local master.
TEST_F(TransactionTest, WrapOfANonMasterGoesThroughTheOtherAdapterOfThePair) {
  local.flags &= static_cast<uint16_t>(~AdapterMaster);
  remote.flags |= AdapterMaster;
  CurrentAdapter = &local;  // not the master: sent through the remote entry
  IaclWrap(11, kDisk);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(TripleOf(sent[0]), "2/154/9");
  // The master stays current until the adapter menu clears it.
  EXPECT_EQ(CurrentAdapter, &remote);

  remote.flags &= static_cast<uint16_t>(~AdapterMaster);
  local.flags |= AdapterMaster;
  CurrentAdapter = &remote;
  IaclUnwrap(11, kDisk);
  EXPECT_EQ(TripleOf(Sent().at(0)), "2/101/6");
  EXPECT_EQ(CurrentAdapter, &local);
}

// FindEntry is asked for index 0, 1, 2 and so on until it returns null, so the texts come in list
// order.
class AdapterListTest : public SimScreenTest {
 protected:
  // Builds the node list and the entries; the entries' display texts in
  // list order.
  std::vector<std::string> Build(int* pairs = nullptr) {
    EXPECT_EQ(BuildNodeList(&data), 0);
    const int n = BuildAdapterEntries(&data.adapterList);
    if (pairs) *pairs = n;
    std::vector<std::string> texts;
    for (int32_t i = 0;; ++i) {
      AdapterEntry* e = FindEntry(&data.adapterList, i);
      if (!e) break;
      texts.push_back(EntryDisplayText(e));
    }
    return texts;
  }
};

// Each text shows the serial number, the bus and slot and, in brackets, the node number. A remote
// entry shows "(via N)" instead and is aligned under the last local text. The master is marked,
// and the pair count is 2 for a pair and 0 otherwise. A1 wins with priority 2 over 1. With equal
// priorities the master is B1, whose uid is larger. A failed priority read gives one error screen
// and leaves no master.
TEST_F(AdapterListTest, EntriesOfSmallSystems) {
  struct Case {
    const char* name;
    std::string hardware;
    const char* fault;
    std::vector<std::string> texts;
    int pairs;
    int screens;
  } cases[] = {
      {"a pair on one node, master by priority", kPair, nullptr,
       {"S0000011 Bus1 - Slot3 (11)    (Master)", "S0000099              (via 11)"}, 2, 0},
      {"a pair, master by unique id",
       "host OTHER\nloop L1\n"
       "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 bus=1 slot=3 priority=1 sic0=L1\n"
       "adapter B1 host=OTHER level=10 serial=S0000099 uid=0004AC0000009900 priority=1 sic0=L1\n",
       nullptr, {"S0000011 Bus1 - Slot3 (11)   ", "S0000099              (via 11) (Master)"}, 2, 0},
      {"a failed priority read leaves no master", kPair, "fault answer triple=2/97/7 adapter=B1 app=-5",
       {"S0000011 Bus1 - Slot3 (11)   ", "S0000099              (via 11)"}, 2, 1},
      {"two nodes",
       "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 bus=0 slot=1\n"
       "adapter A2 port=2 node=21 level=11 serial=S0000021 bus=1 slot=12\n",
       nullptr, {"S0000011 Bus0 - Slot1 (11)   ", "S0000021 Bus1 - Slot12 (21)   "}, 0, 0},
      {"remote entry aligned under the last local one",
       "host OTHER\nloop L3\n"
       "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 bus=0 slot=1\n"
       "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 bus=1 slot=12 sic0=L3\n"
       "adapter C1 host=OTHER level=04 serial=S0000031 uid=0004AC0000003100 sic0=L3\n",
       nullptr,
       {"S0000011 Bus0 - Slot1 (11)   ", "S0000012 Bus1 - Slot12 (12)   ", "S0000031               (via 12)"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load(c.hardware));
    if (c.fault) {
      ASSERT_EQ(engine.Control(c.fault).substr(0, 2), "ok");
    }
    const int before = ErrorScreens();
    int pairs = 0;
    EXPECT_EQ(Build(&pairs), c.texts);
    EXPECT_EQ(pairs, c.pairs);
    EXPECT_EQ(ErrorScreens() - before, c.screens);
    // Freed between rows, because each row loads different hardware.
    FreeNodeList(&data.adapterList);
  }
}

// The two sick adapters are left out of the list and get one error screen each. The log shows a
// single heading under which both are listed, each with its error register and its three
// error-code bytes.
TEST_F(AdapterListTest, SickAdaptersGetAScreenEachAndNodesAbove28AreOnlyProbed) {
  ASSERT_TRUE(Load("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sick=5A012\n"
                   "adapter A2 port=2 node=21 level=05 serial=S0000021 uid=0004AC0000002100 sick=4B0FF\n"
                   "adapter A3 port=3 node=12 level=05 serial=S0000012 uid=0004AC0000001200\n"));
  EXPECT_EQ(BuildNodeList(&data), 0);
  // Only A3 on node 12, the healthy adapter, remains in the list.
  EXPECT_EQ(data.adapterList.count, 1);
  const std::string log = LogText();
  EXPECT_EQ(ErrorScreens(), 2);
  const size_t first = log.find("These adapters failed their self-test:");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("These adapters failed", first + 1), std::string::npos);
  EXPECT_NE(log.find("These adapters failed their self-test:\n0 0 Bus0 Device0 Slot1 Adapter  (11) Local   0\n"
                     "Error register 21h ('!')\n   Error code register 05 A0 12"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("(21) Local   0\nError register 21h ('!')\n   Error code register 04 B0 FF"), std::string::npos);
  int probes = 0;
  for (auto& e : Sent()) {
    if (TripleOf(e) == "3/2/6") {
      // Error registers are read only on nodes up to kLastSickNode.
      EXPECT_LE(e.node, kLastSickNode);
    }
    // Opcode 1 with letter 'A' is the presence probe, and every node from kFirstNode to kLastNode
    // must receive exactly one.
    if (TripleOf(e) == "2/101/6" && e.parm.size() >= 3 && e.parm[0] == 1 && e.parm[2] == 'A') ++probes;
  }
  EXPECT_EQ(probes, static_cast<int>(kLastNode - kFirstNode + 1));
}

// Making B1 master raises its priority one step at a time, alternating between the wrapped and the
// local adapter, until B1 holds 3 and A1 holds 2. There is one pause per step and one more at the
// end. Starting from 7 and 4, this gives wrapped 1, local 2, wrapped 3 and four pauses. A busy
// "master change" answer (-26) does not stop the steps.
TEST_F(AdapterListTest, SetMasterSteps) {
  struct Case {
    const char* name;
    int masterPriority;
    int otherPriority;
    const char* fault;
    std::vector<std::string> sets;  // "adapter priority" of each 2/96/7 step
    int a1, b1;
    std::vector<uint32_t> sleeps;
  } cases[] = {
      {"one step", 2, 1, nullptr, {"wrapped 3"}, 2, 3, {1000, 1000}},
      {"from 7, three steps", 7, 4, nullptr, {"wrapped 1", "local 2", "wrapped 3"}, 2, 3, {1000, 1000, 1000, 1000}},
      {"from 7, the first step skipped", 7, 1, nullptr, {"local 2", "wrapped 3"}, 2, 3, {1000, 1000, 1000}},
      {"a master change in progress is tolerated", 2, 1, "fault answer triple=2/96/7 net=-26", {"wrapped 3"}, 2, 3,
       {1000, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string hw = kPair;
    // Each replace swaps the ten characters "priority=2" in A1's line, or "priority=1" in B1's
    // line, for the row's value.
    hw.replace(hw.find("priority=2"), 10, "priority=" + std::to_string(c.masterPriority));
    hw.replace(hw.find("priority=1"), 10, "priority=" + std::to_string(c.otherPriority));
    ASSERT_TRUE(Load(hw));
    Build();
    AdapterEntry* b1 = FindEntry(&data.adapterList, 1);
    ASSERT_TRUE(b1 && !(b1->flags & AdapterMaster));
    if (c.fault) {
      ASSERT_EQ(engine.Control(c.fault).substr(0, 2), "ok");
    }
    // Discards the requests that Build sent, so only SetMaster's requests are inspected.
    Sent();
    clock.ClearSleeps();
    EXPECT_EQ(SetMaster(&data, 1), 0);
    std::vector<std::string> sets;
    for (auto& e : Sent()) {
      // A local set carries the priority in parameter byte 1; a wrapped one carries command 96 at
      // byte 14 and the priority at byte 17.
      if (TripleOf(e) == "2/96/7") sets.push_back("local " + std::to_string(e.parm.at(1)));
      if (TripleOf(e) == "2/154/9" && e.parm.size() >= 18 && e.parm[14] == 96)
        sets.push_back("wrapped " + std::to_string(e.parm.at(17)));
    }
    EXPECT_EQ(sets, c.sets);
    EXPECT_EQ(clock.Sleeps(), c.sleeps);
    EXPECT_EQ(CurrentAdapter, nullptr);
    // The simulator's world is read only while its lock is held.
    std::lock_guard<std::mutex> l(engine.lock());
    EXPECT_EQ(engine.world().AdapterByName("A1")->priority, c.a1);
    EXPECT_EQ(engine.world().AdapterByName("B1")->priority, c.b1);
  }
  // Rebuilt, the list shows the new master.
  FreeNodeList(&data.adapterList);
  EXPECT_EQ(Build().at(1), "S0000099              (via 11) (Master)");
}

class AdapterScreensTest : public SimScreenTest {};

// With a pair on one node the prompt mask contains bit 0x200000, which two separate nodes lack.
// The Esc key queued for each row makes the screen return at once with Exit.
TEST_F(AdapterScreensTest, AdapterListLinesSeparatorsAndPrompts) {
  struct Case {
    const char* name;
    std::string hardware;
    std::string ids;
    uint32_t prompts;
  } cases[] = {
      {"one node with two entries", kPair, "0 1", 0x600103},
      {"two nodes",
       "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n"
       "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200\n",
       "0 0 1", 0x400103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load(c.hardware));
    ASSERT_EQ(BuildNodeList(&data), 0);
    data.screen.level = 2;
    term.Keys({kEsc});
    ASSERT_EQ(ShowAdapterList(&data), 0);
    EXPECT_EQ(data.screen.choice.CHOICE_ControlAction, ActionExit);
    Menu m = ItemsOf(AdapterListData);
    EXPECT_EQ(m.Ids(), c.ids);
    EXPECT_EQ(PromptsOf(AdapterListData), c.prompts);
    RemoveAdapterListScreen();
    RemoveActiveWindow();
    FreeNodeList(&data.adapterList);
  }
  // No adapter: one read-only line.
  ASSERT_TRUE(Load("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n"));
  data.screen.level = 2;
  term.Keys({kEsc});
  ASSERT_EQ(ShowAdapterList(&data), 0);
  Menu m = ItemsOf(AdapterListData);
  ASSERT_EQ(m.items.size(), 1u);
  EXPECT_EQ(m.items[0].second, "No active adapter was found.");
  RemoveAdapterListScreen();
  RemoveActiveWindow();
}

// The expected ids are the fixed "1 3 2 89 87", then each of the adapter's filter letters from E
// to X as its character code ('K' gives 75), skipping U and W, and skipping M unless hidden
// actions are on. Then "20 21 22 23" follows for a local entry, or "20 22 23" for a remote one.
TEST_F(AdapterScreensTest, AdapterMenuListsTheFiltersTheAdapterHas) {
  struct Case {
    const char* name;
    const char* level;
    bool cache;
    bool hidden;
    bool remote;
  } cases[] = {
      {"local pair with cache", "10", true, false, false},
      {"without cache", "10", false, false, false},
      {"hidden filters on", "10", true, true, false},
      {"remote entry", "10", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string hw = kPair;
    if (c.cache) hw.replace(hw.find("priority=2"), 10, "priority=2 cache=1");
    ASSERT_TRUE(Load(hw));

    ASSERT_EQ(BuildNodeList(&data), 0);
    ASSERT_GE(BuildAdapterEntries(&data.adapterList), 0);
    // The global is set per row and restored to 1 at the end of the row, so no other test sees
    // hidden actions switched on.
    NotHidden = c.hidden ? 0 : 1;
    CurrentAdapter = FindEntry(&data.adapterList, c.remote ? 1 : 0);
    ASSERT_NE(CurrentAdapter, nullptr);
    ScreenRecord record{};
    record.level = 3;
    record.promptMask = PromptExit | PromptSelect | PromptHelp | PromptRefresh;
    term.Keys({kEsc});
    ASSERT_EQ(ShowAdapterMenu(&record, true), 0);
    Menu m = ItemsOf(AdapterMenuData);
    std::string expected = "1 3 2 89 87";
    std::string filters;
    {
      std::lock_guard<std::mutex> l(engine.lock());
      filters = engine.world().AdapterByName(c.remote ? "B1" : "A1")->filters;
    }
    for (char letter = 'E'; letter <= 'X'; ++letter) {
      if (letter == 'U' || letter == 'W' || (letter == 'M' && !c.hidden)) continue;
      if (filters.find(letter) != std::string::npos) expected += " " + std::to_string(int(letter));
    }
    expected += c.remote ? " 20 22 23" : " 20 21 22 23";
    EXPECT_EQ(m.Ids(), expected) << "filters " << filters;
    // Every filter the adapter offers has its name, the copies' too.
    for (const auto& [id, text] : m.items) EXPECT_EQ(text.find("Unknown Filter"), std::string::npos) << id;
    for (const auto& [id, text] : m.items) {
      if (id == 'T') {
        EXPECT_EQ(text, "RAID Copy Arrays");
      }
    }
    // The title repeats the entry's display text.
    EXPECT_EQ(std::string(AdapterMenuData.pMenu->title), "Adapter " + EntryDisplayText(CurrentAdapter));
    RemoveAdapterMenu();
    RemoveActiveWindow();
    CurrentAdapter = nullptr;
    NotHidden = 1;
    FreeNodeList(&data.adapterList);
  }
}

// An empty list shows a single separator line and drops the Delete prompt. Rows are numbered and
// their columns joined by spaces. The long second row is cut to 63 characters, " 2. " followed by
// 59 x's, so its second column is not shown at all.
TEST_F(ScreenTest, ReportListRowsTheEmptyListAndLongRows) {
  ReportList list{};
  Que_Init(&list.queue);
  ReportEntry entries[2]{};
  std::snprintf(entries[0].texts[0], 128, "01/02/00");
  std::snprintf(entries[0].texts[1], 128, "AC7100010100");
  std::snprintf(entries[0].texts[4], 128, "Disk error");
  std::snprintf(entries[1].texts[0], 128, "%s", std::string(100, 'x').c_str());
  std::snprintf(entries[1].texts[1], 128, "%s", std::string(120, 'y').c_str());
  ScreenRecord record{};
  record.level = 2;
  record.promptMask = PromptExit | PromptSelect | PromptHelp | PromptDelete;

  term.Keys({kEsc});
  ASSERT_EQ(ShowReportList(&record, &list, true), 0);
  Menu m = ItemsOf(ReportScreenData);
  ASSERT_EQ(m.items.size(), 1u);
  EXPECT_EQ(m.items[0].first, kSeparatorItem);
  EXPECT_EQ(m.items[0].second, "There are no entries.");
  EXPECT_EQ(PromptsOf(ReportScreenData) & PromptDelete, 0u);

  for (auto& e : entries) Que_InsertTail(&list.queue, &e.links);
  list.count = 2;
  term.Keys({kEsc});
  ASSERT_EQ(ShowReportList(&record, &list, true), 0);
  m = ItemsOf(ReportScreenData);
  ASSERT_EQ(m.Ids(), "1 2");
  EXPECT_EQ(m.items[0].second, " 1. 01/02/00 AC7100010100 Disk error");
  EXPECT_EQ(m.items[1].second, " 2. " + std::string(59, 'x'));
  EXPECT_EQ(PromptsOf(ReportScreenData) & PromptDelete, PromptDelete);
  RemoveReportList();
  RemoveActiveWindow();
}

// The logger's report lines as it writes them: a disk in an enclosure with
// its enclosure's ID and slot, an enclosure with its ID, a disk elsewhere.
// Each row shows the SRN alone, then the place in words.
TEST_F(ScreenTest, ReportRowsShowTheSrnAndThePlaceInWords) {
  // A line may have seven, six or five fields; the row shows the fields that are present after the
  // SRN, plus "slot" before the last field of a disk line when that field exists.
  const struct {
    const char* line;
    const char* row;
  } cases[] = {
      {"15 Dec 2026 13:37:19|ACD00000020000D|Disk|DISK_ERR1|10410|DRW1|2",
       " 1. 15 Dec 2026 13:37:19 ACD00000020000D 10410 DRW1 slot 2"},
      {"15 Dec 2026 13:37:19|00000000000000e1|Enclosure|ENCL_ERR|40A10|DRW2",
       " 1. 15 Dec 2026 13:37:19 00000000000000e1 40A10 DRW2"},
      {"15 Dec 2026 13:37:19|0004AC00000100D|Disk|DISK_ERR1|13110", " 1. 15 Dec 2026 13:37:19 0004AC00000100D 13110"},
  };
  ScreenRecord record{};
  record.level = 2;
  record.promptMask = PromptExit | PromptDelete | PromptHelp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ReportEntry entry{};
    ASSERT_TRUE(SplitReportLine(c.line, &entry));
    ReportList list{};
    Que_Init(&list.queue);
    Que_InsertTail(&list.queue, &entry.links);
    list.count = 1;
    term.Keys({kEsc});
    ASSERT_EQ(ShowReportList(&record, &list, true), 0);
    EXPECT_EQ(ItemsOf(ReportScreenData).items[0].second, c.row);
    RemoveReportList();
    RemoveActiveWindow();
  }
}

// AskLogger counts how often the menu asks whether the logger runs, and answers with g_loggerRuns.
int g_loggerAsked = 0;
bool g_loggerRuns = false;
bool AskLogger() {
  ++g_loggerAsked;
  return g_loggerRuns;
}

// The menu is shown twice, but the logger is asked only once, while the state is still unknown;
// after that the cached state decides. A running logger gets items 15 to 18 and the Select prompt.
// A stopped one gets no items and no Select. Each show returns 1.
TEST_F(ScreenTest, EventLogMenuByTheLoggersState) {
  ScreenRecord record{};
  record.level = 2;
  record.promptMask = PromptExit | PromptSelect | PromptHelp;
  struct Case {
    bool runs;
    const char* ids;
    uint32_t prompts;
    const char* subtitle;
  } cases[] = {
      {true, "15 16 17 18", PromptExit | PromptSelect | PromptHelp, "The event logger is running."},
      {false, "", PromptExit | PromptHelp, "The event logger is not running."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtitle);
    g_loggerAsked = 0;
    g_loggerRuns = c.runs;
    uint8_t state = LoggerStateUnknown;
    for (int shown = 0; shown < 2; ++shown) {
      term.Keys({kEsc});
      ASSERT_EQ(ShowEventLogMenu(&record, &state, AskLogger), 1);
    }
    EXPECT_EQ(g_loggerAsked, 1);  // only while the state is not known
    EXPECT_EQ(state, c.runs ? LoggerRunning : LoggerStopped);
    EXPECT_EQ(ItemsOf(EventLogMenuData).Ids(), c.ids);
    EXPECT_EQ(PromptsOf(EventLogMenuData), c.prompts);
    EXPECT_EQ(std::string(EventLogMenuData.pMenu->subtitle), c.subtitle);
    RemoveEventLogMenu();
    RemoveActiveWindow();
  }
}

}  // namespace
}  // namespace cfgtest
