// The logger client against the simulated queue in this process: the waits
// of the budget on the clock seam, the pairing of replies among other
// clients' items and adapter events, and the requests as they are put.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "appfw/ipcmessage.h"
#include "base/dispatcher.h"
#include "base/logger_client.h"
#include "base/tests/logger_queue_fixture.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/transaction.h"

TEST_F(LoggerClientTest, AnUnansweredRequestWaitsItsBudgetInFiveSecondSteps) {
  struct Case {
    uint32_t budget;
    std::vector<uint32_t> sleeps;
  };
  std::vector<uint32_t> longest{1000};
  longest.insert(longest.end(), kMaxLoggerWait / 5, 5000);
  const Case cases[] = {
      {12, {1000, 5000, 5000, 2000}},
      {0, {1000}},
      {3, {1000, 3000}},
      {1, {1000, 1000}},  // the last second is slept too
      {10, {1000, 5000, 5000}},
      {999999, longest},  // a budget beyond an hour is taken as one hour
  };
  for (const Case& c : cases) {
    clock.ClearSleeps();
    uint32_t answer = 99;
    EXPECT_EQ(EventLoggerRequest(kFnRunning, 0, "", 0, 0, &answer, c.budget), kStatusNoAnswer) << c.budget;
    EXPECT_EQ(clock.Sleeps(), c.sleeps) << c.budget;
    EXPECT_EQ(answer, 0u) << c.budget;  // no item came: the queue status word stays clear
  }
}

TEST_F(LoggerClientTest, TheReplyIsTheOneOfItsTypeWithItsId) {
  OnFirstSleep([&] {
    LoggerRequest mine = LastRequest();
    LoggerRequest other = ReplyTo(mine, 9);
    other.PutU32(kReqId, mine.Id() + 1);  // another client's clear, same type
    PutRecord(other);
    PutRecord(ReplyTo(mine, 13));
  });
  uint32_t answer = 0;
  EXPECT_EQ(EventLoggerRequest(kFnClear, 0, "", 0, 0, &answer, 15), 0u);
  EXPECT_EQ(answer, 13u);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1000});
}

TEST_F(LoggerClientTest, AStormOfAdapterEventsAndOtherClientsItems) {
  // The client asks for the next number after each item it skips, and a
  // read with the records' mask delivers the first record at or after it:
  // a record behind adapter events is delivered once per event in front.
  struct Case {
    const char* what;
    int events;
    bool otherRecord;
    uint32_t status;
  };
  const Case cases[] = {
      {"the reply right behind 100 adapter events", 100, false, 0},
      {"30 adapter events and another client's record ahead of the reply", 30, true, kStatusForeignItems},
      {"another client's record right ahead of the reply", 0, true, 0},
  };
  for (const Case& c : cases) {
    OnFirstSleep([&] {
      LoggerRequest mine = LastRequest();
      PutAdapterEvents(c.events);
      if (c.otherRecord) PutRecord(LoggerRequest::Make(kFnRunning));
      PutRecord(ReplyTo(mine, 4));
    });
    clock.ClearSleeps();
    uint32_t answer = 0;
    EXPECT_EQ(EventLoggerRequest(kFnLinkCheck, 0, "", 0, 0, &answer, 30), c.status) << c.what;
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1000}) << c.what;  // never waited for more
    if (c.status == 0) {
      EXPECT_EQ(answer, 4u) << c.what;
    }
  }
}

TEST_F(LoggerClientTest, ThirtyOneForeignItemsEndTheWaitAtOnce) {
  ASSERT_EQ(engine.Control("fault foreign-records n=31 count=1").substr(0, 2), "ok");
  uint32_t answer = 0;
  EXPECT_EQ(EventLoggerRequest(kFnRunning, 0, "", 0, 0, &answer, 60), kStatusForeignItems);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1000});
  EXPECT_NE(answer, 0u);  // the number of the last item read
}

// The client reads from the queue's newest item before its put (another
// client's record here), so that item and its own request are the first
// two of the 30 foreign items it passes: the reply behind 28 more records
// of other clients is taken, behind 29 the client has given up before it.
TEST_F(LoggerClientTest, TheReplyAfterThirtyForeignItemsIsTheLastOneTaken) {
  for (const auto& [foreign, status] : {std::pair{28, 0u}, std::pair{29, kStatusForeignItems}}) {
    PutRecord(LoggerRequest::Make(kFnRunning));
    OnFirstSleep([&, n = foreign] {
      const LoggerRequest mine = LastRequest();
      for (int i = 0; i < n; ++i) PutRecord(LoggerRequest::Make(kFnRunning));
      PutRecord(ReplyTo(mine, 4));
    });
    clock.ClearSleeps();
    uint32_t answer = 0;
    EXPECT_EQ(EventLoggerRequest(kFnLinkCheck, 0, "", 0, 0, &answer, 30), status) << foreign;
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1000}) << foreign;
  }
}

