/*
 * Tests the transport layer, which finds adapter ports from registry driver entries, opens them
 * and lays each device request block out into the flat buffer sent to a port. The fake driver
 * records every buffer it is sent, and its script can fill in answers port by port. A test writes
 * registry entries, calls OpenAdapters, then SendDPB or Inject, and checks both the bytes sent and
 * what came back into the request. TearDown closes every handle and restores the standard build,
 * because AdapterHandles and the build choice are global and would otherwise carry into the next
 * test. The last test goes through the simulator daemon instead, including a restart.
 */
#include <gtest/gtest.h>

#include "fake_driver.h"
#include "platform/bytes.h"
#include "platform/registry.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"

namespace mp = plat::miniport;
using ssatest::FakeDriver;

namespace {

// Writes the registry value that OpenAdapters reads to decide whether a port belongs to the
// driver. The ASSERTs return only from this helper, so a failed write shows up as a later mismatch
// in the calling test.
void SetDriver(int port, const std::string& driver) {
  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Create("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(port), k), 0);
  ASSERT_EQ(k.SetString("Driver", driver), 0);
}

// A device request block for node `node`, triple class/command/service.
struct Request {
  DPB dpb;
  // Only the target node and the triple are filled here; the sent buffer carries them at offsets
  // 60 (node), 64 (service), 68 (command) and 70 (class), as ARequestIsLaidOutAreaByArea checks.
  Request(uint32_t node, uint8_t cls, uint16_t command, uint32_t service) {
    dpb.DPB_Number = DPB_Device;
    dpb.DPB_Flag = 5;
    dpb.tcb.nodeNumber = node;
    dpb.tcb.cls = cls;
    dpb.tcb.command = command;
    dpb.tcb.service = service;
  }
  // Sets type, address and length only; the descriptor's remaining field keeps whatever it held.
  // The brace form at the Xmit line is used where that field matters.
  static void Set(DDR& d, void* p, uint32_t len) {
    d.type = DT_VAddress;
    d.address = p;
    d.length = len;
  }
};

class TransportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseAdapters();
    SetTransportBuild(TransportBuild::Standard);
  }
  testsupport::TempStateDir state;
};

}  // namespace

// In these cases 11..18 and 21..28 pair up by adding or subtracting 10; 19, 29 and numbers outside
// both ranges have no partner and give -1.
TEST(AlternateNodeNumberTest, PairsTheTwoBuses) {
  struct Case {
    uint32_t n;
    int32_t alt;
  } cases[] = {{11, 21}, {18, 28}, {21, 11}, {28, 18}, {19, -1}, {29, -1}, {10, -1}, {1, -1}, {62, -1}};
  for (auto& c : cases) EXPECT_EQ(AlternateNodeNumber(c.n), c.alt) << c.n;
}

// A slot matches when its reported number equals the node or the node's alternate, and the lowest
// matching slot wins. A node without an alternate, such as 19 or the proxy queue's 1, falls back
// to the lowest slot whose reported number is not 0, so a slot reporting 0 never counts as a known
// port.
TEST(FindAdapterHandleTest, ExactAlternateAndFallbackPorts) {
  struct Case {
    std::vector<std::pair<int, int32_t>> slots;  // slot -> reported number
    uint32_t node;
    int expectSlot;  // -1: invalid handle
  } cases[] = {
      {{{3, 11}}, 21, 3},             // 21 finds the port reporting 11
      {{{3, 21}}, 11, 3},             // and 11 the one reporting 21
      {{{2, 12}, {5, 11}}, 11, 5},    // exact match
      {{{2, 11}, {5, 21}}, 21, 2},    // the first slot that matches either way wins
      {{{2, 0}, {4, 13}}, 19, 4},     // 19 has no alternate: the first known port
      {{{2, 0}, {4, 13}, {6, 14}}, 1, 4},  // the proxy queue goes there too
      {{{2, 0}}, 1, -1},              // no known port at all
      {{}, 11, -1},
  };
  for (auto& c : cases) {
    // Slots are reset before each case because AdapterHandles is global; each listed slot gets
    // handle 100 + slot, so the expected handle can be derived from the slot.
    for (auto& s : AdapterHandles) s = AdapterHandleSlot{};
    for (auto [slot, number] : c.slots) AdapterHandles[slot] = {100 + slot, number};
    plat::Handle want = c.expectSlot < 0 ? plat::kInvalidHandle : 100 + c.expectSlot;
    EXPECT_EQ(FindAdapterHandle(c.node), want) << "node " << c.node;
  }
  // Cleared again so later tests do not see these fake handles.
  for (auto& s : AdapterHandles) s = AdapterHandleSlot{};
}

