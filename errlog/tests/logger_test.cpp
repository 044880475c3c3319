// The worker with the simulated driver in-process: events in, records,
// analysis and alerts out, and every kind of request answered.
#include "errlog/logger.h"

#include "errlog/alerts.h"

#include <set>
#include <unistd.h>

#include "errlog/logclient.h"
#include "errlog/snmp.h"
#include "alrmsend.h"
#include "fixture.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"
#include "logreader.h"

using namespace errlogtest;
using namespace logclient;

namespace {

const char kHardware[] =
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200\n";

int g_exits = 0;

class LoggerTest : public ::testing::Test {
 protected:
  virtual const char* Hardware() const { return kHardware; }
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    std::string err;
    ASSERT_TRUE(engine.Load(Hardware(), err)) << err;
    app = state.path() + "/app";
    ASSERT_EQ(mkdir(app.c_str(), 0755), 0);
    testsupport::WriteFile(app + "/evnlog.nls", testsupport::ReadFile(std::string(ERRLOG_DATA) + "/evnlog.nls"));
    ASSERT_EQ(chdir(app.c_str()), 0);
    engine.WriteDeviceMap();
    SetTransportBuild(TransportBuild::Extended);
    InjectInit();
    g_exits = 0;
    SetLoggerExitHook([](int) { ++g_exits; });
  }
  void TearDown() override {
    WaitForPopups();
    SnmpResetForTest();
    ResetLoggerForTest();
    InjectTerm();
    SetTransportBuild(TransportBuild::Standard);
    SetLoggerExitHook(nullptr);
    if (chdir("/") != 0) {
    }
  }
  bool Start(const std::string& control) {
    testsupport::WriteFile(app + "/evnctrlf.txt", control);
    return LoggerStartup(nullptr, &wanted);
  }
  // Runs the worker over every item in the queue; false once it must end.
  bool Pump() {
    for (;;) {
      uint8_t item[kLoggerRequestSize] = {};
      uint8_t kind = 17;
      int32_t r = IPN_ReadEvent(kProxyNode, &wanted, &kind, 0, item);
      if (IpnClass(r) == 1 && IpnApp(r) == kIpnNoItemYet) return true;
      if (HandleLoggerItem(r, kind, item, &wanted) == kItemExit) return false;
    }
  }
  Reply AskLogger(uint8_t* rec, int32_t replyType) {
    return Ask(rec, replyType, [&] { Pump(); });
  }
  void Post(const std::string& event) { ASSERT_EQ(engine.Control("event " + event).substr(0, 2), "ok"); }
  std::vector<std::string> Records() { return logreader::Read(app + "/ssaevent.log").records; }

  testsupport::TempStateDir state;
  plat::ManualClock clock{kT0};
  plat::ScopedClock scoped{&clock};
  qvxsim::Engine engine;
  qvxsim::InProcessDriver driver{engine};
  std::string app;
  int32_t wanted = 0;
};

const std::string kControl = "Logfile = ssaevent.log    # x\nLogSize = 64    # x\n";

}  // namespace

TEST_F(LoggerTest, StartUpAsksAnEarlierInstanceToStopAndReadsBehindIt) {
  Post("adapter S0000011 type=10");  // 1: before the start, not read
  ASSERT_TRUE(Start(kControl));
  EXPECT_EQ(wanted, 3);
  qvxsim::QueueItem stop;
  ASSERT_EQ(engine.queue().Get(2, 16, stop), 0);
  EXPECT_EQ(stop.seq, 2);
  EXPECT_EQ(plat::LoadLE32(stop.data.data()), 0u);  // function 0, request id 0
  EXPECT_TRUE(Pump());
  EXPECT_TRUE(logreader::Read(app + "/ssaevent.log").ok);
  EXPECT_TRUE(Records().empty());

  // A later instance's stop request ends this one.
  uint8_t rec[kLoggerRequestSize];
  IPN_Reply(kProxyNode, NewRequest(rec, kFnStop, 0));
  EXPECT_FALSE(Pump());
}

