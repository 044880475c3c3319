// The resource list: the resources of one filter of an adapter in a table
// with their pictures, names or serials linking to their views, sizes,
// states and types (hot spares grouped by network), and the actions that
// delete every resource of the pre-configured, system, rejected and NVRAM
// lists.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr uint32_t kListPage = 4;
constexpr uint32_t kTitle = 4400;          // "Resource list"
constexpr uint32_t kNoResources = 4301;    // "no resources"
constexpr uint32_t kListFailed = 4303;     // "Error getting filter resources."
constexpr uint32_t kDeleteFailed = 4404;   // "Error deleting resources."
constexpr uint32_t kInvalidAction = 5017;  // "Invalid action."
constexpr uint32_t kRefresh = 3001, kCreateArray = 3003, kCreateHotspare = 3004, kDeleteAll = 3014,
                   kDeleteDormant = 3079, kYes = 3040;
constexpr uint32_t kOfflineState = '(';
constexpr uint32_t kRecord = rec::kResourceRecord;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// The record's fields as this page names them.
uint32_t Usage(const uint8_t* r) { return plat::LoadLE32(r + rec::resource::kTypeCode); }
uint8_t State(const uint8_t* r) { return r[rec::resource::kListBytes]; }
uint8_t Network(const uint8_t* r) { return r[rec::resource::kPoolListNumber]; }

// Deletes every resource of the filter: 0, the failure code, or an IPC
// status.
uint32_t RequestDeleteAll(StorPages& page) {
  IpcMessage message(REQ_DELETE_ALL);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(page.filterLetter));
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  if (status == 0) return 0;
  const RequestStatus failure = ReplyStatus(message, status);
  page.AddSrnStatusMessage(&failure, kDeleteFailed, kMessageWarning, kClassSrn);
  return failure.Code;
}

// The delete actions belong to the lists whose tail offers them: "Delete
// all" to 'B', 'U' and 'W', "Delete All Dormant" to 'X'. Any other filter
// would have every array or disk of a list deleted by one request.
bool DeletesThisList(uint32_t action, char filter) {
  if (action == kDeleteAll) return filter == 'B' || filter == 'U' || filter == 'W';
  return filter == 'X';
}

uint32_t ResourceListActions(StorPages& page, uint32_t& goOn) {
  ExtNHttp& s = page.Stream();
  goOn = 1;
  const char* action = s.GetArg("action");
  if (Empty(action)) return 0;
  page.actionId = page.ActionId(action);
  uint32_t result = 0;
  switch (page.actionId) {
    case kRefresh: break;
    case kCreateArray:
    case kCreateHotspare: {
      // Arrays are created from an array list, hot spares from theirs, as
      // the tail offers them.
      const bool arrayList = std::strchr("FGHIJKOP", page.filterLetter) != nullptr;
      if (page.filterLetter == 0 || (page.actionId == kCreateArray ? !arrayList : page.filterLetter != 'Y')) {
        page.AddMessage(static_cast<int32_t>(kInvalidAction), kMessageWarning, kClassString, nullptr);
        break;
      }
      // The wizard's steps come back here with this action; a step that
      // wrote its page ends the request.
      uint32_t drawList = 1;
      result = RunCreationWizard(page, drawList);
      if (drawList == 0) {
        goOn = 0;
        return result;
      }
      break;
    }
    case kDeleteAll:
    case kDeleteDormant: {
      if (!DeletesThisList(page.actionId, page.filterLetter)) {
        page.AddMessage(static_cast<int32_t>(kInvalidAction), kMessageWarning, kClassString, nullptr);
        break;
      }
      // The browser asks before the other lists' deletions.
      if (page.filterLetter != 'U') {
        result = RedirectAfterAction(page, goOn, RequestDeleteAll(page));
        break;
      }
      const char* answer = s.GetArg("answer");
      if (Empty(answer)) {
        goOn = 0;
        return Confirmation(page, 6012, 6013);
      }
      if (page.Load(kYes).Equals(answer)) result = RedirectAfterAction(page, goOn, RequestDeleteAll(page));
      break;
    }
    default: page.AddMessage(static_cast<int32_t>(kInvalidAction), kMessageWarning, kClassString, nullptr); break;
  }
  page.actionId = 0;
  return result;
}

