// storelog as a service of the stand-in, beside the simulator daemon: events
// posted with the control command end up in the log, in the analysis with
// their SRN, and as alerts; STOP ends it in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errlog/logclient.h"
#include "alrmsend.h"
#include "logreader.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "platform/unixsock.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"

using namespace errlogtest;
using namespace logclient;

namespace {

const char kHardware[] =
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200\n";
const char kService[] = "DOZIzuDiroru";
const char kParameters[] = "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters";

class StorelogTest : public ::testing::Test {
 protected:
  virtual const char* Hardware() const { return kHardware; }
  void SetUp() override {
    ASSERT_TRUE(sim.Start(Hardware())) << sim.log();
    app = state.path() + "/app";
    mkdir(app.c_str(), 0755);
    testsupport::WriteFile(app + "/evnlog.nls", testsupport::ReadFile(std::string(ERRLOG_DATA) + "/evnlog.nls"));
    // A stand-in alert command that records what it got; the service
    // inherits the PATH it is on.
    alrmsend = std::make_unique<AlrmsendStandIn>(state.path());
    mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
    svc = plat::CreateService(mgr, kService, "SSA Event Logger", plat::SERVICE_ALL_ACCESS, plat::SERVICE_DEMAND_START,
                              STORELOG_PATH);
    ASSERT_NE(svc, nullptr);
    InjectInit();
  }
  void TearDown() override {
    plat::ServiceStatus st;
    plat::ControlService(svc, plat::SERVICE_CONTROL_STOP, &st);
    WaitState(plat::SERVICE_STOPPED);
    plat::CloseServiceHandle(svc);
    plat::CloseServiceHandle(mgr);
    InjectTerm();
    alrmsend.reset();
    unsetenv("PFA_FILENAME");
  }
  void SetParameters(bool withAppDirectory = true) {
    plat::RegKey k;
    ASSERT_EQ(plat::RegKey::Create(kParameters, k), 0);
    if (withAppDirectory) k.SetString("AppDirectory", app);
  }
  bool WaitState(uint32_t state, int ms = 20000) {
    return testsupport::WaitFor(
        [&] {
          plat::ServiceStatus st;
          return plat::QueryServiceStatus(svc, &st) && st.currentState == state;
        },
        ms);
  }
  plat::ServiceStatus Status() {
    plat::ServiceStatus st;
    plat::QueryServiceStatus(svc, &st);
    return st;
  }
  Reply AskLogger(uint8_t* rec, int32_t replyType) {
    return Ask(rec, replyType, [] {});
  }
  std::string Output() { return testsupport::ReadFile(plat::StatePath("services/DOZIzuDiroru/output.log")); }

  testsupport::TempStateDir state;
  qvxsim::testing::SimDaemon sim;
  plat::ScHandle mgr = nullptr, svc = nullptr;
  std::string app;
  std::unique_ptr<AlrmsendStandIn> alrmsend;
};

}  // namespace

