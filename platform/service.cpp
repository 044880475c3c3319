#include "service.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "filelock.h"
#include "registry.h"
#include "servicedb.h"
#include "statedir.h"

extern char** environ;

namespace plat {

using servicedb::FindService;
using servicedb::ServiceKey;

namespace {

std::string ServiceDir(const std::string& name) { return StatePath("services/" + name); }

bool Fail(long error) {
  SetLastError(error);
  return false;
}

// The start time of a process in clock ticks since boot, so that a recorded
// process id that the system has since given to another process is not
// taken for the service. 0 when the process does not exist.
unsigned long long ProcessStartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  // Fields after the command name start with field 3 (state); the start
  // time is field 22.
  char state = 0;
  rest >> state;
  if (state == 'Z' || state == 'X') return 0;
  for (int i = 4; i <= 22; ++i) {
    if (!(rest >> field)) return 0;
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

struct StatusRecord {
  ServiceStatus status;
  pid_t pid = 0;
  unsigned long long startTime = 0;
};

bool ReadStatusFile(const std::string& name, StatusRecord& r) {
  std::ifstream in(ServiceStatusPath(name));
  if (!in) return false;
  std::map<std::string, unsigned long long> v;
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    v[line.substr(0, eq)] = std::strtoull(line.c_str() + eq + 1, nullptr, 10);
  }
  r.status.serviceType = static_cast<uint32_t>(v["type"]);
  r.status.currentState = static_cast<uint32_t>(v["state"]);
  r.status.controlsAccepted = static_cast<uint32_t>(v["controls"]);
  r.status.win32ExitCode = static_cast<uint32_t>(v["exit"]);
  r.status.serviceSpecificExitCode = static_cast<uint32_t>(v["specific"]);
  r.status.checkPoint = static_cast<uint32_t>(v["checkpoint"]);
  r.status.waitHint = static_cast<uint32_t>(v["waithint"]);
  r.pid = static_cast<pid_t>(v["pid"]);
  r.startTime = v["starttime"];
  return true;
}

// False with errno of the step that failed.
bool WriteStatusFile(const std::string& name, const StatusRecord& r) {
  if (!EnsureStateDir("services/" + name)) return false;
  std::string file = ServiceStatusPath(name);
  std::string tmp = file + ".tmp." + std::to_string(getpid());
  auto giveUp = [&tmp] {
    const int e = errno;
    std::remove(tmp.c_str());
    errno = e;
    return false;
  };
  {
    errno = 0;
    std::ofstream out(tmp, std::ios::trunc);
    out << "type=" << r.status.serviceType << "\nstate=" << r.status.currentState
        << "\ncontrols=" << r.status.controlsAccepted << "\nexit=" << r.status.win32ExitCode
        << "\nspecific=" << r.status.serviceSpecificExitCode << "\ncheckpoint=" << r.status.checkPoint
        << "\nwaithint=" << r.status.waitHint << "\npid=" << r.pid << "\nstarttime=" << r.startTime << "\n";
    if (!out.flush()) return giveUp();
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) return giveUp();
  return true;
}

bool ProcessAlive(const StatusRecord& r) {
  return r.pid > 0 && r.startTime != 0 && ProcessStartTime(r.pid) == r.startTime;
}

// The status as others see it: a service whose process is gone is stopped,
// and when it went without reporting STOPPED it ended unexpectedly (1067),
// whatever it reported last. True when the process still runs.
bool CurrentStatus(const std::string& name, StatusRecord& r) {
  if (!ReadStatusFile(name, r)) {
    r = StatusRecord{};
    return false;
  }
  bool alive = ProcessAlive(r);
  if (!alive) {
    if (r.status.currentState != SERVICE_STOPPED) {
      r.status.win32ExitCode = kErrProcessAborted;
      r.status.serviceSpecificExitCode = 0;
    }
    r.status.currentState = SERVICE_STOPPED;
    r.status.controlsAccepted = 0;
    r.status.checkPoint = 0;
    r.status.waitHint = 0;
  }
  return alive;
}

// A service deleted while it ran keeps its configuration, marked, until it
// has stopped.
const char kDeleteFlag[] = "DeleteFlag";

bool MarkedForDelete(const RegKey& key) {
  uint32_t flag = 0;
  return key.QueryDword(kDeleteFlag, flag) == kOk && flag != 0;
}

// How long a start waits for the service to leave START_PENDING.
constexpr int kStartWaitMs = 30000;

// Serialises starts and status reports of one service across processes.
class StartLock : public FileLock {
 public:
  explicit StartLock(const std::string& name) : FileLock(LockFile(name)) {}

