// The hot-spare pool list: an adapter's pools of network A, then B, each
// with its picture, its number linking to the pool's view and its status;
// the adapter-wide hot-spare warnings above them; and the creation of a new
// pool through the creation wizard.
#include <string>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/poolpages.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr uint32_t kPoolListPage = 24, kPoolViewPage = 25, kLogicalPage = 3;
constexpr uint32_t kTitle = 4470;          // "Hot-spare pool list"
constexpr uint32_t kBadRequest = 5004;     // "Wrong page request values."
constexpr uint32_t kUnavailable = 5014;    // "Unavailable action."
constexpr uint32_t kNoPoolSupport = 6807;  // "This adapter does not support hot-spare pools."
constexpr uint32_t kListFailed = 6810;     // "Unable to get the hot-spare pool list."
constexpr uint32_t kShowResource = 3613;   // "Display the resource view."
constexpr uint32_t kFull = 6417;
constexpr uint32_t kRefresh = 3001, kCreatePool = kActionCreatePool;

namespace pr = poolrec;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// The page's actions before the list is drawn; goOn 0 when an action wrote
// the answer itself.
uint32_t PoolListActions(StorPages& page, int32_t& goOn) {
  goOn = 1;
  if (ReadAction(page) == 0) return 0;
  uint32_t result = 0;
  switch (page.actionId) {
    case kRefresh: break;
    case kCreatePool: {
      // The creation wizard: attributes, candidates, then the new pool; the
      // list is drawn again after the request. A step that wrote its page
      // keeps the action, which its buttons carry to the next step.
      uint32_t drawList = 1;
      result = RunCreationWizard(page, drawList);
      if (drawList == 0) {
        goOn = 0;
        return result;
      }
      break;
    }
    default: page.AddMessage(static_cast<int32_t>(kUnavailable), kMessageWarning, kClassString, nullptr); break;
  }
  page.actionId = 0;
  if (result >= kIpcNotSent) goOn = 0;
  if (goOn != 0 && result != 0 && result < kIpcNotSent) {
    page.RemoveVariable("answer");
    page.RemoveVariable("action");
    page.pageId = kPoolListPage;
    page.previousPageId = kLogicalPage;
    page.returnPage = kNoPage;
  }
  return result;
}

void WritePoolRows(StorPages& page, const uint8_t* summaries, uint32_t first, uint32_t count, uint32_t network) {
  ExtNHttp& s = page.Stream();
  const ResString title = page.Load(kTitle);
  const ResString over = page.Load(kShowResource);
  const int32_t node = static_cast<int32_t>(page.address.nodeNumber);
  const char filter[2] = {page.filterLetter, 0};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* summary = summaries + static_cast<size_t>(first + i) * pr::kSummary;
    const uint8_t id = summary[pr::kSummaryPoolId];
    char reference[8];
    PoolReference(static_cast<uint8_t>(network), id, reference);
    ResString link;
    page.WriteStateLink(link, kPoolViewPage, kPoolListPage, &node, page.address.local, page.address.ssaUid,
                        page.adapterSerial, filter, reference, nullptr);
    s << "<tr>\n<td>";
    WritePoolIcon(page, network, summary);
    s << "</td>\n<td align=right>";
    s.Anchor(link.Text(), nullptr, nullptr, over.Text(), title.Text(), 0, nullptr, nullptr);
    s << static_cast<unsigned>(id) << "</a></td>\n<td align=center>";
    const uint32_t status = PoolStatusText(summary[pr::kSummaryFlags], plat::LoadLE32(summary));
    if (status != kFull) s << "<font color=red>" << page.Load(status).Text() << "</font>";
    else s << page.Load(status).Text();
    s << "</td>\n";
    if (i == 0)
      s << "<td bgcolor=lightblue align=center valign=middle rowspan=" << count << ">"
        << static_cast<char>('A' + network) << "</td>\n";
    s << "</tr>\n";
  }
}

}  // namespace

uint32_t PoolWarningText(uint8_t flags, uint32_t& cursor) {
  static const struct {
    uint8_t bit;
    uint32_t id;
  } kWarnings[] = {{0x20, 6435}, {0x08, 6433}, {0x04, 6432}, {0x02, 6431},
                   {0x01, 6430}, {0x10, 6434}, {0x40, 6416}, {0x80, 6416}};
  size_t from = 0;
  if (cursor != 0)
    for (size_t i = 0; i < std::size(kWarnings); ++i)
      if (kWarnings[i].bit == cursor) from = i + 1;
  for (size_t i = from; i < std::size(kWarnings); ++i)
    if (flags & kWarnings[i].bit) {
      cursor = kWarnings[i].bit;
      return kWarnings[i].id;
    }
  cursor = 0;
  return 0;
}

uint32_t PoolList(StorPages& page) {
  ExtNHttp& s = page.Stream();
  const char* filter = s.GetArg("filter");
  if (Empty(filter)) return ErrorPage(page, kBadRequest);
  page.filterLetter = filter[0];
  int32_t goOn = 1;
  const uint32_t result = PoolListActions(page, goOn);
  if (goOn == 0) return result;

  page.filterLetter = 'Y';
  IpcMessage message(REQ_POOL_LIST);
  AddAddressFields(page, message);
  RequestStatus failure;
  uint32_t count = 0;
  uint8_t* field = nullptr;
  const uint32_t status =
      AskForCountedField(page, message, 0, pr::kListHead, pr::kSummary, &field, &count, &failure);
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, kListFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }
  const uint8_t flags = field[8];
  if (flags == pr::kNoPools) {
    delete[] field;
    return ErrorPage(page, kNoPoolSupport);
  }
  for (uint32_t cursor = 0, id = PoolWarningText(flags, cursor); id != 0; id = PoolWarningText(flags, cursor))
    page.AddMessage(static_cast<int32_t>(id), kMessageWarning, kClassString, nullptr);

  page.WritePageHeader(nullptr);
  const ResString title = page.Load(kTitle);
  s << "<center>\n<table>\n  <tr align=center>\n<td>";
  s.Image(PageTable[kPoolListPage].icon, title.Text(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "<br></td>\n    <td><h1>" << kTitleSsa << title.Text() << "</h1>" << HtmlEscaped(page.adapterSerial)
    << "\n</table>\n</center>\n<p>\n";
  if (count == 0) {
    s << "<center>\n" << page.Load(3690).Text() << "\n</center>\n<p>\n";
  } else {
    s << "<table border=1>\n<tr>\n  <td></td>\n";
    for (uint32_t id : {3673u, 4204u, 3421u}) s << "  <td><b>" << page.Load(id).Text() << "</b></td>\n";
    s << "</tr>\n";
    const uint32_t countA = std::min(plat::LoadLE32(field + 4), count);
    const uint8_t* summaries = field + pr::kListHead;
    WritePoolRows(page, summaries, 0, countA, 0);
    WritePoolRows(page, summaries, countA, count - countA, 1);
    s << "</table>\n";
  }
  delete[] field;
  s.flush();
  return 0;
}
