/*
 * Simulates the SSA adapter driver behind the miniport ioctl. Ioctl checks the request buffer,
 * ExecuteDpb turns its four descriptors into areas of that buffer and builds a Command, and
 * Dispatch sends the Command to the event queue or to the adapter handler table registered in the
 * constructor. The answers are written back into the buffer and kept in a bounded trace. A text
 * control channel (Control, then Run) arms and clears faults, changes disks and the simulated
 * clock, and prints listings; handlers call FaultFires to learn whether an armed fault applies to
 * them. Ioctl and Control both hold mu_, call Tick before their work and save a changed world to
 * the configuration file afterwards.
 */
#include "engine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "configfile.h"
#include "devices.h"
#include "events.h"
#include "jobs.h"
#include "loops.h"
#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/drives.h"
#include "platform/miniport.h"
#include "platform/registry.h"
#include "results.h"
#include "views.h"

namespace qvxsim {

namespace mp = plat::miniport;

namespace {

// Record drops the oldest entry once the trace holds more than this many.
constexpr size_t kTraceLimit = 4096;
// Only this many leading parameter bytes of each command are copied into its trace entry.
constexpr uint32_t kTraceParmBytes = 32;

// The faults the control command can arm, with the keys each takes.
const std::map<std::string, std::set<std::string>> kFaultKeys = {
    {"slow", {"node", "ms", "jitter", "count"}},
    {"driver-gone", {"count"}},
    {"sick", {"node", "adapter", "srn"}},
    {"not-responding", {"node", "adapter", "ms", "count"}},
    {"resetting", {"node", "adapter", "ms"}},
    {"health-srn", {"node", "adapter", "srn", "count"}},
    {"gateway", {"node", "adapter", "net", "count"}},
    {"queue-overflow", {"count"}},
    {"event-storm", {"n", "count"}},
    {"foreign-records", {"n", "count"}},
    {"get-event-fails", {"cc", "count"}},
    {"iacl-result", {"node", "adapter", "op", "result", "count"}},
    {"iacl-refused", {"node", "adapter", "count"}},
    {"list-count", {"node", "adapter", "op", "entries", "count"}},
    {"disk-slow", {"disk", "ms", "count"}},
    {"disk-transient", {"disk", "result", "count"}},
    {"device-type", {"disk", "type"}},
    {"job-fails", {"disk", "job", "at", "count"}},
    {"answer", {"node", "adapter", "triple", "op", "app", "net", "cc", "count"}},
    {"link-down", {"node", "adapter", "sic", "position"}},
    {"loop-break", {"node", "adapter", "sic", "position"}},
    {"slow-link", {"node", "adapter", "sic", "position"}},
    {"miswire", {"node", "adapter", "sic", "kind"}},
    {"position-fails", {"node", "adapter", "sic", "position", "count"}},
    {"configuring", {"node", "adapter", "count"}},
    {"sense", {"node", "adapter", "sk", "asc", "ascq", "bytes", "count"}},
    {"pool-out-of-sync", {"node", "adapter", "list", "pool"}},
    {"cache", {"node", "adapter"}},
    {"cache-data", {"node", "adapter"}},
};

// Faults that fire once unless told otherwise, because their callers retry
// without bound.
const std::set<std::string> kOneShotFaults = {"gateway", "iacl-result", "disk-transient", "job-fails", "answer", "sense"};
// Faults that last `ms` milliseconds from when they are armed.
const std::map<std::string, uint32_t> kWindowFaults = {{"resetting", 5000}};

// The longest an answer may be held back (slow, not-responding), and the
// longest window a fault may keep an adapter busy (resetting, as the
// description's resetms).
constexpr long kMaxDelayMs = 60000;
constexpr long kMaxWindowMs = 600000;
// The upper bound of count= for every fault, so a counted fault fires at most a million times.
constexpr long kMaxCount = 1000000;
// Also the upper bound of the n= that disk pfa takes.
constexpr long kMaxQueueItems = 100000;  // event-storm and foreign-records n=

// Both bounds are inclusive: FaultValueProblem rejects only values below min or above max.
struct KeyRange {
  long min;
  long max;
};

// The numbers a numeric key of a fault may take; every later read of the
// value relies on it being inside.
KeyRange NumericRange(const std::string& fault, const std::string& key) {
  // Only the key picks the range, except for ms: a resetting window may be ten times longer than a
  // delay, so ms=300000 passes for resetting and fails for slow.
  if (key == "count") return {1, kMaxCount};
  if (key == "node") return {1, 255};
  if (key == "ms") return fault == "resetting" ? KeyRange{0, kMaxWindowMs} : KeyRange{0, kMaxDelayMs};
  if (key == "jitter") return {0, kMaxDelayMs};
  if (key == "n") return {0, kMaxQueueItems};
  if (key == "net" || key == "cc") return {-128, -1};  // a signed byte that reports a failure
  if (key == "op") return {0, 65535};
  if (key == "result" || key == "app") return {-32768, 32767};  // an application result
  if (key == "at") return {0, 99};              // percent of a job
  if (key == "sic") return {0, 1};
  if (key == "position") return {0, 126};
  if (key == "sk") return {0, 15};
  if (key == "asc" || key == "ascq") return {0, 255};
  if (key == "bytes") return {0, 32};  // sense bytes
  if (key == "list") return {0, 1};
  if (key == "pool") return {0, 255};
  if (key == "type") return {1, 31};  // a SCSI peripheral device type other than a disk's
  // The full unsigned 32-bit range, so a test can hand back any count word, even one the list
  // could not hold.
  if (key == "entries") return {0, 0xFFFFFFFFL};  // a list's count word, as damaged as it comes
  // A key with no range here accepts only 0.
  return {0, 0};
}

// Why the value of a fault's key cannot be taken; empty when it can.
std::string FaultValueProblem(const std::string& fault, const std::string& key, const std::string& value) {
  // Keys whose values are text get their own rules before the numeric parse, which would reject
  // them all.
  if (key == "srn") {
    Srn srn;
    return ParseSrn(value, srn) ? "" : "an SRN of 5 hexadecimal digits";
  }
  if (key == "adapter") return value.empty() ? "an adapter's name" : "";
  if (key == "disk") return value.empty() ? "a disk's name" : "";
  if (key == "job") return value == "format" || value == "certify" ? "" : "format or certify";
  // TripleText is used here only as a check that the value reads as three numbers separated by
  // slashes.
  if (key == "triple") return TripleText(value) ? "" : "class/command/service, e.g. 2/101/6";
  if (key == "kind") return value.empty() ? "a kind" : "";
  const KeyRange range = NumericRange(fault, key);
  const std::string want = "a number from " + std::to_string(range.min) + " to " + std::to_string(range.max);
  // Cleared first so that ERANGE can only come from this strtoll.
  errno = 0;
  char* end = nullptr;
  // Base 0 takes decimal, 0x hexadecimal and leading-zero octal: "0x1F" gives 31 and "010" gives
  // 8.
  long long v = std::strtoll(value.c_str(), &end, 0);
  // The empty test must come first: for "" strtoll leaves end at the start, where *end is '\0', so
  // "" would otherwise pass as 0.
  if (value.empty() || *end != '\0' || errno == ERANGE || v < range.min || v > range.max) return want;
  return "";
}

// Splits on any whitespace; a blank line gives an empty vector, which Control answers with help.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}


// Only the engine's own commands; ControlHelp adds the queue and enclosure help to this text.
const char kHelp[] =
    "status                      ports, node numbers and adapters\n"
    "trace [N]                   the last N commands executed (default 50)\n"
    "trace clear                 forget the trace\n"
    "fault <name> [key=value..]  arm a fault; count=N (up to 1000000) fires it N times,\n"
    "                            for every fault but sick and resetting\n"
    "                            slow node=N ms=N jitter=N: answers take longer (ms+jitter <= 60000)\n"
    "                            driver-gone: every request fails\n"
    "                            sick node=N|adapter=A srn=XXXXX: fails its self-test\n"
    "                            not-responding node=N|adapter=A ms=N: -9 after ms (<= 60000)\n"
    "                            resetting node=N|adapter=A ms=N: not ready for ms (<= 600000)\n"
    "                            health-srn node=N|adapter=A srn=XXXXX: health check reports it\n"
    "                            gateway node=N adapter=A net=-21: the gateway fails (once)\n"
    "                            iacl-result node=N|adapter=A op=N result=R: the next IACL\n"
    "                            request with opcode N answers application result R (once)\n"
    "                            iacl-refused node=N|adapter=A: an empty IACL request is refused\n"
    "                            list-count node=N|adapter=A op=N entries=E: IACL requests with\n"
    "                            opcode N answer E (0 to 0xFFFFFFFF) as their list's count\n"
    "                            answer triple=C/M/S [op=N] [node=N|adapter=A] [app=N] [net=N] [cc=N]:\n"
    "                            the command is executed, then answers these results (once)\n"
    "                            disk-slow disk=D ms=N: requests naming the disk take longer\n"
    "                            disk-transient disk=D result=R: the next request naming the disk\n"
    "                            answers application result R (-17, -14; once)\n"
    "                            device-type disk=D type=T: the disk answers the downloaders'\n"
    "                            inquiry as a device of SCSI peripheral type T (1 to 31): a\n"
    "                            device on the loop that is not a disk\n"
    "                            job-fails [disk=D] [job=format|certify] at=N: the next format or\n"
    "                            certify fails when it reaches N percent (once)\n"
    "                            link-down node=N|adapter=A sic=S position=P: the link into\n"
    "                            position P of the SIC's port-1 walk is down (the last position\n"
    "                            is the adapter); the adapters on the loop report it open\n"
    "                            loop-break node=N|adapter=A sic=S position=P: both links of\n"
    "                            the device at P are down; the loop is reported open\n"
    "                            slow-link node=N|adapter=A sic=S position=P: the link into P\n"
    "                            runs at 20 MB/s of 40\n"
    "                            miswire node=N|adapter=A sic=S kind=sic-to-sic|duplicate|\n"
    "                            remote|devices: the loop is cabled back to the other SIC,\n"
    "                            holds an adapter twice, too many adapters or 49 devices\n"
    "                            position-fails node=N|adapter=A sic=S position=P: the query\n"
    "                            of that position fails\n"
    "                            configuring node=N|adapter=A: loop queries answer -693\n"
    "                            sense [node=N|adapter=A] sk=K asc=A ascq=Q [bytes=N]: the next SCSI\n"
    "                            command through a disk answers a check condition (-20) with\n"
    "                            that sense, N sense bytes (18; once)\n"
    "                            pool-out-of-sync node=N|adapter=A [list=L] [pool=P]: the hot-spare\n"
    "                            pools (of list L, with id P) are out of step with their spares\n"
    "                            cache node=N|adapter=A: the fast-write cache card fails and\n"
    "                            every fast-write resource of the adapter is offline\n"
    "                            cache-data node=N|adapter=A: the cache holds data not yet\n"
    "                            written to its resources; formatting it answers -3\n"
    "disk <name> fail|remove|power|return\n"
    "                            the disk fails, is taken off its loop or loses power (arrays it\n"
    "                            is in lose a member; after 10 s of simulated time a hot spare of\n"
    "                            the member's pool, else of another pool, takes its place), or is\n"
    "                            back as it was; a disk taken off reports its loop open. The\n"
    "                            disk's condition and identify light are kept across a restart\n"
    "disk <name> pfa [n=N] [type=3|4]  the disk reports N predictive failures\n"
    "disk <name> wrap            the first adapter of this host that reaches the disk puts it\n"
    "                            into service mode (its loop opens there)\n"
    "clock [speed=F] [step=MS]   the simulated clock that format, certify, parity build and\n"
    "                            rebuild run on: speed factor F (0 stops it; 0 to 100000),\n"
    "                            or a step of MS milliseconds (up to 86400000)\n"
    "config                      disks, arrays and what each adapter built\n"
    "levels                      code levels of adapters, disks and enclosures, downloads, notices\n"
    "loops                       each loop in cabling order: - link up, x down, ~ slow\n"
    "pools                       each adapter's hot-spare pools with their spares and flags\n"
    "faults                      the armed faults\n"
    "clear [<name>|all]          disarm one fault, or every fault\n";

}  // namespace

const std::string& ControlHelp() {
  // Built once, on the first call, and shared by every later caller.
  static const std::string help = std::string(kHelp) + kQueueHelp + kEnclosureHelp;
  return help;
}

// Takes plain decimal only, for trace N. Checking the first character for a digit rejects a sign
// or leading space that strtoull would accept: "-5" would wrap to a huge count. "1e3" fails on the
// leftover text, and a value too big for size_t is clamped to SIZE_MAX.
bool CountWord(const std::string& word, size_t* count) {
  if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(word.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) return false;
  *count = static_cast<size_t>(std::min<unsigned long long>(v, SIZE_MAX));
  return true;
}

// clockBase_ starts at the construction time, so the simulated clock begins at simBase_ and runs
// at speed_ from now on. Every handler goes into the one table, keyed by class, command and
// service.
Engine::Engine() : clockBase_(NowMs()) {
  RegisterIdentityCommands(adapterHandlers_);
  RegisterAdapterCommands(adapterHandlers_);
  RegisterIaclCommands(adapterHandlers_);
  RegisterGatewayCommands(adapterHandlers_);
  RegisterResourceCommands(adapterHandlers_);
  RegisterLoopCommands(adapterHandlers_);
  RegisterLoggerCommands(adapterHandlers_);
  RegisterEnclosureCommands(adapterHandlers_);
  RegisterDeviceCommands(adapterHandlers_);
}

// The steady clock, so a change of wall time cannot move the simulated clock.
uint64_t Engine::NowMs() const { return plat::GetClock().SteadyMs(); }

// simBase_ plus the real time since clockBase_, scaled by speed_: with simBase_ 1000, 500 ms
// passed and speed 2, the result is 2000. The guard gives 0 real time if the steady reading were
// behind clockBase_.
uint64_t Engine::SimMs() const {
  const uint64_t now = NowMs();
  return simBase_ + static_cast<uint64_t>(static_cast<double>(now > clockBase_ ? now - clockBase_ : 0) * speed_);
}

// Turns a simulated moment into the steady time when it arrives. With sim 1000, a target of 1500
// and speed 2, it returns now plus 250; ceil rounds up so the caller never wakes early.
uint64_t Engine::NowMsAtSim(uint64_t simMs) const {
  const uint64_t sim = SimMs(), now = NowMs();
  // Reached: 0, not this moment, which a caller's own "now", read a little
  // earlier, would take for a millisecond still to come.
  if (sim >= simMs) return 0;
  // A stopped clock never reaches a simulated moment still to come.
  if (speed_ <= 0) return UINT64_MAX;
  return now + static_cast<uint64_t>(std::ceil(static_cast<double>(simMs - sim) / speed_));
}

void Engine::Tick() {
  // Also with no time passed: a job whose array lost a member ends now.
  const uint64_t now = SimMs();
  const uint64_t elapsed = now > jobsAt_ ? now - jobsAt_ : 0;
  jobsAt_ += elapsed;
  AdvanceJobs(*this, world_, elapsed);
  // An adapter that was reset reports its configuration complete when it is
  // ready again.
  for (SimAdapter& a : world_.adapters)
    if (a.reportReady && SimMs() >= a.readyAtMs) {
      // Cleared before posting, so the configuration-complete event is sent once per reset.
      a.reportReady = false;
      PostAdapterEvent(*this, a, kEventConfigComplete);
    }
}

// Parses and builds into a local World, so a bad description leaves the running world and faults
// untouched. The lock is taken only to swap in the result.
bool Engine::Load(const std::string& description, std::string& error) {
  std::vector<HwRecord> records;
  if (!ParseHardware(description, records, error)) return false;
  // A description that parses to nothing is refused, with a message that tells an empty file from
  // one that names no hardware.
  if (records.empty()) {
    error = description.empty() ? "the description is empty" : "the description names no hardware";
    return false;
  }
  World w;
  if (!BuildWorld(records, w, error)) return false;
  std::lock_guard<std::mutex> l(mu_);
  world_ = std::move(w);
  description_ = std::move(records);
  faults_.clear();  // faults belong to the world they were armed in
  // Jobs count time from the load, so the first Tick does not charge them for time that passed
  // before it.
  jobsAt_ = SimMs();
  return true;
}

// Makes this engine a copy of the pristine one. scoped_lock takes both mutexes without a
// lock-order deadlock. The trace is cleared and every queued event up to the newest is dropped.
// The simulated clock restarts at the pristine engine's jobsAt_, from this moment and at its
// speed.
void Engine::Restore(Engine& pristine) {
  std::scoped_lock l(mu_, pristine.mu_);
  world_ = pristine.world_;
  description_ = pristine.description_;
  configPath_ = pristine.configPath_;
  saveFailure_.clear();
  faults_ = pristine.faults_;
  trace_.clear();
  rng_ = pristine.rng_;
  queue_.DropThrough(queue_.Newest());
  notified_ = pristine.notified_;
  simBase_ = pristine.jobsAt_;
  clockBase_ = NowMs();
  speed_ = pristine.speed_;
  jobsAt_ = pristine.jobsAt_;
}

// An existing file is applied over the world built from the description; a missing file starts
// from the description. configPath_ is set and the world marked changed in either case, so
// SaveConfig writes the file at once. A failed save does not fail this call, since SaveConfig has
// already reported it.
bool Engine::PersistConfig(const std::string& path, std::string& error) {
  std::lock_guard<std::mutex> l(mu_);
  std::ifstream in(path);
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    if (!ApplyConfig(ss.str(), description_, world_, error)) {
      error = path + ": " + error + "; remove the file to start from the hardware description";
      return false;
    }
  }
  configPath_ = path;
  jobsAt_ = SimMs();
  world_.configChanged = true;
  SaveConfig();
  return true;
}

