// Runs the simulator daemon for a test, in the test's state directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace qvxsim::testing {

// One request of the daemon's trace: its node, command triple and parameter
// (hexadecimal, empty without one), and the command it carries: for a
// request through a gateway the wrapped triple and parameter, else the same.
struct TracedRequest {
  std::string node, triple, parameter, command, commandParameter;
  // For an IACL request (2/101/6, also wrapped): its opcode, else -1.
  int Opcode() const;
  // The IACL request's filter letter, else 0.
  char Letter() const;
};
// The requests of a trace text as `trace N` gives it.
std::vector<TracedRequest> ParseTrace(const std::string& trace);

class SimDaemon {
 public:
  SimDaemon() = default;
  ~SimDaemon() { Stop(); }

  // Writes the hardware description into the state directory and starts the
  // daemon on it; true once it answers.
  bool Start(const std::string& hardware);
  // Starts the daemon on its default hardware description.
  bool StartDefault();
  // Stops it (SIGTERM) and waits; gives the wait status.
  int Stop();
  // Stops and starts it again on the same description.
  bool Restart();
  // One control command; the reply without its "ok" line. Empty on failure.
  std::string Control(const std::string& command);
  // The adapter requests traced since the trace was last cleared (the
  // daemon keeps the newest 4096).
  size_t TracedRequests();
  // The same requests counted by kind, one "count kind" line each, most
  // frequent first: the command triple, for IACL requests their opcode and
  // filter letter, for requests through a gateway the wrapped command.
  std::string TracedKinds();
  std::string log() const;

 private:
  bool Launch();
  std::string hardwareFile_;
  testsupport::ChildProcess process_;
};

// The built programs.
const char* QvxsimdPath();
const char* QvxsimctlPath();
const char* DefaultHardwarePath();
// data/hardware/large.hw beside it: eight adapters, 768 disks.
std::string LargeHardwarePath();

}  // namespace qvxsim::testing