TEST_F(StorelogTest, EventsInRecordsAnalysisAndAlertsOut) {
  testsupport::WriteFile(app + "/evnctrlf.txt",
                         "Logfile = ssaevent.log    # log\nLogSize = 64    # KB\nVantrel\nSNMP\n"
                         "POPUP  SSA_HDW_ERROR  1????\n");
  setenv("PFA_FILENAME", (app + "/pfa.txt").c_str(), 1);
  SetParameters();
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output();
  plat::ServiceStatus st = Status();
  EXPECT_EQ(st.controlsAccepted, plat::SERVICE_ACCEPT_STOP);
  EXPECT_EQ(st.checkPoint, 2u);

  uint8_t rec[kLoggerRequestSize];
  Reply r = AskLogger(NewRequest(rec, kFnRunning, 1), kFnRunningReply);
  ASSERT_TRUE(r.ok) << Output();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.bytes + 8), 4), "1.43");

  // The SNMP sub-agent connects.
  int snmp = -1;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    snmp = plat::ConnectUnix(plat::StatePath("pipe/SsaSnmpPipe"), SOCK_SEQPACKET);
    return snmp >= 0;
  }));

  // A disk reports the same sense data three times, the third time with
  // the predictive-failure mark; and an adapter reports a hardware error.
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(sim.Control("event disk 0004AC00000100D type=4 d20=3110").empty());
  ASSERT_FALSE(sim.Control("event disk 0004AC00000100D type=4 d2=01 d12=5d00 d20=3110").empty());
  ASSERT_FALSE(sim.Control("event adapter S0000011 type=10 d0=213344").empty());
  std::string log = app + "/ssaevent.log";
  ASSERT_TRUE(testsupport::WaitFor([&] { return logreader::Read(log).records.size() == 4; }, 20000)) << Output();
  auto records = logreader::Read(log);
  ASSERT_TRUE(records.ok) << records.why;
  EXPECT_EQ(records.records[0].substr(10, 15), "0004AC00000100D");
  EXPECT_EQ(records.records[3].substr(10, 15), "S0000011       ");

  // The third disk record is a finding: a fault alert through the command
  // and the pipe. The adapter event matches no finding yet but its POPUP
  // pattern: a warning.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    return alrmsend->Calls().find("/TYPE:DEVWRN") != std::string::npos;
  }));
  std::string args = alrmsend->Calls();
  EXPECT_NE(args.find("/T:Disk hardware error (SRN: 13110)\n/APP:SSA\n/PRI:0\n/TYPE:DSKFLT\n/ATYPE:0004\n"),
            std::string::npos)
      << args;
  EXPECT_NE(args.find("/T:SSA adapter hardware error (SRN: 13344)\n/APP:SSA\n/PRI:7\n/TYPE:DEVWRN\n/ATYPE:000A\n"),
            std::string::npos)
      << args;
  char text[600] = {};
  ssize_t n = recv(snmp, text, sizeof text, 0);
  EXPECT_EQ(std::string(text, n > 0 ? static_cast<size_t>(n) : 0), std::string("Disk hardware error (SRN: 13110)") + '\0');
  close(snmp);
  EXPECT_NE(testsupport::ReadFile(app + "/pfa.txt").find("0004AC00000100D "), std::string::npos);

  // The analysis request finds the disk's SRN.
  std::string report = app + "/SSA42.tmp";
  NewRequest(rec, kFnAnalyse, 2);
  plat::StoreLE32(rec + kAnaType, 2);
  plat::StoreLE32(rec + kAnaTime, static_cast<uint32_t>(time(nullptr)) + 60);
  plat::StoreLE32(rec + kAnaHours, 24);
  std::strcpy(reinterpret_cast<char*>(rec + kAnaFile), report.c_str());
  r = AskLogger(rec, kFnAnalyseReply);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(testsupport::ReadFile(report).find("|0004AC00000100D|Disk|DISK_ERR1|13110\n"), std::string::npos)
      << testsupport::ReadFile(report);

  // STOP: the worker finishes and the service reports its way down.
  ASSERT_TRUE(plat::ControlService(svc, plat::SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(WaitState(plat::SERVICE_STOPPED));
  EXPECT_EQ(Status().win32ExitCode, 0u);
  EXPECT_TRUE(logreader::Read(log).ok);
}

TEST_F(StorelogTest, AStartWithoutItsParametersFails) {
  SetParameters(false);
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(testsupport::WaitFor([&] { return Status().win32ExitCode == plat::kErrServiceSpecificError; }))
      << Output();
  EXPECT_EQ(Status().serviceSpecificExitCode, static_cast<uint32_t>(plat::kErrFileNotFound));
  EXPECT_TRUE(WaitState(plat::SERVICE_STOPPED));
}

TEST_F(StorelogTest, AStopRequestFromAClientEndsTheLogger) {
  testsupport::WriteFile(app + "/evnctrlf.txt", "Logfile = ssaevent.log\nLogSize = 64\n");
  SetParameters();
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING));
  uint8_t rec[kLoggerRequestSize];
  ASSERT_TRUE(AskLogger(NewRequest(rec, kFnRunning, 7), kFnRunningReply).ok);
  IPN_Reply(kProxyNode, NewRequest(rec, kFnStop, 8));
  EXPECT_TRUE(WaitState(plat::SERVICE_STOPPED));
}