// Writes the whole configuration through WriteFileAtomic. On failure configChanged stays set, so
// the next command that ends with a change tries again. Each distinct error is printed once, so
// repeated failures do not flood stderr.
bool Engine::SaveConfig(std::string* failure) {
  std::string error;
  if (!plat::WriteFileAtomic(configPath_, ConfigText(world_), error)) {
    // The old file stays whole; the change lives on in memory.
    if (error != saveFailure_) std::fprintf(stderr, "qvxsimd: the configuration is not kept: %s\n", error.c_str());
    saveFailure_ = error;
    if (failure) *failure = error;
    return false;
  }
  // Cleared only after a successful write, so a later failure is printed again even if its text
  // matches an earlier one.
  world_.configChanged = false;
  saveFailure_.clear();
  return true;
}

// A directory is refused with its own message before any attempt to read it. A read error midway
// (bad()) is reported apart from a failed open, whose message comes from errno.
bool Engine::LoadFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "is a directory, not a hardware description";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot read it: ") + std::strerror(errno);
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    error = "cannot read it";
    return false;
  }
  return Load(ss.str(), error);
}

// Matches by name alone and does not drop expired windows, unlike FaultFires and Armed.
bool Engine::FaultArmed(const std::string& name) const {
  for (const Fault& f : faults_)
    if (f.name == name) return true;
  return false;
}

