// The service database: opening it, registering services and changing their
// configuration, and the record of every status a service reports.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>

#include "registry.h"
#include "service.h"
#include "servicedb.h"
#include "statedir.h"

namespace plat {

namespace {

ScHandle FailHandle(long error) {
  SetLastError(error);
  return nullptr;
}

bool Fail(long error) {
  SetLastError(error);
  return false;
}

// With no state directory StatePath returns an empty string, so the record can then be neither
// opened for writing nor read.
std::string StatusLogPath(const std::string& name) { return StatePath("services/" + name + "/status.log"); }

// Whether a new file can be made in the directory (the mode bits do not
// stop root; a read-only file system does); false with errno when not.
bool CanWriteIn(const std::string& dir) {
  // mkstemp replaces the six trailing X's in place and creates the file, so probe holds the real
  // name for the unlink; on failure errno is left for the caller to read.
  std::string probe = dir + "/.write-probe-XXXXXX";
  int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// Either spelling is accepted in any letter case; WriteConfig records the bare LocalSystem
// whichever one was given.
bool IsLocalSystem(const char* account) {
  return strcasecmp(account, "LocalSystem") == 0 || strcasecmp(account, ".\\LocalSystem") == 0;
}

// Only fields that are set are checked, so SERVICE_NO_CHANGE or a null pointer always passes; for
// example startType 1, below SERVICE_AUTO_START, or an empty image path gives
// kErrInvalidParameter, while the display name is never checked.
long CheckConfig(const ServiceConfig& c) {
  if (c.type != SERVICE_NO_CHANGE && c.type != SERVICE_WIN32_OWN_PROCESS &&
      c.type != (SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS))
    return kErrInvalidParameter;
  if (c.startType != SERVICE_NO_CHANGE && (c.startType < SERVICE_AUTO_START || c.startType > SERVICE_DISABLED))
    return kErrInvalidParameter;
  if (c.errorControl != SERVICE_NO_CHANGE && c.errorControl > SERVICE_ERROR_CRITICAL) return kErrInvalidParameter;
  if (c.imagePath && !*c.imagePath) return kErrInvalidParameter;
  if (c.account && !IsLocalSystem(c.account)) return kErrInvalidServiceAccount;
  return kOk;
}

// Writes the fields of `c` that are set.
long WriteConfig(RegKey& key, const ServiceConfig& c) {
  // Each write runs only while the previous ones succeeded, and the first registry error is
  // returned; fields written before it stay written.
  long rc = kOk;
  if (rc == kOk && c.type != SERVICE_NO_CHANGE) rc = key.SetDword("Type", c.type);
  if (rc == kOk && c.startType != SERVICE_NO_CHANGE) rc = key.SetDword("Start", c.startType);
  if (rc == kOk && c.errorControl != SERVICE_NO_CHANGE) rc = key.SetDword("ErrorControl", c.errorControl);
  if (rc == kOk && c.imagePath) rc = key.SetString("ImagePath", c.imagePath, REG_EXPAND_SZ);
  if (rc == kOk && c.displayName) rc = key.SetString("DisplayName", c.displayName);
  // The account text itself is not stored: any accepted spelling is written as LocalSystem.
  if (rc == kOk && c.account) rc = key.SetString("ObjectName", "LocalSystem");
  return rc;
}

ScHandle NewHandle(const std::string& name, uint32_t access) {
  // A service handle: manager stays false, and the name is what later calls look the service up
  // by.
  auto* h = new ScHandleData;
  h->name = name;
  h->access = access;
  return h;
}

}  // namespace

ScHandle OpenSCManager(const char* machine, const char* database, uint32_t access) {
  // Only the local database is served; a machine or database name that is non-null but empty is
  // treated like null.
  if ((machine && *machine) || (database && *database)) return FailHandle(kErrInvalidParameter);
  if (StateDir().empty()) return FailHandle(kErrAccessDenied);
  // A state directory that cannot be written gives the system's reason, as
  // a registry change does (19 on a read-only file system, 112 on a full
  // disk); one in which no directory or file can be made at all is refused.
  if ((access & SC_MANAGER_CREATE_SERVICE) && (!EnsureStateDir() || !CanWriteIn(StateDir()))) {
    // errno is read straight after the failed call; a missing directory, which maps to file not
    // found, is reported as access denied instead.
    const long why = ErrorFromErrno(errno);
    return FailHandle(why == kErrFileNotFound ? kErrAccessDenied : why);
  }
  // A manager handle carries no name; later calls check only the access it was opened with, as
  // CreateService does for SC_MANAGER_CREATE_SERVICE.
  auto* h = new ScHandleData;
  h->manager = true;
  h->access = access;
  return h;
}

ScHandle CreateService(ScHandle manager, const std::string& name, uint32_t access, const ServiceConfig& config) {
  if (!manager || !manager->manager) return FailHandle(kErrInvalidHandle);
  if (!(manager->access & SC_MANAGER_CREATE_SERVICE)) return FailHandle(kErrAccessDenied);
  // A slash or backslash would carry the name into further registry keys or state subdirectories,
  // so it is refused, as is a config without an image.
  if (name.empty() || name.find_first_of("\\/") != std::string::npos || !config.imagePath)
    return FailHandle(kErrInvalidParameter);
  if (long rc = CheckConfig(config); rc != kOk) return FailHandle(rc);
  bool marked = false;
  // Only 1060 lets creation go on: a registered name gives 1073, or 1072 when it is marked for
  // deletion, and any other registry error is passed through.
  long found = servicedb::FindService(name, &marked);
  if (found != kErrServiceDoesNotExist)
    return FailHandle(found == kOk ? (marked ? kErrServiceMarkedForDelete : kErrServiceExists) : found);
  // Defaults are filled into a copy, so the caller's config is left as passed; the display name
  // may point into name, which stays alive through WriteConfig.
  ServiceConfig full = config;
  if (full.type == SERVICE_NO_CHANGE) full.type = SERVICE_WIN32_OWN_PROCESS;
  if (full.startType == SERVICE_NO_CHANGE) full.startType = SERVICE_DEMAND_START;
  if (full.errorControl == SERVICE_NO_CHANGE) full.errorControl = SERVICE_ERROR_NORMAL;
  if (!full.displayName || !*full.displayName) full.displayName = name.c_str();
  if (!full.account) full.account = "LocalSystem";
  RegKey key;
  long rc = RegKey::Create(servicedb::ServiceKey(name), key);
  if (rc == kOk) rc = WriteConfig(key, full);
  if (rc != kOk) return FailHandle(rc);
  return NewHandle(name, access);
}

ScHandle CreateService(ScHandle manager, const std::string& name, const std::string& displayName, uint32_t access,
                       uint32_t startType, const std::string& imagePath) {
  // Type, error control and account stay SERVICE_NO_CHANGE or null, so they take CreateService's
  // defaults; the string pointers are used only during the call.
  ServiceConfig c;
  c.startType = startType;
  c.imagePath = imagePath.c_str();
  c.displayName = displayName.c_str();
  return CreateService(manager, name, access, c);
}

bool ChangeServiceConfig(ScHandle service, const ServiceConfig& change) {
  if (!service || service->manager) return Fail(kErrInvalidHandle);
  if (!(service->access & SERVICE_CHANGE_CONFIG)) return Fail(kErrAccessDenied);
  if (long rc = CheckConfig(change); rc != kOk) return Fail(rc);
  bool marked = false;
  // The fields are checked before the lookup, so an invalid field is reported even for a service
  // that does not exist.
  long found = servicedb::FindService(service->name, &marked);
  if (found == kOk && marked) found = kErrServiceMarkedForDelete;
  if (found != kOk) return Fail(found);
  RegKey key;
  // Opened, not created, since the service must exist; unset fields are not written and keep their
  // registry values.
  long rc = RegKey::Open(servicedb::ServiceKey(service->name), key);
  if (rc == kOk) rc = WriteConfig(key, change);
  if (rc != kOk) return Fail(rc);
  return true;
}

// One line a report; appended whole with one write, so reports of two
// runs never interleave within a line.
void servicedb::RecordStatus(const std::string& name, const ServiceStatus& s) {
  // The longest possible line, with six 10-digit values, is 115 bytes including the newline, so
  // snprintf never truncates and n is the whole length.
  char line[160];
  int n = std::snprintf(line, sizeof line, "state=%u checkpoint=%u waithint=%u controls=%u exit=%u specific=%u\n",
                        s.currentState, s.checkPoint, s.waitHint, s.controlsAccepted, s.win32ExitCode,
                        s.serviceSpecificExitCode);
  // O_APPEND places each write at the current end even with several writers; if open fails, for
  // example when services/<name> does not exist, the report is dropped.
  int fd = ::open(StatusLogPath(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fd < 0) return;
  if (::write(fd, line, static_cast<size_t>(n)) < 0) {
  }
  ::close(fd);
}

std::vector<ServiceStatus> ServiceStatusLog(const std::string& name) {
  std::vector<ServiceStatus> out;
  // A missing file leaves the stream failed, so the loop never runs and an empty list is returned.
  std::ifstream in(StatusLogPath(name));
  std::string line;
  while (std::getline(in, line)) {
    ServiceStatus s;
    // A line that does not yield all six numbers, such as a partly written one, is skipped rather
    // than ending the read.
    if (std::sscanf(line.c_str(), "state=%u checkpoint=%u waithint=%u controls=%u exit=%u specific=%u",
                    &s.currentState, &s.checkPoint, &s.waitHint, &s.controlsAccepted, &s.win32ExitCode,
                    &s.serviceSpecificExitCode) == 6)
      out.push_back(s);
  }
  return out;
}

}  // namespace plat
