#include <gtest/gtest.h>

#include <cstring>

#include "fake_driver.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "platform/registry.h"
#include "platform/testsupport/testsupport.h"
#include "ssalibrary/answercache.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transaction.h"

namespace mp = plat::miniport;
using ssatest::FakeDriver;

namespace {

// One port (1) whose adapter is node 11; `answer` fills in each request's
// results as the driver would.
class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ssatest::ServeNode11(driver, [this](std::vector<uint8_t>& b) { return answer(b); });
    InjectInit();
    driver.sent.clear();
  }
  void TearDown() override { InjectTerm(); }

  static void Results(std::vector<uint8_t>& b, int8_t dsb, int8_t net, int16_t app) {
    b[mp::kOffCompletion] = static_cast<uint8_t>(dsb);
    b[mp::kOffNetworkResult] = static_cast<uint8_t>(net);
    plat::StoreLE16(&b[mp::kOffApplicationResult], static_cast<uint16_t>(app));
  }

  testsupport::TempStateDir state;
  FakeDriver driver{{1}};
  std::function<bool(std::vector<uint8_t>&)> answer = [](std::vector<uint8_t>&) { return true; };
};

struct Wire {
  uint32_t node, service;
  uint16_t command;
  uint8_t cls;
  std::vector<uint8_t> parm;
};

Wire Decode(const std::vector<uint8_t>& b) {
  Wire w{plat::LoadLE32(&b[mp::kOffNode]), plat::LoadLE32(&b[mp::kOffService]), plat::LoadLE16(&b[mp::kOffCommand]),
         b[mp::kOffClass], {}};
  uint32_t p = plat::LoadLE32(&b[mp::kOffParmDdr + mp::kDdrLength]);
  w.parm.assign(b.begin() + mp::kOffData, b.begin() + mp::kOffData + p);
  return w;
}

}  // namespace

