/*
 * Runs the simulator daemon from tests and reads its request trace. Start writes the given
 * description into the state directory and StartDefault uses the built-in one; both end in Launch,
 * which starts the daemon with its log file and waits until a control ping is answered. Control
 * strips the "ok" line from a reply. TracedRequests counts the lines of a large trace request, and
 * TracedKinds parses them with ParseTrace and tallies them by kind.
 */
#include "simdaemon.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <vector>

#include "platform/statedir.h"
#include "qvxsim/control.h"

namespace qvxsim::testing {

// The paths come from the QVXSIMD_PATH, QVXSIMCTL_PATH and QVXSIM_DEFAULT_HARDWARE macros set at
// build time.
const char* QvxsimdPath() { return QVXSIMD_PATH; }
const char* QvxsimctlPath() { return QVXSIMCTL_PATH; }
const char* DefaultHardwarePath() { return QVXSIM_DEFAULT_HARDWARE; }

std::string LargeHardwarePath() {
  std::string path = DefaultHardwarePath();
  // Replaces the text after the last '/'. A path without '/' gives npos + 1, which is 0, so the
  // whole path becomes "large.hw".
  return path.replace(path.rfind('/') + 1, std::string::npos, "large.hw");
}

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
  // The daemon counts as started only once a control ping gets through, not when the process
  // exists.
  return testsupport::WaitFor([] {
    std::string reply;
    return SendControl("ping", reply);
  });
}

// Gives -1 when no process runs, so the destructor's call after an explicit Stop does nothing
// more.
int SimDaemon::Stop() { return process_.Running() ? process_.Stop() : -1; }

// hardwareFile_ is kept, so a restart reads the same file; after Start, that file is the copy in
// the state directory.
bool SimDaemon::Restart() {
  Stop();
  return Launch();
}

std::string SimDaemon::Control(const std::string& command) {
  std::string reply;
  // rfind from position 0 tests only the prefix. A send failure, an error reply and an ok with no
  // body all give empty text.
  if (!SendControl(command, reply) || reply.rfind("ok\n", 0) != 0) return {};
  return reply.substr(3);
}

size_t SimDaemon::TracedRequests() {
  // The count is the number of newline characters in the reply.
  const std::string t = Control("trace 1000000");
  size_t n = 0;
  for (char c : t) n += c == '\n';
  return n;
}

namespace {

// Byte i of the hex text, or 0 when the text is too short, so callers may read past the end; stoul
// throws on digits that are not hex.
uint32_t HexByte(const std::string& hex, size_t i) {
  return i * 2 + 2 <= hex.size() ? static_cast<uint32_t>(std::stoul(hex.substr(i * 2, 2), nullptr, 16)) : 0;
}

}  // namespace

int TracedRequest::Opcode() const {
  // The opcode is the first two parameter bytes, little-endian. Example: a parameter starting
  // "1000" gives 16. The command tested is the wrapped one, so gateway-wrapped requests count too.
  if (command != "2/101/6" || commandParameter.size() < 8) return -1;
  return static_cast<int>(HexByte(commandParameter, 0) | HexByte(commandParameter, 1) << 8);
}

char TracedRequest::Letter() const { return Opcode() < 0 ? 0 : static_cast<char>(HexByte(commandParameter, 2)); }

std::vector<TracedRequest> ParseTrace(const std::string& trace) {
  std::vector<TracedRequest> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string seq, port;
    TracedRequest r;
    // Lines with fewer than five words, or whose fifth word lacks "parm=", are skipped; the
    // sequence and port words are read and dropped.
    if (!(words >> seq >> port >> r.node >> r.triple >> r.parameter) || r.parameter.rfind("parm=", 0) != 0) continue;
    // "parm=-" means there is no parameter.
    r.parameter = r.parameter == "parm=-" ? "" : r.parameter.substr(5);
    r.command = r.triple;
    r.commandParameter = r.parameter;
    if (r.triple == "2/154/9" && r.parameter.size() >= 32) {
      // The gateway's header names the wrapped command.
      const std::string& h = r.parameter;
      // The triple is header byte 13, then bytes 14-15 and 10-11 as little-endian pairs; the
      // wrapped parameter follows the 16-byte header of 32 hex digits.
      r.command = std::to_string(HexByte(h, 13)) + "/" + std::to_string(HexByte(h, 14) | HexByte(h, 15) << 8) + "/" +
                  std::to_string(HexByte(h, 10) | HexByte(h, 11) << 8);
      r.commandParameter = h.substr(32);
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string SimDaemon::TracedKinds() {
  std::map<std::string, size_t> counts;
  for (const TracedRequest& r : ParseTrace(Control("trace 1000000"))) {
    // Only gateway requests have a command that differs from the triple, so only they get the
    // "gateway " prefix.
    std::string kind = (r.command == r.triple ? "" : "gateway ") + r.command;
    if (const int op = r.Opcode(); op >= 0) {
      const char letter = r.Letter();
      // Letters outside printable ASCII, 0 included, show as '?'.
      kind += " op " + std::to_string(op) + " '" + std::string(1, letter >= 32 && letter < 127 ? letter : '?') + "'";
    }
    ++counts[kind];
  }
  std::vector<std::pair<size_t, std::string>> sorted;
  for (const auto& [kind, n] : counts) sorted.emplace_back(n, kind);
  // Ordered by count alone, and std::sort is not stable, so kinds with equal counts may come in
  // any order.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out;
  for (const auto& [n, kind] : sorted) out += std::to_string(n) + " " + kind + "\n";
  return out;
}

// Reads the log file that Launch gives the daemon.
std::string SimDaemon::log() const { return testsupport::ReadFile(plat::StatePath("qvxsimd.log")); }

}  // namespace qvxsim::testing
