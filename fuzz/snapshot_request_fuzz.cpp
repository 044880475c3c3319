// The back-end's request 550, the explorer's snapshot: the body (the tree of open branches the explorer's query asks
// for) as it arrives, read and answered with the tree of the adapters of the fuzzing system (fuzz/system.hw: built
// once, put back before each input), their resource types, resources and components. A body the reader takes draws a
// tree with the computer name; one it refuses touches no adapter.
#include <cstdint>
#include <cstdlib>

#include "appfw/ipcmessage.h"
#include "base/dispatcher.h"
#include "base/explorer.h"
#include "base/requests.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::System& system = fuzz::System::Get();
  fuzz::System::Input input(system);
  fuzz::Reached(data, size);
  ExplorerTree tree;
  // An empty body asks for the tree with nothing open.
  const bool readable = size == 0 || ParseExplorerRequest(data, size, tree);
  IpcMessage message(REQ_SYSTEM_SNAPSHOT);
  message.AddParam(data, static_cast<uint32_t>(size));
  StorBaseDispatch(&message);
  if (readable != (message.Status() == 0)) std::abort();
  if (readable && message.ReplyParamCount() != 2) std::abort();
  if (!readable && system.Exchanges() != 0) std::abort();
  return 0;
}
