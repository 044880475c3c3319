#include "errlog/analysis.h"

#include <unistd.h>

#include <cstring>

#include "errlog/logger_io.h"
#include "fixture.h"

using namespace errlogtest;

namespace {
class AnalysisTest : public LoggerFixture {
 protected:
  LogResult Analyse(int type, const std::string& file = "", uint32_t ref = kT0 + 60, int hours = 24) {
    AnalysisRequest req;
    req.type = type;
    req.refTime = ref;
    req.hours = hours;
    req.reportFile = file;
    return AnalyseLog(req);
  }
};
}  // namespace

TEST_F(AnalysisTest, EachFormOfTheSrn) {
  struct Case {
    LogRecord r;
    const char* alert;
    const char* report;
  } cases[] = {
      {Rec(10, "S0000011", 1, {{0, 0x21}, {1, 0x34}, {2, 0x56}}), "13456", "13456"},        // with a priority
      {Rec(6, "S0000011", 1, {{0, 0x0D}, {1, 0x6F}, {2, 0xFF}}), "D6FFF", "D6FFF"},         // slow link
      {Rec(4, "0004AC00000100D", 0, {{20, 0x31}, {21, 0x10}}), "13110", "13110"},          // disk sense data
      {Rec(3, "0004AC00000100D", 0), "None", "None"},
      {Rec(22, "ENC1", 2, {{0, 0x08}, {1, 0x02}, {2, 0x31}}), "80231", "80231"},            // enclosure
      // The last type, from a disk: the enclosure form for alerts, the
      // sense-data form for reports.
      {Rec(23, "0004AC00000100D", 0, {{0, 0x08}, {1, 0x02}, {2, 0x31}, {20, 0x31}, {21, 0x10}}), "80231", "13110"},
      {Rec(24, "S0000011", 1), "", "?"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(FormatSrn(c.r), c.alert) << int(c.r.Type());
    EXPECT_EQ(FormatReportSrn(c.r.Data(), c.r.Type()), c.report) << int(c.r.Type());
  }
}

TEST_F(AnalysisTest, WhichRecordsAreFindings) {
  // Three records in a row from one device: which of them are findings.
  struct Case {
    int analysisType;
    LogRecord r;
    std::vector<int> findings;
  } cases[] = {
      {0, Rec(1, "D1", 0), {0, 0, 0}},
      {1, Rec(1, "D1", 0), {1, 1, 1}},
      {2, Rec(14, "D1", 0), {1, 1, 1}},
      {2, Rec(6, "D1", 0), {1, 1, 1}},                        // a link error from a disk
      {1, Rec(4, "D1", 0, {{20, 1}, {21, 2}}), {0, 0, 1}},    // sense data: the third
      {2, Rec(4, "D1", 0, {{20, 1}, {21, 2}}), {0, 0, 1}},
      {0, Rec(4, "D1", 0, {{20, 1}, {21, 2}}), {0, 0, 0}},
      {0, Rec(10, "A1", 1, {{0, 0x21}}), {0, 0, 1}},          // threshold 2 from data[0]
      {2, Rec(10, "A1", 1, {{0, 0x01}}), {1, 1, 1}},          // threshold 0
      {1, Rec(10, "A1", 1, {{0, 0x01}}), {0, 0, 0}},
      {1, Rec(8, "A1", 1, {{0, 0x51}}), {1, 1, 1}},
      {2, Rec(8, "A1", 1, {{0, 0x11}}), {0, 1, 1}},
      {2, Rec(3, "D1", 0), {0, 0, 0}},
      {5, Rec(1, "D1", 0), {1, 1, 1}},
      {5, Rec(4, "D1", 0), {0, 0, 0}},
  };
  for (auto& c : cases) {
    AnalysisState st;
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) got.push_back(CountAnalysisRecord(c.r, c.analysisType, st));
    EXPECT_EQ(got, c.findings) << "analysis " << c.analysisType << " type " << int(c.r.Type());
  }
}

