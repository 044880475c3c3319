// storelog: the event logger service DOZIzuDiroru.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "logger.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"

namespace {

const char kServiceName[] = "DOZIzuDiroru";
const char kParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters";
// How long a STOP waits for the worker to finish the item in hand (a queue
// read returns within about 3 seconds).
constexpr auto kStopWait = std::chrono::seconds(15);

plat::ServiceStatusHandle g_statusHandle = 0;
plat::ServiceStatus g_status;

std::mutex g_mu;
std::condition_variable g_cv;
bool g_workerDone = false;
bool g_workerReady = false;
bool g_stopAsked = false;

void Report(uint32_t state, uint32_t controls = 0, uint32_t waitHint = 1000) {
  g_status.serviceType = plat::SERVICE_WIN32_OWN_PROCESS;
  g_status.currentState = state;
  g_status.controlsAccepted = controls;
  g_status.checkPoint += 1;
  g_status.waitHint = waitHint;
  plat::SetServiceStatus(g_statusHandle, &g_status);
}

void StartFailed(long error) {
  g_status.win32ExitCode = plat::kErrServiceSpecificError;
  g_status.serviceSpecificExitCode = static_cast<uint32_t>(error);
  Report(plat::SERVICE_STOPPED, 0, 0);
}

// The worker ends the process itself when a client asks it to or an error
// leaves it nothing to do (the adapter driver gone, a log it cannot write):
// the service says so as it stops, so that its status tells why, and
// svctool can start it again.
void ReportLoggerEnd(int32_t error) {
  if (error != 0) {
    g_status.win32ExitCode = plat::kErrServiceSpecificError;
    g_status.serviceSpecificExitCode = static_cast<uint32_t>(error);
  }
  Report(plat::SERVICE_STOPPED, 0, 0);
}

// STOP asks the worker to finish its current item and close the log and
// the adapters; nothing is cut off in the middle of a write.
void LoggerCtrlHandler(uint32_t control) {
  if (control != plat::SERVICE_CONTROL_STOP) return;
  RequestLoggerStop();
  std::lock_guard<std::mutex> l(g_mu);
  g_stopAsked = true;
  g_cv.notify_all();
}

void StartLoggerWorker(const std::string& controlFile) {
  SetLoggerEndReport(ReportLoggerEnd);
  SetTransportBuild(TransportBuild::Extended);
  InjectInit();
  std::string name = controlFile;
  std::thread worker([name] {
    LoggerThread(name.empty() ? nullptr : name.c_str(), [] {
      std::lock_guard<std::mutex> l(g_mu);
      g_workerReady = true;
      g_cv.notify_all();
    });
    std::lock_guard<std::mutex> l(g_mu);
    g_workerDone = true;
    g_cv.notify_all();
  });
  // RUNNING once the worker reads the queue: a client that starts the
  // logger and asks it at once would otherwise put its request before the
  // point where the worker starts reading, and never get an answer.
  std::unique_lock<std::mutex> l(g_mu);
  g_cv.wait(l, [] { return g_workerReady || g_workerDone; });
  l.unlock();
  Report(plat::SERVICE_RUNNING, plat::SERVICE_ACCEPT_STOP);
  l.lock();
  g_cv.wait(l, [] { return g_workerDone || g_stopAsked; });
  if (!g_workerDone && !g_cv.wait_for(l, kStopWait, [] { return g_workerDone; })) {
    // The worker hangs in a call that does not return: leave it behind.
    l.unlock();
    Report(plat::SERVICE_STOP_PENDING);
    g_status.checkPoint = 0;
    Report(plat::SERVICE_STOPPED, 0, 0);
    std::fflush(stdout);
    std::_Exit(0);
  }
  l.unlock();
  worker.join();
}

void LoggerServiceMain(uint32_t, char**) {
  g_statusHandle = plat::RegisterServiceCtrlHandler(kServiceName, LoggerCtrlHandler);
  if (!g_statusHandle) return;
  Report(plat::SERVICE_START_PENDING);
  plat::RegKey key;
  long rc = plat::RegKey::Open(kParametersKey, key);
  // Both values are read into 256 bytes; a value that fills them without
  // its NUL is taken as far as it goes.
  char appDirectory[256] = {};
  uint32_t type = 0, length = sizeof appDirectory;
  if (rc == plat::kOk) rc = key.QueryValue("AppDirectory", &type, appDirectory, &length);
  if (rc == plat::kOk && type != plat::REG_SZ) rc = plat::kErrInvalidData;
  if (rc != plat::kOk) {
    if (rc == plat::kErrBadDb) std::fprintf(stderr, "storelog: %s\n", plat::RegistryProblem().c_str());
    StartFailed(rc);
    return;
  }
  char control[256] = {};
  length = sizeof control;
  std::string controlFile;
  if (key.QueryValue("CtrlFilePathName", &type, control, &length) == plat::kOk && type == plat::REG_SZ &&
      length != 0)
    controlFile.assign(control, strnlen(control, sizeof control));
  const std::string directory(appDirectory, strnlen(appDirectory, sizeof appDirectory));
  if (chdir(directory.c_str()) != 0) {
    StartFailed(errno);
    return;
  }
  StartLoggerWorker(controlFile);
  Report(plat::SERVICE_STOP_PENDING);
  Report(plat::SERVICE_STOPPED, 0, 0);
}

}  // namespace

int main() {
  plat::ServiceTableEntry table[] = {{kServiceName, LoggerServiceMain}, {nullptr, nullptr}};
  if (!plat::StartServiceCtrlDispatcher(table))
    return plat::ReportDispatcherFailure("storelog", kServiceName, plat::LastError(),
                                         "  svctool -i elog <application directory> <PFA file>   (once)\n"
                                         "  svctool -b elog\n");
  return 0;
}