// The driver goes (the simulator stops): the logger says so in its box,
// stops with its status saying why, and svctool's way of starting it works
// again once the driver is back.
TEST_F(StorelogTest, WhenTheDriverGoesItStopsSayingWhyAndStartsAgain) {
  testsupport::WriteFile(app + "/evnctrlf.txt", "Logfile = ssaevent.log\nLogSize = 64\n");
  SetParameters();
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output();
  sim.Stop();
  ASSERT_TRUE(WaitState(plat::SERVICE_STOPPED)) << Output();
  const plat::ServiceStatus st = Status();
  EXPECT_EQ(st.win32ExitCode, static_cast<uint32_t>(plat::kErrServiceSpecificError));
  EXPECT_NE(st.serviceSpecificExitCode, 0u);
  const std::string boxes = testsupport::ReadFile(plat::MessageBoxJournal());
  EXPECT_NE(boxes.find("Adapter transaction error (DSB -3)!"), std::string::npos) << boxes;
  const std::vector<plat::ServiceStatus> reports = plat::ServiceStatusLog(kService);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().currentState, plat::SERVICE_STOPPED);

  ASSERT_TRUE(sim.Restart()) << sim.log();
  InjectTerm();  // this test's own ports, as a client started now opens them
  InjectInit();
  ASSERT_TRUE(plat::StartService(svc)) << plat::LastError();
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output();
  EXPECT_EQ(Status().win32ExitCode, 0u);
  uint8_t rec[kLoggerRequestSize];
  EXPECT_TRUE(AskLogger(NewRequest(rec, kFnRunning, 9), kFnRunningReply).ok);
  // A stop request from a client ends it without an error.
  IPN_Reply(kProxyNode, NewRequest(rec, kFnStop, 10));
  ASSERT_TRUE(WaitState(plat::SERVICE_STOPPED));
  EXPECT_EQ(Status().win32ExitCode, 0u);
  EXPECT_EQ(plat::ServiceStatusLog(kService).back().currentState, plat::SERVICE_STOPPED);
}

TEST_F(StorelogTest, ParametersMayFillTheirWhole256Bytes) {
  // A working directory and a control-file name of 255 characters each,
  // which take all 256 bytes with their NUL.
  std::string dir = state.path() + "/";
  dir += std::string(255 - dir.size(), 'd');
  ASSERT_EQ(dir.size(), 255u);
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string control = std::string(251, 'c') + ".txt";
  testsupport::WriteFile(dir + "/" + control, "Logfile = ssaevent.log\nLogSize = 64\n");
  testsupport::WriteFile(dir + "/evnlog.nls", testsupport::ReadFile(std::string(ERRLOG_DATA) + "/evnlog.nls"));
  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Create(kParameters, k), 0);
  ASSERT_EQ(k.SetString("AppDirectory", dir), 0);
  ASSERT_EQ(k.SetString("CtrlFilePathName", control), 0);
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output() << Status().serviceSpecificExitCode;
  uint8_t rec[kLoggerRequestSize];
  ASSERT_TRUE(AskLogger(NewRequest(rec, kFnRunning, 3), kFnRunningReply).ok);
  EXPECT_EQ(access((dir + "/ssaevent.log").c_str(), F_OK), 0);
}

namespace {

struct CtlRun {
  int status;
  std::string text;  // standard output and error
};

CtlRun Storelogctl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {STORELOGCTL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  CtlRun r;
  r.status = testsupport::RunProgram(argv, &r.text, true);
  return r;
}

}  // namespace

