// A service for the tests of the service stand-in. What it does is chosen by
// its first argument, given through StartService:
//   (none)  report START_PENDING, RUNNING accepting STOP; on STOP report
//           STOP_PENDING and STOPPED
//   fail    report STOPPED with exit code 1066 and service-specific code 42
//   vanish  report RUNNING, then end the process without a last report
//   crash   end the process while START_PENDING
//   slow    as (none), but STOPPED comes 2 s after STOP_PENDING
// Every control it receives is appended to $SSA_STATE_DIR/testservice.controls.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/service.h"
#include "platform/statedir.h"

using namespace plat;

namespace {

std::atomic<bool> g_stop{false};
ServiceStatusHandle g_handle = 0;
ServiceStatus g_status;

void Report(uint32_t state, uint32_t controls = 0) {
  g_status.currentState = state;
  g_status.controlsAccepted = controls;
  ++g_status.checkPoint;
  g_status.waitHint = 1000;
  SetServiceStatus(g_handle, &g_status);
}

void Handler(uint32_t control) {
  if (FILE* f = std::fopen(StatePath("testservice.controls").c_str(), "a")) {
    std::fprintf(f, "%u\n", control);
    std::fclose(f);
  }
  if (control == SERVICE_CONTROL_STOP) g_stop = true;
}

void ServiceMain(uint32_t argc, char** argv) {
  g_handle = RegisterServiceCtrlHandler("TestService", Handler);
  if (!g_handle) return;
  std::string mode = argc > 1 ? argv[1] : "";
  Report(SERVICE_START_PENDING);
  if (mode == "crash") _exit(3);
  if (mode == "fail") {
    g_status.win32ExitCode = kErrServiceSpecificError;
    g_status.serviceSpecificExitCode = 42;
    Report(SERVICE_STOPPED);
    return;
  }
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
  if (mode == "vanish") _exit(0);
  while (!g_stop) usleep(20000);
  Report(SERVICE_STOP_PENDING);
  if (mode == "slow") sleep(2);
  Report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
  static std::string mode;
  if (argc > 1) mode = argv[1];
  // The dispatcher hands the main function only the service name; pass the
  // start argument on through a static.
  static ServiceMainFunction entry = [](uint32_t, char** a) {
    char* args[3] = {a[0], mode.empty() ? nullptr : mode.data(), nullptr};
    ServiceMain(mode.empty() ? 1 : 2, args);
  };
  ServiceTableEntry table[] = {{"TestService", entry}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcher(table)) {
    std::fprintf(stderr, "testservice: not started as a service (%ld)\n", LastError());
    return static_cast<int>(LastError() & 0xFF);
  }
  return 0;
}