// Hot spares: network A's records first, then B's, each in reply order; a
// record of no network goes to the end. The number of A records, or -1 when
// any record has no network (then the table has no network column).
int32_t OrderByNetwork(std::vector<uint8_t>& records, uint32_t count) {
  auto at = [&](uint32_t i) { return records.begin() + static_cast<ptrdiff_t>(i) * kRecord; };
  uint32_t front = 0, remaining = count, i = 0;
  while (i < remaining) {
    const uint8_t network = Network(&*at(i));
    if (network == 2) {
      --remaining;
      std::rotate(at(i), at(i + 1), at(remaining + 1));
    } else if (network == 0) {
      if (i > front) std::rotate(at(front), at(i), at(i + 1));
      ++front;
      ++i;
    } else {
      ++i;
    }
  }
  return remaining != count ? -1 : static_cast<int32_t>(front);
}

void WriteTitle(StorPages& page, char filter) {
  ExtNHttp& s = page.Stream();
  const ResString title = page.Load(kTitle);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kListPage].icon, title.Text(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "<br>\n      <b>";
  const uint32_t textId = FilterTypeText(filter, 0);
  if (textId != 0) s << page.Load(textId).Text();
  else s << HtmlEscaped(std::string(1, filter).c_str());
  s << "</b></td>\n    <td><h1>" << kTitleSsa << title.Text() << "</h1>\n";
  if (IsDiskFilterType(filter)) s << "      <h2>" << page.Load(3330).Text() << "</h2>\n";
  s << "      " << HtmlEscaped(page.adapterSerial) << "</td></tr>\n</table>\n</center>\n<p>\n";
}

void WriteTableHead(StorPages& page, char filter, bool disk, bool networkColumn) {
  ExtNHttp& s = page.Stream();
  auto cell = [&](uint32_t id) { s << "    <td align=center nowrap><b>" << page.Load(id).Text() << "</b></td>\n"; };
  s << "<table align=center border>\n  <tr align=center>\n    <td></td>\n    <td align=center nowrap><b>";
  if (filter == 'C') s << page.Load(3305).Text() << "</b></td>\n    <td align=center><b>";
  s << page.Load(disk ? 4203 : 3301).Text() << "</b></td>\n";
  if (filter != 'X') cell(4401);
  cell(4204);
  if (filter != 'X') cell(4202);
  if (networkColumn) cell(3421);
}

// The name cell's content: plain for an NVRAM entry that is not dormant,
// else a link to the array or disk view.
void WriteNameLink(StorPages& page, const uint8_t* r, char filter, const ResString& title) {
  ExtNHttp& s = page.Stream();
  char serial[16];
  SerialField(r, rec::resource::kSerial, serial);
  const char letter[2] = {filter, 0};
  const int32_t node = static_cast<int32_t>(page.address.nodeNumber);
  if (filter == 'X' && State(r) != 'G') {
    s << HtmlEscaped(ResourceNameText(page, serial));
    return;
  }
  const bool disk = Usage(r) == 'D';
  ResString link;
  if (disk)
    page.WriteStateLink(link, 6, kListPage, &node, page.address.local, page.address.ssaUid, page.adapterSerial,
                        letter, nullptr, serial);
  else
    page.WriteStateLink(link, 5, kListPage, &node, page.address.local, page.address.ssaUid, page.adapterSerial,
                        letter, serial, nullptr);
  const std::string text = HtmlEscaped(disk ? ResourceSerialText(page, serial) : ResourceNameText(page, serial));
  const ResString over = page.Load(3613);
  s.Anchor(link.Text(), nullptr, nullptr, over.Text(), title.Text(), 0, nullptr, nullptr);
  s << text << "</a>";
}