// storelogctl says what the logger answered, in words, and fails when the
// logger refused. The logger takes a while to notice each request, so the
// requests of a step go together.
// On a full disk the analysis report, the view and the predictive-failure
// file are each left as they were, never written in part: the report and the
// view are answered as failed (10), the lost failure report is shown in a
// box. With room again the same requests write them whole.
TEST_F(StorelogTest, AFullDiskLeavesEveryFileItWouldRewriteAsItWas) {
  testsupport::SmallFileSystem fs(256);
  if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
  testsupport::WriteFile(app + "/evnctrlf.txt", "Logfile = ssaevent.log\nLogSize = 64\n");
  // A predictive-failure file of other disks, just short of a whole block,
  // so that one more line needs a block more.
  const std::string pfa = fs.path() + "/pfa.txt";
  std::string lines;
  for (int i = 0; lines.size() + 26 <= 4090; ++i) {
    char line[48];
    std::snprintf(line, sizeof line, "0004AC0009%04dD 100 100 1\n", i % 10000);
    lines += line;
  }
  ASSERT_TRUE(testsupport::WriteFile(pfa, lines));
  const std::string report = fs.path() + "/report.txt", view = fs.path() + "/view.txt";
  ASSERT_TRUE(testsupport::WriteFile(report, "an earlier report\n"));
  ASSERT_TRUE(testsupport::WriteFile(view, "an earlier view\n"));
  setenv("PFA_FILENAME", pfa.c_str(), 1);
  SetParameters();
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output();
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(sim.Control("event disk 0004AC00000100D type=4 d20=3110").empty());
  ASSERT_TRUE(testsupport::WaitFor([&] { return logreader::Read(app + "/ssaevent.log").records.size() == 3; }, 20000));
  ASSERT_TRUE(fs.Fill());

  ASSERT_FALSE(sim.Control("event disk 0004AC00000100D type=4 d2=01 d12=5d00 d20=3110").empty());
  ASSERT_TRUE(testsupport::WaitFor(
      [&] {
        return testsupport::ReadFile(plat::MessageBoxJournal())
                   .find("the predictive failure report of disk 0004AC00000100D could not be recorded") !=
               std::string::npos;
      },
      20000))
      << testsupport::ReadFile(plat::MessageBoxJournal());
  auto ask = [&](int32_t fn, int32_t replyType, const std::string& file) {
    uint8_t rec[kLoggerRequestSize];
    NewRequest(rec, fn, static_cast<uint32_t>(fn) + 100);
    if (fn == kFnAnalyse) {
      plat::StoreLE32(rec + kAnaType, 2);
      plat::StoreLE32(rec + kAnaTime, static_cast<uint32_t>(time(nullptr)) + 60);
      plat::StoreLE32(rec + kAnaHours, 24);
      std::strcpy(reinterpret_cast<char*>(rec + kAnaFile), file.c_str());
    } else {
      plat::StoreLE32(rec + kViewTime, static_cast<uint32_t>(time(nullptr)) + 60);
      std::strcpy(reinterpret_cast<char*>(rec + kViewFile), file.c_str());
    }
    Reply r = AskLogger(rec, replyType);
    EXPECT_TRUE(r.ok);
    return r.code;
  };
  EXPECT_EQ(ask(kFnAnalyse, kFnAnalyseReply, report), 10);
  EXPECT_EQ(ask(kFnView, kFnViewReply, view), 10);
  EXPECT_EQ(testsupport::ReadFile(report), "an earlier report\n");
  EXPECT_EQ(testsupport::ReadFile(view), "an earlier view\n");
  EXPECT_EQ(testsupport::ReadFile(pfa), lines);
  // storelogctl, run in the full directory, names the file it asked for and
  // the system's error, and leaves nothing behind.
  {
    char* here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(fs.path().c_str()), 0);
    CtlRun viewRun, analyseRun;
    std::thread viewThread([&] { viewRun = Storelogctl({"view"}); });
    std::thread analyseThread([&] { analyseRun = Storelogctl({"analyse"}); });
    viewThread.join();
    analyseThread.join();
    EXPECT_EQ(chdir(here), 0);
    std::free(here);
    const struct {
      const CtlRun& run;
      const char* said;
    } runs[] = {{viewRun, "view file"}, {analyseRun, "report file"}};
    for (const auto& r : runs) {
      EXPECT_EQ(r.run.status, 1) << r.run.text;
      const std::string said = "storelogctl: the event logger could not do it\nstorelogctl: the " +
                               std::string(r.said) + " " + fs.path() + "/SSA";
      EXPECT_EQ(r.run.text.rfind(said, 0), 0u) << r.run.text;
      EXPECT_NE(r.run.text.find(".tmp cannot be written: No space left on device\n"), std::string::npos) << r.run.text;
    }
    std::string left;
    EXPECT_EQ(testsupport::RunProgram({"/usr/bin/find", fs.path(), "-name", "SSA*"}, &left), 0);
    EXPECT_EQ(left, "");
  }

  fs.Unfill();
  EXPECT_EQ(ask(kFnAnalyse, kFnAnalyseReply, report), 1);
  EXPECT_EQ(ask(kFnView, kFnViewReply, view), 5);
  EXPECT_NE(testsupport::ReadFile(report).find("|0004AC00000100D|Disk|DISK_ERR1|13110\n"), std::string::npos);
  EXPECT_NE(testsupport::ReadFile(view).find("0004AC00000100D"), std::string::npos);
}

