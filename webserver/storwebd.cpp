// storwebd: the standalone web server, run as the service SSADVN. It serves
// the configuration pages to logged-in users, with the back-end's request
// handlers in its own process, and the pictures and help files of its
// application directory.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <unistd.h>

#include "base/dispatcher.h"
#include "platform/computername.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "ssalibrary/inject.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/pages/pages.h"
#include "webserver/parameters.h"
#include "webserver/security.h"
#include "webserver/securitypages.h"
#include "webserver/server.h"

namespace {

// Printed to standard output for --help or -h, before the state directory or the registry is
// checked, so it works on a machine not yet set up.
const char kHelp[] =
    "storwebd: the standalone web server of the storage management pages. It runs as\n"
    "the service SSADVN (scctl start SSADVN) and reads its settings from the service's\n"
    "Parameters key: AppDirectory (required: users, pictures and help files),\n"
    "AppPortNumber (511 when not set), AppBindAddress (every local address when not\n"
    "set), AppRequestTimeout (seconds a client may take to send its request, 5) and\n"
    "UserStoreKey. storwebuser writes its users.\n";

// The service status is shared by ServiceMain and Report: fields Report does not set, such as the
// exit codes, carry over into each later report.
plat::ServiceStatusHandle g_handle = 0;
plat::ServiceStatus g_status;
// Set by the server thread only while its WebServer exists, so the control handler, on the
// dispatcher's thread, can reach it.
std::atomic<web::WebServer*> g_server{nullptr};
// Covers a STOP that arrives before g_server is set: ServerThread checks it before Serve.
std::atomic<bool> g_stopAsked{false};

// A failed status report before STOPPED leaves a service-specific exit code with the last error in
// g_status, which the final STOPPED report then carries.
void Report(uint32_t state, uint32_t checkPoint, uint32_t controls = 0) {
  g_status.serviceType = plat::SERVICE_WIN32_OWN_PROCESS;
  g_status.currentState = state;
  g_status.controlsAccepted = controls;
  g_status.checkPoint = checkPoint;
  g_status.waitHint = 1000;
  if (!plat::SetServiceStatus(g_handle, &g_status) && state != plat::SERVICE_STOPPED) {
    g_status.win32ExitCode = plat::kErrServiceSpecificError;
    g_status.serviceSpecificExitCode = static_cast<uint32_t>(plat::LastError());
  }
}

// STOP lets the request in hand finish; the server thread then closes the
// adapters and ends.
void ServiceCtrlHandler(uint32_t control) {
  // Every control but STOP is ignored.
  if (control != plat::SERVICE_CONTROL_STOP) return;
  g_stopAsked = true;
  // Both atomics are sequentially consistent: the handler stores the flag before it loads
  // g_server, and the thread stores g_server before it reads the flag. So the handler finds the
  // server and calls Stop, or the thread sees the flag and skips Serve, or both.
  if (web::WebServer* server = g_server.load()) server->Stop();
}

// The promise is set on both paths; without that, ready.get() in ServiceMain would wait forever.
void ServerThread(const web::ServerParameters* parameters, web::Security* store, std::promise<bool>* listening) {
  web::WebServer server(*parameters, *store);
  std::string error;
  if (!server.Open(error)) {
    std::fprintf(stderr, "storwebd: %s\n", error.c_str());
    listening->set_value(false);
    return;
  }
  // Back-end setup comes only after the port is open, so a failed Open returns with nothing to
  // undo by InjectTerm.
  ReadLoggerTimeout();
  ReadComputerName();
  InjectInit();
  SetInProcessRequests(StorBaseDispatch);
  web::InstallSecurityPages();
  g_server = &server;
  std::fprintf(stderr, "storwebd: serving on port %u\n", server.Port());
  std::fflush(stderr);
  listening->set_value(true);
  if (!g_stopAsked) server.Serve();
  // Cleared before the server goes out of scope at the end of the function.
  g_server = nullptr;
  InjectTerm();
}

void ServiceMain(uint32_t, char**) {
  g_handle = plat::RegisterServiceCtrlHandler("WebSSAService", ServiceCtrlHandler);
  // Without a handle no status can be reported, so the service just ends.
  if (g_handle == 0) return;
  Report(plat::SERVICE_START_PENDING, 1);
  web::ServerParameters parameters;
  web::ParametersResult read = web::ReadServerParameters(parameters);
  if (!read.ok) {
    std::fprintf(stderr, "storwebd: %s\n", read.problem.c_str());
    g_status.win32ExitCode = plat::kErrServiceSpecificError;
    // The reader's error code becomes the service-specific exit code; no server thread is started.
    g_status.serviceSpecificExitCode = static_cast<uint32_t>(read.error);
    Report(plat::SERVICE_STOPPED, 2);
    return;
  }
  // A failed chdir is only logged: the server still starts, and its relative gifs/ and help/ paths
  // then resolve against the old working directory.
  if (chdir(parameters.appDirectory.c_str()) != 0)
    std::fprintf(stderr, "storwebd: cannot change to %s: %s\n", parameters.appDirectory.c_str(), std::strerror(errno));
  web::Security store(web::StoreFilePath(parameters.appDirectory), web::TraceFilePath(parameters.appDirectory),
                      parameters.scramble);
  std::promise<bool> listening;
  std::future<bool> ready = listening.get_future();
  // The thread gets pointers to this frame's locals; the join below keeps them alive.
  std::thread server(ServerThread, &parameters, &store, &listening);
  // RUNNING once the port is open, so that a client told so can connect.
  if (ready.get()) Report(plat::SERVICE_RUNNING, 5, plat::SERVICE_ACCEPT_STOP);
  // When Open failed, RUNNING was never reported and the service goes straight to STOP_PENDING.
  server.join();
  Report(plat::SERVICE_STOP_PENDING, 1);
  Report(plat::SERVICE_STOPPED, 2);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  if (!plat::RequireStateDir("storwebd")) return 1;
  plat::ExitIfRegistryDamaged("storwebd");
  // A write to a client that has gone away then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  plat::ServiceTableEntry table[] = {{web::kServiceName, ServiceMain}, {nullptr, nullptr}};
  const bool ran = plat::StartServiceCtrlDispatcher(table);
  // When the dispatcher cannot run, ReportDispatcherFailure prints the setup steps and its value
  // becomes the exit code.
  if (!ran)
    return plat::ReportDispatcherFailure("storwebd", web::kServiceName, plat::LastError(),
                                         "  svctool -i dvn <application directory> <port>   (once)\n"
                                         "  storwebuser add <name>   (its first user, once)\n"
                                         "  svctool -b dvn\n");
  return 1;
}