// Port 5's name is too long to be read, port 6 differs only in case, so the match is exact and
// case-sensitive. Port 12 is listed but the fake does not serve it: an open is tried and fails.
// Port 4 opens, but its query fails, and it keeps a handle with adapter number 0.
TEST_F(TransportTest, OpensOnlyThePortsOfTheDriver) {
  SetDriver(0, "atapi");
  SetDriver(1, "qvxssa");
  SetDriver(4, "qvxssa");
  SetDriver(5, "qvxssa0123456789");  // 16 characters do not fit the value buffer
  SetDriver(6, "QVXSSA");
  SetDriver(10, "qvxssa");
  SetDriver(12, "qvxssa");  // listed, but the device does not open
  FakeDriver driver({0, 1, 4, 5, 6, 10});
  // The query's answer carries the adapter number in byte 140: 11 for port 1, 21 for port 10, 0
  // otherwise.
  driver.script = [](int port, std::vector<uint8_t>& b) {
    b[140] = static_cast<uint8_t>(port == 1 ? 11 : port == 10 ? 21 : 0);
    return port != 4;  // port 4's query fails
  };
  OpenAdapters();
  EXPECT_EQ(driver.opened, (std::vector<int>{1, 4, 10, 12}));
  for (int slot : {0, 5, 6, 12}) EXPECT_EQ(AdapterHandles[slot].handle, plat::kInvalidHandle) << slot;
  for (int slot : {1, 4, 10}) EXPECT_NE(AdapterHandles[slot].handle, plat::kInvalidHandle) << slot;
  EXPECT_EQ(AdapterHandles[1].adapterNumber, 11);
  EXPECT_EQ(AdapterHandles[4].adapterNumber, 0);
  EXPECT_EQ(AdapterHandles[10].adapterNumber, 21);

  // The query sent to every port: 141 bytes, Length 113, control 0x80000002.
  ASSERT_EQ(driver.sent.size(), 3u);
  // Three queries, one each for ports 1, 4 and 10; port 12 never opened, so it was not queried.
  // The length field at offset 24 is the buffer size less the 28 bytes given at offset 0: 141 − 28
  // = 113.
  auto& q = driver.sent[0];
  ASSERT_EQ(q.size(), 141u);
  EXPECT_EQ(plat::LoadLE32(&q[0]), 28u);
  EXPECT_EQ(std::string(q.begin() + 4, q.begin() + 11), "qvxssa ");
  EXPECT_EQ(plat::LoadLE32(&q[12]), 4096u);
  EXPECT_EQ(plat::LoadLE32(&q[16]), 0x80000002u);
  EXPECT_EQ(plat::LoadLE32(&q[24]), 113u);

  // Every slot is invalid afterwards, including port 4, whose query failed but whose device had
  // opened.
  CloseAdapters();
  for (auto& s : AdapterHandles) EXPECT_EQ(s.handle, plat::kInvalidHandle);
}

// The extended build adds three bytes to the query, and the length field follows: 144 − 28 = 116.
TEST_F(TransportTest, TheExtendedBuildQueriesWith144Bytes) {
  SetDriver(1, "qvxssa");
  FakeDriver driver({1});
  SetTransportBuild(TransportBuild::Extended);
  OpenAdapters();
  ASSERT_EQ(driver.sent.size(), 1u);
  EXPECT_EQ(driver.sent[0].size(), 144u);
  EXPECT_EQ(plat::LoadLE32(&driver.sent[0][24]), 116u);
}