// With the log's disk full, the first record lost shows the log's error in a
// box and the ones lost after it are counted, not each shown: the count
// comes in one box once the log takes records again, so the journal of
// boxes stays small and still tells every loss.
TEST_F(StorelogTest, RecordsLostOnAFullDiskAreToldOnceThenCounted) {
  testsupport::SmallFileSystem fs(256);
  if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
  app = fs.path() + "/app";
  ASSERT_EQ(mkdir(app.c_str(), 0755), 0);
  testsupport::WriteFile(app + "/evnlog.nls", testsupport::ReadFile(std::string(ERRLOG_DATA) + "/evnlog.nls"));
  testsupport::WriteFile(app + "/evnctrlf.txt", "Logfile = ssaevent.log\nLogSize = 64\n");
  SetParameters();
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output();
  const std::string event = "event disk 0004AC00000100D type=4 d20=3110";
  ASSERT_FALSE(sim.Control(event).empty());
  ASSERT_TRUE(testsupport::WaitFor([&] { return logreader::Read(app + "/ssaevent.log").records.size() == 1; }, 20000));
  ASSERT_TRUE(fs.Fill());

  // The log's last block still has room for a few records; the rest are lost.
  const size_t posted = 200;
  for (size_t i = 0; i < posted; ++i) ASSERT_FALSE(sim.Control(event).empty());
  uint8_t rec[kLoggerRequestSize];
  ASSERT_TRUE(AskLogger(NewRequest(rec, kFnRunning, 7), kFnRunningReply).ok);
  const size_t logged = logreader::Read(app + "/ssaevent.log").records.size() - 1;
  ASSERT_LT(logged, posted - 2);
  const size_t lost = posted - logged;
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  const std::string error = "Event log file error: No space left on device";
  ASSERT_TRUE(testsupport::WaitFor([&] { return count(testsupport::ReadFile(plat::MessageBoxJournal()), error) > 0; }));
  std::string journal = testsupport::ReadFile(plat::MessageBoxJournal());
  EXPECT_EQ(count(journal, error), 1u) << journal;
  EXPECT_EQ(count(journal, "records lost since"), 0u) << journal;

  // With room again the next record is logged and the count told.
  fs.Unfill();
  ASSERT_FALSE(sim.Control(event).empty());
  ASSERT_TRUE(AskLogger(NewRequest(rec, kFnRunning, 8), kFnRunningReply).ok);
  EXPECT_EQ(logreader::Read(app + "/ssaevent.log").records.size(), logged + 2);
  const std::string told = std::to_string(lost - 1) + " records lost since ";
  ASSERT_TRUE(testsupport::WaitFor([&] { return count(testsupport::ReadFile(plat::MessageBoxJournal()), told) > 0; }))
      << testsupport::ReadFile(plat::MessageBoxJournal());
  journal = testsupport::ReadFile(plat::MessageBoxJournal());
  EXPECT_NE(journal.find(told), std::string::npos);
  EXPECT_NE(journal.find(": " + error + "\n"), std::string::npos) << journal;
  EXPECT_EQ(count(journal, "\n"), 2u) << journal;
}