// Finds the first armed fault of this name that applies and uses it up once. Windows that have
// ended are dropped first. node= counts only when a command is given, adapter= needs a target of
// that name, and each key in match must equal the fault's value when the fault names that key.
// Keys the fault leaves out match anything, and accept may veto the fault last.
bool Engine::FaultFires(const std::string& name, const Command* cmd, Fault* fired, const SimAdapter* target,
                        const std::map<std::string, long>& match, const std::function<bool(const Fault&)>& accept) {
  const uint64_t now = NowMs();
  std::erase_if(faults_, [now](const Fault& f) { return f.untilMs != 0 && now >= f.untilMs; });
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->name != name) continue;
    if (cmd) {
      auto node = it->args.find("node");
      // Without a command the node key is not compared, so a fault with node= can still fire for a
      // call made with cmd null.
      if (node != it->args.end() && std::strtoul(node->second.c_str(), nullptr, 0) != cmd->node) continue;
    }
    auto adapter = it->args.find("adapter");
    // A fault that names an adapter never fires for a call that gives no target.
    if (adapter != it->args.end() && (!target || target->name != adapter->second)) continue;
    bool differs = false;
    for (const auto& [key, value] : match) {
      auto arg = it->args.find(key);
      // With match {op: 5}, a fault with op=7 differs and is skipped, while a fault without op=
      // still applies.
      differs = differs || (arg != it->args.end() && std::strtol(arg->second.c_str(), nullptr, 0) != value);
    }
    if (differs || (accept && !accept(*it))) continue;
    // fired gets a copy taken before the count goes down, so its args stay readable after the
    // fault is erased.
    if (fired) *fired = *it;
    // A positive remaining is a count: count=3 fires three times and is then removed. Zero or less
    // never reaches the erase, so such a fault fires until cleared. erase invalidates it, which is
    // why the function returns right away.
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    return true;
  }
  return false;
}

