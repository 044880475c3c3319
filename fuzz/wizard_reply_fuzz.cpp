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

#include "fuzzsupport.h"
#include "page_replies.h"

namespace {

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
  fuzz::Reached(data, size);
  const char* query = kSteps[(data[0] >> 1) % (sizeof kSteps / sizeof kSteps[0])];
  const auto* text = reinterpret_cast<const char*>(data + 1);
  const size_t textLength = strnlen(text, size - 1);
  std::string values(text, textLength);
  pagefuzz::ReadFields(data, size, 1 + textLength + 1);
  pagefuzz::RunPage(query + values, data[0] & 1 ? 202 : 0);
  return 0;
}
