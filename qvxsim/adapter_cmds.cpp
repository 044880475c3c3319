// What an adapter answers about itself: its condition (not responding, sick,
// resetting), health checks, reset and waiting for ready, its error
// registers and the state of its SIC ports.
#include <algorithm>

#include "engine.h"
#include "results.h"

namespace qvxsim {

namespace {

constexpr Triple kErrorRegister{3, 2, 6};
constexpr Triple kErrorCodeRegister{3, 3, 6};
constexpr Triple kWaitForReady{2, 33, 1};
constexpr Triple kNodeInformation{3, 1, 1};

bool Is(const Command& cmd, const Triple& t) {
  return cmd.cls == t.cls && cmd.command == t.command && cmd.service == t.service;
}

uint32_t FaultMs(const Fault& f, uint32_t fallback) {
  auto it = f.args.find("ms");
  return it == f.args.end() ? fallback : static_cast<uint32_t>(std::strtoul(it->second.c_str(), nullptr, 0));
}

// 2/30/1: the asynchronous health check; the adapter's condition is its answer.
void AsyncHealthCheck(Engine&, World&, SimAdapter&, Command&) {}

// 2/33/1: waits until the adapter is ready, at most the time-out in the
// parameter (milliseconds). The wait is the answer's delay, so it costs the
// caller and no one else.
void WaitForReady(Engine& e, World&, SimAdapter& a, Command& cmd) {
  const uint32_t timeout = cmd.parm.Get32(0);
  const uint64_t now = e.NowMs();
  const uint64_t until = AdapterNotReadyUntil(e, a);
  if (until <= now) return;
  if (until - now <= timeout) {
    cmd.delayMs += static_cast<uint32_t>(until - now);
    return;
  }
  cmd.delayMs += timeout;
  cmd.application = result::kNotReady;
}

// 3/5/6: the adapter starts again; it answers nothing until it is ready,
// after its reset time on the simulated clock.
void ResetAdapter(Engine& e, World& w, SimAdapter& a, Command&) {
  RevertTemporaryCode(w, a);
  a.readyAtMs = e.SimMs() + a.resetMs;
  a.reportReady = true;
  a.serviceMode = false;
}

// 3/2/6: "!" and the SRN when the adapter failed its self-test.
void ReadErrorRegister(Engine& e, World&, SimAdapter& a, Command& cmd) {
  Srn srn{};
  const uint8_t healthy[4] = {'O', 'K', 0, 0};
  if (!AdapterSick(e, a, &srn)) {
    cmd.stat.Write(0, healthy, 4);
    return;
  }
  const uint8_t sick[4] = {'!', srn[0], srn[1], srn[2]};
  cmd.stat.Write(0, sick, 4);
}

// 3/3/6: the SRN bytes.
void ReadErrorCodeRegister(Engine& e, World&, SimAdapter& a, Command& cmd) {
  Srn srn{};
  AdapterSick(e, a, &srn);
  const uint8_t code[4] = {srn[0], srn[1], srn[2], 0};
  cmd.stat.Write(0, code, 4);
}

}  // namespace

bool AdapterFault(Engine& e, const std::string& name, SimAdapter& a, Fault* fired) {
  Command self;
  self.node = static_cast<uint32_t>(a.node);
  return e.FaultFires(name, &self, fired, &a);
}

bool AdapterSick(Engine& e, SimAdapter& a, Srn* srn) {
  if (a.sick) {
    if (srn) *srn = a.srn;
    return true;
  }
  Fault f;
  if (!AdapterFault(e, "sick", a, &f)) return false;
  if (srn) ParseSrn(f.args["srn"], *srn);
  return true;
}

uint64_t AdapterNotReadyUntil(Engine& e, SimAdapter& a) {
  uint64_t until = a.readyAtMs ? e.NowMsAtSim(a.readyAtMs) : 0;
  Fault f;
  if (AdapterFault(e, "resetting", a, &f)) until = std::max(until, f.untilMs);
  return until;
}

bool AdapterRefuses(Engine& e, SimAdapter& a, Command& cmd) {
  Fault f;
  if (AdapterFault(e, "not-responding", a, &f)) {
    cmd.completion = result::kNotResponding;
    cmd.delayMs += FaultMs(f, 1000);
    return true;
  }
  // A sick adapter still shows its registers and where it sits, so that the
  // host can tell which one it is and why.
  if (!Is(cmd, kErrorRegister) && !Is(cmd, kErrorCodeRegister) && !Is(cmd, kNodeInformation) && AdapterSick(e, a)) {
    cmd.application = result::kAdapterFailed;
    return true;
  }
  if (!Is(cmd, kWaitForReady) && AdapterNotReadyUntil(e, a) > e.NowMs()) {
    cmd.application = result::kNotReady;
    return true;
  }
  return false;
}

void RegisterAdapterCommands(HandlerTable& table) {
  table[{2, 30, 1}] = AsyncHealthCheck;
  table[kWaitForReady] = WaitForReady;
  table[{3, 5, 6}] = ResetAdapter;
  table[kErrorRegister] = ReadErrorRegister;
  table[kErrorCodeRegister] = ReadErrorCodeRegister;
}

}  // namespace qvxsim