// Returns copies of the faults of this name whose window is still open, without using any of them
// up or removing ended ones.
std::vector<Fault> Engine::Armed(const std::string& name) {
  const uint64_t now = NowMs();
  std::vector<Fault> out;
  for (const Fault& f : faults_)
    if (f.name == name && (f.untilMs == 0 || now < f.untilMs)) out.push_back(f);
  return out;
}

// Both outputs are zeroed first, so every false return leaves them at 0. The lock is a unique_lock
// because ExecuteDpb hands it to the command, and LetOthersIn may release it mid-command.
// driver-gone is checked before any validation, so it fails even well-formed requests.
bool Engine::Ioctl(int port, uint32_t ioctl, uint8_t* buffer, uint32_t length, uint32_t* returned,
                   uint32_t* delayMs, uint64_t client) {
  if (delayMs) *delayMs = 0;
  if (returned) *returned = 0;
  std::unique_lock<std::mutex> l(mu_);
  Tick();
  if (FaultFires("driver-gone")) return false;
  if (ioctl != plat::IOCTL_SCSI_MINIPORT || buffer == nullptr || length < mp::kOffData) return false;
  // The header length and signature must both match, or the buffer is not a miniport request this
  // driver takes.
  if (plat::LoadLE32(buffer + mp::kOffHeaderLength) != mp::kHeaderLength ||
      std::memcmp(buffer + mp::kOffSignature, mp::kSignature, mp::kSignatureLength) != 0)
    return false;
  uint32_t declared = plat::LoadLE32(buffer + mp::kOffLength);
  // The declared data length must fit in what the caller passed after the header.
  if (declared > length - mp::kHeaderLength) return false;
  SimPort* p = world_.Port(port);
  // Only ports whose driver is qvxssa answer; other ports reject every request.
  if (!p || p->driver != "qvxssa") return false;

  switch (plat::LoadLE32(buffer + mp::kOffControlCode)) {
    case mp::kControlAdapterNumber:
      // Both the buffer and the declared length must reach the adapter-number byte before it is
      // written.
      if (length <= mp::kOffAdapterNumber || declared < mp::kOffAdapterNumber + 1 - mp::kHeaderLength) return false;
      buffer[mp::kOffAdapterNumber] = static_cast<uint8_t>(static_cast<int8_t>(p->node));
      if (returned) *returned = length;
      return true;
    case mp::kControlExecuteDpb:
      if (!ExecuteDpb(port, buffer, length, delayMs, client, l)) return false;
      if (returned) *returned = length;
      return true;
    default:
      return false;
  }
}

// Closes every SES handle opened on a connection that went away. Client 0 names no connection, so
// handles opened without one are never closed here.
void Engine::ClientGone(uint64_t client) {
  if (client == 0) return;
  std::lock_guard<std::mutex> l(mu_);
  std::erase_if(world_.enclosures.handles, [client](const auto& open) { return open.second.client == client; });
}

// Releases the engine lock during a long command so other requests can run, then takes it again. A
// handler must read again any world state it needs after this call. Without engineLock, such as a
// command not built by ExecuteDpb, it does nothing.
void Engine::LetOthersIn(Command& cmd) {
  if (!cmd.engineLock) return;
  cmd.engineLock->unlock();
  if (letOthersInHook_)
    letOthersInHook_();
  else
    std::this_thread::yield();
  cmd.engineLock->lock();
}

