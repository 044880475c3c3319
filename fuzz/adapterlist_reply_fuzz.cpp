// The adapter list page over a back-end reply to request 100. The first byte
// picks the status (0, or 2 with a status record in the first field); the
// rest is the reply's fields, each a 16-bit little-endian length and that
// many bytes, the last one taking what is left.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "appfw/ipcmessage.h"
#include "platform/modules.h"
#include "webcfg/exthttp.h"
#include "webcfg/pagefunctions.h"
#include "webcfg/storpages.h"
#include "webcfg/tests/pagefixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t status = (data[0] & 1) ? 2 : 0;
  ++data;
  --size;
  IpcMessage reply(100);
  while (size > 0 && reply.ReplyParamCount() < 8) {
    size_t n = size;
    if (size >= 2) {
      n = static_cast<size_t>(data[0] | data[1] << 8);
      data += 2;
      size -= 2;
      if (n > size) n = size;
    }
    reply.AddReplyParam(data, static_cast<uint32_t>(n));
    data += n;
    size -= n;
  }
  std::string output;
  {
    ExtNHttp stream(std::make_unique<SinkBuf>(GetRequest("/ssa?pageid=0"), &output), kPageDefault);
    plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
    StorPages page(nullptr, &module, &stream);
    if (AdapterListReply(page, reply, status) == 0) page.WritePageTail(1);
  }
  return 0;
}
