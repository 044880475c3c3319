// The gateway (2/154/9): a command for another adapter on this adapter's
// loops, wrapped behind a 16-byte header {SSA UID[8], 0 (16-bit), service
// (16-bit), 0, class, command (16-bit)} in the parameter. The wrapped command
// runs on that adapter with the other areas as they are; its results are the
// gateway's.
#include "engine.h"
#include "loops.h"
#include "platform/bytes.h"
#include "results.h"

namespace qvxsim {

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr Triple kGateway{2, 154, 9};

void Gateway(Engine& e, World& w, SimAdapter& local, Command& cmd) {
  if (cmd.parm.size < kHeaderSize || !local.HasUid()) {
    cmd.application = local.HasUid() ? result::kBadRequest : result::kNotSupported;
    return;
  }
  const uint8_t* header = cmd.parm.data;
  SimAdapter* target = w.Reachable(local, header);
  SimAdapter added;  // an adapter a miswire puts on the loop
  if (!target && FindAddedAdapter(e, w, local, header, added)) target = &added;
  Fault f;
  if (e.FaultFires("gateway", &cmd, &f, target)) {
    auto net = f.args.find("net");
    cmd.network = static_cast<int8_t>(net == f.args.end() ? result::kUnknownRemote : std::strtol(net->second.c_str(), nullptr, 0));
    return;
  }
  if (!target) {
    cmd.network = result::kUnknownRemote;
    return;
  }
  Command inner = cmd;
  inner.service = plat::LoadLE16(header + 10);
  inner.cls = header[13];
  inner.command = plat::LoadLE16(header + 14);
  inner.parm = Area{cmd.parm.size > kHeaderSize ? cmd.parm.data + kHeaderSize : nullptr, cmd.parm.size - kHeaderSize};
  inner.delayMs = 0;
  if (inner.cls == kGateway.cls && inner.command == kGateway.command && inner.service == kGateway.service) {
    cmd.application = result::kBadRequest;  // no gateway behind a gateway
    return;
  }
  e.ExecuteOnAdapter(*target, inner);
  cmd.completion = inner.completion;
  cmd.application = inner.application;
  cmd.network = inner.network;
  cmd.delayMs += inner.delayMs;
}

}  // namespace

void RegisterGatewayCommands(HandlerTable& table) { table[kGateway] = Gateway; }

}  // namespace qvxsim