// Checks every descriptor against the data part of the buffer, turns each into an Area, runs the
// command, then writes its results into the buffer.
bool Engine::ExecuteDpb(int port, uint8_t* buffer, uint32_t length, uint32_t* delayMs, uint64_t client,
                        std::unique_lock<std::mutex>& lock) {
  // Every descriptor must name an area inside the data part of the buffer.
  const uint32_t dataSize = length - mp::kOffData;
  // In the order parameter, transmit, receive and status, which is the order the Command fields
  // below take them.
  const uint32_t ddrs[4] = {mp::kOffParmDdr, mp::kOffXmitDdr, mp::kOffRecvDdr, mp::kOffStatDdr};
  Area areas[4];
  uint64_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* d = buffer + ddrs[i];
    uint8_t type = d[mp::kDdrType];
    // The area starts at the descriptor's address plus its offset, both relative to the data part.
    uint32_t offset = plat::LoadLE32(d + mp::kDdrAddress) + plat::LoadLE32(d + mp::kDdrOffset);
    uint32_t size = plat::LoadLE32(d + mp::kDdrLength);
    // A descriptor of type None is accepted only with size 0.
    if (type != mp::DT_VAddress && !(type == mp::DT_None && size == 0)) return false;
    // Summed in 64 bits, so an offset near 4 GB plus a size cannot wrap past the check.
    if (static_cast<uint64_t>(offset) + size > dataSize) return false;
    // An empty area gets a null pointer, so handlers test the size before touching the data.
    areas[i] = Area{size ? buffer + mp::kOffData + offset : nullptr, size};
    total += size;
  }
  // The declared length must also cover the DPB and every area together.
  if (plat::LoadLE32(buffer + mp::kOffLength) < mp::kDpbSize + total) return false;

  Command cmd;
  cmd.port = port;
  cmd.node = plat::LoadLE32(buffer + mp::kOffNode);
  cmd.service = plat::LoadLE32(buffer + mp::kOffService);
  cmd.command = plat::LoadLE16(buffer + mp::kOffCommand);
  cmd.cls = buffer[mp::kOffClass];
  cmd.parm = areas[0];
  cmd.xmit = areas[1];
  cmd.recv = areas[2];
  cmd.stat = areas[3];
  cmd.client = client;
  // Lets a handler release the lock through LetOthersIn.
  cmd.engineLock = &lock;

  Dispatch(cmd);
  // The configuration is written after every command that changed the world, before the answer
  // goes back, once a path is set.
  if (world_.configChanged && !configPath_.empty()) SaveConfig();

  Fault slow;
  // Only when the caller can take a delay; otherwise the slow fault is not used up. With ms=100
  // and jitter=50, the delay is 100 to 150.
  if (delayMs && FaultFires("slow", &cmd, &slow)) {
    uint32_t ms = static_cast<uint32_t>(std::strtoul(slow.args["ms"].c_str(), nullptr, 0));
    uint32_t jitter = static_cast<uint32_t>(std::strtoul(slow.args["jitter"].c_str(), nullptr, 0));
    if (jitter) ms += rng_() % (jitter + 1);
    *delayMs = ms;
  }
  // The delay a handler asked for is added to the slow fault's.
  if (delayMs) *delayMs += cmd.delayMs;

  buffer[mp::kOffCompletion] = static_cast<uint8_t>(cmd.completion);
  // The application result goes out as 16 bits little-endian, so -14 is stored as 0xFFF2.
  plat::StoreLE16(buffer + mp::kOffApplicationResult, static_cast<uint16_t>(cmd.application));
  buffer[mp::kOffNetworkResult] = static_cast<uint8_t>(cmd.network);
  buffer[mp::kOffResultSpare] = 0;
  // Recorded after the results are written, so the trace shows what the caller got back.
  Record(cmd);
  return true;
}

void Engine::Dispatch(Command& cmd) {
  // The queue node is not an adapter; its commands read the event queue.
  if (cmd.node == kQueueNode) {
    DispatchQueue(*this, cmd);
    return;
  }
  SimAdapter* adapter = world_.AdapterAtNode(cmd.node);
  if (!adapter) {
    // Only the completion code is set; application and network results stay as the Command began
    // them.
    cmd.completion = result::kNoSuchNode;
    return;
  }
  ExecuteOnAdapter(*adapter, cmd);
}

void Engine::ExecuteOnAdapter(SimAdapter& adapter, Command& cmd) {
  // AdapterRefuses sets the results itself when the adapter cannot take the command now.
  if (AdapterRefuses(*this, adapter, cmd)) return;
  auto it = adapterHandlers_.find(Triple{cmd.cls, cmd.command, cmd.service});
  if (it == adapterHandlers_.end()) {
    cmd.application = result::kNotSupported;
    return;
  }
  // Handlers get the engine too, so they can call FaultFires, post events or LetOthersIn.
  it->second(*this, world_, adapter, cmd);
  // Runs after the handler, so an answer fault replaces the results of a command that was carried
  // out.
  OverrideAnswer(*this, adapter, cmd);
}

void Engine::Record(const Command& cmd) {
  TraceEntry e;
  // traceSeq_ is never reset by a trace clear or Restore, so sequence numbers keep rising across
  // them.
  e.seq = ++traceSeq_;
  e.port = cmd.port;
  e.node = cmd.node;
  e.cls = cmd.cls;
  e.command = cmd.command;
  e.service = cmd.service;
  uint32_t n = cmd.parm.size < kTraceParmBytes ? cmd.parm.size : kTraceParmBytes;
  // An empty parameter area has a null pointer and n 0, which gives an empty copy.
  e.parm.assign(cmd.parm.data, cmd.parm.data + n);
  e.completion = cmd.completion;
  e.application = cmd.application;
  e.network = cmd.network;
  trace_.push_back(std::move(e));
  if (trace_.size() > kTraceLimit) trace_.pop_front();
}

std::vector<TraceEntry> Engine::Trace() {
  std::lock_guard<std::mutex> l(mu_);
  // A copy taken under the lock, so the caller can read it while commands go on.
  return {trace_.begin(), trace_.end()};
}

void Engine::ClearTrace() {
  std::lock_guard<std::mutex> l(mu_);
  trace_.clear();
}