TEST_F(AnalysisTest, UnitsAndPrioritiesKeepCountsApart) {
  AnalysisState st;
  // Reporting units with serials count apart from each other.
  LogRecord u1 = Rec(10, "A1", 1, {{0, 0x11}, {4, 'U'}, {5, '1'}}, kT0, 'C', 1);
  LogRecord u2 = Rec(10, "A1", 1, {{0, 0x11}, {4, 'U'}, {5, '2'}}, kT0, 'C', 1);
  EXPECT_EQ(CountAnalysisRecord(u1, 2, st), 0);
  EXPECT_EQ(CountAnalysisRecord(u2, 2, st), 0);
  EXPECT_EQ(CountAnalysisRecord(u1, 2, st), 1);  // a type-10 finding: priority 1
  // Now only type 10 and types without a priority count for A1.
  LogRecord degraded = Rec(9, "A1", 1, {{0, 0x01}});
  EXPECT_EQ(CountAnalysisRecord(degraded, 2, st), 0);
  EXPECT_EQ(CountAnalysisRecord(u2, 2, st), 1);
  LogRecord other = Rec(4, "A1", 1, {{20, 5}});
  CountAnalysisRecord(other, 2, st);
  CountAnalysisRecord(other, 2, st);
  EXPECT_EQ(CountAnalysisRecord(other, 2, st), 1);
  // Another device is not affected.
  EXPECT_EQ(CountAnalysisRecord(Rec(9, "A2", 1, {{0, 0x01}}), 2, st), 1);
}

TEST_F(AnalysisTest, AnalysisRequestsAndTheirReplies) {
  EXPECT_EQ(Analyse(2), LogError(LOGERROR_LogEmpty));
  EXPECT_EQ(ReplyCode(kFnAnalyseReply, Analyse(2)), 9);
  Add(Rec(4, "0004AC00000100D", 0, {{20, 0x31}, {21, 0x10}}));
  Add(Rec(3, "0004AC00000200D", 0));
  LogResult r = Analyse(2);
  EXPECT_EQ(r, LogOk(-2));  // two records in the window, no finding
  EXPECT_EQ(ReplyCode(kFnAnalyseReply, r), 2);
  r = Analyse(2, "", kT0 + 100 * 3600);  // nothing in the window
  EXPECT_EQ(r, LogOk(0));
  EXPECT_EQ(ReplyCode(kFnAnalyseReply, r), 3);

  Add(Rec(4, "0004AC00000100D", 0, {{20, 0x31}, {21, 0x10}}, kT0 + 10));
  LogRecord disk = Rec(4, "0004AC00000100D", 0, {{20, 0x31}, {21, 0x10}}, kT0 + 20);
  disk.b[kRecEnclosureId] = 'E';
  std::memcpy(disk.b + kRecEnclosureId, "ENC1", 4);
  disk.b[kRecSlot] = 5;
  Add(disk);
  Add(Rec(0, "", 0, {}, kT0 + 25, 'L'));  // no event type: outside the count
  Add(Rec(10, "S0000011", 1, {{0, 0x01}, {1, 0x23}, {2, 0x45}}, kT0 + 30));
  LogRecord encl = Rec(22, "ENC1", 2, {{0, 0x08}, {1, 0x02}, {2, 0x31}, {4, 0x50}, {11, 0x07}}, kT0 + 40);
  encl.b[kRecDeviceKind] = 2;
  Add(encl);
  std::string report = state.path() + "/report.txt";
  r = Analyse(2, report);
  EXPECT_EQ(r, LogOk(3));
  EXPECT_EQ(ReplyCode(kFnAnalyseReply, r), 1);
  EXPECT_EQ(testsupport::ReadFile(report),
            "01 Jan 2000 00:00:20|0004AC00000100D|Disk|DISK_ERR1|13110|ENC1|5\n"
            "01 Jan 2000 00:00:30|S0000011       |Adapter|SSA_HDW_ERROR|12345\n"
            "01 Jan 2000 00:00:40|5000000000000007|Enclosure|SSA_ENCL_ERR1|80231|ENC1\n");
  // Analysis type 0 counts only types with a priority.
  EXPECT_EQ(Analyse(0), LogOk(1));
}