TEST_F(TransactionTest, ALocalTargetSendsItsOwnTriple) {
  AdapterAddress local;
  local.nodeNumber = 11;
  uint8_t parm[4] = {1, 2, 3, 4};
  Transaction t(local, 2, 101, 6);
  t.SetParameterDdr(parm, 4);
  ASSERT_EQ(t.Execute(), 0);
  ASSERT_EQ(driver.sent.size(), 1u);
  Wire w = Decode(driver.sent[0]);
  EXPECT_EQ(w.node, 11u);
  EXPECT_EQ(w.cls, 2);
  EXPECT_EQ(w.command, 101);
  EXPECT_EQ(w.service, 6u);
  EXPECT_EQ(w.parm, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(t.GetResult().local, 1u);
}

TEST_F(TransactionTest, ARemoteTargetGoesThroughTheGatewayAndComesBackUnchanged) {
  AdapterAddress remote;
  remote.nodeNumber = 11;
  const uint8_t uid[8] = {0, 4, 0xAC, 1, 2, 3, 4, 6};
  std::memcpy(remote.ssaUid, uid, 8);
  remote.local = 0;
  uint8_t parm[6] = {19, 0, '[', 0, 0xEE, 0xFF};
  uint8_t status[8] = {};
  Transaction t(remote, 3, 0x1234, 0x56789);  // a service wider than 16 bits
  t.SetParameterDdr(parm, sizeof parm);
  t.SetStatusDdr(status, sizeof status);
  answer = [](std::vector<uint8_t>& b) {
    b[b.size() - 1] = 0x77;  // the last status byte
    return true;
  };
  ASSERT_EQ(t.Execute(), 0);

  ASSERT_EQ(driver.sent.size(), 1u);
  Wire w = Decode(driver.sent[0]);
  EXPECT_EQ(w.node, 11u);
  EXPECT_EQ(w.cls, 2);
  EXPECT_EQ(w.command, 154);
  EXPECT_EQ(w.service, 9u);
  ASSERT_EQ(w.parm.size(), 6u + 16);
  EXPECT_EQ(0, std::memcmp(w.parm.data(), uid, 8));
  EXPECT_EQ(plat::LoadLE16(&w.parm[8]), 0);
  EXPECT_EQ(plat::LoadLE16(&w.parm[10]), 0x6789);  // the low 16 bits only
  EXPECT_EQ(w.parm[12], 0);
  EXPECT_EQ(w.parm[13], 3);
  EXPECT_EQ(plat::LoadLE16(&w.parm[14]), 0x1234);
  EXPECT_EQ(std::vector<uint8_t>(w.parm.begin() + 16, w.parm.end()), std::vector<uint8_t>(parm, parm + 6));

  // Afterwards the object shows its own triple, with the service as sent,
  // and its own parameter; the answer reached the caller's area.
  EXPECT_EQ(t.GetClass(), 3);
  EXPECT_EQ(t.GetCommand(), 0x1234);
  EXPECT_EQ(t.GetService(), 0x6789u);
  EXPECT_EQ(t.GetParameter(), parm);
  EXPECT_EQ(t.GetParameterLength(), 6u);
  EXPECT_EQ(status[7], 0x77);
  EXPECT_EQ(t.GetResult().local, 0u);

  // SetTarget takes the id also of a local address: through the gateway.
  AdapterAddress local;
  local.nodeNumber = 12;
  std::memcpy(local.ssaUid, uid, 8);
  Transaction s(11, nullptr, 2, 96, 7);
  s.SetTarget(local);
  s.Execute();
  w = Decode(driver.sent[1]);
  EXPECT_EQ(w.node, 12u);
  EXPECT_EQ(w.command, 154);
  EXPECT_EQ(w.parm.size(), 16u);
}

TEST_F(TransactionTest, ResultsAreClassifiedDeviceFirstThenNetworkThenApplication) {
  struct Case {
    int8_t dsb, net;
    int16_t app;
    bool callFails;
    int32_t code;
    int16_t failing;
  } cases[] = {
      {0, 0, 0, false, 0, 0},
      {-3, 0, -5, false, 3, -3},
      {-10, -26, -5, false, 3, -10},
      {0, -26, -5, false, 4, -26},
      {0, 0, -495, false, 5, -495},
      {0, 0, 0, true, 3, -3},  // the device call itself failed
  };
  for (auto& c : cases) {
    answer = [c](std::vector<uint8_t>& b) {
      Results(b, c.dsb, c.net, c.app);
      return !c.callFails;
    };
    Transaction t(11, nullptr, 2, 30, 1);
    int16_t failing = 99;
    EXPECT_EQ(t.Execute(failing), c.code) << int(c.dsb) << "/" << int(c.net) << "/" << c.app;
    EXPECT_EQ(failing, c.failing);
    uint16_t unsignedFailing = 0;
    t.Execute(unsignedFailing);
    EXPECT_EQ(unsignedFailing, static_cast<uint16_t>(c.failing));
    EXPECT_EQ(t.GetResult().resultCode, c.code);
    EXPECT_EQ(t.GetResult().failingValue, c.failing);
  }

  // The report's layout, byte by byte.
  answer = [](std::vector<uint8_t>& b) {
    Results(b, -3, -26, -500);
    return true;
  };
  Transaction t(11, nullptr, 3, 0x0102, 0x03040506);
  t.Execute();
  TransactionReport r;
  t.GetReport(r);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 15),
            (std::vector<uint8_t>{0x0C, 0xFE, 0xE6, 0xFD, 3, 0x02, 0x01, 6, 5, 4, 3, 11, 0, 0, 0}));
}

TEST_F(TransactionTest, AWrapThatCannotBeBuiltSendsNothing) {
  AdapterAddress remote;
  remote.nodeNumber = 11;
  remote.local = 0;
  uint8_t byte = 0;
  Transaction t(remote, 2, 101, 6);
  t.SetParameterDdr(&byte, 0xFFFFFFF8);  // no room for the header in front of it
  int16_t failing = 5;
  EXPECT_EQ(t.Execute(failing), 111);
  EXPECT_EQ(failing, 0);
  EXPECT_TRUE(driver.sent.empty());
  EXPECT_EQ(t.GetApplicationResult(), 0);
  EXPECT_EQ(t.GetNetworkResult(), 0);
  EXPECT_EQ(t.GetDsbResult(), 0);
}