TEST_F(TransportTest, ARequestIsLaidOutAreaByArea) {
  SetDriver(1, "qvxssa");
  FakeDriver driver({1});
  // The control word at offset 16 tells the port query from a request; only the query gets an
  // adapter number in byte 140.
  driver.script = [](int, std::vector<uint8_t>& b) {
    if (plat::LoadLE32(&b[16]) == 0x80000002) {
      b[140] = 11;
      return true;
    }
    b[39] = 0xF6;                     // completion -10
    plat::StoreLE16(&b[136], 0xFE0C);  // -500
    b[138] = 0xE6;                     // -26
    b[139] = 7;
    // Inverting every data byte shows which areas are copied back to the caller and which are not.
    for (int i = 0; i < 20; ++i) b[140 + i] ^= 0xFF;  // every area answered
    return true;
  };
  OpenAdapters();

  uint8_t parm[4] = {1, 2, 3, 4}, recv[6] = {}, stat[8] = {};
  uint8_t holder[16] = {0, 0, 0xAA, 0xBB};
  Request r(11, 2, 101, 6);
  Request::Set(r.dpb.tcb.TCB_Parm, parm, 4);
  // The fourth field is the offset into holder, so the two bytes sent are holder[2] and holder[3],
  // 0xAA and 0xBB.
  r.dpb.tcb.TCB_Xmit = DDR{DT_VAddress, holder, 2, 2};  // data at address + offset
  Request::Set(r.dpb.tcb.TCB_Recv, recv, 6);
  Request::Set(r.dpb.tcb.TCB_Stat, stat, 8);
  ASSERT_EQ(SendDPB(&r.dpb), 0);

  ASSERT_EQ(driver.sent.size(), 2u);
  auto& b = driver.sent[1];
  // The 140-byte header plus 4 + 6 + 2 + 8 data bytes makes 160, and the length field is 160 − 28
  // = 132.
  ASSERT_EQ(b.size(), 160u);
  EXPECT_EQ(plat::LoadLE32(&b[16]), 0x80000001u);
  EXPECT_EQ(plat::LoadLE32(&b[24]), 132u);
  EXPECT_EQ(b[36], 19);
  EXPECT_EQ(plat::LoadLE32(&b[60]), 11u);
  EXPECT_EQ(plat::LoadLE32(&b[64]), 6u);
  EXPECT_EQ(plat::LoadLE16(&b[68]), 101);
  EXPECT_EQ(b[70], 2);
  struct Ddr {
    uint32_t at, offset, length;
  } ddrs[] = {{mp::kOffParmDdr, 0, 4}, {mp::kOffRecvDdr, 4, 6}, {mp::kOffXmitDdr, 10, 2}, {mp::kOffStatDdr, 12, 8}};
  for (auto& d : ddrs) {
    EXPECT_EQ(b[d.at + 3], 1) << d.at;
    EXPECT_EQ(plat::LoadLE32(&b[d.at + 4]), d.offset) << d.at;
    EXPECT_EQ(plat::LoadLE32(&b[d.at + 8]), 0u) << d.at;
    EXPECT_EQ(plat::LoadLE32(&b[d.at + 12]), d.length) << d.at;
  }
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 140, b.begin() + 144), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 150, b.begin() + 152), (std::vector<uint8_t>{0xAA, 0xBB}));

  // The results are read back from the buffer as signed values: the byte at 39, the byte at 138
  // and the 16-bit field at 136.
  EXPECT_EQ(r.dpb.completionCode, -10);
  EXPECT_EQ(r.dpb.tcb.ApplicationResult, -500);
  EXPECT_EQ(r.dpb.tcb.NetworkResult, -26);
  EXPECT_EQ(r.dpb.tcb.resultSpare, 7);
  EXPECT_EQ(recv[0], 0xFF);  // Recv and Status come back ...
  EXPECT_EQ(stat[7], 0xFF);
  EXPECT_EQ(parm[0], 1);  // ... Parameter and Xmit do not
  EXPECT_EQ(holder[2], 0xAA);
}

TEST_F(TransportTest, EmptyDescriptorsSendExactly140Bytes) {
  SetDriver(1, "qvxssa");
  FakeDriver driver({1});
  // For the 141-byte query this sets byte 140 to 11; for the 140-byte request it writes byte 0
  // back unchanged, since that buffer has no byte 140.
  driver.script = [](int, std::vector<uint8_t>& b) {
    b[140 < b.size() ? 140 : 0] = b.size() > 140 ? 11 : b[0];
    return true;
  };
  OpenAdapters();
  Request r(11, 2, 94, 7);
  r.dpb.tcb.TCB_Recv = DDR{DT_None, nullptr, 0, 0};  // "no data" is sent like an empty area
  SendDPB(&r.dpb);
  ASSERT_EQ(driver.sent.size(), 2u);
  auto& b = driver.sent[1];
  ASSERT_EQ(b.size(), 140u);
  // With no data the buffer is the header alone, and its length field is 140 − 28 = 112.
  EXPECT_EQ(plat::LoadLE32(&b[24]), 112u);
  // An empty area keeps the same marker byte as a filled one, with offset and length 0.
  for (uint32_t at : {mp::kOffParmDdr, mp::kOffXmitDdr, mp::kOffRecvDdr, mp::kOffStatDdr}) {
    EXPECT_EQ(b[at + 3], 1);
    EXPECT_EQ(plat::LoadLE32(&b[at + 4]), 0u);
    EXPECT_EQ(plat::LoadLE32(&b[at + 12]), 0u);
  }
}