// Called from Run, which holds the lock. A port names an adapter only when the adapter at its node
// sits on that same port.
std::string Engine::Status() {
  std::ostringstream out;
  out << "ok\n";
  for (auto& p : world_.ports) {
    out << "port " << p.number << " driver=" << p.driver << " node=" << p.node;
    if (SimAdapter* a = world_.AdapterAtNode(static_cast<uint32_t>(p.node)); a && a->port == p.number)
      out << " adapter=" << a->name;
    out << "\n";
  }
  for (auto& h : world_.hosts) {
    out << "host " << h.name << " adapters=";
    const char* sep = "";
    for (auto& a : world_.adapters)
      if (a.host == h.name) out << sep << a.name, sep = ",";
    out << "\n";
  }
  for (size_t i = 0; i < world_.loops.size(); ++i) {
    out << "loop " << world_.loops[i].name << " sics=";
    const char* sep = "";
    for (auto& a : world_.adapters)
      for (int s = 0; s < 2; ++s)
        if (a.sic[s].fitted && a.sic[s].loop == static_cast<int>(i)) out << sep << a.name << "." << s, sep = ",";
    out << "\n";
  }
  const uint64_t now = NowMs();
  for (auto& a : world_.adapters) {
    out << "adapter " << a.name;
    if (a.IsLocal())
      out << " node=" << a.node << " port=" << a.port;
    else
      out << " host=" << a.host;
    out << " level=" << a.level << " serial=" << a.serial << " uid=" << HexId(a.uid);
    for (int s = 0; s < 2; ++s) {
      out << " sic" << s << "=";
      if (!a.sic[s].fitted)
        out << "absent";
      else if (a.sic[s].loop < 0)
        out << "none";
      else
        out << world_.loops[a.sic[s].loop].name;
    }
    out << " bus=" << a.bus << " slot=" << a.slot << " priority=" << unsigned(a.priority) << " filters=" << a.filters;
    if (a.partner) out << " partner";
    if (a.cache) out << " battery=" << a.batteryCount << " cache-formats=" << a.cacheFormats;
    Srn srn;
    if (AdapterSick(*this, a, &srn)) out << " sick=" << SrnText(srn);
    // For a reset whose simulated ready time is 3000 at sim 1000 (2000 left) and a fault window
    // 500 ms from its end, the larger value, 2000ms, is shown. An open-ended window counts as 0
    // left.
    if (uint64_t until = AdapterNotReadyUntil(*this, a); until > now) {
      // What is left of a reset on the simulated clock, or of the fault's window.
      const uint64_t sim = SimMs();
      const uint64_t left = std::max(a.readyAtMs > sim ? a.readyAtMs - sim : 0,
                                     until == UINT64_MAX ? 0 : until - now);
      out << " resetting=" << left << "ms";
    }
    if (a.serviceMode) out << " service-mode";
    out << "\n";
  }
  for (auto& d : world_.hostDisks)
    out << "hostdisk " << d.name << " port=" << d.port << " bus=" << d.bus << " target=" << d.target
        << " type=" << d.type << " letters=" << (d.letters.empty() ? "-" : d.letters) << "\n";
  out << "driver qvxssa version=" << world_.driverVersion << "\n";
  return out.str();
}

// Shows the newest `last` entries, oldest first; a larger number than the trace holds shows it
// all.
std::string Engine::TraceText(size_t last) {
  std::ostringstream out;
  out << "ok\n";
  size_t start = trace_.size() > last ? trace_.size() - last : 0;
  for (size_t i = start; i < trace_.size(); ++i) {
    const TraceEntry& e = trace_[i];
    out << e.seq << " port=" << e.port << " node=" << e.node << " " << unsigned(e.cls) << "/" << e.command << "/"
        << e.service << " parm=" << (e.parm.empty() ? "-" : HexBytes(e.parm.data(), e.parm.size())) << " cc=" << int(e.completion)
        << " app=" << e.application << " net=" << int(e.network) << "\n";
  }
  return out.str();
}

// Checks the name, every key and value, the keys each fault needs, and that the named disk, node
// or adapter exists. Only then does it fix the count and window and arm the fault, so a rejected
// command arms nothing.
std::string Engine::ArmFault(const std::vector<std::string>& w) {
  if (w.size() < 2) return "error: fault needs a name\n";
  auto keys = kFaultKeys.find(w[1]);
  if (keys == kFaultKeys.end()) return "error: unknown fault '" + w[1] + "'\n";
  Fault f;
  f.name = w[1];
  for (size_t i = 2; i < w.size(); ++i) {
    auto eq = w[i].find('=');
    if (eq == std::string::npos) return "error: expected key=value, got '" + w[i] + "'\n";
    std::string key = w[i].substr(0, eq);
    if (!keys->second.count(key)) return "error: fault " + f.name + " takes no key '" + key + "'\n";
    f.args[key] = w[i].substr(eq + 1);
    // count gets its own message, naming its bounds, instead of the general range text.
    if (key == "count" && FaultValueProblem(f.name, key, f.args[key]) != "")
      return "error: count must be above 0 and at most " + std::to_string(kMaxCount) + "\n";
    if (std::string want = FaultValueProblem(f.name, key, f.args[key]); !want.empty())
      return "error: fault " + f.name + ": bad value for " + key + ": " + want + "\n";
  }
  if (keys->second.count("srn") && !f.args.count("srn")) return "error: fault " + f.name + " needs srn=\n";
  if (f.name == "iacl-result" && (!f.args.count("op") || !f.args.count("result")))
    return "error: fault " + f.name + " needs op= and result=\n";
  if (f.name == "list-count" && (!f.args.count("op") || !f.args.count("entries")))
    return "error: fault " + f.name + " needs op= and entries=\n";
  if (f.name == "disk-transient" && (!f.args.count("disk") || !f.args.count("result")))
    return "error: fault " + f.name + " needs disk= and result=\n";
  if (f.name == "device-type" && (!f.args.count("disk") || !f.args.count("type")))
    return "error: fault " + f.name + " needs disk= and type=\n";
  if (f.name == "disk-slow" && (!f.args.count("disk") || !f.args.count("ms")))
    return "error: fault " + f.name + " needs disk= and ms=\n";
  if (auto d = f.args.find("disk"); d != f.args.end() && world_.DiskIndex(d->second) < 0)
    return "error: fault " + f.name + ": no disk named '" + d->second + "'\n";
  // An answer fault without its command would answer for every command.
  if (keys->second.count("triple") && !f.args.count("triple")) return "error: fault " + f.name + " needs triple=\n";
  // A fault for an adapter that is not there would never fire; say so now.
  if (auto node = f.args.find("node"); node != f.args.end()) {
    // Already checked to be 1 to 255, so the conversion cannot overflow.
    const uint32_t n = static_cast<uint32_t>(std::strtol(node->second.c_str(), nullptr, 0));
    // slow may name the queue node, which has no adapter behind it.
    const bool queueNode = f.name == "slow" && n == kQueueNode;
    if (!queueNode && !world_.AdapterAtNode(n))
      return "error: fault " + f.name + ": no adapter at node " + std::to_string(n) + "\n";
  }
  if (auto a = f.args.find("adapter"); a != f.args.end() && !world_.AdapterByName(a->second))
    return "error: fault " + f.name + ": no adapter named '" + a->second + "'\n";
  if (std::string why = LoopFaultProblem(world_, f); !why.empty()) return "error: fault " + f.name + ": " + why + "\n";
  // Reads a key that was already validated, or def when the fault does not give it; base 0 as in
  // the validation.
  auto number = [&f](const char* key, long def) {
    auto it = f.args.find(key);
    return it == f.args.end() ? def : std::strtol(it->second.c_str(), nullptr, 0);
  };
  // Each value alone may reach the limit, but their sum may not: ms=40000 with jitter=30000 is
  // refused.
  if (f.name == "slow" && number("ms", 0) + number("jitter", 0) > kMaxDelayMs)
    return "error: fault slow: ms and jitter together must stay within " + std::to_string(kMaxDelayMs) + "\n";
  // One-shot faults start at one firing; count= then sets the number for any fault.
  if (kOneShotFaults.count(f.name)) f.remaining = 1;
  f.remaining = number("count", f.remaining);
  f.armedMs = NowMs();
  if (auto win = kWindowFaults.find(f.name); win != kWindowFaults.end()) {
    const long ms = number("ms", win->second);
    // Default 5000 ms. ms=0 is raised to 1 so untilMs is never 0, which would mean no window:
    // armed at 10000, it ends at 10001.
    f.untilMs = f.armedMs + static_cast<uint64_t>(ms ? ms : 1);
  }
  faults_.push_back(f);
  // A link that goes down opens its loop: the adapters on it say so.
  if (f.name == "link-down" || f.name == "loop-break") PostLoopOpen(*this, world_, LoopOfFault(world_, f));
  return "ok\n";
}

