// Services: programs that run in the background under a name, are started,
// queried and stopped by other programs, and report their state while they
// run.
//
// A service's configuration lives in the registry under
// SYSTEM\CurrentControlSet\Services\<name> (ImagePath, Start, Type,
// DisplayName, and the service's own Parameters key). Its status lives in
// $SSA_STATE_DIR/services/<name>/status, written by the running service and
// read by everyone else; there is no manager process. Starting a service runs
// its image detached from the caller with SSA_SERVICE_NAME=<name> in its
// environment; STOP reaches the service's process as SIGTERM, which its
// dispatcher turns into a call of the control handler.
//
// Calls report success as true (or a non-null handle) and leave the host's
// error number of a failure in LastError() (errors.h): 2 image not found,
// 5 access not granted, 1056 already running, 1058 disabled, 1060 no such
// service, 1061 the service cannot take the control now, 1062 not running,
// 1063 the program was not started as a service, 1072 the service is marked
// for deletion, 1073 the service exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "errors.h"

namespace plat {

constexpr long kErrServiceRequestTimeout = 1053;
constexpr long kErrInvalidServiceAccount = 1057;
constexpr long kErrServiceDisabled = 1058;
constexpr long kErrProcessAborted = 1067;

// States.
constexpr uint32_t SERVICE_STOPPED = 1;
constexpr uint32_t SERVICE_START_PENDING = 2;
constexpr uint32_t SERVICE_STOP_PENDING = 3;
constexpr uint32_t SERVICE_RUNNING = 4;

// Controls, and the bits of the controls a service accepts.
constexpr uint32_t SERVICE_CONTROL_STOP = 1;
constexpr uint32_t SERVICE_CONTROL_INTERROGATE = 4;
constexpr uint32_t SERVICE_ACCEPT_STOP = 1;

// Service types: a program of its own, which may talk to the desktop.
constexpr uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr uint32_t SERVICE_INTERACTIVE_PROCESS = 0x100;

// Error controls: what a failed start at boot means for the machine.
constexpr uint32_t SERVICE_ERROR_IGNORE = 0;
constexpr uint32_t SERVICE_ERROR_NORMAL = 1;
constexpr uint32_t SERVICE_ERROR_SEVERE = 2;
constexpr uint32_t SERVICE_ERROR_CRITICAL = 3;

// A number of a configuration change that keeps the current value.
constexpr uint32_t SERVICE_NO_CHANGE = 0xFFFFFFFF;

// Start types.
constexpr uint32_t SERVICE_AUTO_START = 2;
constexpr uint32_t SERVICE_DEMAND_START = 3;
constexpr uint32_t SERVICE_DISABLED = 4;

// Access rights.
constexpr uint32_t SC_MANAGER_CONNECT = 0x0001;
constexpr uint32_t SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr uint32_t SERVICE_CHANGE_CONFIG = 0x0002;
constexpr uint32_t SERVICE_QUERY_STATUS = 0x0004;
constexpr uint32_t SERVICE_START = 0x0010;
constexpr uint32_t SERVICE_STOP = 0x0020;
constexpr uint32_t SERVICE_DELETE = 0x10000;
constexpr uint32_t SERVICE_ALL_ACCESS = 0xF01FF;

struct ServiceStatus {
  uint32_t serviceType = SERVICE_WIN32_OWN_PROCESS;
  uint32_t currentState = SERVICE_STOPPED;
  uint32_t controlsAccepted = 0;
  uint32_t win32ExitCode = 0;
  uint32_t serviceSpecificExitCode = 0;
  uint32_t checkPoint = 0;
  uint32_t waitHint = 0;
};

// ---- the client side ------------------------------------------------------

struct ScHandleData;
using ScHandle = ScHandleData*;

// The service database of this machine (machine and database must be null).
// With the right to create services the state directory must be writable
// (else 5).
ScHandle OpenSCManager(const char* machine, const char* database, uint32_t access);
ScHandle OpenService(ScHandle manager, const std::string& name, uint32_t access);
// A service's configuration. On creation a field left as it is takes its
// default (own process, demand start, normal error control, the name as
// display name, the local system account); on a change it stays as it was.
// The image is an absolute path, or a program name searched along PATH when
// the service starts. Services run as the local system account only, which
// here is the account of the caller that starts them; no password is kept.
struct ServiceConfig {
  uint32_t type = SERVICE_NO_CHANGE;
  uint32_t startType = SERVICE_NO_CHANGE;
  uint32_t errorControl = SERVICE_NO_CHANGE;
  const char* imagePath = nullptr;
  const char* displayName = nullptr;
  const char* account = nullptr;  // "LocalSystem"
};

// Registers a service (an image is required). 87 for a type, start type or
// error control the stand-in does not know, 1057 for another account than
// the local system, 1072 when the name waits for its deletion, 1073 when it
// exists.
ScHandle CreateService(ScHandle manager, const std::string& name, uint32_t access, const ServiceConfig& config);
ScHandle CreateService(ScHandle manager, const std::string& name, const std::string& displayName,
                       uint32_t access, uint32_t startType, const std::string& imagePath);
// Changes the configuration of a registered service; a running service goes
// on with what it started with. The errors of CreateService, and 1072 when
// the service is marked for deletion.
bool ChangeServiceConfig(ScHandle service, const ServiceConfig& change);
// Removes the service's configuration; a running service goes on until it
// stops.
bool DeleteService(ScHandle service);
bool CloseServiceHandle(ScHandle handle);

// Starts the service's image. The status is START_PENDING until the service
// reports otherwise.
bool StartService(ScHandle service, int argc = 0, const char** argv = nullptr);
// A service whose process has ended is STOPPED, whatever it last reported.
bool QueryServiceStatus(ScHandle service, ServiceStatus* status);
// STOP or INTERROGATE; `status` receives the status before the control.
bool ControlService(ScHandle service, uint32_t control, ServiceStatus* status);

// The status file of a service.
std::string ServiceStatusPath(const std::string& name);
// Every status the service has reported, oldest first, across its runs (the
// record is kept when the service is deleted).
std::vector<ServiceStatus> ServiceStatusLog(const std::string& name);

// ---- the service side -----------------------------------------------------

using ServiceMainFunction = void (*)(uint32_t argc, char** argv);
using HandlerFunction = void (*)(uint32_t control);
using ServiceStatusHandle = uintptr_t;

struct ServiceTableEntry {
  const char* name;
  ServiceMainFunction main;
};

// Runs the service named by SSA_SERVICE_NAME (the entry of that name, or the
// table's only entry) on a thread of its own and serves its controls on the
// calling thread until that thread has returned. 1063 when the program was
// not started as a service.
bool StartServiceCtrlDispatcher(const ServiceTableEntry* table);
// For a service program whose dispatcher failed (`error`): says on stderr, as
// `program`, that it runs as the service `service` and, when it was started
// from a shell (1063), how to start it (`howToStart`, lines of commands);
// gives the exit status for the error.
int ReportDispatcherFailure(const char* program, const char* service, long error, const char* howToStart);
// From the service's main function: its control handler. 0 (1063) outside a
// dispatched service. The name is not checked: a service may register under
// a name of its own.
ServiceStatusHandle RegisterServiceCtrlHandler(const std::string& name, HandlerFunction handler);
bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus* status);

}  // namespace plat
