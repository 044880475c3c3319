// The back-end's replies as the adapter view, the physical and logical
// views, the resource lists, the array and disk views with their attach and
// exchange pages, and the hot-spare pool pages read them: the input chooses
// the page and its status, and
// gives the reply fields every request of the page is answered with.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "page_replies.h"

namespace {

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
    "pageid=5&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=K&arrname=RAID5A________K",
    "pageid=5&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=E&arrname=RAID5A________K",
    "pageid=5&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=X&arrname=OLDR5_________K",
    "pageid=6&prevpgId=5&node=11&Local=1&adpsn=S0712011&filter=K&arrname=RAID5A________K&disksn=ACD00000010000D",
    "pageid=6&prevpgId=2&node=11&Local=1&adpsn=S0712011&disksn=ACD00000010000D&action=Attach",
    "pageid=6&prevpgId=5&node=11&Local=1&adpsn=S0712011&filter=K&arrname=RAID5A________K&disksn=ACD00000010000D&action=Comp.+Exchange",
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
  fuzz::Reached(data, size);
  const char* query = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  pagefuzz::ReadFields(data, size, 2);
  pagefuzz::RunPage(query, data[1] & 1 ? 202 : 0);
  return 0;
}