// Changes one disk's state. pfa takes options; the other verbs take exactly three words.
std::string Engine::DiskControl(const std::vector<std::string>& w) {
  static const char kUsage[] = "error: disk needs a name and fail, remove, power, return, wrap or pfa\n";
  if (w.size() < 3) return kUsage;
  const int d = world_.DiskIndex(w[1]);
  if (d < 0) return "error: no disk named '" + w[1] + "'\n";
  SimDisk& disk = world_.disks[d];
  const std::string& what = w[2];
  if (what == "pfa") {
    long n = 1, type = kEventDiskErr1Short;
    for (size_t i = 3; i < w.size(); ++i) {
      char* end = nullptr;
      const bool isN = w[i].rfind("n=", 0) == 0, isType = w[i].rfind("type=", 0) == 0;
      // Parsed from after whichever prefix the word has. A word with neither prefix is rejected on
      // the next line before v is used.
      const long v = std::strtol(w[i].c_str() + (isN ? 2 : 5), &end, 10);
      // end at the start of the value means nothing was parsed, so "n=" alone is refused.
      if ((!isN && !isType) || *end != '\0' || end == w[i].c_str() + (isN ? 2 : 5))
        return "error: disk pfa takes n=N and type=3|4\n";
      if (isN && (v < 1 || v > kMaxQueueItems)) return "error: n must be 1 to " + std::to_string(kMaxQueueItems) + "\n";
      // Only the two predictive-failure event types, 3 and 4, may be posted.
      if (isType && v != kEventDiskErr2 && v != kEventDiskErr1Short) return "error: type must be 3 or 4\n";
      (isN ? n : type) = v;
    }
    // Posts one event per failure, up to kMaxQueueItems of them.
    for (long i = 0; i < n; ++i) PostPfa(*this, disk, static_cast<uint8_t>(type));
    return "ok\n";
  }
  if (w.size() != 3) return kUsage;
  if (what == "wrap") {
    // As the first adapter of this host that reaches it puts it into
    // service mode.
    for (SimAdapter& a : world_.adapters) {
      if (!a.IsLocal() || !Reaches(world_, a, disk)) continue;
      // Checked only on an adapter that reaches the disk, so a disk that nothing of this host
      // reaches gets the reaches error instead.
      if (disk.Failed() || disk.wrapped) return "error: disk " + w[1] + " cannot be wrapped\n";
      disk.wrapped = true;
      a.serviceMode = true;
      PostAdapterEvent(*this, a, kEventLinkOpen);
      return "ok\n";
    }
    return "error: no adapter of this host reaches disk " + w[1] + "\n";
  }
  // Taken before the change, so the loss is reported only for a disk that was serving until now.
  const bool served = !disk.Failed();
  if (what == "fail") {
    disk.condition = DiskCondition::Failed;
  } else if (what == "power") {
    disk.condition = DiskCondition::Power;
  } else if (what == "remove") {
    // Pulled from its slot, the disk opens the loop it was on.
    if (!disk.removed) PostLoopOpen(*this, world_, disk.loop);
    disk.removed = true;
  } else if (what == "return") {
    disk.condition = DiskCondition::Ok;
    disk.removed = false;
    // return reports no loss; the disk is simply marked in service again.
    world_.configChanged = true;
    return "ok\n";
  } else {
    return kUsage;
  }
  // The disk's condition is kept across a restart, as the hardware keeps it.
  world_.configChanged = true;
  if (served) ReportDiskLoss(*this, world_, d, what == "fail" ? DiskLoss::Failed
                                               : what == "power" ? DiskLoss::Power : DiskLoss::Removed);
  return "ok\n";
}

