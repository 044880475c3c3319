/*
 * Tests the alert paths: popup filter matching, the alert command's arguments, a failing command
 * with its box and SNMP text, box limits, predictive failure recording, and fault analysis of
 * repeated events. The fixture's TearDown releases held boxes, waits for popups and resets the
 * SNMP library, so boxes, queued texts and the started state do not carry into the next test.
 */
#include "errlog/alerts.h"

#include "errlog/analysis.h"
#include "errlog/snmp.h"
#include "alrmsend.h"
#include "fixture.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

using namespace errlogtest;

namespace {
class AlertsTest : public LoggerFixture {
 protected:
  // Boxes are released before waiting for popups; the SNMP reset empties the queue that the
  // kAlertSnmp test fills.
  void TearDown() override {
    plat::HoldMessageBoxes(false);
    WaitForPopups();
    SnmpResetForTest();
    LoggerFixture::TearDown();
  }
  // Each pattern string must have at least five characters, which are copied as they stand, '?'
  // included.
  std::vector<PopupPattern> Patterns(std::initializer_list<std::pair<const char*, uint8_t>> list) {
    std::vector<PopupPattern> v;
    for (auto [p, level] : list) {
      PopupPattern pp;
      std::memcpy(pp.pattern, p, 5);
      pp.level = level;
      v.push_back(pp);
    }
    return v;
  }
};
}  // namespace

TEST_F(AlertsTest, PopupFilterMatching) {
  // The first pattern in list order that matches gives the level: key 12000 matches both and gets
  // 3, key 13000 matches only the second and gets 5; likewise "5345?" before "53456" gives 2, not
  // 6.
  auto two = Patterns({{"12???", 3}, {"1????", 5}});
  struct Case {
    LogRecord r;
    std::vector<PopupPattern> patterns;
    int match;
    unsigned level;
  } cases[] = {
      {Rec(14, "D", 0), {}, 1, 0},                                   // disk error: always, level 0
      {Rec(1, "D", 0), {}, 1, 0},
      {Rec(4, "D", 0, {{20, 0x20}, {21, 0x00}}), two, 1, 3},          // key 12000
      {Rec(4, "D", 0, {{20, 0x30}, {21, 0x00}}), two, 1, 5},          // key 13000
      {Rec(4, "D", 0, {{20, 0x23}}), {}, 0, 0},
      {Rec(10, "A", 1, {{0, 0x05}}), {}, 1, 0},                       // adapter, high half 0
      {Rec(10, "A", 1, {{0, 0x25}, {1, 0x34}, {2, 0x56}}), Patterns({{"53456", 6}}), 1, 6},
      {Rec(10, "A", 1, {{0, 0x25}, {1, 0x34}, {2, 0x56}}), Patterns({{"5345?", 2}, {"53456", 6}}), 1, 2},
      {Rec(10, "A", 1, {{0, 0x25}, {1, 0x34}, {2, 0x57}}), Patterns({{"53456", 6}}), 0, 0},
      {Rec(30, "A", 1, {{0, 0x25}}), {}, 1, 0},                       // a type above 23
  };
  for (auto& c : cases) {
    // Preset to 99 so a level the filter never writes shows up; it is checked only for matching
    // cases.
    unsigned level = 99;
    EXPECT_EQ(MatchPopupFilter(c.r.Type(), c.r.Data(), c.r.DeviceKind(), c.patterns, &level), c.match)
        << int(c.r.Type()) << " " << int(c.r.Data()[20]);
    if (c.match) {
      EXPECT_EQ(level, c.level) << int(c.r.Type());
    }
  }
}

TEST_F(AlertsTest, TheAlertCommandGetsItsArgumentVector) {
  AlrmsendStandIn alrmsend(state.path());
  // A text with characters a command processor would act on reaches the
  // command unchanged, as one argument.
  g_Messages[5 + 2 * 14].text = "Disk \"failed\" & $HOME `x`";
  // The text set above in slot 5 + 2 × 14 = 33 is the one the expected /T: line shows for this
  // type 14 record.
  LogRecord r = Rec(14, "0004AC00000100D", 0, {{20, 0x31}, {21, 0x10}});
  RaiseAlert(r, "FLT", 0, kAlertCommand);
  // Each argument is its own line: /PRI:0 comes from the priority 0 passed in, /TYPE joins DSK
  // with "FLT", and /ATYPE is the record type in four hex digits, 14 giving 000E.
  EXPECT_EQ(alrmsend.Calls(),
            "/T:Disk \"failed\" & $HOME `x` (SRN: 13110)\n/APP:SSA\n/PRI:0\n/TYPE:DSKFLT\n/ATYPE:000E\n");
  // A command that succeeds shows no box and writes nothing to the journal.
  EXPECT_FALSE(testsupport::WaitFor([] { return plat::OpenMessageBoxes() > 0; }, 50));
  EXPECT_EQ(testsupport::ReadFile(plat::MessageBoxJournal()), "");
}

