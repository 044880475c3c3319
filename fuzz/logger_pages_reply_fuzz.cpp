// The event logger's pages over the back-end's replies: the first byte picks
// the page (the analysis, the view, the control-file form, the logger page)
// and whether the reply's status is 0 or a failure; the rest is the reply's
// fields, each a 16-bit little-endian length and that many bytes, the last
// one taking what is left. Every request of the page gets these fields.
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

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;
uint32_t g_status = 0;

void Answer(IpcMessage* m) {
  AddReplyFields(*m, g_data, g_size);
  m->SetStatus(g_status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Reached(data, size);
  static const char* const kQueries[] = {
      "pageid=17&prevpgId=15",
      "pageid=17&prevpgId=15&action=Fix&answer=Yes&event=AAAAAAAAAAAAAAA",
      "pageid=16&prevpgId=15",
      "pageid=22",
      "pageid=15",
      "pageid=15&action=Clear&answer=Yes",
      "pageid=22&answer=OK&lfn=a&ls=1&pup=6",
      "pageid=15&action=Start",
  };
  static const uint32_t kStatuses[] = {0, 4070, 4071, 111, 115, 5119, 202, 0xFFFF0001};
  const std::string query = kQueries[data[0] & 7];
  g_status = kStatuses[(data[0] >> 3) & 7];
  g_data = data + 1;
  g_size = size - 1;
  SetInProcessRequests(Answer);
  std::string output;
  {
    ExtNHttp stream(std::make_unique<SinkBuf>(GetRequest("/ssa?" + query), &output), kPageDefault);
    plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
    StorPages page(nullptr, &module, &stream);
    page.DispatchPage();
  }
  SetInProcessRequests(nullptr);
  return 0;
}