// Applies each word in turn, so a later bad word leaves the earlier ones done. Any speed from 0 to
// 100000 is accepted, and 0 stops the clock.
std::string Engine::ClockControl(const std::vector<std::string>& w) {
  for (size_t i = 1; i < w.size(); ++i) {
    const auto eq = w[i].find('=');
    const std::string key = w[i].substr(0, eq == std::string::npos ? w[i].size() : eq);
    const std::string value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    char* end = nullptr;
    errno = 0;
    if (key == "speed") {
      const double f = std::strtod(value.c_str(), &end);
      // The negated range test also rejects NaN, which fails every comparison.
      if (value.empty() || *end != '\0' || errno == ERANGE || !(f >= 0 && f <= 100000))
        return "error: speed must be a number from 0 to 100000\n";
      // Moves the base to the present simulated time first, so the clock stays continuous. At sim
      // 5000, speed=10 makes the next real second add 10000.
      simBase_ = SimMs();
      clockBase_ = NowMs();
      speed_ = f;
    } else if (key == "step") {
      const unsigned long long ms = std::strtoull(value.c_str(), &end, 10);
      // strtoull would take "-1" and wrap it to a huge value, so a leading minus is refused before
      // the range check.
      if (value.empty() || value[0] == '-' || *end != '\0' || errno == ERANGE || ms > 86400000ULL)
        return "error: step must be 0 to 86400000 milliseconds\n";
      // Jobs are first brought up to the present at the old time. The jump is then handed to them
      // in one Tick, so a job sees the whole step at once.
      Tick();
      simBase_ += ms;
      Tick();
    } else {
      return "error: clock takes speed=F and step=MS\n";
    }
  }
  std::ostringstream out;
  out << "ok\nsim=" << SimMs() << " speed=" << speed_ << "\n";
  return out.str();
}

// help with no arguments is answered without the lock. Every other command runs after a Tick and
// is followed by a save if it changed the world.
std::string Engine::Control(const std::string& line) {
  auto w = Words(line);
  if (w.empty() || (w[0] == "help" && w.size() == 1)) return "ok\n" + ControlHelp();
  std::lock_guard<std::mutex> l(mu_);
  Tick();
  std::string reply = Run(w);
  std::string failure;
  if (world_.configChanged && !configPath_.empty() && !SaveConfig(&failure))
    return "failed: done, but the configuration could not be kept: " + failure + "\n";
  return reply;
}

std::string Engine::Run(const std::vector<std::string>& w) {
  const std::string& verb = w[0];
  // A listing that ignored words after it would answer a mistyped command
  // as if it had been understood.
  static const std::set<std::string> kListings = {"status", "config",     "levels",   "loops", "pools",
                                                   "faults", "enclosures", "notified", "help"};
  if (kListings.count(verb) && w.size() > 1) return "error: " + verb + " takes no arguments\n";
  if (verb == "status") return Status();
  if (verb == "config") return "ok\n" + ConfigListing(world_);
  if (verb == "levels") return LevelListing(world_);
  if (verb == "loops") return "ok\n" + LoopListing(*this, world_);
  if (verb == "pools") return "ok\n" + PoolListing(*this, world_);
  if (verb == "trace") {
    static const char kTraceUsage[] = "error: trace takes a number of commands (1 or more) or clear\n";
    if (w.size() > 2) return kTraceUsage;
    if (w.size() > 1 && w[1] == "clear") {
      trace_.clear();
      return "ok\n";
    }
    size_t n = 50;
    // CountWord rejects signs and letters; 0 is refused apart, since it would show nothing.
    if (w.size() > 1 && (!CountWord(w[1], &n) || n == 0)) return kTraceUsage;
    return TraceText(n);
  }
  // Before any fault is cleared: a clear that ignored its further words
  // would clear what the user did not name.
  if (verb == "clear" && w.size() > 2) return "error: clear takes the name of one fault, or all\n";
  // The enclosure commands see the words first. An empty reply means the words are not theirs, or
  // they cleared their own faults and leave this engine to clear its faults.
  if (std::string r = EnclosureControl(*this, world_, w); !r.empty()) return r;
  if (verb == "fault") return ArmFault(w);
  if (verb == "disk") return DiskControl(w);
  if (verb == "clock") return ClockControl(w);
  if (verb == "faults") {
    const uint64_t now = NowMs();
    // Faults whose window has ended are removed first, so the listing shows only those that can
    // still fire.
    std::erase_if(faults_, [now](const Fault& f) { return f.untilMs != 0 && now >= f.untilMs; });
    std::ostringstream out;
    out << "ok\n";
    for (auto& f : faults_) {
      out << f.name;
      for (auto& [k, v] : f.args) out << " " << k << "=" << v;
      // Counted faults show how many firings are left.
      if (f.remaining > 0) out << " (" << f.remaining << " left)";
      out << "\n";
    }
    out << EnclosureFaults(world_);
    return out.str();
  }
  if (verb == "clear") {
    // With no name or "all", every armed fault goes; a name removes every armed fault of that
    // name.
    const bool all = w.size() < 2 || w[1] == "all";
    size_t before = faults_.size();
    std::erase_if(faults_, [&](const Fault& f) { return all || f.name == w[1]; });
    if (!all && before == faults_.size()) return "error: no fault '" + w[1] + "' is armed\n";
    return "ok\n";
  }
  // Queue commands come last, so they cannot shadow any verb above.
  if (std::string r = QueueControl(*this, w); !r.empty()) return r;
  return "error: unknown command '" + verb + "'; try help\n";
}

// Writes one registry key per port, holding its driver name. The first failure stops the loop and
// names the key and registry file; the host view is written only when every key is.
bool Engine::WriteDeviceMap(std::string* error) {
  std::lock_guard<std::mutex> l(mu_);
  for (auto& p : world_.ports) {
    const std::string key = "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(p.number);
    plat::RegKey k;
    long rc = plat::RegKey::Create(key, k);
    if (rc == plat::kOk) rc = k.SetString("Driver", p.driver);
    if (rc != plat::kOk) {
      if (error) *error = key + " in " + plat::RegistryFile() + ": " + plat::ErrorMessage(rc);
      return false;
    }
  }
  WriteHostView(world_);
  return true;
}

// Deletes the whole device map tree and the drive table; failures of either are not reported.
void Engine::RemoveDeviceMap() {
  plat::RegKey::DeleteTree("HARDWARE\\DEVICEMAP\\Scsi");
  plat::ClearDriveTable();
}

}  // namespace qvxsim