TEST_F(AlertsTest, AFailingAlertCommandShowsABoxAndSnmpGetsTheTextToo) {
  AlrmsendStandIn alrmsend(state.path(), 3);
  LogRecord r = Rec(10, "S0000011", 1, {{0, 0x01}, {1, 0x23}, {2, 0x45}});
  RaiseAlert(r, "WRN", 4, kAlertCommand | kAlertSnmp);
  EXPECT_NE(alrmsend.Calls().find("/TYPE:DEVWRN\n/ATYPE:000A\n"), std::string::npos);
  WaitForPopups();
  std::string journal = testsupport::ReadFile(plat::MessageBoxJournal());
  EXPECT_NE(journal.find("01 Jan 2000 00:00:00\\nThe alert command failed:\\nALRMSEND /T:\"SSA adapter hardware error"),
            std::string::npos)
      << journal;
  char text[kSnmpSlotBytes];
  // The SNMP text is the alert text with its SRN, without the command-line quoting the box shows.
  ASSERT_EQ(QueueRetrieve(text), 1);
  EXPECT_STREQ(text, "SSA adapter hardware error (SRN: 12345)");
}

TEST_F(AlertsTest, BoxLimits) {
  // Held boxes stay open, so one single box (last argument 0) and three multiple boxes (1) can be
  // counted; the second single and the fourth multiple are refused.
  plat::HoldMessageBoxes(true);
  EXPECT_TRUE(ShowPopup("single", 0, 0));
  EXPECT_FALSE(ShowPopup("second single", 0, 0));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ShowPopup("multiple", 0, 1));
  EXPECT_FALSE(ShowPopup("fourth multiple", 0, 1));
  EXPECT_TRUE(testsupport::WaitFor([] { return plat::OpenMessageBoxes() == 4; }));
  plat::HoldMessageBoxes(false);
  WaitForPopups();
  EXPECT_TRUE(ShowPopup("again", 0, 1));
}

TEST_F(AlertsTest, PredictiveFailureEvents) {
  // Byte 12 ']' marks a predictive failure report and '[' does not; the time kT0 + 5 appears in
  // the file as 946684805, written twice and followed by the count 1.
  LogRecord pfa = Rec(4, "0004AC00000100D", 0, {{2, 0x01}, {12, ']'}, {13, 0}}, kT0 + 5);
  std::string file = state.path() + "/pfa.txt";
  setenv("PFA_FILENAME", file.c_str(), 1);
  RecordPfaEvent(pfa);
  RecordPfaEvent(Rec(4, "0004AC00000200D", 0, {{2, 0x01}, {12, '['}}));  // not one
  EXPECT_EQ(testsupport::ReadFile(file), "0004AC00000100D 946684805 946684805 1\n");
  unsetenv("PFA_FILENAME");
  RecordPfaEvent(pfa);  // nowhere to record it: a box says so
  WaitForPopups();
  EXPECT_NE(testsupport::ReadFile(plat::MessageBoxJournal())
                .find("the predictive failure report of disk 0004AC00000100D could not be recorded"),
            std::string::npos);
}

TEST_F(AlertsTest, AnalysisOfANewEventRaisesFaultAlerts) {
  AlrmsendStandIn alrmsend(state.path());
  LogRecord r = Rec(4, "0004AC00000100D", 0, {{20, 0x31}, {21, 0x10}});
  // The first two records of the same sense data raise nothing; the third raises the fault alert.
  for (int i = 0; i < 2; ++i) {
    Add(r);
    EXPECT_EQ(AnalyseEvent(r, kAlertCommand), 0);
  }
  Add(r);
  EXPECT_EQ(AnalyseEvent(r, kAlertCommand), 1);
  EXPECT_NE(alrmsend.Calls().find("/T:Disk hardware error (SRN: 13110)\n/APP:SSA\n/PRI:0\n/TYPE:DSKFLT"),
            std::string::npos)
      << alrmsend.Calls();
}

// Only the new event's own device counts towards its findings: the records
// of other devices between its own, with the same sense data, change
// nothing; after an important finding of that device, less important records
// of it are not counted.
TEST_F(AlertsTest, AnEventsFindingsAreItsOwnDevicesAlone) {
  AlrmsendStandIn alrmsend(state.path());
  const LogRecord a = Rec(4, "0004AC00000100D", 0, {{20, 0x31}, {21, 0x10}});
  const LogRecord b = Rec(4, "0004AC00000200D", 0, {{20, 0x31}, {21, 0x10}});
  Add(a);
  for (int i = 0; i < 3; ++i) Add(b);
  EXPECT_EQ(AnalyseEvent(b, kAlertCommand), 1);  // b's third
  Add(a);
  EXPECT_EQ(AnalyseEvent(a, kAlertCommand), 0);  // a's second, among b's three
  Add(b);
  Add(a);
  EXPECT_EQ(AnalyseEvent(a, kAlertCommand), 1);  // a's third

  // A hardware error (priority 1) of a device found, its less important
  // device errors (priority 12) are no longer counted.
  const LogRecord hw = Rec(10, "S0000011       ", 0, {{0, 0x01}, {1, 0x23}, {2, 0x45}}, kT0 + 10);
  const LogRecord dev = Rec(8, "S0000011       ", 0, {{0, 0x01}, {1, 0x67}, {2, 0x89}}, kT0 + 20);
  // Two hardware-error records are enough for a finding here, unlike the three needed above.
  Add(hw);
  Add(hw);
  EXPECT_EQ(AnalyseEvent(hw, kAlertCommand), 1);
  for (int i = 0; i < 3; ++i) Add(dev);
  // Three records of priority 12 raise nothing now, because the device already has a priority 1
  // finding.
  EXPECT_EQ(AnalyseEvent(dev, kAlertCommand), 0);
}
