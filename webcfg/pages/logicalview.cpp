// The logical view: an adapter's resources filter by filter. The arrays, the
// offline fast-write resources, the NVRAM entries and the adapter's hot-spare
// pools come first, each filter under a heading that links to its list; the
// disks of the single-disk filters follow under "Non-RAID Disks". Each
// resource is a picture with its hint and its short name or serial.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

// Page ids of this view, of a filter's resource list and of the hot-spare pool list; FilterLink
// builds the headings' links to the last two.
constexpr uint32_t kLogicalPage = 3;
constexpr uint32_t kListPage = 4;
constexpr uint32_t kPoolListPage = 24;
constexpr uint32_t kTitle = 4300;         // "Logical view"
constexpr uint32_t kViewFailed = 4302;
constexpr uint32_t kNoResources = 4301;   // "no resources"
constexpr uint32_t kListFailed = 4303;    // "Error getting filter resources."
constexpr uint32_t kShowList = 3612;      // "Display the list of resources."
constexpr uint32_t kNoNetworkState = 6830;
constexpr uint32_t kPoolsFailed = 6810;   // "Unable to get the hot-spare pool list."
constexpr uint32_t kNoPools = 6807;       // "This adapter does not support hot-spare pools."
// With this mode in the reply, filter 'Y' is shown as the adapter's hot-spare pools rather than as
// disks.
constexpr uint32_t kPoolMode = 4;
// A resource's state byte; filter 'E' is queried for it, and a resource with it is written in red.
constexpr uint32_t kOfflineState = '(';
// The logical view reply has an 8-byte head starting with the network state and 12-byte entries
// starting with a 32-bit filter letter; the pool list has a 9-byte head and 14-byte summaries.
constexpr uint32_t kFilterEntry = 12, kFilterHead = 8;
constexpr uint32_t kPoolHead = 9, kPoolSummary = 14;
// Cells are counted from 2, the heading's two columns, so the first four resources share the
// heading row and a new row opens at the fifth, then every sixth; the disk pass starts at 3 and
// opens its first row at the fourth.
constexpr uint32_t kCellsPerRow = 6;

uint32_t Usage(const uint8_t* r) { return plat::LoadLE32(r + rec::resource::kTypeCode); }

// The filter's heading text; the letter itself when it has none.
std::string FilterText(StorPages& page, char letter, uint32_t mode) {
  const uint32_t id = FilterTypeText(letter, mode);
  // Letters with no text id, or whose text is empty, fall back to the letter itself, HTML-escaped.
  std::string text = id != 0 ? TextOf(page.Load(id)) : "";
  return text.empty() ? HtmlEscaped(std::string(1, letter).c_str()) : text;
}

void WriteHeadingAnchor(StorPages& page, const ResString& link, const std::string& text) {
  ExtNHttp& s = page.Stream();
  const ResString over = page.Load(kShowList);
  const ResString out = page.Load(kTitle);
  s.Anchor(link.Text(), nullptr, nullptr, over.Text(), out.Text(), 0, nullptr, nullptr);
  s << text << "</a>";
}

// The link to a filter's list (or, for the pools, to the pool list).
ResString FilterLink(StorPages& page, uint32_t target, char letter) {
  ResString link;
  const int32_t node = static_cast<int32_t>(page.address.nodeNumber);
  const char filter[2] = {letter, 0};
  page.WriteStateLink(link, target, kLogicalPage, &node, page.address.local, page.address.ssaUid,
                      page.adapterSerial, filter, nullptr, nullptr);
  return link;
}