TEST_F(TransactionTest, ProxyPutEventTakesTheSequenceThenPuts) {
  answer = [](std::vector<uint8_t>& b) {
    if (plat::LoadLE16(&b[mp::kOffCommand]) == 112) plat::StoreLE32(&b[b.size() - 4], 41);
    return true;
  };
  uint8_t record[136] = {9, 8, 7};
  uint32_t sequence = 0;
  int16_t failing = 0;
  EXPECT_EQ(Transaction::ProxyPutEvent(record, sizeof record, sequence, failing), 0);
  EXPECT_EQ(sequence, 41u);
  ASSERT_EQ(driver.sent.size(), 2u);
  Wire get = Decode(driver.sent[0]), put = Decode(driver.sent[1]);
  EXPECT_EQ(get.node, 1u);
  EXPECT_EQ(get.command, 112);
  EXPECT_EQ(get.service, 8u);
  EXPECT_TRUE(get.parm.empty());
  EXPECT_EQ(put.command, 111);
  EXPECT_EQ(put.parm, std::vector<uint8_t>(record, record + 136));
  EXPECT_EQ(plat::LoadLE32(&driver.sent[1][mp::kOffStatDdr + mp::kDdrLength]), 0u);

  // When the sequence number cannot be had, nothing is put.
  driver.sent.clear();
  answer = [](std::vector<uint8_t>& b) {
    Results(b, 0, 0, -399);
    return true;
  };
  EXPECT_EQ(Transaction::ProxyPutEvent(record, sizeof record, sequence, failing), 5);
  EXPECT_EQ(failing, -399);
  EXPECT_EQ(driver.sent.size(), 1u);
}

namespace {

// A transaction of the triple with a 4-byte parameter and a 4-byte status
// area; gives the result and the status word.
std::pair<int32_t, uint32_t> Ask(const AdapterAddress& target, uint8_t cls, uint16_t command, uint32_t service,
                                 std::vector<uint8_t> parm) {
  uint8_t status[4] = {};
  Transaction t(target, cls, command, service);
  t.SetParameterDdr(parm.data(), static_cast<uint32_t>(parm.size()));
  t.SetStatusDdr(status, sizeof status);
  const int32_t rc = t.Execute();
  return {rc, plat::LoadLE32(status)};
}

AdapterAddress Node11Address(const uint8_t* remote = nullptr) {
  AdapterAddress a;
  a.nodeNumber = 11;
  if (remote) {
    std::memcpy(a.ssaUid, remote, 8);
    a.local = 0;
  }
  return a;
}

}  // namespace

// Within a request a read already answered is answered again from memory;
// any other command forgets what was kept; without a cache in force every
// command goes out.
TEST_F(TransactionTest, ARequestAsksEachAdapterQuestionOnce) {
  uint32_t counter = 0;
  answer = [&](std::vector<uint8_t>& b) {
    plat::StoreLE32(&b[b.size() - 4], ++counter);  // every answer differs
    return true;
  };
  const AdapterAddress local = Node11Address();
  const std::vector<uint8_t> view = {4, 0, 'K', 0}, list = {3, 0, 'K', 0}, create = {7, 0, 'K', 0};
  {
    AnswerCache cache;
    const auto first = Ask(local, 2, 101, 6, view);
    EXPECT_EQ(Ask(local, 2, 101, 6, view), first);
    EXPECT_NE(Ask(local, 2, 101, 6, list).second, first.second);  // another question
    EXPECT_EQ(driver.sent.size(), 2u);
    EXPECT_EQ(cache.Recalled(), 1u);

    // The same question of a remote adapter is another adapter's answer.
    const uint8_t uid[8] = {0, 4, 0xAC, 1, 2, 3, 4, 6};
    EXPECT_NE(Ask(Node11Address(uid), 2, 101, 6, view), first);
    EXPECT_EQ(driver.sent.size(), 3u);

    // A create changes what the adapter would answer.
    Ask(local, 2, 101, 6, create);
    EXPECT_NE(Ask(local, 2, 101, 6, view), first);
    EXPECT_EQ(driver.sent.size(), 5u);
    const auto again = Ask(local, 2, 101, 6, view);
    EXPECT_EQ(driver.sent.size(), 5u);

    // So do commands outside the IACL reads: a health check, a queue put.
    Ask(local, 2, 30, 1, {});
    EXPECT_NE(Ask(local, 2, 101, 6, view), again);
    EXPECT_EQ(driver.sent.size(), 7u);

    // Reading a diagnostic page through a pass-through changes nothing the
    // adapter answers; sending one may.
    std::vector<uint8_t> receive(14, 0), sendPage(14, 0);
    receive[8] = 28;
    sendPage[8] = 29;
    const auto kept = Ask(local, 2, 101, 6, view);
    Ask(local, 2, 50, 16, {});
    Ask(local, 2, 59, 16, receive);
    Ask(local, 2, 51, 16, {});
    EXPECT_EQ(Ask(local, 2, 101, 6, view), kept);
    EXPECT_EQ(driver.sent.size(), 10u);
    Ask(local, 2, 59, 16, sendPage);
    EXPECT_NE(Ask(local, 2, 101, 6, view), kept);
    EXPECT_EQ(driver.sent.size(), 12u);

    // A cache made inside another leaves the outer one in force.
    {
      AnswerCache inner;
      EXPECT_EQ(AnswerCache::Active(), &cache);
      Ask(local, 2, 101, 6, view);
      EXPECT_EQ(driver.sent.size(), 12u);
    }
    EXPECT_EQ(AnswerCache::Active(), &cache);
  }
  EXPECT_EQ(AnswerCache::Active(), nullptr);
  Ask(local, 2, 101, 6, view);
  Ask(local, 2, 101, 6, view);
  EXPECT_EQ(driver.sent.size(), 14u);
}

