// storcfg's event-logger client: the wait for a reply over the simulator's
// proxy queue and the clock seam, the report file reader and the reply
// time-out file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/eventlog.h"
#include "config/replytimeout.h"
#include "errlog/logrecord.h"
#include "platform/bytes.h"
#include "qvxsim/queue.h"
#include "simscreenfixture.h"

namespace cfgtest {
namespace {

class EventLogTest : public SimScreenTest {
 protected:
  void SetUp() override {
    SimScreenTest::SetUp();
    ASSERT_TRUE(Load("loop L1\nadapter A1 port=1 node=11 level=10 serial=S0712011 uid=0004AC0000001100 sic0=L1\n"));
  }

  // A logger record of `type` carrying `id` and the return code.
  void PutRecord(int32_t type, uint32_t id, int32_t code = 0) {
    uint8_t rec[qvxsim::kItemBytes] = {};
    plat::StoreLE32(rec, static_cast<uint32_t>(type));
    plat::StoreLE32(rec + kReqId, id);
    plat::StoreLE32(rec + kReqData, static_cast<uint32_t>(code));
    engine.queue().Put(qvxsim::kItemRecord, rec, sizeof rec);
  }
  void PutAdapterEvent() {
    uint8_t ev[64] = {};
    engine.queue().Put(qvxsim::kItemAdapterEvent, ev, sizeof ev);
  }
  uint32_t Newest() { return static_cast<uint32_t>(engine.queue().Newest()); }
};

TEST_F(EventLogTest, NoLoggerWaitsOutTheTimeOutInStepsOfFive) {
  const struct {
    uint32_t timeout;
    std::vector<uint32_t> sleeps;
  } cases[] = {
      {12, {1000, 5000, 5000, 2000}},
      {11, {1000, 5000, 5000, 1000}},  // the last second is slept too
      {10, {1000, 5000, 5000}},
  };
  for (const auto& c : cases) {
    clock.ClearSleeps();
    EXPECT_EQ(AwaitResponse(Newest(), 77, kFnAnalyseReply, c.timeout), ElNoLogger);
    EXPECT_EQ(clock.Sleeps(), c.sleeps) << c.timeout;
  }
}

TEST_F(EventLogTest, ReplyCodesMapToResults) {
  struct Case {
    int32_t type;
    int32_t code;
    int result;
  };
  const Case cases[] = {
      {kFnAnalyseReply, 1, ElSuccess},  {kFnViewReply, 5, ElSuccess},      {kFnFixReply, 7, ElSuccess},
      {kFnAnalyseReply, 13, ElSuccess}, {kFnAnalyseReply, 2, ElNoErrors},  {kFnAnalyseReply, 3, ElNoEntries},
      {kFnViewReply, 6, ElNoEntries},   {kFnFixReply, 9, ElNoEntries},     {kFnFixReply, 8, ElNoFix},
      {kFnViewReply, 10, ElBadUserFile}, {kFnAnalyseReply, 11, ElBadBinaryFile},
      {kFnAnalyseReply, 4, ElError},    {kFnRunningReply, 4, ElSuccess},   {kFnRunningReply, 0, ElSuccess},
  };
  for (const Case& c : cases) {
    const uint32_t seq = Newest();
    PutRecord(c.type, 500 + c.code, c.code);
    EXPECT_EQ(AwaitResponse(seq, 500 + c.code, c.type, 10), c.result) << c.type << "/" << c.code;
  }
  EXPECT_NE(LogText().find("returned the code 4"), std::string::npos);
}

TEST_F(EventLogTest, ForeignItemsAreCountedAndPassed) {
  // Another request's reply of the right type and adapter events in between
  // are passed; the reply follows them.
  uint32_t seq = Newest();
  PutRecord(kFnAnalyseReply, 41, 1);
  PutAdapterEvent();  // not of the logger-reply kind: the queue skips it
  PutRecord(kFnViewReply, 42, 1);
  PutRecord(kFnAnalyseReply, 42, 2);
  EXPECT_EQ(AwaitResponse(seq, 42, kFnAnalyseReply, 10), ElNoErrors);

  // Thirty foreign replies are passed; the thirty-first means the logger
  // is not the one answering.
  seq = Newest();
  for (int i = 0; i < 30; ++i) PutRecord(kFnAnalyseReply, 1000 + i, 1);
  PutRecord(kFnAnalyseReply, 43, 1);
  EXPECT_EQ(AwaitResponse(seq, 43, kFnAnalyseReply, 10), ElSuccess);
  seq = Newest();
  for (int i = 0; i < 31; ++i) PutRecord(kFnAnalyseReply, 2000 + i, 1);
  PutRecord(kFnAnalyseReply, 44, 1);
  clock.ClearSleeps();
  EXPECT_EQ(AwaitResponse(seq, 44, kFnAnalyseReply, 10), ElNoLogger);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000}));
}

TEST_F(EventLogTest, TheItemDeliveredAfterLostItemsIsExamined) {
  // The wanted item is gone; the queue gives the oldest match it kept,
  // which here is the reply itself.
  const uint32_t seq = Newest();
  PutRecord(kFnFixReply, 900, 1);
  PutRecord(kFnFixReply, 901, 1);
  engine.queue().DropThrough(static_cast<int32_t>(seq + 1));
  EXPECT_EQ(AwaitResponse(seq, 901, kFnFixReply, 10), ElSuccess);
}