uint32_t WriteList(StorPages& page, std::vector<uint8_t>& records, uint32_t count) {
  ExtNHttp& s = page.Stream();
  const char filter = page.filterLetter;
  const bool diskFilter = IsDiskFilterType(filter);
  const ResString title = page.Load(kTitle);
  if (count < 1) {
    s << "<center>" << page.Load(kNoResources).Text() << "</center>\n<p>\n";
    return 0;
  }
  int32_t front = -1;
  if (filter == 'Y') front = OrderByNetwork(records, count);
  const bool networkColumn = filter == 'Y' && front >= 0;

  uint32_t rows = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = &records[static_cast<size_t>(i) * kRecord];
    if (diskFilter && Usage(r) != 'D') continue;
    if (rows == 0) WriteTableHead(page, filter, Usage(r) == 'D', networkColumn);
    s << "  <tr>\n    <td align=center>";
    page.WriteResourceHint(title.Text(), r, nullptr, true);
    s << "\n";
    if (filter == 'C') {
      char number[16];
      std::snprintf(number, sizeof number, "%.2X", plat::LoadLE32(r + rec::resource::kDiskNumber));
      s << "    <td align=right nowrap>" << number << page.Load(3309).Text() << "</td>\n";
    }
    s << "    <td align=center nowrap>";
    WriteNameLink(page, r, filter, title);
    if (filter != 'X') {
      float size;
      std::memcpy(&size, r + rec::resource::kSize, sizeof size);
      s << "</td>\n    <td align=right nowrap>" << page.FormatSize(size, 1000000000.0f) << page.Load(3310).Text()
        << "</td>\n";
    }
    s << "    <td align=center nowrap>"
      << ResourceStatusText(page, static_cast<char>(State(r)), r[rec::resource::kListBytes + 1], 0) << "</td>\n";
    if (filter != 'X') s << "    <td align=center nowrap>" << TextOf(page.Load(ResourceTypeTextId(Usage(r)))) << "</td>\n";
    if (networkColumn) {
      const auto f = static_cast<uint32_t>(front);
      uint32_t span = 0;
      if (i == 0 && f > 0) span = f;
      else if (i == f && f < count) span = count - f;
      if (span != 0) {
        const char letter = static_cast<char>('A' + Network(r));
        s << "    <td align=center bgcolor=lightblue rowspan=" << span << ">" << letter << "</td>\n";
      }
    }
    s << "</tr>\n";
    ++rows;
  }
  if (rows > 0) s << "</table>\n";
  else s << "<center>" << page.Load(kNoResources).Text() << "</center>\n<p>\n";
  return 0;
}

}  // namespace

uint32_t ResourceList(StorPages& page) {
  if (const uint32_t bad = ReadListFilter(page); bad != 0) return bad;

  uint32_t goOn = 1;
  const uint32_t handled = ResourceListActions(page, goOn);
  if (goOn != 1) return handled;

  page.pageId = kListPage;
  page.previousPageId = ParentPage(kListPage);
  page.returnPage = kNoPage;

  const char letter = page.filterLetter;
  IpcMessage message(letter == 'E' ? REQ_RESOURCES_BY_STATE : REQ_RESOURCE_LIST);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(letter));
  if (letter == 'E') AddU32Field(message, kOfflineState);
  RequestStatus failure;
  uint32_t count = 0;
  uint8_t* field = nullptr;
  const uint32_t status = AskForCountedField(page, message, 0, 4, kRecord, &field, &count, &failure);
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, kListFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }
  std::vector<uint8_t> records(field + 4, field + 4 + static_cast<size_t>(count) * kRecord);
  delete[] field;
  page.itemCount = count;

  page.WritePageHeader(nullptr);
  WriteTitle(page, letter);
  return WriteList(page, records, count);
}