TEST_F(StorelogTest, StorelogctlSaysWhatTheLoggerAnswered) {
  const std::string ctrl = app + "/evnctrlf.txt";
  const std::string good = "Logfile = ssaevent.log\nLogSize = 64\n";
  testsupport::WriteFile(ctrl, good);
  SetParameters();
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output();

  struct Step {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  auto runTogether = [](const std::vector<Step>& steps) {
    std::vector<CtlRun> runs(steps.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < steps.size(); ++i)
      threads.emplace_back([&, i] { runs[i] = Storelogctl(steps[i].args); });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(runs[i].status, steps[i].status) << steps[i].args[0] << ": " << runs[i].text;
      EXPECT_NE(runs[i].text.find(steps[i].says), std::string::npos) << steps[i].args[0] << ": " << runs[i].text;
    }
  };
  runTogether({
      {{"running"}, 0, "the event logger runs, version 1.43\n"},
      {{"view"}, 0, "log is empty\n"},
  });

  ASSERT_FALSE(sim.Control("event disk 0004AC00000100D type=4 d20=3110").empty());
  ASSERT_TRUE(testsupport::WaitFor([&] { return logreader::Read(app + "/ssaevent.log").records.size() == 1; }));
  // A control file with an error: the reload is refused, and where the
  // error is is said.
  testsupport::WriteFile(ctrl, "Logfile = ssaevent.log\nLogSize = sixty\n");
  runTogether({
      {{"fix", "0004AC00000100D"}, 0, "records marked fixed for 0004AC00000100D\n"},
      {{"fix", "0004AC00000999D"}, 0, "no record to mark fixed for 0004AC00000999D\n"},
      {{"linkcheck"}, 0, "link-speed check started\n"},
      {{"reload", ctrl}, 1, "could not do it\nstorelogctl: the control file " + ctrl + " has an error at line 2, column"},
  });

  testsupport::WriteFile(ctrl, good);
  runTogether({
      {{"clear"}, 0, "log cleared\n"},
      {{"reload", ctrl}, 0, "control file reloaded\n"},
  });
}

TEST(StorelogctlTest, RequestsItCannotSendAreRefusedBeforeAsking) {
  testsupport::TempStateDir state;
  // A working directory whose report file name would not fit the request.
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  const std::string deep = state.path() + "/" + std::string(50, 'd') + "/" + std::string(50, 'e');
  ASSERT_TRUE(plat::MakeDirs(deep));
  ASSERT_EQ(chdir(deep.c_str()), 0);
  CtlRun view = Storelogctl({"view"});
  CtlRun analyse = Storelogctl({"analyse"});
  ASSERT_EQ(chdir(here), 0);
  std::free(here);
  EXPECT_EQ(view.status, 2);
  EXPECT_NE(view.text.find("a request carries at most 111: run it from a directory with a shorter path"),
            std::string::npos)
      << view.text;
  EXPECT_EQ(analyse.status, 2);
  EXPECT_NE(analyse.text.find("a request carries at most 107"), std::string::npos) << analyse.text;

  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"reload", "/" + std::string(119, 'c')}, "the control file name /ccc"},
      {{"fix", "0123456789ABCDEF"}, "a serial has 1 to 15 characters"},
      {{"analyse", "7"}, "the analysis type is 0, 1 or 2"},
      {{"analyse", "2", "0"}, "the hours are a number from 1 to"},
      {{"frob"}, "storelogctl: unknown command 'frob'\nusage: storelogctl"},
      {{"running", "now"}, "storelogctl: running does not take 'now'\nusage: storelogctl"},
      {{"analyse", "2", "24", "more"}, "storelogctl: analyse does not take 'more'\n"},
      {{"fix"}, "storelogctl: fix takes a serial\n"},
      {{"reload"}, "storelogctl: reload takes the name of the control file the logger runs with\n"
                   "usage: storelogctl running | analyse [type] [hours] | view | fix <serial> | clear | stop |\n"
                   "                   reload <control file> | linkcheck\n"},
  };
  for (auto& c : cases) {
    CtlRun r = Storelogctl(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.text;
    EXPECT_NE(r.text.find(c.says), std::string::npos) << c.args[0] << ": " << r.text;
  }

  unsetenv("SSA_STATE_DIR");
  CtlRun unset = Storelogctl({"running"});
  setenv("SSA_STATE_DIR", state.path().c_str(), 1);
  EXPECT_EQ(unset.status, 2);
  EXPECT_NE(unset.text.find("storelogctl: SSA_STATE_DIR is not set"), std::string::npos) << unset.text;
}

