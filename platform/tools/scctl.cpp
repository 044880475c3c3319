// scctl: the services of the state directory from the shell.
//   scctl create <name> <image> [demand|auto|disabled]
//   scctl start|stop|query|delete <name>
//   scctl wait <name> <running|stopped> [seconds]
// Exit status: 0, or the low byte of the host's error number.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/service.h"
#include "platform/registry.h"

using namespace plat;

namespace {

const char* StateName(uint32_t s) {
  switch (s) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    default: return "UNKNOWN";
  }
}

int Failed(const char* what) {
  std::fprintf(stderr, "scctl: %s failed: error %ld\n", what, LastError());
  return static_cast<int>(LastError() & 0xFF) ? static_cast<int>(LastError() & 0xFF) : 1;
}

void Print(const std::string& name, const ServiceStatus& s) {
  std::printf("%s state=%s checkpoint=%u waithint=%u exit=%u specific=%u\n", name.c_str(), StateName(s.currentState),
              s.checkPoint, s.waitHint, s.win32ExitCode, s.serviceSpecificExitCode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: scctl create <name> <image> [demand|auto|disabled]\n"
                 "       scctl start|stop|query|delete <name>\n"
                 "       scctl wait <name> running|stopped [seconds]\n");
    return 2;
  }
  ExitIfRegistryDamaged("scctl");
  std::string verb = argv[1], name = argv[2];
  ScHandle mgr = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!mgr) return Failed("OpenSCManager");
  int rc = 0;
  if (verb == "create") {
    if (argc < 4) return 2;
    uint32_t start = SERVICE_DEMAND_START;
    if (argc > 4 && std::strcmp(argv[4], "auto") == 0) start = SERVICE_AUTO_START;
    if (argc > 4 && std::strcmp(argv[4], "disabled") == 0) start = SERVICE_DISABLED;
    ScHandle s = CreateService(mgr, name, name, SERVICE_ALL_ACCESS, start, argv[3]);
    if (!s) rc = Failed("CreateService");
    else CloseServiceHandle(s);
  } else {
    ScHandle s = OpenService(mgr, name, SERVICE_ALL_ACCESS);
    if (!s) {
      rc = Failed("OpenService");
    } else {
      ServiceStatus st;
      if (verb == "start") {
        if (!StartService(s)) rc = Failed("StartService");
      } else if (verb == "stop") {
        if (!ControlService(s, SERVICE_CONTROL_STOP, &st)) rc = Failed("ControlService");
      } else if (verb == "query") {
        if (QueryServiceStatus(s, &st)) Print(name, st);
        else rc = Failed("QueryServiceStatus");
      } else if (verb == "delete") {
        if (!DeleteService(s)) rc = Failed("DeleteService");
      } else if (verb == "wait" && argc > 3) {
        uint32_t want = std::strcmp(argv[3], "running") == 0 ? SERVICE_RUNNING : SERVICE_STOPPED;
        int tenths = (argc > 4 ? std::atoi(argv[4]) : 10) * 10;
        rc = 1;
        for (int i = 0; i <= tenths; ++i) {
          if (QueryServiceStatus(s, &st) && st.currentState == want) {
            rc = 0;
            break;
          }
          usleep(100000);
        }
        if (rc) std::fprintf(stderr, "scctl: %s is not %s\n", name.c_str(), argv[3]);
      } else {
        std::fprintf(stderr, "scctl: unknown command %s\n", verb.c_str());
        rc = 2;
      }
      CloseServiceHandle(s);
    }
  }
  CloseServiceHandle(mgr);
  return rc;
}
