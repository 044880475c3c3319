// The service database of the stand-in: configuration on creation and
// change, the right to create services, and the record of status reports.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

using namespace plat;

namespace {

// Registry key that holds the settings of the service "Cfg"; both helpers below read single values
// from it.
const char kKey[] = "SYSTEM\\CurrentControlSet\\Services\\Cfg";

uint32_t Dword(const char* name) {
  RegKey k;
  // If the key cannot be opened, the 0xDEAD start value comes back, and it matches none of the
  // values the tests expect.
  uint32_t v = 0xDEAD;
  if (RegKey::Open(kKey, k) == 0) k.QueryDword(name, v);
  return v;
}

std::string Text(const char* name) {
  RegKey k;
  // An empty string comes back when the key cannot be opened, so a missing key fails every text
  // comparison below.
  std::string v;
  if (RegKey::Open(kKey, k) == 0) k.QueryString(name, v);
  return v;
}

// The state member is constructed before SetUp runs, so the manager opened there with all access
// works inside this test's own state directory; TearDown closes it again.
class ServiceConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { mgr = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }
  void TearDown() override { CloseServiceHandle(mgr); }
  testsupport::TempStateDir state;
  ScHandle mgr = nullptr;
};

}  // namespace

// Only the image path is given at creation, so the other four values checked below are the
// defaults filled in by CreateService. The change then gives only a type and a display name, and
// every field left unset must keep its stored value.
TEST_F(ServiceConfigTest, CreateAndChangeWriteWhatIsGiven) {
  ServiceConfig c;
  c.imagePath = "/opt/a";
  ScHandle s = CreateService(mgr, "Cfg", SERVICE_ALL_ACCESS, c);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Dword("Type"), SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(Dword("Start"), SERVICE_DEMAND_START);
  EXPECT_EQ(Dword("ErrorControl"), SERVICE_ERROR_NORMAL);
  EXPECT_EQ(Text("DisplayName"), "Cfg");
  EXPECT_EQ(Text("ObjectName"), "LocalSystem");

  ServiceConfig change;
  change.type = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  change.displayName = "Shown";
  ASSERT_TRUE(ChangeServiceConfig(s, change));
  // The stored type is the bitwise OR of the two flags set above, written out as one number.
  EXPECT_EQ(Dword("Type"), 0x110u);
  EXPECT_EQ(Text("DisplayName"), "Shown");
  EXPECT_EQ(Text("ImagePath"), "/opt/a");  // not given: kept
  EXPECT_EQ(Dword("Start"), SERVICE_DEMAND_START);
  CloseServiceHandle(s);
}

