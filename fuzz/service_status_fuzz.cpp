// The status files of a service as the service control stand-in reads them:
// the status a running service last wrote (status) and the log of every
// status it reported (status.log), whatever bytes they hold. The input is
// the status file, a NUL, and the log. No control is sent: a status file
// names a process, which a stop would signal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzsupport.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

namespace {

constexpr const char* kName = "FuzzSvc";

plat::ScHandle Service() {
  static const plat::ScHandle service = [] {
    fuzz::Scratch fresh;
    const plat::ScHandle manager = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
    plat::ServiceConfig config;
    config.type = plat::SERVICE_WIN32_OWN_PROCESS;
    config.startType = plat::SERVICE_DEMAND_START;
    config.errorControl = plat::SERVICE_ERROR_NORMAL;
    config.imagePath = "/bin/true";
    const plat::ScHandle s = plat::CreateService(manager, kName, plat::SERVICE_ALL_ACCESS, config);
    plat::CloseServiceHandle(manager);
    fuzz::Require(s != 0, "the service is not created");
    return s;
  }();
  return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const plat::ScHandle service = Service();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  plat::EnsureStateDir(std::string("services/") + kName);
  testsupport::WriteFile(plat::ServiceStatusPath(kName), input.substr(0, nul));
  testsupport::WriteFile(plat::ServiceStatusPath(kName) + ".log", nul == std::string::npos ? "" : input.substr(nul + 1));
  fuzz::Reached(data, size);
  plat::ServiceStatus status{};
  plat::QueryServiceStatus(service, &status);
  plat::ServiceStatusLog(kName);
  return 0;
}
