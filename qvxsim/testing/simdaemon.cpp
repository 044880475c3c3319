#include "simdaemon.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <vector>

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

namespace {

uint32_t HexByte(const std::string& hex, size_t i) {
  return i * 2 + 2 <= hex.size() ? static_cast<uint32_t>(std::stoul(hex.substr(i * 2, 2), nullptr, 16)) : 0;
}

// "2/101/6 op 4 'C'" for one trace line's triple and parameter.
std::string KindOf(const std::string& triple, const std::string& parm) {
  std::string hex;
  for (char c : parm)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  std::string kind = triple, inner = hex;
  if (triple == "2/154/9" && hex.size() >= 32) {
    // The gateway's header names the wrapped command.
    kind = "gateway " + std::to_string(HexByte(hex, 13)) + "/" +
           std::to_string(HexByte(hex, 14) | HexByte(hex, 15) << 8) + "/" +
           std::to_string(HexByte(hex, 10) | HexByte(hex, 11) << 8);
    inner = hex.substr(32);
  }
  if (kind.size() >= 7 && kind.compare(kind.size() - 7, 7, "2/101/6") == 0 && inner.size() >= 8) {
    const uint32_t letter = HexByte(inner, 2);
    kind += " op " + std::to_string(HexByte(inner, 0) | HexByte(inner, 1) << 8) + " '" +
            std::string(1, letter >= 32 && letter < 127 ? static_cast<char>(letter) : '?') + "'";
  }
  return kind;
}

}  // namespace

std::string SimDaemon::TracedKinds() {
  std::istringstream in(Control("trace 1000000"));
  std::map<std::string, size_t> counts;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string seq, port, node, triple, parm;
    words >> seq >> port >> node >> triple >> parm;
    if (parm.rfind("parm=", 0) == 0) parm = parm.substr(5);
    ++counts[KindOf(triple, parm == "-" ? "" : parm)];
  }
  std::vector<std::pair<size_t, std::string>> sorted;
  for (const auto& [kind, n] : counts) sorted.emplace_back(n, kind);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out;
  for (const auto& [n, kind] : sorted) out += std::to_string(n) + " " + kind + "\n";
  return out;
}

std::string SimDaemon::log() const { return testsupport::ReadFile(plat::StatePath("qvxsimd.log")); }

}  // namespace qvxsim::testing
