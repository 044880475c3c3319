// The enclosure list, view and settings pages against back-end replies and
// settings forms from the input: the first byte chooses the page, the second
// the reply's status, then come reply fields (a 2-byte length, least
// significant first, then that many bytes). For the apply step the last
// field is the form's query text instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "page_replies.h"

namespace {

const char* const kPages[] = {
    "pageid=27&prevpgId=1&node=11&Local=1&adpsn=S0712011",
    "pageid=28&prevpgId=27&node=11&Local=1&adpsn=S0712011&elid=0004ace000000001",
    "pageid=28&prevpgId=27&node=11&Local=1&adpsn=S0712011&elid=0004ace000000001&action=Modify",
    "pageid=29&prevpgId=28&node=11&Local=1&adpsn=S0712011&elid=0004ace000000001&action=Modify&answer=OK&",
};
constexpr size_t kApply = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::Reached(data, size);
  const size_t which = data[0] % (sizeof kPages / sizeof kPages[0]);
  pagefuzz::ReadFields(data, size, 2, 4);
  std::vector<std::string>& fields = pagefuzz::Fields();
  std::string query = kPages[which];
  if (which == kApply && !fields.empty()) {
    // The form's fields as a query: whatever ends a request line is left out.
    for (char c : fields.back())
      if (c != ' ' && c != '\r' && c != '\n' && c != '\0' && c != '#') query += c;
    fields.pop_back();
  }
  pagefuzz::RunPage(query, data[1] & 1 ? 600 : 0);
  return 0;
}