// The cells of one filter's resources; in the disk pass only the disks, each
// row indented by one cell. 0 or the failure status of the request.
uint32_t WriteFilterResources(StorPages& page, char letter, char diskPass, const ResString* link,
                              const std::string& filterText) {
  ExtNHttp& s = page.Stream();
  // Filter 'E' is read through the by-state request with the offline state as its argument; every
  // other filter through the plain resource list.
  IpcMessage message(letter == 'E' ? REQ_RESOURCES_BY_STATE : REQ_RESOURCE_LIST);
  AddAddressFields(page, message);
  message.AddParam(&letter, 1);
  if (letter == 'E') AddU32Field(message, kOfflineState);
  RequestStatus failure;
  uint32_t count = 0;
  uint8_t* field = nullptr;
  // The reply field is a 4-byte head followed by count records of rec::kResourceRecord bytes; once
  // read it is freed at the end.
  const uint32_t status = AskForCountedField(page, message, 0, 4, rec::kResourceRecord, &field, &count, &failure);
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, kListFailed, kMessageError, kClassSrn);
    return failure.Code;
  }
  page.filterLetter = letter;
  uint32_t cell = diskPass ? 3 : 2;
  // LogicalView leaves the 'E' heading to this point, so it is written only when that list has
  // entries.
  if (letter == 'E' && count > 0 && link != nullptr) {
    s << "  <tr>\n    <td colspan=2 nowrap> <h3>";
    WriteHeadingAnchor(page, *link, filterText);
    s << "</h3></td>\n";
  }
  const ResString title = page.Load(kTitle);
  uint32_t shown = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = field + 4 + static_cast<size_t>(i) * rec::kResourceRecord;
    const bool disk = Usage(r) == 'D';
    // Non-disks skipped in the disk pass count neither as cells nor as shown resources.
    if (diskPass && !disk) continue;
    if (cell % kCellsPerRow == 0) {
      s << "  <tr align=center>\n";
      if (diskPass) s << "    <td> &nbsp </td>\n";
    }
    const bool offline = r[rec::resource::kListBytes] == kOfflineState;
    const char* serial = reinterpret_cast<const char*>(r + rec::resource::kSerial);
    s << "    <td align=center>";
    page.WriteResourceHint(title.Text(), r, nullptr, true);
    if (offline) s << "<font color=#ff0000>";
    // Disks are labelled by serial text and other resources by name text, both derived from the
    // same serial field.
    s << "<br>" << HtmlEscaped(disk ? ResourceSerialText(page, serial) : ResourceNameText(page, serial));
    if (offline) s << "</font>";
    s << "\n";
    ++cell;
    ++shown;
  }
  // A filter with nothing shown gets one row reading "no resources" in place of its cells.
  if (shown == 0) {
    s << "  <tr align=center>\n";
    if (diskPass) s << "    <td> &nbsp </td>\n";
    s << "    <td nowrap> " << page.Load(kNoResources).Text() << "\n      <hr>\n";
  }
  delete[] field;
  return 0;
}

// The adapter's hot-spare pools of network A, then B. 0 or a failure code.
uint32_t WritePoolCells(StorPages& page) {
  ExtNHttp& s = page.Stream();
  IpcMessage message(REQ_POOL_LIST);
  AddAddressFields(page, message);
  RequestStatus failure;
  uint32_t count = 0;
  uint8_t* field = nullptr;
  const uint32_t status = AskForCountedField(page, message, 0, kPoolHead, kPoolSummary, &field, &count, &failure);
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, kPoolsFailed, kMessageError, kClassSrn);
    return failure.Code;
  }
  const uint32_t flags = field[8];
  // 255 in the head's last byte means the adapter has no pools: kNoPools is both the message and
  // the returned code.
  if (flags == 255) {
    delete[] field;
    page.AddMessage(static_cast<int32_t>(kNoPools), kMessageError, kClassString, nullptr);
    return kNoPools;
  }
  // The head's second 32 bits count network A's pools, clamped to count: with 5 summaries and a
  // value of 2, summaries 0 and 1 are network A and 2 to 4 network B.
  const uint32_t networkA = std::min(plat::LoadLE32(field + 4), count);
  uint32_t cell = 2;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* summary = field + kPoolHead + static_cast<size_t>(i) * kPoolSummary;
    const uint32_t network = i < networkA ? 0 : 1;
    if (cell % kCellsPerRow == 0) s << "  <tr align=center>\n";
    // A nonzero byte 13 paints the pool's reference red; the reference is built from the network
    // and byte 12 into the 8-byte buffer.
    const bool red = summary[13] != 0;
    s << "    <td align=center>";
    WritePoolIcon(page, network, summary);
    if (red) s << "<font color=#ff0000>";
    char reference[8];
    s << "<br>" << PoolReference(static_cast<uint8_t>(network), summary[12], reference);
    if (red) s << "</font>";
    s << "</td>\n";
    ++cell;
  }
  delete[] field;
  return 0;
}

// In place of a filter whose resources could not be read: the messages in
// red.
void WriteFailedRow(StorPages& page) {
  ExtNHttp& s = page.Stream();
  s << "  <tr align=center>\n    <font color=#ff0000>\n";
  // The messages added so far, including the failed request's, are written here inside the red
  // font.
  page.WriteMessagePage(0);
  s << "    </font>\n  </tr>\n";
}

