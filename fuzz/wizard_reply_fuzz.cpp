// The creation wizard's steps over submitted form values and back-end
// replies: the first byte picks the step and the status, the text up to the
// first NUL is appended to the step's query (the values a browser would
// submit), the rest gives the reply fields every request of the step is
// answered with, each a 2-byte length (least significant first) and that
// many bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

const char* const kSteps[] = {
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=K&action=Create+array",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=K&action=Create+array&answer=OK",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=O&action=Create+array&answer=Create",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=K&action=Create+array&answer=Auto",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=Y&action=Create+Hot-spare&answer=Create",
    "pageid=26&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=O",
    "pageid=26&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=O&answer=Flash+Primaries",
    "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=O&action=Create+array&answer=Confirm",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* query = kSteps[(data[0] >> 1) % (sizeof kSteps / sizeof kSteps[0])];
  g_status = data[0] & 1 ? 202 : 0;
  const auto* text = reinterpret_cast<const char*>(data + 1);
  const size_t textLength = strnlen(text, size - 1);
  std::string values(text, textLength);
  g_fields.clear();
  for (size_t at = 1 + textLength + 1; at + 2 <= size && g_fields.size() < 8;) {
    size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (n > size - at) n = size - at;
    g_fields.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  SetInProcessRequests(Answer);
  PageRun run(GetRequest(std::string("/ssa?") + query + values));
  run.page.DispatchPage();
  run.Finish();
  SetInProcessRequests(nullptr);
  return 0;
}