// An answer holds for the request, and so does the adapter's word that it
// has no such filter or takes no IACL requests; any other refusal, and a
// failure on the way to the adapter, may pass, and is asked again.
TEST_F(TransactionTest, AnswersAndAbsencesAreKeptRefusalsAndFailuresAreNot) {
  const AdapterAddress local = Node11Address();
  struct Case {
    std::vector<uint8_t> parm;
    int8_t dsb, net;
    int16_t app;
    bool delivered;  // false: the device call itself fails
    int32_t rc;
    size_t sent;  // after asking twice
  } cases[] = {
      {{4, 0, 'K', 0}, 0, 0, -5, true, kTrxApplicationFailure, 2},    // a view refused
      {{3, 0, 'D', 0, 0, 0, 0, 0, 16, 0, 0, 0}, 0, 0, -17, true, kTrxApplicationFailure, 2},  // in transition
      {{6, 0, 'K', 0}, 0, 0, -5, true, kTrxApplicationFailure, 2},    // a candidate page refused
      {{1, 0, 'Q', 0}, 0, 0, -301, true, kTrxApplicationFailure, 1},  // no 'Q' filter
      {{1, 0, 'D', 0}, 0, 0, -17, true, kTrxApplicationFailure, 2},   // presence asked in transition
      {{1, 0, 'D', 0}, 0, 0, -5, true, kTrxApplicationFailure, 2},    // presence refused
      {{1, 0, 'D', 0}, 0, -3, 0, true, kTrxNetworkFailure, 2},
      {{}, 0, 0, -17, true, kTrxApplicationFailure, 2},               // IACL acceptance in transition
      {{}, 0, 0, -495, true, kTrxApplicationFailure, 1},              // no IACL requests
      {{4, 0, 'K', 0}, 0, -3, 0, true, kTrxNetworkFailure, 2},
      {{4, 0, 'K', 0}, -8, 0, 0, true, kTrxDsbFailure, 2},  // no adapter answers the node
      {{1, 0, 'R', 0}, 0, 0, 0, false, kTrxDsbFailure, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.dsb) << " " << int(c.net) << " " << c.app << " " << c.delivered);
    answer = [&c](std::vector<uint8_t>& b) {
      Results(b, c.dsb, c.net, c.app);
      return c.delivered;
    };
    AnswerCache cache;
    driver.sent.clear();
    EXPECT_EQ(Ask(local, 2, 101, 6, c.parm).first, c.rc);
    EXPECT_EQ(Ask(local, 2, 101, 6, c.parm).first, c.rc);
    EXPECT_EQ(driver.sent.size(), c.sent);
  }
}
