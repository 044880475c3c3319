// Identity commands of an adapter: its SSA UID, the adapters it shares loops
// with, its bus and slot, and the master priority of a level "10" pair.
#include "engine.h"
#include "results.h"

namespace qvxsim {

namespace {

// 2/94/7: the adapter's SSA UID, 8 bytes of status.
void GetAdapterUid(Engine&, World&, SimAdapter& a, Command& cmd) {
  if (!a.HasUid()) {
    cmd.application = result::kNotSupported;
    return;
  }
  cmd.stat.Write(0, a.uid.data(), 8);
}

// 2/153/9: the SSA UIDs of this adapter and of every other adapter on its
// loops, from Recv offset 0, this adapter's first; their number in Status.
// Adapters without an SSA UID are not listed.
void GetAllAdapterUids(Engine&, World& w, SimAdapter& a, Command& cmd) {
  if (!a.HasUid()) {
    cmd.application = result::kNotSupported;
    return;
  }
  uint32_t n = 0;
  cmd.recv.Write(8 * n++, a.uid.data(), 8);
  for (SimAdapter* p : w.Peers(a))
    if (p->HasUid()) cmd.recv.Write(8 * n++, p->uid.data(), 8);
  cmd.stat.Put32(0, n);
}

// 3/1/1: {0, 0, bus, 0, slot, 255, 255 or 0 for a partner, 0}.
void GetBusSlot(Engine&, World&, SimAdapter& a, Command& cmd) {
  const uint8_t answer[8] = {0, 0, static_cast<uint8_t>(a.bus), 0, static_cast<uint8_t>(a.slot), 255,
                             static_cast<uint8_t>(a.partner ? 0 : 255), 0};
  cmd.stat.Write(0, answer, sizeof answer);
}

// 2/97/7: the master priority in status byte 0. Only adapters that work in
// pairs have one.
void GetMasterPriority(Engine&, World&, SimAdapter& a, Command& cmd) {
  if (a.level != "10") {
    cmd.application = result::kNotSupported;
    return;
  }
  const uint8_t answer[4] = {a.priority, 0, 0, 0};
  cmd.stat.Write(0, answer, sizeof answer);
}

// 2/96/7: parameter {0, priority, 0, 0}.
void SetMaster(Engine&, World&, SimAdapter& a, Command& cmd) {
  if (a.level != "10") {
    cmd.application = result::kNotSupported;
    return;
  }
  if (cmd.parm.size < 4) {
    cmd.application = result::kBadRequest;
    return;
  }
  a.priority = cmd.parm.Get8(1);
}

}  // namespace

void RegisterIdentityCommands(HandlerTable& table) {
  table[{2, 94, 7}] = GetAdapterUid;
  table[{2, 153, 9}] = GetAllAdapterUids;
  table[{3, 1, 1}] = GetBusSlot;
  table[{2, 97, 7}] = GetMasterPriority;
  table[{2, 96, 7}] = SetMaster;
}

}  // namespace qvxsim