// The fake writes 0xEE into every byte after offset 36 of every buffer. A large request sent in
// between must leave no trace, so the second plain request has to match the first byte for byte.
TEST_F(TransportTest, ARequestCarriesNothingOfTheOneBefore) {
  FakeDriver driver({1});
  ssatest::ServeNode11(driver, [](std::vector<uint8_t>& b) {
    for (size_t i = 36; i < b.size(); ++i) b[i] = 0xEE;  // an answer in every byte behind the header
    return true;
  });
  OpenAdapters();
  auto plain = [] {
    Request r(11, 2, 94, 7);
    SendDPB(&r.dpb);
  };
  plain();
  uint8_t parm[64] = {}, stat[512] = {};
  Request big(11, 2, 101, 6);
  Request::Set(big.dpb.tcb.TCB_Parm, parm, sizeof parm);
  Request::Set(big.dpb.tcb.TCB_Stat, stat, sizeof stat);
  SendDPB(&big.dpb);
  plain();
  ASSERT_EQ(driver.sent.size(), 4u);
  // The two plain requests are compared; the large one lies between them.
  EXPECT_EQ(driver.sent[3], driver.sent[1]);
}

TEST_F(TransportTest, NoPortGivesMinus8AndAFailedCallMinus3) {
  Request r(11, 2, 94, 7);
  // Without OpenAdapters no slot holds a handle, so no port is found and the completion is -8.
  SendDPB(&r.dpb);
  EXPECT_EQ(r.dpb.completionCode, -8);

  SetDriver(1, "qvxssa");
  FakeDriver driver({1});
  driver.script = [](int, std::vector<uint8_t>& b) {
    if (b.size() == 141) b[140] = 11;
    return b.size() == 141;  // every request fails
  };
  OpenAdapters();
  // A marker value: a failed device call must leave the application result untouched.
  r.dpb.tcb.ApplicationResult = 5;
  SendDPB(&r.dpb);
  EXPECT_EQ(r.dpb.completionCode, -3);
  EXPECT_EQ(r.dpb.tcb.ApplicationResult, 5);  // untouched by a failed call
}

// Through the real simulator daemon: requests, a missing adapter, and a
// restart of the daemon under open handles.
TEST_F(TransportTest, ThroughTheDaemonAndAcrossItsRestart) {
  // The daemon serves one adapter on port 2 as node 11; InjectInit opens the ports, so slot 2 then
  // reports 11.
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start("adapter A1 port=2 node=11 serial=S0000011 uid=0004AC0000001100\n"));
  InjectInit();
  EXPECT_EQ(AdapterHandles[2].adapterNumber, 11);

  uint8_t uid[8] = {};
  Request r(11, 2, 94, 7);
  // The status area receives the adapter's uid; it is zeroed before each send so a stale answer
  // cannot pass the check.
  Request::Set(r.dpb.tcb.TCB_Stat, uid, 8);
  auto send = [&](uint32_t node) {
    std::fill(uid, uid + 8, 0);
    r.dpb.tcb.nodeNumber = node;
    Inject(&r.dpb);
    return r.dpb.completionCode;
  };
  ASSERT_EQ(send(11), 0);
  EXPECT_EQ(uid[6], 0x11);
  // 21 is 11's alternate, so port 2 carries the request, but nothing answers as node 21.
  EXPECT_EQ(send(21), -8);  // the port carries it, no adapter answers

  // The exchange that meets the restart reaches the new daemon.
  ASSERT_TRUE(sim.Restart()) << sim.log();
  // The handles opened before the restart are still used, and the request reaches the new daemon.
  EXPECT_EQ(send(11), 0);
  EXPECT_EQ(uid[6], 0x11);

  sim.Stop();
  // With the daemon stopped the device call itself fails, giving -3.
  EXPECT_EQ(send(11), -3);
  InjectTerm();
}
