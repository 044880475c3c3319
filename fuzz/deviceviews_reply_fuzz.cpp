// The back-end's replies as the adapter view, the physical and logical
// views, the resource lists and the hot-spare pool pages read them: the input chooses the page and its status, and
// gives the reply fields every request of the page is answered with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "webcfg/pagefunctions.h"
#include "webcfg/tests/pagefixtures.h"

namespace {

std::vector<std::string> g_fields;
uint32_t g_status = 0;

void Answer(IpcMessage* m) {
  for (const std::string& f : g_fields) m->AddReplyParam(f.data(), static_cast<uint32_t>(f.size()));
  m->SetStatus(g_status);
}

const char* const kPages[] = {
    "pageid=1&prevpgId=0&node=11&Local=1&adpsn=S0712011",
    "pageid=1&prevpgId=0&node=11&Local=0&ssauid=0004ac7200000000&adpsn=S0712021",
    "pageid=3&prevpgId=1&node=11&Local=1&adpsn=S0712011",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=K",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=Y",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=C",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=X",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=E",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=U&action=Delete+all&answer=Yes",
    "pageid=2&prevpgId=1&node=11&Local=1&adpsn=S0712011",
    "pageid=2&prevpgId=1&node=11&Local=1&adpsn=S0712011&action=Reset+service+mode",
    "pageid=23&prevpgId=0&filter=K",
    "pageid=23&prevpgId=0&filter=C",
    "pageid=23&prevpgId=0&filter=X",
    "pageid=24&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=Y",
    "pageid=25&prevpgId=24&node=11&Local=1&adpsn=S0712011&filter=Y&hpId=A1",
    "pageid=25&prevpgId=24&node=11&Local=1&adpsn=S0712011&filter=Y&hpId=B2&action=Delete",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char* query = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  g_status = data[1] & 1 ? 202 : 0;
  g_fields.clear();
  // Fields: a 2-byte length (least significant first), then that many bytes.
  for (size_t at = 2; at + 2 <= size && g_fields.size() < 8;) {
    size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (n > size - at) n = size - at;
    g_fields.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  SetInProcessRequests(Answer);
  PageRun run(GetRequest(std::string("/ssa?") + query));
  run.page.DispatchPage();
  run.Finish();
  SetInProcessRequests(nullptr);
  return 0;
}
