#include "simdaemon.h"

#include "platform/statedir.h"
#include "qvxsim/control.h"

namespace qvxsim::testing {

const char* QvxsimdPath() { return QVXSIMD_PATH; }
const char* QvxsimctlPath() { return QVXSIMCTL_PATH; }
const char* DefaultHardwarePath() { return QVXSIM_DEFAULT_HARDWARE; }

bool SimDaemon::Start(const std::string& hardware) {
  plat::EnsureStateDir();
  hardwareFile_ = plat::StatePath("hardware.hw");
  if (!testsupport::WriteFile(hardwareFile_, hardware)) return false;
  return Launch();
}

bool SimDaemon::StartDefault() {
  hardwareFile_ = DefaultHardwarePath();
  return Launch();
}

bool SimDaemon::Launch() {
  plat::EnsureStateDir();
  if (!process_.Start({QvxsimdPath(), "--hardware", hardwareFile_}, plat::StatePath("qvxsimd.log"))) return false;
  return testsupport::WaitFor([] {
    std::string reply;
    return SendControl("ping", reply);
  });
}

int SimDaemon::Stop() { return process_.Running() ? process_.Stop() : -1; }

bool SimDaemon::Restart() {
  Stop();
  return Launch();
}

std::string SimDaemon::Control(const std::string& command) {
  std::string reply;
  if (!SendControl(command, reply) || reply.rfind("ok\n", 0) != 0) return {};
  return reply.substr(3);
}

size_t SimDaemon::TracedRequests() {
  const std::string t = Control("trace 1000000");
  size_t n = 0;
  for (char c : t) n += c == '\n';
  return n;
}

std::string SimDaemon::log() const { return testsupport::ReadFile(plat::StatePath("qvxsimd.log")); }

}  // namespace qvxsim::testing