// Every bad configuration differs from the good one in exactly one field. It must be refused with
// the same error both by CreateService under a new name and by ChangeServiceConfig on the existing
// service.
TEST_F(ServiceConfigTest, WhatTheStandInRefuses) {
  ServiceConfig good;
  good.imagePath = "/opt/a";
  ScHandle s = CreateService(mgr, "Cfg", SERVICE_ALL_ACCESS, good);
  ASSERT_NE(s, nullptr);
  // Copies the good configuration and applies one mutation to the copy, so each case isolates a
  // single invalid field.
  auto with = [&](auto set) {
    ServiceConfig c = good;
    set(c);
    return c;
  };
  const struct {
    const char* what;
    ServiceConfig config;
    long error;
  } cases[] = {
      {"a driver's type", with([](ServiceConfig& c) { c.type = 0x1; }), kErrInvalidParameter},
      {"interactive alone", with([](ServiceConfig& c) { c.type = SERVICE_INTERACTIVE_PROCESS; }),
       kErrInvalidParameter},
      {"a boot start", with([](ServiceConfig& c) { c.startType = 0; }), kErrInvalidParameter},
      {"error control 4", with([](ServiceConfig& c) { c.errorControl = 4; }), kErrInvalidParameter},
      {"an empty image", with([](ServiceConfig& c) { c.imagePath = ""; }), kErrInvalidParameter},
      {"another account", with([](ServiceConfig& c) { c.account = "NT AUTHORITY\\LocalService"; }),
       kErrInvalidServiceAccount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name "Other" is used so that a refusal cannot come from a duplicate name.
    EXPECT_EQ(CreateService(mgr, "Other", SERVICE_ALL_ACCESS, c.config), nullptr);
    EXPECT_EQ(LastError(), c.error);
    EXPECT_FALSE(ChangeServiceConfig(s, c.config));
    EXPECT_EQ(LastError(), c.error);
  }
  // None of the refused changes has touched the stored configuration.
  EXPECT_EQ(Text("ImagePath"), "/opt/a");

  // The handle holds only the status-query right, so even a valid configuration is refused with
  // access denied.
  ScHandle queryOnly = OpenService(mgr, "Cfg", SERVICE_QUERY_STATUS);
  EXPECT_FALSE(ChangeServiceConfig(queryOnly, good));
  EXPECT_EQ(LastError(), kErrAccessDenied);
  CloseServiceHandle(queryOnly);

  // A manager opened with only the connect right may not create services.
  ScHandle connectOnly = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
  EXPECT_EQ(CreateService(connectOnly, "Other", SERVICE_ALL_ACCESS, good), nullptr);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  CloseServiceHandle(connectOnly);

  // Cfg was never started, so the deletion takes effect at once; the still-open handle then
  // reports that the service no longer exists, rather than that it is marked for deletion.
  ASSERT_TRUE(DeleteService(s));
  EXPECT_FALSE(ChangeServiceConfig(s, good));
  EXPECT_EQ(LastError(), kErrServiceDoesNotExist);
  CloseServiceHandle(s);
}

// While a deleted service is still running, its configuration is refused as marked for deletion.
// The test service raises its check point by one with each report, so the run it logs is exactly
// four reports numbered 1 to 4.
TEST_F(ServiceConfigTest, ARunningServiceMarkedForDeletionCannotBeChanged) {
  ServiceConfig c;
  c.imagePath = TESTSERVICE_PATH;
  ScHandle s = CreateService(mgr, "Cfg", SERVICE_ALL_ACCESS, c);
  ASSERT_TRUE(StartService(s));
  ASSERT_TRUE(DeleteService(s));
  EXPECT_FALSE(ChangeServiceConfig(s, c));
  EXPECT_EQ(LastError(), kErrServiceMarkedForDelete);
  ServiceStatus st;
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  // WaitFor polls until the status query reads STOPPED, since the stop is only requested and not
  // awaited by ControlService.
  ASSERT_TRUE(testsupport::WaitFor([&] { return QueryServiceStatus(s, &st) && st.currentState == SERVICE_STOPPED; }));
  // Every report of the run, in order.
  std::vector<std::pair<uint32_t, uint32_t>> reports;
  // ServiceStatusLog returns every status report the service made, oldest first.
  for (const ServiceStatus& r : ServiceStatusLog("Cfg")) reports.emplace_back(r.currentState, r.checkPoint);
  EXPECT_EQ(reports, (std::vector<std::pair<uint32_t, uint32_t>>{{SERVICE_START_PENDING, 1},
                                                                {SERVICE_RUNNING, 2},
                                                                {SERVICE_STOP_PENDING, 3},
                                                                {SERVICE_STOPPED, 4}}));
  CloseServiceHandle(s);
}

// The create right is granted only when the state directory can be written. The connect right
// still works there, so only the write test decides the outcome.
TEST_F(ServiceConfigTest, TheRightToCreateNeedsAWritableStateDirectory) {
  // /proc takes no new files, whoever asks.
  setenv("SSA_STATE_DIR", "/proc/self", 1);
  EXPECT_EQ(OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE), nullptr);
  EXPECT_EQ(LastError(), kErrAccessDenied);
  ScHandle connect = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
  EXPECT_NE(connect, nullptr);
  CloseServiceHandle(connect);
  // Restores the test's own directory even when an expectation above has failed, because every
  // check here is a non-fatal EXPECT; TearDown and the state member rely on it.
  setenv("SSA_STATE_DIR", state.path().c_str(), 1);
}