TEST_F(LoggerTest, AdapterEventsBecomeLogRecords) {
  ASSERT_TRUE(Start(kControl));
  Post("disk 0004AC00000100D type=14 qual=1 len=200 d0=0102030405 d20=3110 d35=ee");
  Post("adapter S0000011 type=20");  // configuration complete: never logged
  engine.Control("event adapter S0000011 type=10 d0=013344");
  // A serial with a control character.
  uint8_t ev[64] = {};
  ev[0] = 0;
  ev[1] = 4;
  std::memcpy(ev + 4, "0004AC\x01""0000300D", 15);
  IPN_PostEvent(ev);
  ASSERT_TRUE(Pump());
  auto recs = Records();
  ASSERT_EQ(recs.size(), 3u);
  const auto& d = recs[0];
  EXPECT_EQ(d[0], 'C');
  EXPECT_EQ(plat::LoadLE32(d.data() + 4), kT0);
  EXPECT_EQ(d[8], 14);
  EXPECT_EQ(d[9], 1);
  EXPECT_EQ(d.substr(10, 15), "0004AC00000100D");
  EXPECT_EQ(static_cast<uint8_t>(d[25]), 1);
  EXPECT_EQ(static_cast<uint8_t>(d[28]), 0);  // device kind over data[3]
  EXPECT_EQ(static_cast<uint8_t>(d[25 + 20]), 0x31);
  EXPECT_EQ(d.substr(56, 4), std::string(4, '\0'));  // no enclosure known
  EXPECT_EQ(static_cast<uint8_t>(d[60]), 0xFF);
  EXPECT_EQ(recs[1].substr(10, 15), "S0000011       ");
  EXPECT_EQ(static_cast<uint8_t>(recs[1][28]), 1);
  EXPECT_EQ(recs[2].substr(10, 15), "Invalid S/N !  ");
}

TEST_F(LoggerTest, EveryRequestIsAnswered) {
  ASSERT_TRUE(Start(kControl));
  uint8_t rec[kLoggerRequestSize];
  Reply r = AskLogger(NewRequest(rec, kFnRunning, 11), kFnRunningReply);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes + 8), 4), "1.43");

  r = AskLogger(NewRequest(rec, kFnAnalyse, 12), kFnAnalyseReply);
  EXPECT_EQ(r.code, 9);  // empty log
  for (int i = 0; i < 3; ++i) Post("disk 0004AC00000100D type=4 d20=3110");
  std::string report = app + "/SSA1.tmp";
  NewRequest(rec, kFnAnalyse, 13);
  plat::StoreLE32(rec + kAnaType, 2);
  plat::StoreLE32(rec + kAnaTime, kT0 + 10);
  plat::StoreLE32(rec + kAnaHours, 24);
  std::strcpy(reinterpret_cast<char*>(rec + kAnaFile), report.c_str());
  r = AskLogger(rec, kFnAnalyseReply);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(testsupport::ReadFile(report), "01 Jan 2000 00:00:00|0004AC00000100D|Disk|DISK_ERR1|13110\n");
  std::memset(rec + kAnaFile, 'x', kItemDeliveredBytes - kAnaFile);  // no NUL inside the field
  plat::StoreLE32(rec + kReqId, 113);
  EXPECT_EQ(AskLogger(rec, kFnAnalyseReply).code, 10);

  NewRequest(rec, kFnView, 14);
  plat::StoreLE32(rec + kViewTime, kT0 + 10);
  std::strcpy(reinterpret_cast<char*>(rec + kViewFile), (app + "/SSA2.tmp").c_str());
  EXPECT_EQ(AskLogger(rec, kFnViewReply).code, 5);

  NewRequest(rec, kFnFix, 15);
  std::memcpy(rec + kFixSerial, "0004AC00000100D", 15);
  EXPECT_EQ(AskLogger(rec, kFnFixReply).code, 7);
  plat::StoreLE32(rec + kReqId, 115);
  EXPECT_EQ(AskLogger(rec, kFnFixReply).code, 8);

  NewRequest(rec, kFnReload, 16);
  std::strcpy(reinterpret_cast<char*>(rec + kReloadFile), (app + "/evnctrlf.txt").c_str());
  EXPECT_EQ(AskLogger(rec, kFnReloadReply).code, 13);
  testsupport::WriteFile(app + "/other.txt", kControl);
  std::strcpy(reinterpret_cast<char*>(rec + kReloadFile), (app + "/other.txt").c_str());
  plat::StoreLE32(rec + kReqId, 116);
  EXPECT_EQ(AskLogger(rec, kFnReloadReply).code, 10);  // only the logger's own control file

  EXPECT_EQ(AskLogger(NewRequest(rec, kFnLinkCheck, 17), kFnLinkCheckReply).code, 4);
  // Unknown function types are answered once, under their own type (the
  // logger does not answer its own answer again).
  for (int32_t fn : {99, -5}) {
    IPN_Reply(kProxyNode, NewRequest(rec, fn, 18));
    Pump();
    int replies = 0;
    for (auto& item : engine.queue().Items())
      if (static_cast<int32_t>(plat::LoadLE32(item.data.data())) == fn && plat::LoadLE32(item.data.data() + 8) == 4)
        ++replies;
    EXPECT_EQ(replies, 1) << fn;
  }
  EXPECT_EQ(AskLogger(NewRequest(rec, kFnClear, 20), kFnClearReply).code, 13);
  EXPECT_TRUE(Records().empty());

  // Replies are never answered: nothing comes back for them.
  int32_t before = engine.queue().Newest();
  IPN_Reply(kProxyNode, NewRequest(rec, kFnViewReply, 21));
  Pump();
  EXPECT_EQ(engine.queue().Newest(), before + 1);
}

