// svctool: installs, re-configures, starts, stops and removes the services of
// the system (the event logger and the web server), writes their Parameters
// values, and merges the system's entry into the Vantrel service manager's
// ini file. One fixed table of three services and four operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace plat {
struct ScHandleData;
struct ServiceStatus;
}

namespace svctool {

// Own result codes beside the host's error numbers.
constexpr long kAlreadyRunning = 50001;
constexpr long kAlreadyStopped = 50002;
constexpr long kNoValidService = 50003;
constexpr long kWrongParameterCount = 50004;
constexpr long kNotSupported = 50005;
constexpr long kServiceDoesNotExist = 50006;
// Inside a start or stop: the state after a status query that failed.
constexpr long kStatusUnknown = 49999;
// A command line with a word that no option takes; nothing is done.
constexpr long kNotUnderstood = 2;

struct FlagData {
  const char* pFlag;  // the option without its "-"
  const char* pInfo;  // its title
};
// In the order the operations are taken.
extern const FlagData flags[4];

struct subKey {
  unsigned numParms;
  const char* pName;
  const char* const* ppParmsName;
};

struct DoublePointer {
  const char* pInputName;
  const char* pServiceName;
  const char* pServiceFilename;  // nullptr: nothing to install
  const char* pServiceTitle;
  const char* pKey;
  unsigned numSubKeys;
  const subKey* pSubKeys;
};
extern const DoublePointer myServices[3];

// Searches argv from *position on for "-" followed by exactly `option`; true
// when found, with *position left at it.
bool EnvVariable(int argc, char** argv, const char* option, int* position);
// How many values -i takes after the path for the service.
unsigned GetAllNumParameters(const DoublePointer& service);
// The text DisplayError shows for a result code.
const char* ErrorCodeText(long code);

class Tool {
 public:
  // Progress, help and the error codes go to `out`; what svctool has to
  // say beyond them (a command line it does not understand, why a service
  // did not start) to `err`.
  explicit Tool(FILE* out = stdout, FILE* err = stderr) : out_(out), err_(err) {}

  bool verbose = false;
  int numTabs = 0;

  // Runs every operation of the command line; the result of the last one
  // run (a failing one ends the run). `operations` counts those handled.
  long ControlOptions(int argc, char** argv, int* operations);
  void Help();
  void DisplayMsg(const std::string& message);
  void DisplayError(const std::string& text, long code);

  long StartStopService(bool start, const DoublePointer& service);
  // values[0] is the path of the program's directory, values[1..] the
  // further Parameters values.
  long InstallService(const DoublePointer& service, char** values);
  long RemoveService(const DoublePointer& service);
  long MergeVantrel(const std::string& path);

 private:
  // A progress line, and the rest of one, in verbose mode only.
  void Step(const std::string& text);
  void Continue(const std::string& text);
  // Reports a failure of the step; gives its code (of the last platform
  // call for Failed).
  long Fail(const std::string& text, long code);
  long Failed(const std::string& text);
  // The service database with the right to create services, after the
  // progress line `step`; null with the error reported and set.
  plat::ScHandleData* OpenDatabase(const char* step, long& error);
  // After a start that the service ended: its own error and the message
  // boxes it showed from `journalAt` on, or where its output went.
  void ExplainEndedStart(const DoublePointer& service, const plat::ServiceStatus& status, uint64_t journalAt);

  FILE* out_;
  FILE* err_;
};

// The whole program; gives the result code of the last operation (the
// process exits with its low byte), or kNotUnderstood for a command line
// with a word that no option takes.
long Main(int argc, char** argv, FILE* out, FILE* err = stderr);

}  // namespace svctool
