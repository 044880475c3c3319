// The adapter list page over a back-end reply to request 100. The first byte
// picks the status (0, or 2 with a status record in the first field); the
// rest is the reply's fields, each a 16-bit little-endian length and that
// many bytes, the last one taking what is left.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "appfw/ipcmessage.h"
#include "fuzz/replyfields.h"
#include "fuzzsupport.h"
#include "platform/modules.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/tests/pagefixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Reached(data, size);
  const uint32_t status = (data[0] & 1) ? 2 : 0;
  ++data;
  --size;
  IpcMessage reply(100);
  AddReplyFields(reply, data, size);
  std::string output;
  {
    ExtNHttp stream(std::make_unique<SinkBuf>(GetRequest("/ssa?pageid=0"), &output), kPageDefault);
    plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
    StorPages page(nullptr, &module, &stream);
    if (AdapterListReply(page, reply, status) == 0) page.WritePageTail(1);
  }
  return 0;
}
