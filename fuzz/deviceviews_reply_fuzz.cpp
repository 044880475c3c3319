// The back-end's replies as the adapter view, the logical view and the
// resource list read them: the input chooses the page and its status, and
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
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char* query = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  g_status = data[1] & 1 ? 202 : 0;
  g_fields = LengthPrefixedFields(data, size, 2, 8);
  SetInProcessRequests(Answer);
  PageRun run(GetRequest(std::string("/ssa?") + query));
  run.page.DispatchPage();
  run.Finish();
  SetInProcessRequests(nullptr);
  return 0;
}