// A disk's line names its enclosure and slot only for slots 1 to 16 of a
// named enclosure; any other disk gets the short line.
TEST_F(AnalysisTest, ADisksLineNamesItsSlotOnlyFrom1To16) {
  const struct {
    const char* serial;
    const char* enclosure;
    uint8_t slot;
    const char* tail;
  } cases[] = {
      {"0004AC00000101D", "ENC1", 1, "|ENC1|1"},  {"0004AC00000116D", "ENC1", 16, "|ENC1|16"},
      {"0004AC00000100D", "ENC1", 0, ""},        {"0004AC00000117D", "ENC1", 17, ""},
      {"0004AC00000105D", "", 5, ""},
  };
  std::string expected;
  for (const auto& c : cases) {
    LogRecord disk = Rec(1, c.serial, 0);  // a finding by itself
    std::memcpy(disk.b + kRecEnclosureId, c.enclosure, std::strlen(c.enclosure));
    disk.b[kRecSlot] = c.slot;
    Add(disk);
    expected += std::string("01 Jan 2000 00:00:00|") + c.serial + "|Disk|SSA_DISK_ERR4|10000" + c.tail + "\n";
  }
  const std::string report = state.path() + "/report.txt";
  EXPECT_EQ(Analyse(2, report), LogOk(5));
  EXPECT_EQ(testsupport::ReadFile(report), expected);
}

// The window reaches back exactly its hours: a record of that very second
// is in it, one a second older is not. Every event type up to 23 is
// analysed; a record of a type above is only counted in the window.
TEST_F(AnalysisTest, TheWindowAndTheLastEventType) {
  Add(Rec(1, "0004AC00000101D", 0, {}, kT0));
  Add(Rec(23, "ENC1", 2, {{0, 0x08}, {4, 0x50}}, kT0 + 1));
  Add(Rec(24, "0004AC00000102D", 0, {}, kT0 + 2));
  struct Case {
    uint32_t ref;
    LogResult result;
  } cases[] = {
      {kT0 + 24 * 3600, LogOk(2)},      // the first record on the window's edge
      {kT0 + 24 * 3600 + 1, LogOk(1)},  // the first outside: the type-23 finding alone
      {kT0 + 24 * 3600 + 2, LogOk(-1)},  // only the type-24 record: counted, no finding
  };
  for (const auto& c : cases) EXPECT_EQ(Analyse(2, "", c.ref), c.result) << c.ref - kT0;
}

// A new event's analysis counts its device's records of the 24 hours up to
// the event: two earlier records of its SRN make the event the third, a
// finding, when they lie a minute inside that window, and not when they lie
// a minute outside it. The index and the walk must both keep to the window.
TEST_F(AnalysisTest, AnEventsWindowIs24HoursToTheSecond) {
  const uint32_t now = kT0 + 3 * 86400;
  const struct {
    int32_t age;  // of the two earlier records, in seconds
    bool finding;
  } cases[] = {
      {24 * 3600 - 60, true},
      {24 * 3600, true},
      {24 * 3600 + 60, false},
      // Recorded after a clock was set back: a later time than the event's.
      {-3600, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(LOG_Clear(), LogOk());
    const LogRecord earlier =
        Rec(4, "0004AC00000100D", kDeviceDisk, {{20, 0x31}, {21, 0x10}}, static_cast<uint32_t>(now - c.age));
    const LogRecord event = Rec(4, "0004AC00000100D", kDeviceDisk, {{20, 0x31}, {21, 0x10}}, now);
    Add(earlier);
    Add(earlier);
    Add(event);
    EXPECT_EQ(EventFinding(event), c.finding) << c.age;
    EXPECT_EQ(EventFindingByWalk(event), c.finding) << c.age;
  }
}

TEST_F(AnalysisTest, ReportFilesAreNeverWrittenThroughLinksOrUpwards) {
  Add(Rec(1, "0004AC00000100D", 0));
  std::string target = state.path() + "/victim";
  testsupport::WriteFile(target, "keep");
  std::string link = state.path() + "/link.txt";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(Analyse(2, link).cls, kLogFileError);
  EXPECT_EQ(testsupport::ReadFile(target), "keep");
  EXPECT_EQ(Analyse(2, state.path() + "/sub/../report.txt"), LogFileErr(EACCES));
  EXPECT_EQ(Analyse(2, state.path()).cls, kLogFileError);  // a directory
  EXPECT_EQ(ReplyCode(kFnAnalyseReply, LogFileErr(EACCES)), 10);
}