uint32_t EndTable(StorPages& page) {
  page.Stream() << "</table>\n";
  page.Stream().flush();
  return 0;
}

}  // namespace

uint32_t LogicalView(StorPages& page) {
  ExtNHttp& s = page.Stream();
  IpcMessage message(REQ_LOGICAL_VIEW);
  AddAddressFields(page, message);
  RequestStatus failure;
  uint32_t count = 0;
  uint8_t* field = nullptr;
  const uint32_t status = AskForCountedField(page, message, 4, kFilterHead, kFilterEntry, &field, &count, &failure);
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, kViewFailed, kMessageError, kClassSrn);
    // Without the view's filters there is nothing to draw, so only the message page is written.
    page.WriteMessagePage(1);
    return failure.Code;
  }
  std::vector<char> letters;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t letter = plat::LoadLE32(field + kFilterHead + static_cast<size_t>(i) * kFilterEntry);
    letters.push_back(letter < 256 ? static_cast<char>(letter) : '\0');
  }
  const uint32_t networkState = plat::LoadLE32(field);
  delete[] field;
  // The mode is the first byte of the second reply parameter, 0 when that parameter is missing or
  // empty.
  const uint32_t mode = message.ReplyParamCount() > 1 && message.ReplyParamSize(1) > 0
                            ? *static_cast<const uint8_t*>(message.ReplyParam(1))
                            : 0;
  // A nonzero network state only adds a message; the view is still drawn.
  if (networkState != 0)
    page.AddMessage(static_cast<int32_t>(LinkStateMessageId(networkState, 2, kNoNetworkState)), kMessageError,
                    kClassSrn, nullptr);

  page.WritePageHeader(nullptr);
  const ResString title = page.Load(kTitle);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kLogicalPage].icon, title.Text(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "\n    <td> <h1>" << kTitleSsa << title.Text() << "</h1>        " << HtmlEscaped(page.adapterSerial)
    << "</td>\n  </tr>\n</table>\n</center>\n<table>\n";

  auto pools = [&](char letter) { return letter == 'Y' && mode == kPoolMode; };
  for (char letter : letters) {
    // The first pass skips disk filters unless 'Y' stands for pools, skips filter 'D', and skips
    // letters with no heading text in this mode.
    if ((IsDiskFilterType(letter) && !pools(letter)) || letter == 'D' || FilterTypeText(letter, mode) == 0) continue;
    const ResString link = FilterLink(page, pools(letter) ? kPoolListPage : kListPage, letter);
    const std::string text = FilterText(page, letter, mode);
    if (letter != 'E') {
      s << "  <tr>\n    <td colspan=2 nowrap> <h3>";
      WriteHeadingAnchor(page, link, text);
      s << "</h3></td>\n";
    }
    const uint32_t result = pools(letter) ? WritePoolCells(page) : WriteFilterResources(page, letter, 0, &link, text);
    // A failed filter shows its messages in red where its cells would be, and the next filters are
    // still read.
    if (result != 0) WriteFailedRow(page);
    s << "  <tr>\n    &nbsp\n";
    // Without the back-end every further request would wait as long again.
    if (result >= kIpcNotSent) return EndTable(page);
  }

  // The second pass writes the disk filters under heading text 3330, each indented one cell and
  // headed with mode 0 texts, leaving out 'Y' when it was shown as pools.
  s << "  <tr>\n    <td colspan=2><br><h3>" << page.Load(3330).Text() << "</h3></td>\n";
  for (char letter : letters) {
    if (!IsDiskFilterType(letter) || pools(letter)) continue;
    const ResString link = FilterLink(page, kListPage, letter);
    s << "  <tr>\n    <td> &nbsp </td>\n    <td colspan=2 nowrap> <h4>";
    WriteHeadingAnchor(page, link, FilterText(page, letter, 0));
    s << "</h4></td>\n  </tr>\n";
    const uint32_t result = WriteFilterResources(page, letter, 'D', nullptr, "");
    if (result != 0) WriteFailedRow(page);
    s << "  <tr>\n    &nbsp\n";
    // As in the first pass, a back-end failure ends the table without asking for more filters.
    if (result >= kIpcNotSent) break;
  }
  return EndTable(page);
}