 private:
  static std::string LockFile(const std::string& name) {
    EnsureStateDir("services/" + name);
    return ServiceDir(name) + "/lock";
  }
};

// Runs the image detached from the caller (its own session, reparented away
// from the caller so that it never lingers as the caller's child). Gives the
// service's process id, or -1 with errno of the failed start.
pid_t SpawnDetached(const std::string& name, const std::string& image, const std::vector<std::string>& args) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  std::string log = ServiceDir(name) + "/output.log";
  std::string workDir = StateDir();
  std::vector<std::string> envStrings;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "SSA_SERVICE_NAME=", 17) != 0) envStrings.emplace_back(*e);
  }
  envStrings.push_back("SSA_SERVICE_NAME=" + name);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{image};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t middle = fork();
  if (middle < 0) {
    int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    errno = e;
    return -1;
  }
  if (middle == 0) {
    ::close(report[0]);
    setsid();
    pid_t service = fork();
    if (service < 0) {
      int32_t msg[2] = {-1, errno};
      if (write(report[1], msg, sizeof msg) < 0) {
      }
      _exit(1);
    }
    if (service > 0) {
      int32_t msg[2] = {static_cast<int32_t>(service), 0};
      if (write(report[1], msg, sizeof msg) < 0) {
      }
      _exit(0);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0640);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (chdir(workDir.c_str()) != 0) {
    }
    if (image.find('/') != std::string::npos)
      execve(argv[0], argv.data(), envp.data());
    else
      execvpe(argv[0], argv.data(), envp.data());
    int32_t msg[2] = {0, errno};
    if (write(report[1], msg, sizeof msg) < 0) {
    }
    _exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int32_t first[2] = {-1, EIO};
  ssize_t n = read(report[0], first, sizeof first);
  int32_t second[2] = {0, 0};
  ssize_t m = 0;
  if (n == sizeof first && first[0] > 0) {
    // The service's own report arrives only when its exec failed; a
    // successful exec closes the pipe.
    while ((m = read(report[0], second, sizeof second)) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  if (n != sizeof first || first[0] <= 0) {
    errno = first[1] ? first[1] : EIO;
    return -1;
  }
  if (m == sizeof second) {
    errno = second[1] ? second[1] : ENOENT;
    return -1;
  }
  return first[0];
}

}  // namespace

std::string servicedb::ServiceKey(const std::string& name) {
  return "SYSTEM\\CurrentControlSet\\Services\\" + name;
}

long servicedb::FindService(const std::string& name, bool* marked) {
  RegKey key;
  long rc = RegKey::Open(ServiceKey(name), key);
  if (rc == kErrFileNotFound) return kErrServiceDoesNotExist;
  if (rc != kOk) return rc;
  std::string image;
  if (key.QueryString("ImagePath", image) != kOk) return kErrServiceDoesNotExist;
  const bool isMarked = MarkedForDelete(key);
  if (marked) *marked = isMarked;
  if (isMarked) {
    StatusRecord r;
    if (!CurrentStatus(name, r) || r.status.currentState == SERVICE_STOPPED) {
      RegKey::DeleteTree(ServiceKey(name));
      return kErrServiceDoesNotExist;
    }
  }
  return kOk;
}

std::string ServiceStatusPath(const std::string& name) { return ServiceDir(name) + "/status"; }

ScHandle OpenService(ScHandle manager, const std::string& name, uint32_t access) {
  if (!manager || !manager->manager) {
    Fail(kErrInvalidHandle);
    return nullptr;
  }
  if (long rc = FindService(name); rc != kOk) {
    Fail(rc);
    return nullptr;
  }
  auto* h = new ScHandleData;
  h->name = name;
  h->access = access;
  return h;
}

bool DeleteService(ScHandle service) {
  if (!service || service->manager) return Fail(kErrInvalidHandle);
  if (!(service->access & SERVICE_DELETE)) return Fail(kErrAccessDenied);
  bool marked = false;
  long found = FindService(service->name, &marked);
  if (found == kErrServiceDoesNotExist || marked) return Fail(kErrServiceMarkedForDelete);
  if (found != kOk) return Fail(found);
  StatusRecord r;
  if (CurrentStatus(service->name, r) && r.status.currentState != SERVICE_STOPPED) {
    // It runs: removed once it has stopped, so that it can still be
    // stopped through its name until then.
    RegKey key;
    long rc = RegKey::Open(ServiceKey(service->name), key);
    if (rc == kOk) rc = key.SetDword(kDeleteFlag, 1);
    return rc == kOk ? true : Fail(rc);
  }
  long rc = RegKey::DeleteTree(ServiceKey(service->name));
  return rc == kOk ? true : Fail(rc);
}

bool CloseServiceHandle(ScHandle handle) {
  if (!handle) return Fail(kErrInvalidHandle);
  delete handle;
  return true;
}

bool StartService(ScHandle service, int argc, const char** argv) {
  if (!service || service->manager) return Fail(kErrInvalidHandle);
  if (!(service->access & SERVICE_START)) return Fail(kErrAccessDenied);
  RegKey key;
  std::string image;
  long rc = RegKey::Open(ServiceKey(service->name), key);
  if (rc != kOk && rc != kErrFileNotFound) return Fail(rc);
  if (rc != kOk || key.QueryString("ImagePath", image) != kOk || MarkedForDelete(key))
    return Fail(kErrServiceMarkedForDelete);
  uint32_t start = SERVICE_DEMAND_START;
  key.QueryDword("Start", start);
  if (start == SERVICE_DISABLED) return Fail(kErrServiceDisabled);

  {
    StartLock lock(service->name);
    StatusRecord current;
    if (CurrentStatus(service->name, current) && current.status.currentState != SERVICE_STOPPED)
      return Fail(kErrServiceAlreadyRunning);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    pid_t pid = SpawnDetached(service->name, image, args);
    if (pid < 0) return Fail(ErrorFromErrno(errno, kErrGenFailure));
    // The record the service's own reports then replace; it must name the
    // process before the caller can ask. The service's own reports wait for
    // the lock held here, so this record never replaces a newer one.
    StatusRecord r;
    r.status.currentState = SERVICE_START_PENDING;
    r.status.waitHint = 2000;
    r.pid = pid;
    r.startTime = ProcessStartTime(pid);
    if (r.startTime == 0) {
      // Already gone, and without a report (its reports wait for this lock).
      r.status.currentState = SERVICE_STOPPED;
      r.status.win32ExitCode = kErrProcessAborted;
      WriteStatusFile(service->name, r);
      return Fail(kErrProcessAborted);
    }
    WriteStatusFile(service->name, r);
  }
  // The start holds until the service is RUNNING or has given its own
  // final status; a process that ends before either failed to start.
  for (int waited = 0; waited < kStartWaitMs; waited += 10) {
    StatusRecord now;
    if (!ReadStatusFile(service->name, now) || now.status.currentState != SERVICE_START_PENDING) return true;
    if (!ProcessAlive(now)) {
      // It may have reported RUNNING (or its final status) and ended between
      // the read and the look at its process: what it reported last, read
      // now that it can report nothing more, decides.
      if (!ReadStatusFile(service->name, now) || now.status.currentState != SERVICE_START_PENDING) return true;
      return Fail(kErrProcessAborted);
    }
    usleep(10000);
  }
  return true;  // still starting: its status tells how it goes on
}

bool QueryServiceStatus(ScHandle service, ServiceStatus* status) {
  if (!service || service->manager || !status) return Fail(kErrInvalidHandle);
  if (!(service->access & SERVICE_QUERY_STATUS)) return Fail(kErrAccessDenied);
  StatusRecord r;
  CurrentStatus(service->name, r);
  *status = r.status;
  return true;
}

bool ControlService(ScHandle service, uint32_t control, ServiceStatus* status) {
  if (!service || service->manager) return Fail(kErrInvalidHandle);
  StatusRecord r;
  bool alive = CurrentStatus(service->name, r);
  if (status) *status = r.status;
  if (control == SERVICE_CONTROL_STOP) {
    if (!(service->access & SERVICE_STOP)) return Fail(kErrAccessDenied);
  } else if (control == SERVICE_CONTROL_INTERROGATE) {
    if (!(service->access & SERVICE_QUERY_STATUS)) return Fail(kErrAccessDenied);
  } else {
    return Fail(kErrInvalidParameter);
  }
  if (!alive || r.status.currentState == SERVICE_STOPPED) return Fail(kErrServiceNotActive);
  if (control == SERVICE_CONTROL_INTERROGATE) return true;
  if (r.status.currentState != SERVICE_RUNNING || !(r.status.controlsAccepted & SERVICE_ACCEPT_STOP))
    return Fail(kErrServiceCannotAcceptCtrl);
  if (kill(r.pid, SIGTERM) != 0) return Fail(kErrServiceNotActive);
  return true;
}

// ---- the service side -----------------------------------------------------

namespace {

std::mutex g_svcMu;
std::string g_serviceName;  // set while the dispatcher runs
std::atomic<HandlerFunction> g_handler{nullptr};

}  // namespace

bool StartServiceCtrlDispatcher(const ServiceTableEntry* table) {
  const char* envName = std::getenv("SSA_SERVICE_NAME");
  if (!envName || !*envName || !table || !table[0].name) return Fail(kErrFailedServiceControllerConnect);
  const ServiceTableEntry* entry = nullptr;
  size_t count = 0;
  for (const ServiceTableEntry* e = table; e->name; ++e, ++count)
    if (std::strcmp(e->name, envName) == 0) entry = e;
  if (!entry && count == 1) entry = table;
  if (!entry) return Fail(kErrServiceDoesNotExist);
  {
    std::lock_guard<std::mutex> l(g_svcMu);
    g_serviceName = envName;
  }

  // STOP arrives as a signal; it must reach this thread only.
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

  std::atomic<bool> finished{false};
  std::string name = envName;
  std::thread main([&] {
    std::vector<char> nameCopy(name.begin(), name.end());
    nameCopy.push_back('\0');
    char* argv[2] = {nameCopy.data(), nullptr};
    entry->main(1, argv);
    finished = true;
  });
  timespec tick{0, 100 * 1000 * 1000};
  while (!finished) {
    int sig = sigtimedwait(&stopSignals, nullptr, &tick);
    if (sig == SIGTERM || sig == SIGINT) {
      HandlerFunction h = g_handler.load();
      if (h) h(SERVICE_CONTROL_STOP);
    }
  }
  main.join();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  {
    std::lock_guard<std::mutex> l(g_svcMu);
    g_serviceName.clear();
  }
  g_handler = nullptr;
  return true;
}

int ReportDispatcherFailure(const char* program, const char* service, long error, const char* howToStart) {
  if (error == kErrFailedServiceControllerConnect)
    std::fprintf(stderr, "%s: runs as the service %s, not from a shell (%s).\nStart it as a service:\n%s", program,
                 service, ErrorMessage(error).c_str(), howToStart);
  else
    std::fprintf(stderr, "%s: cannot run as the service %s: %s\n", program, service, ErrorMessage(error).c_str());
  return ExitStatus(error);
}

ServiceStatusHandle RegisterServiceCtrlHandler(const std::string&, HandlerFunction handler) {
  std::lock_guard<std::mutex> l(g_svcMu);
  if (g_serviceName.empty()) {
    SetLastError(kErrFailedServiceControllerConnect);
    return 0;
  }
  g_handler = handler;
  return 1;
}

bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus* status) {
  if (handle != 1 || !status) return Fail(kErrInvalidHandle);
  std::lock_guard<std::mutex> l(g_svcMu);
  if (g_serviceName.empty()) return Fail(kErrInvalidHandle);
  StatusRecord r;
  r.status = *status;
  r.pid = getpid();
  r.startTime = ProcessStartTime(r.pid);
  StartLock lock(g_serviceName);
  // Recorded first: whoever reads the new status finds it in the record.
  servicedb::RecordStatus(g_serviceName, *status);
  if (!WriteStatusFile(g_serviceName, r)) return Fail(ErrorFromErrno(errno));
  if (status->currentState == SERVICE_STOPPED) {
    // A service deleted while it ran goes once it has stopped.
    RegKey key;
    if (RegKey::Open(ServiceKey(g_serviceName), key) == kOk && MarkedForDelete(key))
      RegKey::DeleteTree(ServiceKey(g_serviceName));
  }
  return true;
}

}  // namespace plat
