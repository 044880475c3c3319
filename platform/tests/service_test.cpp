/*
 * Tests the service layer end to end. The fixture opens the service manager and creates services,
 * by default running the test service image. In TearDown it stops each service it created and
 * waits for each to stop before closing the handles. Tests cover state changes, configuration in
 * the registry, client error numbers, services that fail or vanish, deletion while running, the
 * command-line tool, a damaged registry, and status reports that cannot be written.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

using namespace plat;

namespace {

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mgr = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(mgr, nullptr);
  }
  // Each created service is stopped and waited for before its handle closes. The stop fails for an
  // already stopped service (as tested below), and that failure is ignored.
  void TearDown() override {
    for (ScHandle s : opened) {
      ServiceStatus st;
      ControlService(s, SERVICE_CONTROL_STOP, &st);
      WaitState(s, SERVICE_STOPPED);
      CloseServiceHandle(s);
    }
    CloseServiceHandle(mgr);
  }
  // Records each handle it made so that TearDown can stop it.
  ScHandle Create(const std::string& name, const std::string& image = TESTSERVICE_PATH,
                  uint32_t start = SERVICE_DEMAND_START) {
    ScHandle s = CreateService(mgr, name, "", SERVICE_ALL_ACCESS, start, image);
    if (s) opened.push_back(s);
    return s;
  }
  // True once QueryServiceStatus succeeds with the wanted state before WaitFor gives up.
  bool WaitState(ScHandle s, uint32_t state) {
    return testsupport::WaitFor([&] {
      ServiceStatus st;
      return QueryServiceStatus(s, &st) && st.currentState == state;
    });
  }
  ServiceStatus Query(ScHandle s) {
    ServiceStatus st;
    EXPECT_TRUE(QueryServiceStatus(s, &st));
    return st;
  }

  testsupport::TempStateDir state;
  ScHandle mgr = nullptr;
  std::vector<ScHandle> opened;
};

}  // namespace

TEST_F(ServiceTest, StartQueryAndStopThroughTheStandIn) {
  ScHandle s = Create("TestSvc");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Query(s).currentState, SERVICE_STOPPED);
  ServiceStatus st;
  // Stopping a service that is not running fails with kErrServiceNotActive.
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(LastError(), kErrServiceNotActive);

  ASSERT_TRUE(StartService(s));
  ASSERT_TRUE(WaitState(s, SERVICE_RUNNING));
  st = Query(s);
  EXPECT_EQ(st.controlsAccepted, SERVICE_ACCEPT_STOP);
  EXPECT_EQ(st.checkPoint, 2u);  // START_PENDING, RUNNING
  EXPECT_EQ(st.serviceType, SERVICE_WIN32_OWN_PROCESS);

  EXPECT_FALSE(StartService(s));
  EXPECT_EQ(LastError(), kErrServiceAlreadyRunning);

  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  // The status returned is the one when the stop was sent, still RUNNING; the move to STOPPED
  // comes later and is waited for.
  EXPECT_EQ(st.currentState, SERVICE_RUNNING);
  ASSERT_TRUE(WaitState(s, SERVICE_STOPPED));
  // The test service records the control it received in its state file and then stops with exit
  // code 0.
  EXPECT_EQ(testsupport::ReadFile(StatePath("testservice.controls")), "1\n");
  EXPECT_EQ(Query(s).win32ExitCode, 0u);

  // It can be started again once stopped.
  ASSERT_TRUE(StartService(s));
  ASSERT_TRUE(WaitState(s, SERVICE_RUNNING));
}

TEST_F(ServiceTest, ConfigurationLivesInTheRegistry) {
  // /bin/true is only an image path here. The service is never started, so only what CreateService
  // wrote under the Services key is read back.
  ASSERT_NE(Create("Cfg", "/bin/true", SERVICE_AUTO_START), nullptr);
  RegKey k;
  ASSERT_EQ(RegKey::Open("SYSTEM\\CurrentControlSet\\Services\\Cfg", k), 0);
  std::string image;
  uint32_t type = 0, start = 0;
  EXPECT_EQ(k.QueryString("ImagePath", image, &type), 0);
  EXPECT_EQ(image, "/bin/true");
  // ImagePath is stored as REG_EXPAND_SZ, and Start holds the start type as a dword.
  EXPECT_EQ(type, static_cast<uint32_t>(REG_EXPAND_SZ));
  EXPECT_EQ(k.QueryDword("Start", start), 0);
  EXPECT_EQ(start, SERVICE_AUTO_START);
}

TEST_F(ServiceTest, ErrorNumbersOfTheClientCalls) {
  EXPECT_EQ(OpenService(mgr, "Nothing", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(LastError(), kErrServiceDoesNotExist);

  ASSERT_NE(Create("Twice"), nullptr);
  // A second CreateService with a taken name fails with kErrServiceExists, whatever its image.
  EXPECT_EQ(CreateService(mgr, "Twice", "", SERVICE_ALL_ACCESS, SERVICE_DEMAND_START, "x"), nullptr);
  EXPECT_EQ(LastError(), kErrServiceExists);

  ScHandle off = Create("Off", TESTSERVICE_PATH, SERVICE_DISABLED);
  EXPECT_FALSE(StartService(off));
  EXPECT_EQ(LastError(), kErrServiceDisabled);

  ScHandle missing = Create("Missing", "/nonexistent/image");
  // A missing image fails the start itself, and the service is left STOPPED.
  EXPECT_FALSE(StartService(missing));
  EXPECT_EQ(LastError(), kErrFileNotFound);
  EXPECT_EQ(Query(missing).currentState, SERVICE_STOPPED);

  ScHandle queryOnly = OpenService(mgr, "Twice", SERVICE_QUERY_STATUS);
  ASSERT_NE(queryOnly, nullptr);
  // A handle opened with SERVICE_QUERY_STATUS alone may not start the service.
  EXPECT_FALSE(StartService(queryOnly));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  CloseServiceHandle(queryOnly);

  ScHandle del = OpenService(mgr, "Twice", SERVICE_ALL_ACCESS);
  // A stopped service is removed by DeleteService at once and cannot be opened again, though the
  // handle del is still open.
  EXPECT_TRUE(DeleteService(del));
  EXPECT_EQ(OpenService(mgr, "Twice", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(LastError(), kErrServiceDoesNotExist);
  CloseServiceHandle(del);
}

TEST_F(ServiceTest, FailedStartAndAnEndWithoutReport) {
  // The start argument reaches the service's main function.
  ScHandle s = Create("Failing");
  const char* fail[] = {"fail"};
  ASSERT_TRUE(StartService(s, 1, fail));
  // The start itself succeeds, and the failure shows only later in the status:
  // kErrServiceSpecificError with the service's own code, 42.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Query(s).win32ExitCode == kErrServiceSpecificError; }));
  ServiceStatus st = Query(s);
  EXPECT_EQ(st.currentState, SERVICE_STOPPED);
  EXPECT_EQ(st.serviceSpecificExitCode, 42u);

  // A process that ends without its final status ended unexpectedly: once
  // running, the start stands and the status says so; before RUNNING, the
  // start fails.
  ScHandle v = Create("Vanishing");
  const char* vanish[] = {"vanish"};
  ASSERT_TRUE(StartService(v, 1, vanish));
  // With "vanish", the process ends after RUNNING without a final report. The start stands, and
  // the status then shows kErrProcessAborted with no service-specific code.
  EXPECT_TRUE(WaitState(v, SERVICE_STOPPED));  // its process is gone
  EXPECT_EQ(Query(v).win32ExitCode, static_cast<uint32_t>(kErrProcessAborted));
  EXPECT_EQ(Query(v).serviceSpecificExitCode, 0u);

  ScHandle crash = Create("Crashing");
  const char* crashing[] = {"crash"};
  ScHandle plain = Create("NotAService", "/bin/true");
  // A crash before RUNNING and a program that never talks to the service layer both fail the start
  // with kErrProcessAborted and end STOPPED.
  for (auto [svc, args] : {std::pair{crash, crashing}, std::pair{plain, crashing}}) {
    EXPECT_FALSE(StartService(svc, 1, args));
    EXPECT_EQ(LastError(), kErrProcessAborted);
    ServiceStatus st = Query(svc);
    EXPECT_EQ(st.currentState, SERVICE_STOPPED);
    EXPECT_EQ(st.win32ExitCode, static_cast<uint32_t>(kErrProcessAborted));
  }
}

TEST_F(ServiceTest, DeletingARunningServiceRemovesItOnceStopped) {
  ScHandle s = Create("Busy");
  ASSERT_TRUE(StartService(s));
  ASSERT_TRUE(WaitState(s, SERVICE_RUNNING));
  // A running service is only marked by DeleteService; it stays until it stops.
  ASSERT_TRUE(DeleteService(s));
  // Marked: it can still be found and stopped, not started, deleted or made anew.
  ScHandle again = OpenService(mgr, "Busy", SERVICE_ALL_ACCESS);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(DeleteService(again));
  EXPECT_EQ(LastError(), kErrServiceMarkedForDelete);
  EXPECT_EQ(CreateService(mgr, "Busy", "", SERVICE_ALL_ACCESS, SERVICE_DEMAND_START, TESTSERVICE_PATH), nullptr);
  EXPECT_EQ(LastError(), kErrServiceMarkedForDelete);
  ServiceStatus st;
  ASSERT_TRUE(ControlService(again, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(WaitState(again, SERVICE_STOPPED));
  // Once stopped, the marked service still refuses a start, and after this it can no longer be
  // opened.
  EXPECT_FALSE(StartService(again));
  EXPECT_EQ(LastError(), kErrServiceMarkedForDelete);
  CloseServiceHandle(again);
  EXPECT_EQ(OpenService(mgr, "Busy", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(LastError(), kErrServiceDoesNotExist);
  // A service that ended without a word goes as well, once found stopped.
  ScHandle v = Create("Gone");
  const char* vanish[] = {"vanish"};
  ASSERT_TRUE(StartService(v, 1, vanish));
  // Deleted while its process may still run. Once WaitState finds it stopped, it is gone without
  // anyone having stopped it.
  ASSERT_TRUE(DeleteService(v));
  ASSERT_TRUE(WaitState(v, SERVICE_STOPPED));
  EXPECT_EQ(OpenService(mgr, "Gone", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(LastError(), kErrServiceDoesNotExist);
}

TEST_F(ServiceTest, AProgramNotStartedAsAServiceIsRefused) {
  // Without SSA_SERVICE_NAME, the process does not count as started by the manager. The
  // dispatcher, the handler registration and the test service image run alone all refuse.
  unsetenv("SSA_SERVICE_NAME");
  ServiceTableEntry table[] = {{"X", [](uint32_t, char**) {}}, {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcher(table));
  EXPECT_EQ(LastError(), kErrFailedServiceControllerConnect);
  EXPECT_EQ(RegisterServiceCtrlHandler("X", [](uint32_t) {}), 0u);
  // An exit status keeps only the low 8 bits, hence the mask on the error.
  EXPECT_EQ(testsupport::RunProgram({TESTSERVICE_PATH}), kErrFailedServiceControllerConnect & 0xFF);
}

TEST_F(ServiceTest, TheShellCommandDrivesTheSameServices) {
  EXPECT_EQ(testsupport::RunProgram({SCCTL_PATH, "create", "Sh", TESTSERVICE_PATH}), 0);
  EXPECT_EQ(testsupport::RunProgram({SCCTL_PATH, "start", "Sh"}), 0);
  EXPECT_EQ(testsupport::RunProgram({SCCTL_PATH, "wait", "Sh", "running"}), 0);
  std::string out;
  EXPECT_EQ(testsupport::RunProgram({SCCTL_PATH, "query", "Sh"}, &out), 0);
  EXPECT_NE(out.find("state=RUNNING"), std::string::npos) << out;
  // The tool works on the same services as the calls above, and its exit status is the error's low
  // byte.
  EXPECT_EQ(testsupport::RunProgram({SCCTL_PATH, "start", "Sh"}), kErrServiceAlreadyRunning & 0xFF);
  EXPECT_EQ(testsupport::RunProgram({SCCTL_PATH, "stop", "Sh"}), 0);
  EXPECT_EQ(testsupport::RunProgram({SCCTL_PATH, "wait", "Sh", "stopped"}), 0);
}

TEST_F(ServiceTest, TheToolsStopOnADamagedRegistry) {
  ASSERT_NE(Create("Kept"), nullptr);
  // Appending an unclosed header damages an otherwise good file.
  const std::string damaged = testsupport::ReadFile(RegistryFile()) + "[Broken\n";
  ASSERT_TRUE(testsupport::WriteFile(RegistryFile(), damaged));
  EXPECT_EQ(OpenService(mgr, "Kept", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(LastError(), kErrBadDb);
  for (const char* tool : {SCCTL_PATH " query Kept", REGCTL_PATH " set A B sz c"}) {
    std::string out;
    // Both the service tool and the registry tool exit with 1 and name the file and line of the
    // damage; stderr is merged into the captured output.
    EXPECT_EQ(testsupport::RunProgram({"/bin/sh", "-c", std::string(tool) + " 2>&1"}, &out), 1) << tool;
    EXPECT_NE(out.find(RegistryFile() + ", line "), std::string::npos) << out;
  }
  // Neither the calls nor the tools rewrote the damaged file.
  EXPECT_EQ(testsupport::ReadFile(RegistryFile()), damaged);
}

namespace {

// The service main of the test below: reports the state it is given, and
// keeps what the report returned and the error it left.
struct Report {
  // The state to report; RunReporting sets it for each run.
  uint32_t state = SERVICE_RUNNING;
  bool recorded = false;
  long error = 0;
};
// Shared with RunReporting because a service main receives no context of its own.
Report g_report;

void ReportingMain(uint32_t, char**) {
  ServiceStatusHandle handle = RegisterServiceCtrlHandler("Recorder", [](uint32_t) {});
  ServiceStatus status;
  status.currentState = g_report.state;
  // recorded is false when registration gave no handle or SetServiceStatus failed; the error is
  // read right after, either way.
  g_report.recorded = handle && SetServiceStatus(handle, &status);
  g_report.error = LastError();
}

// Runs the main above in this process as the service "Recorder", reporting
// `state`.
Report RunReporting(uint32_t state) {
  // Reset before each run so that a value left from the last run cannot pass a check.
  g_report = Report{};
  g_report.state = state;
  // Makes this process count as started under the name Recorder, so the dispatcher runs
  // ReportingMain here; the variable is cleared at once afterwards.
  setenv("SSA_SERVICE_NAME", "Recorder", 1);
  ServiceTableEntry table[] = {{"Recorder", ReportingMain}, {nullptr, nullptr}};
  const bool dispatched = StartServiceCtrlDispatcher(table);
  unsetenv("SSA_SERVICE_NAME");
  EXPECT_TRUE(dispatched);
  return g_report;
}

}  // namespace

// A status the state directory has no room for, or cannot take at all,
// fails with the system's reason, as every other change of the state
// directory does, and the status recorded before stands; with the disk
// mended the next report is recorded.
TEST(ServiceStatusOnASmallDiskTest, AStatusThatCannotBeRecordedNamesTheSystemsReason) {
  const struct {
    const char* what;
    bool (*spoil)(testsupport::SmallFileSystem&);
    void (*mend)(testsupport::SmallFileSystem&);
    long error;
  } cases[] = {
      {"a full disk", [](testsupport::SmallFileSystem& fs) { return fs.Fill(); },
       [](testsupport::SmallFileSystem& fs) { fs.Unfill(); }, kErrDiskFull},
      {"a read-only file system", [](testsupport::SmallFileSystem& fs) { return fs.SetReadOnly(true); },
       [](testsupport::SmallFileSystem& fs) { fs.SetReadOnly(false); }, kErrWriteProtect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::SmallFileSystem fs;
    if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
    testsupport::TempStateDir state;  // gives the variable back afterwards
    // Status files now land on the small file system, which the spoil step can fill or make
    // read-only.
    setenv("SSA_STATE_DIR", fs.path().c_str(), 1);
    ASSERT_TRUE(RunReporting(SERVICE_RUNNING).recorded);
    const std::string running = testsupport::ReadFile(ServiceStatusPath("Recorder"));
    // The status file records the state as its number, RUNNING as 4 and STOPPED as 1.
    ASSERT_NE(running.find("state=4\n"), std::string::npos) << running;

    ASSERT_TRUE(c.spoil(fs));
    const Report failed = RunReporting(SERVICE_STOPPED);
    EXPECT_FALSE(failed.recorded);
    EXPECT_EQ(failed.error, c.error);
    // The failed report left the earlier RUNNING status byte for byte.
    EXPECT_EQ(testsupport::ReadFile(ServiceStatusPath("Recorder")), running);

    c.mend(fs);
    // Once the disk is mended, the same STOPPED report is recorded.
    EXPECT_TRUE(RunReporting(SERVICE_STOPPED).recorded);
    EXPECT_NE(testsupport::ReadFile(ServiceStatusPath("Recorder")).find("state=1\n"), std::string::npos);
  }
}
