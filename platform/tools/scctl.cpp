// scctl: the services of the state directory from the shell.
//   scctl create <name> <image> [demand|auto|disabled]
//   scctl start|stop|query|delete <name>
//   scctl wait <name> <running|stopped> [seconds]
// Exit status: 0, or the low byte of the host's error number (1 when that
// is 0); 2 for a command line it does not understand.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"

using namespace plat;

namespace {

const char kUsage[] =
    "usage: scctl create <name> <image> [demand|auto|disabled]\n"
    "       scctl start|stop|query|delete <name>\n"
    "       scctl wait <name> running|stopped [seconds]\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "scctl: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Any state value not listed here prints as UNKNOWN.
const char* StateName(uint32_t s) {
  switch (s) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    default: return "UNKNOWN";
  }
}

// The last error gives the exit status; when it is 0, kErrGenFailure takes its place so a failure
// never exits with 0.
int Failed(const char* what, const std::string& name) {
  const long error = LastError();
  std::fprintf(stderr, "scctl: %s %s failed: %s\n", what, name.c_str(), ErrorMessage(error).c_str());
  return ExitStatus(error ? error : kErrGenFailure);
}

void Print(const std::string& name, const ServiceStatus& s) {
  std::printf("%s state=%s checkpoint=%u waithint=%u exit=%u specific=%u\n", name.c_str(), StateName(s.currentState),
              s.checkPoint, s.waitHint, s.win32ExitCode, s.serviceSpecificExitCode);
}

bool StartType(const std::string& word, uint32_t& type) {
  if (word == "demand") type = SERVICE_DEMAND_START;
  else if (word == "auto") type = SERVICE_AUTO_START;
  else if (word == "disabled") type = SERVICE_DISABLED;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("a command and a service name are needed");
  const std::string verb = argv[1];
  // Defaults: create makes a demand-start service, and wait waits up to 10 seconds for the stopped
  // state.
  uint32_t start = SERVICE_DEMAND_START;
  uint32_t want = SERVICE_STOPPED;
  int seconds = 10;
  if (verb == "create") {
    if (argc < 4 || argc > 5) return Usage("create takes a name, an image path and an optional start type");
    if (argc == 5 && !StartType(argv[4], start))
      return Usage(std::string("unknown start type '") + argv[4] + "'; demand, auto or disabled");
  } else if (verb == "wait") {
    if (argc < 4 || argc > 5) return Usage("wait takes a name, a state and an optional number of seconds");
    if (std::strcmp(argv[3], "running") == 0)
      want = SERVICE_RUNNING;
    else if (std::strcmp(argv[3], "stopped") != 0)
      return Usage(std::string("unknown state '") + argv[3] + "'; running or stopped");
    if (argc == 5) {
      char* end = nullptr;
      long s = std::strtol(argv[4], &end, 10);
      // The empty text is checked apart because strtol leaves end at its start, where *end is
      // already '\0'.
      if (*argv[4] == '\0' || *end != '\0' || s < 0 || s > 86400)
        return Usage(std::string("'") + argv[4] + "' is not a number of seconds from 0 to 86400");
      seconds = static_cast<int>(s);
    }
  } else if (verb == "start" || verb == "stop" || verb == "query" || verb == "delete") {
    // These verbs take exactly one service name.
    if (argc < 3) return Usage(verb + " takes a service name");
    if (argc > 3) return Usage(verb + " does not take '" + argv[3] + "'");
  } else {
    return Usage("unknown command '" + verb + "'");
  }
  // Every verb has passed a check that argv[2] exists.
  const std::string name = argv[2];
  if (!RequireStateDir("scctl")) return 2;
  ExitIfRegistryDamaged("scctl");

  // Only the rights the command needs: a query and a wait write nothing, so
  // they work on a state directory that this user may only read.
  const bool creates = verb == "create";
  const uint32_t access = verb == "start"                    ? SERVICE_START
                          : verb == "stop"                   ? SERVICE_STOP
                          : verb == "delete"                 ? SERVICE_DELETE
                          : verb == "query" || verb == "wait" ? SERVICE_QUERY_STATUS
                                                             : SERVICE_ALL_ACCESS;
  // Only create asks for full manager rights; the others only connect, so a query or a wait still
  // opens a state directory this user may only read.
  ScHandle mgr = OpenSCManager(nullptr, nullptr, creates ? SC_MANAGER_ALL_ACCESS : SC_MANAGER_CONNECT);
  if (!mgr) return Failed("opening the services of", StateDir());
  int rc = 0;
  if (creates) {
    // The display name is the service name itself and argv[3] the image; the new handle is only
    // closed.
    ScHandle s = CreateService(mgr, name, name, SERVICE_ALL_ACCESS, start, argv[3]);
    if (!s)
      rc = Failed("creating", name);
    else
      CloseServiceHandle(s);
  } else if (ScHandle s = OpenService(mgr, name, access); !s) {
    rc = Failed("opening", name);
  } else {
    ServiceStatus st;
    if (verb == "start") {
      if (!StartService(s)) rc = Failed("starting", name);
    } else if (verb == "stop") {
      // st takes the status the stop returns; it is not printed.
      if (!ControlService(s, SERVICE_CONTROL_STOP, &st)) rc = Failed("stopping", name);
    } else if (verb == "query") {
      if (QueryServiceStatus(s, &st))
        Print(name, st);
      else
        rc = Failed("querying", name);
    } else if (verb == "delete") {
      if (!DeleteService(s)) rc = Failed("deleting", name);
    } else {  // wait
      // Failure until the wanted state is seen.
      rc = 1;
      // Polls every 100 ms, seconds * 10 + 1 times: 10 seconds give 101 queries. A failed query
      // counts as not yet there.
      for (int i = 0; i <= seconds * 10; ++i) {
        if (QueryServiceStatus(s, &st) && st.currentState == want) {
          rc = 0;
          break;
        }
        usleep(100000);
      }
      // A wait that runs out ends with status 1.
      if (rc) std::fprintf(stderr, "scctl: %s is not %s after %d s\n", name.c_str(), argv[3], seconds);
    }
    CloseServiceHandle(s);
  }
  // The service handle is closed before the manager it was opened from.
  CloseServiceHandle(mgr);
  return rc;
}