TEST_F(LoggerClientTest, AStopGetsNoReplyAndAFailedPutEndsIt) {
  uint32_t answer = 0;
  EXPECT_EQ(EventLoggerRequest(kFnStop, 0, "", 0, 0, &answer, 5), kStatusNoAnswer);
  EXPECT_EQ(LastRequest().Function(), kFnStop);

  clock.ClearSleeps();
  ASSERT_EQ(engine.Control("fault driver-gone").substr(0, 2), "ok");
  const uint32_t stop = EventLoggerRequest(kFnStop, 0, "", 0, 0, &answer, 5);
  EXPECT_NE(stop, 0u);
  EXPECT_NE(stop, kStatusNoAnswer);
  EXPECT_TRUE(clock.Sleeps().empty());
  // Any other request reads on all the same, and finds nothing.
  EXPECT_EQ(EventLoggerRequest(kFnRunning, 0, "", 0, 0, &answer, 0), kStatusNoAnswer);
  EXPECT_EQ(EventLoggerRequest(99, 0, "", 0, 0, &answer, 0), kStatusSubCommand);
}

TEST_F(LoggerClientTest, RequestsAsTheyArePut) {
  clock.onSleep = [&] { PutRecord(ReplyTo(LastRequest(), 10)); };
  uint32_t answer = 0;
  const uint32_t now = static_cast<uint32_t>(plat::Time());

  EXPECT_EQ(EventLoggerRequest(kFnAnalyse, 2, "/tmp/SSA1.tmp", 24, 0, &answer, 5), 0u);
  LoggerRequest a = LastRequest();
  EXPECT_EQ(plat::LoadLE32(a.bytes + kAnaType), 2u);
  EXPECT_EQ(plat::LoadLE32(a.bytes + kAnaTime), now);  // 0 stands for the request's time
  EXPECT_EQ(plat::LoadLE32(a.bytes + kAnaHours), 24u);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.bytes + kAnaFile), "/tmp/SSA1.tmp");

  EXPECT_EQ(EventLoggerRequest(kFnView, 1, "v.tmp", 0, 12345, &answer, 5), 0u);
  LoggerRequest v = LastRequest();
  EXPECT_EQ(plat::LoadLE32(v.bytes + kViewTime), 12345u);
  EXPECT_EQ(plat::LoadLE32(v.bytes + kViewDirection), 1u);
  EXPECT_NE(v.Id(), a.Id());  // two requests in one second are told apart

  EXPECT_EQ(EventLoggerRequest(kFnFix, 0, "0004AC00000100D_and_more", 0, 0, &answer, 5), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(LastRequest().bytes + kFixSerial), 16),
            std::string("0004AC00000100D\0", 16));
  EXPECT_EQ(EventLoggerRequest(kFnFix, 0, "S0000011", 0, 0, &answer, 5), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(LastRequest().bytes + kFixSerial), 15), "S0000011       ");

  // A control-file name of 130 characters goes as its first 120 bytes.
  const std::string longName(130, 'c');
  EXPECT_EQ(EventLoggerRequest(kFnReload, 0, longName, 0, 0, &answer, 5), 0u);
  LoggerRequest r = LastRequest();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes + kReloadFile), 120), longName.substr(0, 120));
  EXPECT_EQ(plat::LoadLE32(r.bytes + 128), 0u);

  // A report name that would not come back whole is not sent.
  EXPECT_EQ(EventLoggerRequest(kFnAnalyse, 2, std::string(108, 'a'), 24, 0, &answer, 5), kStatusWorkingDir);
  EXPECT_EQ(EventLoggerRequest(kFnView, 0, std::string(111, 'a'), 0, 0, &answer, 5), 0u);
  EXPECT_EQ(EventLoggerRequest(kFnView, 0, std::string(112, 'a'), 0, 0, &answer, 5), kStatusWorkingDir);
}

