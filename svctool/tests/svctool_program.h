// What the tests of svctool as a program share: a fresh state directory with
// a program directory (a blank in its name) that holds storelog and its
// files, svctool's runs, and the services' values and states.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

namespace svctooltest {

inline const char kHardware[] = "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100\n";
inline const char kELogParameters[] = "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters";
inline const char kDvnParameters[] = "SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters";

struct Outcome {
  int status;
  std::string out;
};

inline Outcome Svctool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{SVCTOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  Outcome o;
  o.status = testsupport::RunProgram(argv, &o.out, true);
  return o;
}

inline std::string Value(const std::string& key, const std::string& name) {
  plat::RegKey k;
  std::string v;
  if (plat::RegKey::Open(key, k) != 0 || k.QueryString(name, v) != 0) return "<none>";
  return v;
}

inline uint32_t State(const std::string& service) {
  plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_CONNECT);
  plat::ScHandle svc = plat::OpenService(mgr, service, plat::SERVICE_QUERY_STATUS);
  plat::ServiceStatus st;
  uint32_t state = 0;  // not installed
  if (svc && plat::QueryServiceStatus(svc, &st)) state = st.currentState;
  if (svc) plat::CloseServiceHandle(svc);
  plat::CloseServiceHandle(mgr);
  return state;
}

// The states a service has reported since the record held `from` entries.
inline std::vector<uint32_t> StatesSince(const std::string& service, size_t from) {
  std::vector<uint32_t> states;
  auto log = plat::ServiceStatusLog(service);
  for (size_t i = from; i < log.size(); ++i) states.push_back(log[i].currentState);
  return states;
}

class SvctoolProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = state.path() + "/ssa bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(symlink(STORELOG_PATH, (bin + "/storelog").c_str()), 0);
    for (const char* file : {"evnlog.nls", "evnctrlf.txt"})
      ASSERT_TRUE(testsupport::WriteFile(bin + "/" + file, testsupport::ReadFile(std::string(ERRLOG_DATA) + "/" + file)));
  }
  void TearDown() override {
    // Whatever a failed test left running.
    std::string ignored;
    for (const char* name : {"DOZIzuDiroru", "SSADVN", "SSA_Drovane"}) {
      if (testsupport::RunProgram({SCCTL_PATH, "stop", name}, &ignored, true) == 0)
        testsupport::RunProgram({SCCTL_PATH, "wait", name, "stopped", "20"});
    }
  }

  testsupport::TempStateDir state;
  std::string bin;
};

}  // namespace svctooltest