TEST_F(LoggerTest, LostItemsLeaveAMarkAndTheDeliveredEventIsStillLoggedSoItIsNotLostToo) {
  ASSERT_TRUE(Start(kControl));
  Post("disk 0004AC00000100D type=4");
  Post("disk 0004AC00000200D type=4");
  engine.Control("fault queue-overflow count=1");
  ASSERT_TRUE(Pump());
  auto recs = Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0][0], 'L');
  EXPECT_EQ(recs[0][8], 0);
  EXPECT_EQ(recs[1].substr(10, 15), "0004AC00000200D");
}

TEST_F(LoggerTest, AFailingQueueReadEndsTheLoggerWithABox) {
  ASSERT_TRUE(Start(kControl));
  engine.Control("fault get-event-fails count=1");
  EXPECT_FALSE(Pump());
  std::string journal = testsupport::ReadFile(plat::MessageBoxJournal());
  EXPECT_NE(journal.find("Adapter transaction error (DSB -8), Invalid Node !\\nCheck if the QVX SSA driver is "
                         "running.\\n\\nThe SSA Event Logger ends."),
            std::string::npos)
      << journal;
}

TEST_F(LoggerTest, PopupPatternsAlertOrNotifyTheAdapter) {
  AlrmsendStandIn alrmsend(state.path());
  ASSERT_TRUE(Start(kControl + "Vantrel\nPOPUP  DISK_ERR1  1???? 2\n"));
  Post("disk 0004AC00000100D type=4 d20=3110");
  ASSERT_TRUE(Pump());
  EXPECT_EQ(alrmsend.Calls(),
            "/T:Disk hardware error (SRN: 13110)\n/APP:SSA\n/PRI:2\n/TYPE:DSKWRN\n/ATYPE:0004\n");
  ResetLoggerForTest();

  // Without an alert keyword a match makes the reporting adapter hear of it.
  ASSERT_TRUE(Start(kControl + "POPUP  SSA_HDW_ERROR  1????\n"));
  Post("adapter S0000012 type=10 d0=113344");
  Post("adapter S0000012 type=10 d0=123344");  // no pattern matches
  ASSERT_TRUE(Pump());
  EXPECT_EQ(engine.notified()["A2"], 1u);
}