TEST_F(LoggerClientTest, FixKeysAreSplitAtTheDotsAndCutAtFifteen) {
  const struct {
    const char* text;
    std::vector<std::string> keys;
  } cases[] = {
      {"", {}},
      {"S0000011", {"S0000011"}},
      {"0004AC00000100D.S0000011", {"0004AC00000100D", "S0000011"}},
      {"0004AC00000100DX.B", {"0004AC00000100D", "", "B"}},  // the 16th character is taken as the dot
      {"A..B", {"A", "", "B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitFixKeys(c.text, std::strlen(c.text) + 1), c.keys) << c.text;
  EXPECT_EQ(SplitFixKeys("AB.CD", 4), (std::vector<std::string>{"AB", "C"}));  // no NUL: the field's end
}

TEST_F(LoggerClientTest, TemporaryFilesInTheWorkingDirectory) {
  char* home = getcwd(nullptr, 0);
  const std::string base = state.path() + "/w";
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  // Directories of exactly the longest allowed length and one longer.
  auto deep = [&](size_t length) {
    std::string d = base;
    while (d.size() < length) {
      // Components of at most 40 characters, none empty.
      const size_t rest = length - d.size() - 1;
      d += "/" + std::string(rest <= 40 ? rest : rest == 41 ? 39 : 40, 'd');
      mkdir(d.c_str(), 0700);
    }
    return d;
  };
  for (size_t limit : {kAnalysisDirMax, kViewDirMax}) {
    ASSERT_GT(limit, base.size() + 2);
    std::string name;
    ASSERT_EQ(chdir(deep(limit).c_str()), 0);
    ASSERT_EQ(MakeTempFile(name, limit), 0u) << limit;
    EXPECT_EQ(name.rfind("/SSA"), limit) << name;  // "<dir>/SSA<n>.tmp"
    EXPECT_EQ(testsupport::ReadFile(name), " ");
    ASSERT_EQ(chdir(deep(limit + 1).c_str()), 0);
    EXPECT_EQ(MakeTempFile(name, limit), kStatusWorkingDir) << limit;
    EXPECT_TRUE(name.empty());
  }
  // A working directory that is gone.
  const std::string gone = base + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  std::string name;
  EXPECT_EQ(MakeTempFile(name, kViewDirMax), kStatusWorkingDir);
  ASSERT_EQ(chdir(home), 0);
  std::free(home);
}

TEST_F(LoggerClientTest, AnAnalysisWithoutFindingsReturnsNoTextAndLeavesNoFile) {
  char* home = getcwd(nullptr, 0);
  const std::string work = state.path() + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  ASSERT_EQ(chdir(work.c_str()), 0);
  struct Case {
    uint32_t code;
    int32_t replyCode;
    uint32_t fields;
  };
  // 460 keeps its report only for answer 1, 470 its view only for answer 5.
  const Case cases[] = {{460, 2, 1}, {460, 1, 2}, {470, 6, 1}, {470, 5, 2}};
  for (const Case& c : cases) {
    OnFirstSleep([&] {
      LoggerRequest mine = LastRequest();
      const char* file = reinterpret_cast<const char*>(mine.bytes + (c.code == 460 ? kAnaFile : kViewFile));
      testsupport::WriteFile(file, "first line\nsecond line\n");
      PutRecord(ReplyTo(mine, static_cast<uint32_t>(c.replyCode)));
    });
    IpcMessage m(c.code);
    uint8_t budget[4];
    plat::StoreLE32(budget, 5);
    m.AddParam(budget, 4);
    StorBaseDispatch(&m);
    EXPECT_EQ(m.Status(), 0u) << c.code;
    ASSERT_EQ(m.ReplyParamCount(), c.fields) << c.code << " " << c.replyCode;
    EXPECT_EQ(plat::LoadLE32(m.ReplyParam(0)), static_cast<uint32_t>(c.replyCode));
    if (c.fields == 2) {
      EXPECT_EQ(std::string(static_cast<char*>(m.ReplyParam(1)), m.ReplyParamSize(1)),
                std::string("first line\nsecond line\n", 24));
    }
    std::string listing;
    testsupport::RunProgram({"/bin/ls", "-A", work}, &listing);
    EXPECT_EQ(listing, "") << c.code << " left " << listing;
  }
  ASSERT_EQ(chdir(home), 0);
  std::free(home);
}

// On the real clock beside the simulator's daemon: adapter events that come
// after the client's request do not end its waits for the reply, and the
// reply, when the logger puts it seconds later, is taken.
TEST(LoggerClientDaemonTest, AdapterEventsAfterTheRequestDoNotEndTheWaitForTheReply) {
  testsupport::TempStateDir state;
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n"));
  InjectInit();
  const int32_t before = plat::ProxyQueueNumber();
  const LoggerRequest request = LoggerRequest::Make(kFnRunning);
  uint32_t status = 99;
  LoggerRequest reply;
  std::thread client([&] {
    uint32_t queueStatus = 0;
    status = SendLoggerRequest(request, &reply, kFnRunningReply, &queueStatus, 20);
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return plat::ProxyQueueNumber() > before; }));
  for (int i = 0; i < 3; ++i) EXPECT_NE(sim.Control("event disk D1 type=4"), "");
  // The client looks after a second, meets the events and waits on: the
  // simulator has told one of its reads that nothing came for it yet.
  EXPECT_TRUE(testsupport::WaitFor([&] {
    std::istringstream trace(sim.Control("trace 50"));
    for (std::string line; std::getline(trace, line);)
      if (line.find(" 2/110/8 ") != std::string::npos && line.find(" app=-399 ") != std::string::npos) return true;
    return false;
  })) << sim.Control("trace 50");
  LoggerRequest answer = request;
  answer.PutU32(kReqFunction, static_cast<uint32_t>(kFnRunningReply));
  std::memcpy(answer.bytes + kReqData, "1.43", 4);
  uint32_t sequence = 0;
  int16_t failing = 0;
  EXPECT_EQ(Transaction::ProxyPutEvent(answer.bytes, kLoggerRequestSize, sequence, failing), 0);
  client.join();
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.bytes + kReqData), 4), "1.43");
  InjectTerm();
}