namespace {

// Node 11's adapter with a loop on each SIC.
const char kTwoLoops[] =
    "loop L1\nloop L2\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
    "disk D1 loop=L1 uid=0004ACD000000100\ndisk D2 loop=L1 uid=0004ACD000000200\n"
    "disk D3 loop=L2 uid=0004ACD000000300\ndisk D4 loop=L2 uid=0004ACD000000400\n";

// Two adapters of this host on the loop of a drawer.
const char kSharedDrawer[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 sic0=L1\n"
    "enclosure E1 id=DRW1 eli=0004ACE000000001\n"
    "disk D1 loop=L1 uid=0004ACD000000100 enclosure=E1 slot=1 ses=1\n"
    "disk D2 loop=L1 uid=0004ACD000000200 enclosure=E1 slot=2 ses=1\n";

class StorelogLoopsTest : public StorelogTest {
 protected:
  const char* Hardware() const override { return kTwoLoops; }
};

class StorelogDrawerTest : public StorelogTest {
 protected:
  const char* Hardware() const override { return kSharedDrawer; }
};

// The serials of the logged records of an event type.
std::vector<std::string> LoggedSerials(const std::string& log, uint8_t type) {
  std::vector<std::string> out;
  for (const std::string& r : logreader::Read(log).records)
    if (static_cast<uint8_t>(r[8]) == type) out.push_back(r.substr(10, 15));
  return out;
}

}  // namespace

// The check asked for walks both loops of the adapter and judges every link,
// those at either end of a loop too; each slow one is logged as a link error
// of the device behind it.
TEST_F(StorelogLoopsTest, TheLinkCheckJudgesEveryLinkOfBothLoops) {
  testsupport::WriteFile(app + "/evnctrlf.txt", "Logfile = ssaevent.log\nLogSize = 64\n");
  SetParameters();
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output();
  // L1 is cabled A1, D1, D2: position 0 is the link into D1, position 2 the
  // one back into the adapter; on L2 the link into D3.
  for (const char* fault : {"adapter=A1 position=0 sic=0", "adapter=A1 position=2 sic=0", "adapter=A1 position=0 sic=1"}) {
    sim.Control(std::string("fault slow-link ") + fault);
    ASSERT_NE(sim.Control("faults").find(std::string("slow-link ") + fault), std::string::npos) << fault;
  }
  // The request is answered with its reply type and the code of a started
  // check.
  const CtlRun run = Storelogctl({"linkcheck"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(run.text, "link-speed check started\n");
  const std::string log = app + "/ssaevent.log";
  ASSERT_TRUE(testsupport::WaitFor([&] { return LoggedSerials(log, 6).size() >= 3; }, 20000)) << Output();
  std::vector<std::string> serials = LoggedSerials(log, 6);
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<std::string>{"AC000000110000D", "ACD00000010000D", "ACD00000030000D"}));
}

// One fan fault, reported by both adapters that reach the drawer, is logged
// as the fault; the second report is no second record of the plain event.
TEST_F(StorelogDrawerTest, AnEnclosureFaultReportedTwiceIsLoggedAsItsFaultOnly) {
  testsupport::WriteFile(app + "/evnctrlf.txt", "Logfile = ssaevent.log\nLogSize = 64\n");
  SetParameters();
  ASSERT_TRUE(plat::StartService(svc));
  ASSERT_TRUE(WaitState(plat::SERVICE_RUNNING)) << Output();
  sim.Control("fault fan enclosure=E1 n=2");
  ASSERT_NE(sim.Control("faults").find("fan enclosure=E1 n=2"), std::string::npos);
  // An event behind the two: once it is logged, they have been read.
  ASSERT_FALSE(sim.Control("event disk ACD00000010000D type=4 d20=3110").empty());
  const std::string log = app + "/ssaevent.log";
  ASSERT_TRUE(testsupport::WaitFor([&] { return LoggedSerials(log, 4).size() == 1; }, 20000)) << Output();
  const std::vector<std::string> faults = LoggedSerials(log, 22);
  ASSERT_FALSE(faults.empty());
  for (const std::string& f : faults) EXPECT_EQ(f, "DRW1           ");
  EXPECT_TRUE(LoggedSerials(log, 10).empty()) << "the adapters' event filed as it is";
}

// Run from a shell, the logger says that it is a service and how to start
// one, and fails.
TEST(StorelogProgramTest, FromAShellItSaysHowToStartIt) {
  testsupport::TempStateDir state;
  std::string out;
  EXPECT_EQ(testsupport::RunProgram({STORELOG_PATH}, &out, true), plat::ExitStatus(1063));
  EXPECT_NE(out.find("storelog: runs as the service DOZIzuDiroru, not from a shell (error 1063 (the process is not "
                     "a service started by the service control)).\nStart it as a service:\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  svctool -b elog\n"), std::string::npos) << out;
}
