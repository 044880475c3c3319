/*
 * Installs, starts, stops and removes the services in myServices from the command line through the
 * platform's service control manager and registry. Main first handles help and rejects any word no
 * option takes, then ControlOptions runs the operations in the order of the flags table, each with
 * the service named after its flag, stopping at the first that fails. Progress text goes through
 * Step and Continue and appears only with -d, which sets verbose; numTabs indents the lines of a
 * nested operation. Every operation returns 0 or an error code, and Main returns the code of the
 * last one run.
 */
#include "svctool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"

// Passed to posix_spawn so that inimerge runs with the tool's own environment.
extern char** environ;

namespace svctool {

// The index is the operation in ControlOptions: 0 starts, 1 stops, 2 installs, 3 removes. All -b
// occurrences run before any -e, then -i, then -rm, whatever their order on the command line.
const FlagData flags[4] = {
    {"b", "START service"},
    {"e", "STOP service"},
    {"i", "INSTALL service"},
    {"rm", "REMOVE service"},
};

namespace {

// The names of the values written under the Parameters subkey at install. AppDirectory comes first
// in both, and InstallService fills the first value from the directory word.
const char* const ELogParms[] = {"AppDirectory", "PFAFilename"};
const char* const DVNParms[] = {"AppDirectory", "AppPortNumber"};
const subKey ELogSubKeys[] = {{2, "Parameters", ELogParms}};
const subKey DVNSubKeys[] = {{2, "Parameters", DVNParms}};

// The web server's service under the name it had before it was SSADVN.
const DoublePointer kOldDrovane = {
    "dvn", "SSA_Drovane", "storwebd", "Old SSA Drovane", "SYSTEM\\CurrentControlSet\\Services\\SSA_Drovane",
    0,     nullptr};

// The web server's service, which may still be installed under its old name.
bool IsDrovane(const DoublePointer& s) { return std::strcmp(s.pServiceName, "SSADVN") == 0; }

// A start or stop is watched for at most 30 polls one second apart before it is reported as
// unknown.
constexpr int kStatusPolls = 30;
constexpr uint32_t kPollIntervalMs = 1000;

// Lets ScOwner close a service handle on every return path.
struct CloseSc {
  void operator()(plat::ScHandleData* h) const { plat::CloseServiceHandle(h); }
};
using ScOwner = std::unique_ptr<plat::ScHandleData, CloseSc>;

// An exact, case-sensitive match on the short input name; anything else gives null.
const DoublePointer* FindService(const char* inputName) {
  for (const auto& s : myServices)
    if (std::strcmp(s.pInputName, inputName) == 0) return &s;
  return nullptr;
}

// Runs inimerge in `dir` with its standard output discarded: the one in that
// directory when there is one, else the one along PATH. Its exit code, or
// the host's error number when it could not be run.
long RunInimerge(const std::string& dir) {
  // The chdir action runs in the child before the program is loaded, so "./inimerge" names the one
  // in `dir`.
  const bool local = access((dir + "/inimerge").c_str(), X_OK) == 0;
  const char* program = local ? "./inimerge" : "inimerge";
  char arg0[] = "inimerge", arg1[] = "merge", arg2[] = "ssa.ini";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // Descriptor 1 of the child is opened on /dev/null, which discards its standard output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = local ? posix_spawn(&pid, program, &actions, nullptr, argv, environ)
                 : posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // A missing program or directory maps to file-not-found; every other spawn failure maps to
  // access-denied.
  if (rc != 0) return rc == ENOENT || rc == ENOTDIR ? plat::kErrFileNotFound : plat::kErrAccessDenied;
  int status = 0;
  // Waits again after a signal interrupts it; any other wait failure gives a general failure.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return plat::kErrGenFailure;
  }
  // A child ended by a signal has no exit code and gives a general failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : plat::kErrGenFailure;
}

// 0 when the journal cannot be sized, so every line in it later counts as new.
uint64_t JournalSize() {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(plat::MessageBoxJournal(), ec);
  return ec ? 0 : size;
}

// The journal's lines from `at` on (all of them when it has been cut
// shorter since).
std::vector<std::string> JournalSince(uint64_t at) {
  std::ifstream in(plat::MessageBoxJournal());
  if (!in) return {};
  in.seekg(0, std::ios::end);
  // Seeking past the end would read nothing, so a journal shorter than `at` is read from its
  // start.
  if (static_cast<uint64_t>(in.tellg()) < at) at = 0;
  in.seekg(static_cast<std::streamoff>(at));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

// Entry kx has no program file: installing it merges its ini file through MergeVantrel from one
// path word, and removing it is not supported.
const DoublePointer myServices[3] = {
    {"elog", "DOZIzuDiroru", "storelog", "PC's SSA Event Logger", "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru",
     1, ELogSubKeys},
    {"dvn", "SSADVN", "storwebd", "SSA Drovane", "SYSTEM\\CurrentControlSet\\Services\\SSADVN", 1, DVNSubKeys},
    {"kx", "VantrelBase", nullptr, "Vantrel service", "SOFTWARE\\QVX\\Vantrel", 0, nullptr},
};

// Matches only the whole word "-" plus the option, starting at *position. On a match *position is
// set to that word, so a caller looking for the next occurrence must start one past it; on no
// match it is left unchanged.
bool EnvVariable(int argc, char** argv, const char* option, int* position) {
  for (int i = *position; i < argc; ++i) {
    if (argv[i][0] == '-' && std::strcmp(argv[i] + 1, option) == 0) {
      *position = i;
      return true;
    }
  }
  return false;
}

// The number of words an install reads after the service name, summed over the subkeys: 2 for elog
// and for dvn, 0 for kx.
unsigned GetAllNumParameters(const DoublePointer& service) {
  unsigned n = 0;
  for (unsigned i = 0; i < service.numSubKeys; ++i) n += service.pSubKeys[i].numParms;
  return n;
}

// Maps host error numbers and the tool's own codes to text; any code not listed gives "Other".
const char* ErrorCodeText(long code) {
  switch (code) {
    case 1: return " No such file or directory";
    case 2: return "No such file or directory";
    case 5: return "Service control manager handle does not have the right access";
    case 6: return "Service control manager database handle is invalid";
    case 9:
    case 87: return "Invalid parameter";
    case 19: return "The media is write protected";
    case 52: return "The display name already exists in the service control manager database";
    case 112: return "There is not enough space on the disk";
    case 123: return "The specified service name is invalid";
    case 1057:
      return "The account name does not exist, or a service is specified to share the same binary file as an "
             "already installed service but with an account name that is not the same as the installed service";
    case 1059: return "Specified a circular service dependency";
    case 1060:
    case kServiceDoesNotExist: return "The service doesn't exist";
    case 1072: return "The specified service has already been market for deletion";
    case 1073: return "The specified service already exist in this database";
    case 1117: return "The request could not be performed because of an I/O device error";
    case kAlreadyRunning: return "The service is already running";
    case kAlreadyStopped: return "The service is already stopped";
    case kNoValidService: return "No valid service specified";
    case kWrongParameterCount: return "Wrong number of parameters";
    case kNotSupported: return "This operation is not supported";
    default: return "Other";
  }
}

void Tool::Help() {
  std::fputs(
      "svctool.exe [-b [servicename], -e [servicename], -i [servicename] [path], -d]\n"
      " Key   Data\n"
      "---   ----\n"
      " b [servicename]    Start service\n"
      "\n"
      " e [servicename]    Stop service\n"
      "\n"
      " i [servicename] [path] <port number> <pfa full filename>\n"
      "                    Install service,\n"
      "                      [path] path witout the final '\\'\n"
      ",                      <port number> is required for servicename=dvn\n"
      ",                      <pfa full filename> is reqired for servicename=elog\n"
      " rm [servicename]   Remove service\n"
      "\n"
      " d    display messages (English)\n"
      "\n"
      " h    when this action is selected just the\n"
      " ?    help will be displayed and no extra action executed\n"
      "\n"
      " [servicename]s:\n"
      "      servicename    Service Name\n"
      "      -----------    ------------\n"
      "      elog           SSA Event Logger\n"
      "      dvn            SSA Drovane\n"
      "      kx             Vantrel\n"
      "\n"
      "If no parameter is introduced this screen will\n"
      "be displayed.\n",
      out_);
  std::fflush(out_);
}

// Prints whether verbose or not; Main's banners for install and removal depend on that.
void Tool::DisplayMsg(const std::string& message) {
  for (int i = 0; i < numTabs; ++i) std::fputc('\t', out_);
  std::fputs(message.c_str(), out_);
  std::fflush(out_);
}

// A zero code prints nothing. Verbose output gives the failed step and the text of the code;
// otherwise only the number is printed.
void Tool::DisplayError(const std::string& text, long code) {
  if (code == 0) return;
  if (verbose)
    std::fprintf(out_, " (Error) \nError %s: %s.\n", text.c_str(), ErrorCodeText(code));
  else
    std::fprintf(out_, "\nERROR %li\n", code);
  std::fflush(out_);
}

// Step opens an indented line and Continue adds to it without indenting; both print only when
// verbose.
void Tool::Step(const std::string& text) {
  if (verbose) DisplayMsg(text);
}

void Tool::Continue(const std::string& text) {
  if (!verbose) return;
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

// Goes to the error stream even without -d. It gives the service-specific code only when the host
// exit code says there is one, then the journal lines written since `journalAt`, or, when there
// are none, the output.log that sits beside the service's status file.
void Tool::ExplainEndedStart(const DoublePointer& service, const plat::ServiceStatus& status, uint64_t journalAt) {
  std::fprintf(err_, "svctool: %s ended as it started", service.pServiceName);
  if (status.win32ExitCode == plat::kErrServiceSpecificError)
    std::fprintf(err_, ", with its own error %u", status.serviceSpecificExitCode);
  const std::vector<std::string> said = JournalSince(journalAt);
  if (said.empty()) {
    // Without a box, what it wrote is all there is.
    const auto output =
        std::filesystem::path(plat::ServiceStatusPath(service.pServiceName)).parent_path() / "output.log";
    std::fprintf(err_, "; what it wrote is in %s\n", output.c_str());
  } else {
    std::fprintf(err_, "; it said (%s):\n", plat::MessageBoxJournal().c_str());
    for (const std::string& line : said) std::fprintf(err_, "  %s\n", line.c_str());
  }
  std::fflush(err_);
}

// Returns the code unchanged so a caller can report and return in one statement.
long Tool::Fail(const std::string& text, long code) {
  DisplayError(text, code);
  return code;
}

// Reads LastError, so it must follow the failing platform call with no other call in between.
long Tool::Failed(const std::string& text) { return Fail(text, plat::LastError()); }

// On failure the result is null and `error` holds the code; on success the caller takes ownership
// of the handle.
plat::ScHandleData* Tool::OpenDatabase(const char* step, long& error) {
  Step(step);
  // Every operation asks for the right to create services.
  plat::ScHandle manager = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_CREATE_SERVICE);
  if (!manager) {
    if (plat::StateDir().empty()) plat::RequireStateDir("svctool");
    error = Failed("opening service controler manager database");
    return nullptr;
  }
  Continue(".. (Okay)\n");
  return manager;
}

// Each flag is searched for from word 1 again; after a match, pos moves over the service word and
// the words the operation reads, and the loop's ++pos steps past them to look for the next
// occurrence. An operation counts in *operations even when it fails, but a missing word or an
// unknown service returns before it is counted.
long Tool::ControlOptions(int argc, char** argv, int* operations) {
  *operations = 0;
  long result = 0;
  for (int op = 0; op < 4; ++op) {
    const FlagData& flag = flags[op];
    for (int pos = 1; EnvVariable(argc, argv, flag.pFlag, &pos); ++pos) {
      if (verbose) DisplayMsg(std::string(flag.pInfo) + "\n");
      // The flag must be followed by a service word.
      if (pos + 1 >= argc) return Fail("Wrong number of parameters", kWrongParameterCount);
      const int tabs = numTabs;
      // Lines printed during the operation are indented one tab deeper; numTabs goes back after
      // it.
      if (verbose) ++numTabs;
      Step("Searching for the service information .");
      const DoublePointer* service = FindService(argv[pos + 1]);
      if (!service) return Fail("searching for service", kNoValidService);
      Continue(".. (Okay)\n");
      ++pos;  // the service name
      switch (op) {
        case 0:
        case 1: result = StartStopService(op == 0, *service); break;
        case 2:
          if (!service->pServiceFilename) {
            if (pos + 1 >= argc) return Fail("updating parameters value", kWrongParameterCount);
            result = MergeVantrel(argv[pos + 1]);
            ++pos;
          } else {
            const unsigned values = GetAllNumParameters(*service);
            // With "svctool -i dvn DIR PORT", pos is 2 at "dvn" and values is 2, so argc must be
            // at least 5.
            if (pos + static_cast<int>(values) >= argc) return Fail("updating parameters value", kWrongParameterCount);
            result = InstallService(*service, argv + pos + 1);
            pos += static_cast<int>(values);
          }
          break;
        default: result = RemoveService(*service); break;
      }
      numTabs = tabs;
      ++*operations;
      if (result != 0) return result;
    }
  }
  return result;
}

// Opens the service with start or stop rights plus status rights and refuses a state it is already
// in. When the status cannot be read, the error is shown and the state counts as unknown, so the
// start or stop is still sent.
long Tool::StartStopService(bool start, const DoublePointer& service) {
  Continue("\n");
  Step(std::string(service.pServiceTitle) + "\n");
  long error = 0;
  ScOwner manager(OpenDatabase("Opening service control manager database .", error));
  if (!manager) return error;

  Step("Opening service .");
  const uint32_t access = (start ? plat::SERVICE_START : plat::SERVICE_STOP) | plat::SERVICE_QUERY_STATUS;
  ScOwner svc(plat::OpenService(manager.get(), service.pServiceName, access));
  // For SSADVN, a service missing under its name is looked for under its old name.
  if (!svc && plat::LastError() == plat::kErrServiceDoesNotExist && IsDrovane(service))
    svc.reset(plat::OpenService(manager.get(), kOldDrovane.pServiceName, access));
  if (!svc) return Failed("opening service");
  Continue(".. (Okay)\n");

  Step("Querying service status .");
  const uint32_t target = start ? plat::SERVICE_RUNNING : plat::SERVICE_STOPPED;
  plat::ServiceStatus status;
  uint32_t state = kStatusUnknown;
  if (plat::QueryServiceStatus(svc.get(), &status)) {
    state = status.currentState;
    Continue(".. (Okay)\n");
  } else {
    DisplayError("getting status", plat::LastError());
  }
  // The two codes are distinct so that RemoveService can go on when the service is already
  // stopped.
  if (state == target) return Fail("invalid action", start ? kAlreadyRunning : kAlreadyStopped);

  // Whatever the service says as it starts goes to the message-box journal:
  // where it stands now is where its words of this start begin.
  const uint64_t journalAt = start ? JournalSize() : 0;
  Step(start ? "Starting service ." : "Stopping service .");
  const bool sent = start ? plat::StartService(svc.get(), 0, nullptr)
                          : plat::ControlService(svc.get(), plat::SERVICE_CONTROL_STOP, &status);
  if (!sent) return Failed(start ? "starting service" : "stopping service");
  Continue(".. (Okay)\n");

  // Only a start watches for the service falling back to stopped. When the target is not reached
  // within the polls, the outcome is printed as unknown and 0 is still returned.
  for (int poll = 0; poll < kStatusPolls; ++poll) {
    if (!plat::QueryServiceStatus(svc.get(), &status)) return Failed("Fail to get status");
    if (start && status.currentState == plat::SERVICE_STOPPED) {
      // It ended instead of starting: its own exit code says why, or it
      // just is not running.
      const long error = status.win32ExitCode ? status.win32ExitCode : plat::kErrServiceNotActive;
      Fail("starting service", error);
      ExplainEndedStart(service, status, journalAt);
      return error;
    }
    if (status.currentState == target) {
      Continue(" (Okay)\n");
      Step(start ? ">>>> Service started! <<<<\n" : ">>>> Service stopped! <<<<\n");
      return 0;
    }
    Continue(".");
    plat::Sleep(kPollIntervalMs);
  }
  Continue("\n\n");
  Step(">>>> Service status unknown! <<<<\n");
  return 0;
}

// Creates the service when it does not exist and changes its configuration when it does, then
// writes the parameter values into the registry. Any error other than "does not exist" from
// opening it ends the install.
long Tool::InstallService(const DoublePointer& service, char** values) {
  if (!service.pServiceFilename) return Fail("installing service ", kNotSupported);
  long error = 0;
  ScOwner manager(OpenDatabase("Opening service controler manager database .", error));
  if (!manager) return error;
  Step("Checking service existens .");

  std::string directory = values[0];
  // One trailing '/' is dropped, so "/opt/ssa/" and "/opt/ssa" both give the program path
  // "/opt/ssa/storwebd".
  if (!directory.empty() && directory.back() == '/') directory.pop_back();
  const std::string binary = directory + "/" + service.pServiceFilename;
  plat::ServiceConfig config;
  config.type = plat::SERVICE_WIN32_OWN_PROCESS | plat::SERVICE_INTERACTIVE_PROCESS;
  config.startType = plat::SERVICE_AUTO_START;
  config.errorControl = plat::SERVICE_ERROR_NORMAL;
  // imagePath points into `binary`, which must live until ChangeServiceConfig or CreateService has
  // run.
  config.imagePath = binary.c_str();
  config.displayName = service.pServiceTitle;

  ScOwner svc(plat::OpenService(manager.get(), service.pServiceName, plat::SERVICE_CHANGE_CONFIG));
  error = svc ? 0 : plat::LastError();
  if (error == plat::kErrServiceDoesNotExist && IsDrovane(service)) {
    // The old service is opened only to see whether it is there; the handle is released before
    // RemoveService opens it again with delete rights.
    if (ScOwner old(plat::OpenService(manager.get(), kOldDrovane.pServiceName, plat::SERVICE_QUERY_STATUS)); old) {
      old.reset();
      // Removing the old service stops it first; any failure other than "already stopped" ends the
      // install.
      if (long rc = RemoveService(kOldDrovane); rc != 0) return rc;
    }
  }
  if (svc) {
    Continue(".. (Exist)\n");
    Step("Changing service configuration .");
    if (!plat::ChangeServiceConfig(svc.get(), config)) return Failed("changing service configuration");
  } else if (error == plat::kErrServiceDoesNotExist) {
    Continue(".. (Doesn't exist)\n");
    Step("Creating service .");
    svc.reset(plat::CreateService(manager.get(), service.pServiceName, plat::SERVICE_ALL_ACCESS, config));
    if (!svc) return Failed("creating service");
  } else {
    return Fail("opening service", error);
  }
  Continue(".. (Okay)\n");

  Step("Opening service key .");
  plat::RegKey key;
  // Opens the key named in the service entry.
  if (long rc = plat::RegKey::Open(service.pKey, key); rc != 0) return Fail("opening specified key", rc);
  Continue(".. (Okay)\n");
  unsigned next = 0;
  for (unsigned k = 0; k < service.numSubKeys; ++k) {
    const subKey& sub = service.pSubKeys[k];
    Step("Creating subkey ");
    Continue(std::string(sub.pName) + " .");
    plat::RegKey subkey;
    if (long rc = plat::RegKey::Create(std::string(service.pKey) + "\\" + sub.pName, subkey); rc != 0)
      return Fail("creating subkey", rc);
    Continue(".. (Okay)\n");
    // `next` counts values across all subkeys. Value 0 is the trimmed directory rather than the
    // raw word, so "-i dvn /opt/ssa/ 8080" writes AppDirectory "/opt/ssa" and AppPortNumber
    // "8080".
    for (unsigned v = 0; v < sub.numParms; ++v, ++next) {
      const char* name = sub.ppParmsName[v];
      const std::string value = next == 0 ? directory : values[next];
      Step("Updating the application parameter " + std::string(name) + " ..");
      if (long rc = subkey.SetString(name, value); rc != 0)
        return Fail("seting parameter " + std::string(name) + ", value " + value, rc);
      Continue(". (Okay)\n");
    }
  }
  DisplayMsg(">>>> Service installed <<<<\n");
  return 0;
}

// Stops the service first; a service already stopped goes on to deletion, and any other stop
// failure ends the removal. The delete uses only the service's current name.
long Tool::RemoveService(const DoublePointer& service) {
  if (!service.pServiceFilename) return Fail("removing service ", kNotSupported);
  if (long rc = StartStopService(false, service); rc != 0 && rc != kAlreadyStopped) return rc;
  long error = 0;
  ScOwner manager(OpenDatabase("Opening service control manager database .", error));
  if (!manager) return error;
  Step("Opening service .");
  ScOwner svc(plat::OpenService(manager.get(), service.pServiceName, plat::SERVICE_DELETE));
  if (!svc) return Failed("opening service");
  Continue(".. (Okay)\n");
  Step("Closing service .");
  if (!plat::DeleteService(svc.get())) return Failed("deleting service ");
  Continue(".. (Okay)\n");
  DisplayMsg(">>>> Service removed <<<<\n");
  return 0;
}

long Tool::MergeVantrel(const std::string& path) {
  Step("Update Vantrel\n");
  Step("Backing up Vantrel Service Manager INI file .");
  const std::filesystem::path dir(path);
  // The backup is made only once; an existing hostsvc.old is kept, so it still holds the file from
  // before the first merge.
  if (!std::filesystem::exists(dir / "hostsvc.old")) {
    std::error_code ec;
    if (!std::filesystem::copy_file(dir / "hostsvc.ini", dir / "hostsvc.old", ec)) {
      // What the copy command ends with when it copied nothing.
      constexpr long kCopyFailed = 1;
      // The copy failure is reported with this fixed code, not the error from the copy.
      return Fail("coping hostsvc.ini to hostsvc.old ", kCopyFailed);
    }
  }
  Continue(".. (Okay)\n");
  Step("Merging SSA DVN ini file .");
  const long rc = RunInimerge(path);
  if (rc != 0) return Fail("merging ssa.ini into hostsvc.ini", rc);
  Continue(".. (Okay)\n");
  return 0;
}

namespace {

// Only exact words count, so "-x" or "-bdvn" are not options.
bool IsOptionWord(const char* word) {
  for (const char* option : {"-b", "-e", "-i", "-rm", "-d", "-h", "-?"})
    if (std::strcmp(word, option) == 0) return true;
  return false;
}

// The first word of the command line that no option takes, or null. An
// option takes the words after it that its operation reads (a missing one
// is left to the operation to report).
const char* FirstWordNotUnderstood(int argc, char** argv) {
  // A word can be taken only when it exists and is not itself an option word.
  auto takes = [&](int at) { return at < argc && !IsOptionWord(argv[at]); };
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (!IsOptionWord(word)) return word;
    // These options take no word after them.
    if (std::strcmp(word, "-d") == 0 || std::strcmp(word, "-h") == 0 || std::strcmp(word, "-?") == 0) continue;
    if (!takes(i + 1)) continue;
    const DoublePointer* service = FindService(argv[++i]);
    // -b, -e and -rm take just the service word, as does -i with an unknown service.
    if (std::strcmp(word, "-i") != 0 || service == nullptr) continue;
    // An install of kx takes one path word; the other services take their parameter count.
    const int values = service->pServiceFilename ? static_cast<int>(GetAllNumParameters(*service)) : 1;
    for (int v = 0; v < values && takes(i + 1); ++v) ++i;
  }
  return nullptr;
}

}  // namespace

long Main(int argc, char** argv, FILE* out, FILE* err) {
  Tool tool(out, err);
  int pos = 1;
  // Help when it is asked for, or when nothing is: no argument, or only -d.
  bool help = argc < 2 || (argc == 2 && std::strcmp(argv[1], "-d") == 0) || EnvVariable(argc, argv, "h", &pos);
  pos = 1;
  help = help || EnvVariable(argc, argv, "?", &pos);
  if (help) {
    // Help prints the same text whatever else is on the command line, and nothing else is done.
    std::fputs("????\n", out);
    tool.Help();
    return 0;
  }
  // A word no option takes is a mistake in the command line: nothing is done
  // rather than what the rest of it seems to ask.
  if (const char* word = FirstWordNotUnderstood(argc, argv)) {
    std::fprintf(err,
                 "svctool: '%s' is not understood (the options are -b, -e, -i, -rm, -d, -h and -?, each -b, -e, "
                 "-i and -rm with its service); nothing was done\n",
                 word);
    std::fflush(err);
    tool.Help();
    // For "svctool -b dvn extra", "extra" is the word reported, and no service is started.
    return kNotUnderstood;
  }
  pos = 1;
  tool.verbose = EnvVariable(argc, argv, "d", &pos);
  int operations = 0;
  const long result = tool.ControlOptions(argc, argv, &operations);
  // Help is also shown when no operation ran or was counted, for example after an unknown service
  // name.
  if (operations == 0) tool.Help();
  if (tool.verbose) {
    std::fputs("\nFinished.\n", out);
    std::fflush(out);
  }
  // The first nonzero result, or 0 when every operation succeeded.
  return result;
}

}  // namespace svctool
