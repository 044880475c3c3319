// The event logger as the service stand-in runs it, beside the simulator
// daemon, for tests and benchmarks: an application directory of its own with
// the shipped message and control files, the service made and started.
#pragma once

#include <string>
#include <sys/stat.h>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/testsupport/testsupport.h"

namespace errlogtest {

class LoggerService {
 public:
  static constexpr const char* kName = "DOZIzuDiroru";

  ~LoggerService() { Stop(); }

  // Makes `app` with the data files of `dataDir`, the service for `program`
  // with that directory, and starts it; true once it runs.
  bool Start(const std::string& program, const std::string& app, const std::string& dataDir) {
    if (mkdir(app.c_str(), 0755) != 0) return false;
    for (const char* f : {"evnlog.nls", "evnctrlf.txt"})
      testsupport::WriteFile(app + "/" + f, testsupport::ReadFile(dataDir + "/" + f));
    plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
    plat::ScHandle svc = plat::CreateService(mgr, kName, "SSA Event Logger", plat::SERVICE_ALL_ACCESS,
                                             plat::SERVICE_DEMAND_START, program.c_str());
    bool ok = svc != nullptr;
    plat::RegKey k;
    const std::string parameters = std::string("SYSTEM\\CurrentControlSet\\Services\\") + kName + "\\Parameters";
    ok = ok && plat::RegKey::Create(parameters, k) == 0 && k.SetString("AppDirectory", app) == 0 &&
         plat::StartService(svc);
    if (svc) plat::CloseServiceHandle(svc);
    plat::CloseServiceHandle(mgr);
    return ok && testsupport::WaitFor([&] { return State() == plat::SERVICE_RUNNING; }, 20000);
  }

  // Asks a running logger to stop and waits until it has.
  void Stop() {
    if (State() != plat::SERVICE_RUNNING) return;
    plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
    plat::ScHandle svc = plat::OpenService(mgr, kName, plat::SERVICE_ALL_ACCESS);
    plat::ServiceStatus st;
    plat::ControlService(svc, plat::SERVICE_CONTROL_STOP, &st);
    testsupport::WaitFor([&] { return State() == plat::SERVICE_STOPPED; }, 20000);
    plat::CloseServiceHandle(svc);
    plat::CloseServiceHandle(mgr);
  }

  // The service's state; 0 when there is none.
  uint32_t State() {
    plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_CONNECT);
    plat::ScHandle svc = plat::OpenService(mgr, kName, plat::SERVICE_QUERY_STATUS);
    plat::ServiceStatus st;
    const bool ok = svc && plat::QueryServiceStatus(svc, &st);
    if (svc) plat::CloseServiceHandle(svc);
    plat::CloseServiceHandle(mgr);
    return ok ? st.currentState : 0;
  }
};

}  // namespace errlogtest
