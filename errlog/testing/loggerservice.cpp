/*
 * Drives storelog through the service manager for tests. Install fills a fresh application
 * directory with the shipped data files, registers the service for demand start and writes its
 * AppDirectory value; Start and Stop send their request and then poll State until the wanted state
 * appears or kStateWaitMs passes. Each call opens and closes its own manager and service handles,
 * so nothing is held between calls.
 */
#include "loggerservice.h"

#include <sys/stat.h>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

namespace errlog::testing {

namespace {

// Longer than storelog may take to change its state: at a stop it waits up
// to 15 seconds for its worker, which reads the queue in steps of 3 seconds.
constexpr int kStateWaitMs = 20000;

}  // namespace

bool LoggerService::WaitForState(uint32_t state) const {
  return testsupport::WaitFor([&] { return State() == state; }, kStateWaitMs);
}

bool LoggerService::Install(const std::string& appDir) {
  appDir_ = appDir;
  // mkdir fails on an existing directory, so each Install needs a new path whose parent exists.
  if (mkdir(appDir.c_str(), 0755) != 0) return false;
  for (const char* f : {"evnlog.nls", "evnctrlf.txt"})
    if (!testsupport::WriteFile(appDir + "/" + f, testsupport::ReadFile(std::string(ERRLOG_DATA) + "/" + f)))
      return false;
  plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
  plat::ScHandle svc = plat::CreateService(mgr, kName, "SSA Event Logger", plat::SERVICE_ALL_ACCESS,
                                           plat::SERVICE_DEMAND_START, STORELOG_PATH);
  if (svc) plat::CloseServiceHandle(svc);
  if (mgr) plat::CloseServiceHandle(mgr);
  if (!svc) return false;
  plat::RegKey k;
  // This is the Parameters key storelog reads; only AppDirectory is written, so storelog runs with
  // no control file name and changes into appDir.
  return plat::RegKey::Create(std::string("SYSTEM\\CurrentControlSet\\Services\\") + kName + "\\Parameters", k) ==
             0 &&
         k.SetString("AppDirectory", appDir) == 0;
}

bool LoggerService::Start() {
  plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
  plat::ScHandle svc = plat::OpenService(mgr, kName, plat::SERVICE_ALL_ACCESS);
  const bool started = svc && plat::StartService(svc);
  if (svc) plat::CloseServiceHandle(svc);
  if (mgr) plat::CloseServiceHandle(mgr);
  // True only if the start request was accepted and RUNNING was seen in time; storelog reports
  // RUNNING once its worker reads the queue.
  return started && WaitForState(plat::SERVICE_RUNNING);
}

void LoggerService::Stop() {
  // Does nothing unless the logger is running, which lets the destructor call it after a failed
  // Install or an earlier Stop.
  if (State() != plat::SERVICE_RUNNING) return;
  plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
  plat::ScHandle svc = plat::OpenService(mgr, kName, plat::SERVICE_ALL_ACCESS);
  plat::ServiceStatus st;
  plat::ControlService(svc, plat::SERVICE_CONTROL_STOP, &st);
  WaitForState(plat::SERVICE_STOPPED);
  if (svc) plat::CloseServiceHandle(svc);
  if (mgr) plat::CloseServiceHandle(mgr);
}

uint32_t LoggerService::State() const {
  plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_CONNECT);
  plat::ScHandle svc = plat::OpenService(mgr, kName, plat::SERVICE_QUERY_STATUS);
  plat::ServiceStatus st;
  const bool ok = svc && plat::QueryServiceStatus(svc, &st);
  if (svc) plat::CloseServiceHandle(svc);
  if (mgr) plat::CloseServiceHandle(mgr);
  // 0 when the manager or the service cannot be opened or the query fails.
  return ok ? st.currentState : 0;
}

std::string LoggerService::Output() const {
  return testsupport::ReadFile(plat::StatePath(std::string("services/") + kName + "/output.log"));
}

}  // namespace errlog::testing