TEST_F(LoggerTest, TheHourlyPassRunsOnceAnHour) {
  ASSERT_TRUE(Start(kControl));
  auto healthChecks = [&] {
    int n = 0;
    for (auto& t : engine.Trace())
      if (t.cls == 2 && t.command == 30 && t.service == 1) ++n;
    return n;
  };
  // Nodes 0 to 47; no port reports node 0, so the transport answers that
  // one itself and 47 reach the driver.
  LoggerHourlyPass();
  EXPECT_EQ(healthChecks(), 47);
  clock.Advance(3599 * 1000);
  LoggerHourlyPass();
  EXPECT_EQ(healthChecks(), 47);
  clock.Advance(1000);
  LoggerHourlyPass();
  EXPECT_EQ(healthChecks(), 94);
}

// A damaged log is kept as it is under another name, and the events go to a
// new log: never into the damaged one, where an append would write over
// records it holds.
TEST_F(LoggerTest, ADamagedLogIsSetAsideAndANewOneStarted) {
  const struct {
    const char* what;
    logreader::Layout log;
  } cases[] = {
      {"a header that promises a record that is not there", {{88, 16, 16, 88}, {}, 16}},
      // The newest record at 88 lies before the record at 160 that the chain
      // holds as older, and the next record would go on that one.
      {"a chain out of the records' order", {{232, 16, 88, 160}, {16, 160, 88}, 232}},
      {"a record at the high-water mark", {{160, 88, 16, 88}, {88, 160, 16}, 232}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLoggerForTest();
    std::remove((app + "/ssaevent.err").c_str());
    c.log.Write(app + "/ssaevent.log");
    const std::string damaged = testsupport::ReadFile(app + "/ssaevent.log");
    ASSERT_TRUE(Start(kControl));
    EXPECT_EQ(testsupport::ReadFile(app + "/ssaevent.err"), damaged);
    Post("disk 0004AC00000100D type=4 d20=3110");
    ASSERT_TRUE(Pump());
    const auto log = logreader::Read(app + "/ssaevent.log");
    ASSERT_TRUE(log.ok) << log.why;
    EXPECT_EQ(log.records.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(app + "/ssaevent.err"), damaged);
    WaitForPopups();
    EXPECT_NE(testsupport::ReadFile(plat::MessageBoxJournal()).find("The damaged event log was kept"),
              std::string::npos);
  }
}

// While the log cannot take records, the first one lost has the log error's
// box and the others are counted: the count is told once an hour while the
// loss lasts and, for what is left, when the logger ends.
TEST_F(LoggerTest, LostRecordsAreCountedAndToldHourlyAndAtTheEnd) {
  testsupport::SmallFileSystem fs(64);
  if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
  testsupport::WriteFile(fs.path() + "/evnlog.nls", testsupport::ReadFile(app + "/evnlog.nls"));
  ASSERT_EQ(chdir(fs.path().c_str()), 0);
  app = fs.path();
  ASSERT_TRUE(Start(kControl));
  const std::string event = "disk 0004AC00000100D type=4 d20=3110";
  Post(event);
  ASSERT_TRUE(Pump());
  ASSERT_EQ(Records().size(), 1u);
  ASSERT_TRUE(fs.Fill());
  // The log's last block takes a few more records; the rest are lost.
  for (int i = 0; i < 100; ++i) Post(event);
  ASSERT_TRUE(Pump());
  const size_t lost = 101 - Records().size();
  ASSERT_GE(lost, 2u);
  auto boxes = [] {
    WaitForPopups();
    std::vector<std::string> lines;
    std::string journal = testsupport::ReadFile(plat::MessageBoxJournal());
    for (size_t at = 0, end; (end = journal.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(journal.substr(at, end - at));
    return lines;
  };
  const std::string reason = ": Event log file error: No space left on device";
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("01 Jan 2000 00:00:00\\nEvent log file error: No space left on device"),
            std::string::npos)
      << boxes()[0];

  clock.Advance(1800 * 1000);
  Post(event);
  ASSERT_TRUE(Pump());
  EXPECT_EQ(boxes().size(), 1u);
  clock.Advance(1800 * 1000);
  Post(event);
  ASSERT_TRUE(Pump());
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_NE(boxes()[1].find("01 Jan 2000 01:00:00\\n" + std::to_string(lost + 1) +
                            " records lost since 01 Jan 2000 00:00:00" + reason),
            std::string::npos)
      << boxes()[1];

  clock.Advance(600 * 1000);
  Post(event);
  Post(event);
  ASSERT_TRUE(Pump());
  EXPECT_EQ(boxes().size(), 2u);
  TellLostRecordsAtEnd();
  TellLostRecordsAtEnd();
  ASSERT_EQ(boxes().size(), 3u);
  EXPECT_NE(boxes()[2].find("2 records lost since 01 Jan 2000 01:10:00" + reason), std::string::npos) << boxes()[2];
}

TEST_F(LoggerTest, StartFailuresEndTheLogger) {
  EXPECT_FALSE(Start("Logfile = ssaevent.log\n"));  // no size
  EXPECT_EQ(g_exits, 1);
  EXPECT_NE(testsupport::ReadFile(plat::MessageBoxJournal()).find("No log size given"), std::string::npos);
  std::remove((app + "/evnlog.nls").c_str());
  EXPECT_FALSE(Start(kControl));
  EXPECT_EQ(g_exits, 2);
  EXPECT_NE(testsupport::ReadFile(plat::MessageBoxJournal()).find("NLS file error, file name: evnlog.nls"),
            std::string::npos);
}

namespace {

// Two enclosures on node 11's loop: D1 (slot 1) and D2 (slot 5) of DRW1 and
// D4 (slot 16) of DRW2 offer enclosure services, D3 (slot 2) does not.
const char kEnclosures[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "enclosure E1 id=DRW1 eli=0004ACE000000001\n"
    "enclosure E2 id=DRW2 eli=0004ACE000000002\n"
    "disk D1 loop=L1 uid=0000ACD000000100 enclosure=E1 slot=1 ses=1\n"
    "disk D2 loop=L1 uid=0000ACD000000200 enclosure=E1 slot=5 ses=1\n"
    "disk D3 loop=L1 uid=0000ACD000000300 enclosure=E1 slot=2\n"
    "disk D4 loop=L1 uid=0000ACD000000400 enclosure=E2 slot=16 ses=1\n";

class EnclosureLoggerTest : public LoggerTest {
 protected:
  const char* Hardware() const override { return kEnclosures; }
  // How many SES page reads the simulator answered since the last call.
  size_t PageReads() {
    size_t n = 0;
    for (const auto& t : engine.Trace()) n += t.cls == 2 && t.command == 59 && t.service == 16;
    engine.ClearTrace();
    return n;
  }
  std::string Serial(int disk) { return "ACD000000" + std::to_string(disk) + "0000D"; }
};

}  // namespace

TEST_F(EnclosureLoggerTest, DiskEventsCarryTheirEnclosureAndSlot) {
  ASSERT_TRUE(Start(kControl));
  for (int disk : {1, 2, 3, 4}) Post("disk " + Serial(disk) + " type=4 d20=3110");
  ASSERT_TRUE(Pump());
  auto recs = Records();
  ASSERT_EQ(recs.size(), 4u);
  const struct {
    const char* id;
    uint8_t slot;
  } want[] = {{"DRW1", 1}, {"DRW1", 5}, {"\0\0\0\0", 0xFF}, {"DRW2", 16}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(recs[i].substr(56, 4), std::string(want[i].id, 4)) << i;
    EXPECT_EQ(static_cast<uint8_t>(recs[i][60]), want[i].slot) << i;
  }
  // The map was read for the first event and used as it was for the others;
  // after 300 seconds the next disk event reads it again.
  EXPECT_EQ(PageReads(), 6u);  // pages 1 and 2 of each disk with enclosure services
  Post("disk " + Serial(1) + " type=4 d20=3110");
  ASSERT_TRUE(Pump());
  EXPECT_EQ(PageReads(), 0u);
  clock.Advance(301 * 1000);
  Post("disk " + Serial(1) + " type=4 d20=3110");
  ASSERT_TRUE(Pump());
  EXPECT_EQ(PageReads(), 6u);
}

TEST_F(EnclosureLoggerTest, AFanFaultIsLoggedOnceWithItsAlert) {
  AlrmsendStandIn alrmsend(state.path());
  ASSERT_TRUE(Start(kControl + "Vantrel\n"));
  // The fault queues the adapter's enclosure event.
  ASSERT_EQ(engine.Control("fault fan enclosure=E1 n=2").substr(0, 2), "ok");
  ASSERT_TRUE(Pump());
  auto recs = Records();
  ASSERT_EQ(recs.size(), 1u);  // the fault, not the adapter's event
  const std::string& r = recs[0];
  EXPECT_EQ(r[0], 'C');
  EXPECT_EQ(r[8], 22);
  EXPECT_EQ(r.substr(10, 15), "DRW1           ");
  EXPECT_EQ(r.substr(25, 4), std::string("\x08\x02\x32\x02", 4));  // fan 2; device kind 2 over data[3]
  EXPECT_EQ(r.substr(29, 8), std::string("\x00\x04\xAC\xE0\x00\x00\x00\x01", 8));
  EXPECT_EQ(r.substr(38, 8), "S0000011");
  ASSERT_TRUE(testsupport::WaitFor([&] { return alrmsend.Calls().find("SRN: 80232") != std::string::npos; }))
      << alrmsend.Calls();
  EXPECT_NE(alrmsend.Calls().find("/TYPE:DEVFLT"), std::string::npos) << alrmsend.Calls();

  // The adapter's event itself is in no record, and raises no alert of its
  // own.
  EXPECT_EQ(alrmsend.Calls().find("300C0"), std::string::npos) << alrmsend.Calls();

  // The same enclosure again within 2 seconds: its faults were logged, and
  // the adapter's event is not filed a second time as a plain event, nor
  // alerted; later the faults are logged again.
  Post("adapter S0000011 type=10 d0=0300c0");
  ASSERT_TRUE(Pump());
  recs = Records();
  ASSERT_EQ(recs.size(), 1u) << recs.back().substr(10, 15);
  EXPECT_EQ(alrmsend.Calls().find("300C0"), std::string::npos) << alrmsend.Calls();
  clock.Advance(3000);
  Post("adapter S0000011 type=10 d0=0300c0");
  ASSERT_TRUE(Pump());
  recs = Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].substr(10, 4), "DRW1");
}

TEST_F(EnclosureLoggerTest, EnclosureEventsWithoutFaultsOrAlertFlags) {
  ASSERT_TRUE(Start(kControl));
  // No fault in the status page: the adapter's event is logged as it is.
  Post("adapter S0000011 type=10 d0=0300c0");
  ASSERT_TRUE(Pump());
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].substr(10, 8), "S0000011");
  // Without an alert flag the adapter that reported is told instead
  // (3/9/1): for the fault, in place of the alert it would have; its event,
  // logged as the fault, is not told of again.
  const uint32_t told = engine.notified()["A1"];
  ASSERT_EQ(engine.Control("fault controller enclosure=E2").substr(0, 2), "ok");
  ASSERT_TRUE(Pump());
  auto recs = Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1][8], 22);
  EXPECT_EQ(recs[1].substr(10, 4), "DRW2");
  EXPECT_EQ(static_cast<uint8_t>(recs[1][27]), 0x10);
  EXPECT_EQ(engine.notified()["A1"], told + 1);
  // Later, a temperature over the high critical threshold in the other
  // enclosure: every enclosure of the adapter is read again, and the
  // temperature is of the other event type.
  clock.Advance(3000);
  ASSERT_EQ(engine.Control("fault temperature enclosure=E1").substr(0, 2), "ok");
  ASSERT_TRUE(Pump());
  recs = Records();
  std::set<std::string> logged;
  for (size_t i = 2; i < recs.size(); ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%.4s %d %02X", recs[i].c_str() + 10, recs[i][8], static_cast<uint8_t>(recs[i][27]));
    logged.insert(line);
  }
  EXPECT_EQ(logged.count("DRW2 22 10"), 1u);
  EXPECT_EQ(logged.count("DRW1 23 51"), 1u);  // over the high critical threshold
  for (const std::string& l : logged) {
    if (l.rfind("DRW1", 0) == 0) {
      EXPECT_EQ(l.substr(5, 4), "23 5") << l;
    }
  }
}
