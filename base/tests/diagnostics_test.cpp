// The concurrent diagnostics (510) run by the dispatcher in this process
// against the simulated adapter and queue: the health check and the disks'
// power come first, then the event log's analysis, whose wait for the logger
// runs on the clock seam.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "appfw/ipcmessage.h"
#include "base/dispatcher.h"
#include "base/requests.h"
#include "base/tests/logger_queue_fixture.h"
#include "platform/bytes.h"

namespace {

// One loop, one adapter on node 11 and three disks on loop L1. The uid of D1 is the one the
// analysis report below names.
constexpr char kThreeDisks[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "disk D1 loop=L1 uid=0004ACD000000100\n"
    "disk D2 loop=L1 uid=0004ACD000000200\n"
    "disk D3 loop=L1 uid=0004ACD000000300\n";

// Each test runs with the work directory as its current directory, so Leftovers can show that the
// request left no file behind.
class DiagnosticsTest : public LoggerClientTest {
 protected:
  const char* Hardware() const override { return kThreeDisks; }
  void SetUp() override {
    LoggerClientTest::SetUp();
    // getcwd with a null buffer allocates the path; TearDown changes back to it before freeing it
    // and before the base fixture tears down.
    home = getcwd(nullptr, 0);
    work = state.path() + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(chdir(work.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(home), 0);
    std::free(home);
    LoggerClientTest::TearDown();
  }
  struct Result {
    uint32_t status = 0;
    std::vector<std::string> fields;
  };
  // Request 510 for the adapter of a node with a wait budget.
  Result Diagnose(uint32_t node, uint32_t budget) {
    IpcMessage m(REQ_CONCURRENT_DIAG);
    uint8_t word[4];
    plat::StoreLE32(word, node);
    m.AddParam(word, 4);
    plat::StoreLE32(word, 1);
    m.AddParam(word, 4);
    const uint8_t uid[8] = {};
    m.AddParam(uid, 8);
    plat::StoreLE32(word, budget);
    m.AddParam(word, 4);
    StorBaseDispatch(&m);
    Result r;
    r.status = m.Status();
    for (uint32_t i = 0; i < m.ReplyParamCount(); ++i)
      r.fields.emplace_back(static_cast<const char*>(m.ReplyParam(i)), m.ReplyParamSize(i));
    return r;
  }
  std::string Leftovers() {
    std::string listing;
    testsupport::RunProgram({"/bin/ls", "-A", work}, &listing);
    return listing;
  }
  // Code at offset 0, detail at 4, then four extra bytes, zero unless given. StatusRecord(202, 0)
  // is CA 00 00 00 followed by eight zero bytes.
  static std::string StatusRecord(uint32_t code, uint32_t detail, std::string extra = std::string(4, '\0')) {
    std::string s(8, '\0');
    plat::StoreLE32(s.data(), code);
    plat::StoreLE32(s.data() + 4, detail);
    return s + extra;
  }

  char* home = nullptr;
  std::string work;
};

}  // namespace

TEST_F(DiagnosticsTest, TheHealthCheckAndUnpoweredDisksAreReportedWithoutAskingTheLogger) {
  const struct {
    std::vector<std::string> commands;
    std::string status;
  } cases[] = {
      {{"fault health-srn node=11 srn=D2B35"}, StatusRecord(10000, 0, std::string("\x0d\x2b\x35\x00", 4))},
      {{"disk D2 power"}, StatusRecord(10001, 0, std::string("\x03\x00\xc0\x00", 4))},
      {{"disk D1 power", "disk D3 power"}, StatusRecord(10001, 0, std::string("\x03\x01\xc0\x00", 4))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commands.front());
    for (const std::string& command : c.commands) ASSERT_EQ(engine.Control(command).substr(0, 2), "ok");
    // Sleeps recorded by earlier cases must not count against this one.
    clock.ClearSleeps();
    Result r = Diagnose(11, 15);
    EXPECT_EQ(r.status, plat::LoadLE32(c.status.data()));
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.fields[0], c.status);
    // These cases finish without sleeping, so the logger is never awaited.
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ(LastRequest().Function(), 0);  // nothing was put for the logger
    // Undoes the case's faults and powered-off disks so that the next case starts from a healthy
    // system.
    for (const char* command : {"clear", "disk D1 return", "disk D2 return", "disk D3 return"})
      engine.Control(command);
  }
  // An adapter that is not there.
  Result none = Diagnose(20, 15);
  EXPECT_EQ(none.status, 202u);
  ASSERT_EQ(none.fields.size(), 1u);
  EXPECT_EQ(none.fields[0], StatusRecord(202, 0));
  EXPECT_EQ(Leftovers(), "");
}

TEST_F(DiagnosticsTest, TheAnalysisOfTheLastDayFollowsTheStatusWhenTheLoggerWroteOne) {
  const char kReport[] = "SRN  13110\n  disk 0004ACD000000100\n";
  const struct {
    const char* what;
    int32_t replyCode;  // -1: the logger does not answer
    uint32_t budget;
    std::vector<uint32_t> sleeps;
    uint32_t status;
    bool text;
  } cases[] = {
      {"no logger", -1, 12, {1000, 5000, 5000, 2000}, 4070, false},
      {"a report", 1, 15, {1000}, 0, true},
      {"nothing analysed into an SRN", 2, 15, {1000}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clock.ClearSleeps();
    // Runs at the dispatcher's first wait. It checks the analysis request the dispatcher queued,
    // writes the report into the file that request names, and answers only when replyCode is not
    // -1.
    OnFirstSleep([&] {
      LoggerRequest mine = LastRequest();
      EXPECT_EQ(mine.Function(), kFnAnalyse);
      EXPECT_EQ(plat::LoadLE32(mine.bytes + kAnaType), 0u);
      EXPECT_EQ(plat::LoadLE32(mine.bytes + kAnaHours), 24u);
      testsupport::WriteFile(reinterpret_cast<const char*>(mine.bytes + kAnaFile), kReport);
      if (c.replyCode >= 0) PutRecord(ReplyTo(mine, static_cast<uint32_t>(c.replyCode)));
    });
    Result r = Diagnose(11, c.budget);
    EXPECT_EQ(r.status, c.status);
    // Without an answer the waits run past the budget of 12: 1000, 5000, 5000 and 2000 make 13000.
    // With an answer the first 1000 is the only wait.
    EXPECT_EQ(clock.Sleeps(), c.sleeps);
    // Only reply code 1 brings the report as a second field; code 2 gives the status record alone,
    // although the file was written.
    ASSERT_EQ(r.fields.size(), c.text ? 2u : 1u);
    // The detail word carries the logger's reply code, or 0 when it never answered.
    EXPECT_EQ(r.fields[0], StatusRecord(c.status, c.replyCode >= 0 ? static_cast<uint32_t>(c.replyCode) : 0));
    if (c.text) {
      EXPECT_EQ(r.fields[1], "SRN\n13110\ndisk\n0004ACD000000100\n");  // word by word, without a NUL
    }
    // The report file written for the request is gone afterwards.
    EXPECT_EQ(Leftovers(), "");
  }
}
