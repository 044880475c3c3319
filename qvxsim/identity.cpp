// Identity commands of an adapter.
#include "engine.h"

namespace qvxsim {

namespace {

// 2/94/7: the adapter's SSA UID, 8 bytes of status.
void GetAdapterUid(Engine&, World&, SimAdapter& a, Command& cmd) { cmd.stat.Write(0, a.uid.data(), 8); }

}  // namespace

void RegisterIdentityCommands(HandlerTable& table) { table[{2, 94, 7}] = GetAdapterUid; }

}  // namespace qvxsim