// The logger stand-in answers whether it runs until it is asked to stop;
// the menu, told that the stop went out, knows the logger no longer runs:
// it neither asks again nor waits out the reply time-out.
TEST_F(EventLogTest, AfterAStopTheMenuKnowsTheLoggerDoesNotRun) {
  auto requests = [&](int32_t function) {
    std::vector<uint32_t> ids;
    for (const auto& item : engine.queue().Items())
      if (item.kind == qvxsim::kItemRecord && static_cast<int32_t>(plat::LoadLE32(item.data.data())) == function)
        ids.push_back(plat::LoadLE32(item.data.data() + kReqId));
    return ids;
  };
  size_t answered = 0;
  clock.onSleep = [&] {
    if (!requests(kFnStop).empty()) return;
    const std::vector<uint32_t> asked = requests(kFnRunning);
    for (; answered < asked.size(); ++answered) PutRecord(kFnRunningReply, asked[answered]);
  };
  // Stop (the third item), Yes (after No), the message, the menu.
  term.Keys({kDown, kDown, kEnter, kDown, kEnter, kEsc, kEsc});
  clock.ClearSleeps();
  EXPECT_EQ(EventLogAction(&data), 0);
  EXPECT_EQ(requests(kFnRunning).size(), 1u);
  EXPECT_EQ(requests(kFnStop).size(), 1u);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1000});  // the first question's second only
  const std::string after = term.output.substr(term.output.rfind("The event logger was asked to stop."));
  EXPECT_NE(after.find("The event logger is not running."), std::string::npos);
}

TEST(ReportLines, SplitAsTheReportReaderDoes) {
  struct Case {
    const char* line;
    bool ok;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"14 Dec 2026 10:00:00|DISK00000000001|Disk|Error| 4A211", true,
       {"14 Dec 2026 10:00:00", "DISK00000000001", "Disk", "Error", "4A211"}},
      {"||a|| b |c |d|e|f ", true, {"a", " b ", "c", "d", "e|f"}},
      {"a|b|c|d", false, {}},
      {"a|b|c|d|", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    ReportEntry e{};
    ASSERT_EQ(SplitReportLine(c.line, &e), c.ok) << c.line;
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(e.texts[i], c.texts[i]) << c.line << " field " << i;
  }
}

TEST_F(EventLogTest, ReportFileKeepsGoodLinesAndLogsTheOthers) {
  const std::string name = dir.path() + "/elreport.cfg";
  FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "t1|DISK00000000001|Disk|Error|4A211\n");
  std::fprintf(f, "only|four|fields|here\n");
  // A line longer than the reader's 128 characters is cut, never overrun.
  std::fprintf(f, "t2|ADPT0000S071201|Adapter|%s|50001\n", std::string(300, 'x').c_str());
  std::fprintf(f, "t3|S0712011 ADAPT|Adapter|Error|40002\n");
  std::fclose(f);
  ReportList list{};
  Que_Init(&list.queue);
  ASSERT_EQ(ReadReportFile(name.c_str(), &list), ElSuccess);
  EXPECT_EQ(list.count, 2);
  EXPECT_NE(LogText().find("Invalid line 2 ignored"), std::string::npos);
  EmptyReportList(&list);
  EXPECT_EQ(list.count, 0);

  std::string text;
  EXPECT_EQ(ReportEntriesOfDevice("S0712011", name.c_str(), &text), 1);
  EXPECT_EQ(text, "t3  Srn: 40002");
  EXPECT_EQ(ReportEntriesOfDevice("S9999999", name.c_str(), &text), 0);
  EXPECT_EQ(ReportEntriesOfDevice("S0712011", (dir.path() + "/none").c_str(), &text), 0);
}

TEST_F(EventLogTest, ReplyTimeOutFile) {
  const char* saved = Invocation;
  const std::string program = dir.path() + "/storcfg";
  Invocation = program.c_str();
  const std::string path = dir.path() + "/rirara.txt";
  EXPECT_EQ(ReplyTimeoutPath(), path);
  struct Case {
    const char* contents;  // nullptr: no file
    uint32_t timeout;
  };
  const Case cases[] = {{"5", 10}, {"123", 12}, {"", 10}, {nullptr, 10}, {"45\n", 45}, {"x", 10}};
  for (const Case& c : cases) {
    std::remove(path.c_str());
    if (c.contents) {
      FILE* f = std::fopen(path.c_str(), "w");
      std::fputs(c.contents, f);
      std::fclose(f);
    }
    ReplyTimeout = 9;
    LoadReplyTimeout();
    EXPECT_EQ(ReplyTimeout, c.timeout) << (c.contents ? c.contents : "(none)");
  }
  // Loaded once: a later change of the file is not read again.
  LoadReplyTimeout();
  ReplyTimeout = 30;
  ASSERT_EQ(SaveReplyTimeout(), 1);
  EXPECT_EQ(testsupport::ReadFile(path), "30");
  ReplyTimeout = 9;
  Invocation = saved;
}

}  // namespace
}  // namespace cfgtest
