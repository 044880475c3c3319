// The explorer's snapshot on both ends: the input as the request body that
// storbase reads by its own offsets and counts, and as the reply tree that
// the explorer page draws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/explorer.h"
#include "fuzzsupport.h"
#include "platform/modules.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/tests/pagefixtures.h"

namespace {

// Visits every entry, so that what the reader kept is read in full.
size_t Count(const std::vector<ExplorerItemEntry>& items) {
  size_t n = items.size();
  for (const ExplorerItemEntry& i : items) n += i.value.size() + Count(i.children);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  ExplorerTree tree;
  if (ParseExplorerRequest(data, size, tree)) {
    size_t n = 0;
    for (const ExplorerAdapterEntry& a : tree.adapters) {
      for (const ExplorerFilterEntry& f : a.filters) n += Count(f.items) + (FindItem(f.items, "X") != nullptr);
      n += FindFilter(a, 'K') != nullptr;
    }
    if (n > size * 2 + 1) std::abort();
    tree.FindAdapter("S0712011");
  }

  IpcMessage reply(550);
  const std::string name = std::string("HOST") + '\0';
  reply.AddReplyParam(name.data(), static_cast<uint32_t>(name.size()));
  reply.AddReplyParam(data, static_cast<uint32_t>(size));
  std::string output;
  {
    ExtNHttp stream(std::make_unique<SinkBuf>(GetRequest("/ssa?pageid=30&adp=S0712011&filter=C&C_0=X"), &output),
                    kPageDefault);
    plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
    StorPages page(nullptr, &module, &stream);
    WriteExplorerReply(page, reply, 0);
  }
  return 0;
}
