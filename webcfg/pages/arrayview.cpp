// The array view: one resource of an adapter (an array, a fast-write
// resource, a disk the host uses, a hot spare or any other list member) with
// its details and components, and the actions of its button bar. An entry of
// the fast-write cache's NVRAM gets the short NVRAM entry view instead.
#include <cstdio>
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
#include "webcfg/pages/resourceops.h"
#include "webcfg/pages/wizard.h"

namespace {

// The page id passed as the previous page when WriteMemberLink links a component to its own array
// view.
constexpr uint32_t kListPage = 4;
constexpr uint32_t kTitle = 4500;            // "Array view"
constexpr uint32_t kNvramTitle = 4501;       // "Non-Volatile RAM entry view"
constexpr uint32_t kWrongRequest = 5004;     // "Wrong page request values."
constexpr uint32_t kDetailsFailed = 4510;    // "Failed to get the array details."
constexpr uint32_t kMembersFailed = 4511;    // "Failed to get the array components."
constexpr uint32_t kNvramNotFound = 4512;    // "NVRAM entry was not found."
constexpr uint32_t kListFailed = 4303;       // "Error getting filter resources."
// Byte size of one SDS entry in the array view reply; CopyEntries trims the copied entries to a
// multiple of it.
constexpr uint32_t kSdsEntry = 24;
// Compared with the first byte of the members reply to set `pools`, then ORed into
// page.resourceFlags as that flag bit.
constexpr uint32_t kPoolsKept = 4;
// Action ids, compared with the value page.ActionId maps the "action" argument to.
constexpr uint32_t kRefresh = 3001, kFlashOn = 3005, kFlashOff = 3006, kAttach = 3007, kDetach = 3009,
                   kDelete = 3010, kCreate = 3046, kPrivate = 3033, kPublic = 3034, kNoAccess = 3035,
                   kModifyAttributes = 3015, kCreateFw = 3048, kDeleteFw = 3049, kModifyFw = 3051,
                   kAssignPool = 3062, kYes = 3040;

// A missing argument and an empty one are treated alike.
bool Empty(const char* text) { return text == nullptr || *text == '\0'; }
// Reads a little-endian u32 at byte offset `at`, whatever the record's alignment.
uint32_t U32(const uint8_t* r, uint32_t at) { return plat::LoadLE32(r + at); }
// The serial field need not end in a NUL, so callers bound it with strnlen(…, 15) or a 15-byte
// memcmp.
const char* SerialAt(const uint8_t* r, uint32_t at) { return reinterpret_cast<const char*>(r + at); }

// The reply of the array view request, copied out of the message.
struct ArrayDetails {
  // CopyField only accepts it when it holds at least rec::kResourceDetailRecord bytes, so
  // WriteDetails can read fixed offsets.
  std::vector<uint8_t> record;  // the 116-byte detail record
  // Each holds count × kSdsEntry bytes; fastWriteSds is only filled when the record's fast-write
  // state is 2.
  std::vector<uint8_t> sds, fastWriteSds;
  // True only when the second SDS block was present and complete; WriteDetails shows fastWriteSds
  // only then.
  bool fastWriteRead = false;
};

// Copies reply field `index` when it holds at least `least` bytes.
bool CopyField(const IpcMessage& m, uint32_t index, uint32_t least, std::vector<uint8_t>& out) {
  // An index past the last field or a field shorter than `least` fails and leaves `out` untouched.
  if (index >= m.ReplyParamCount() || m.ReplyParamSize(index) < least) return false;
  const auto* p = static_cast<const uint8_t*>(m.ReplyParam(index));
  // The whole field is copied, even when it is longer than `least`.
  out.assign(p, p + m.ReplyParamSize(index));
  return true;
}

// A u32 count field followed by `count` entries of `size` bytes; false when
// the entries are missing or shorter than the count says.
bool CopyEntries(const IpcMessage& m, uint32_t& index, uint32_t size, std::vector<uint8_t>& out) {
  std::vector<uint8_t> countField;
  if (!CopyField(m, index, 4, countField)) return false;
  // The count field may be longer than 4 bytes; only its first 4 are read.
  const uint32_t count = plat::LoadLE32(countField.data());
  // `index` moves past the count field even if the entries fail later, so the caller's position
  // always advances.
  ++index;
  // A zero count uses one field only and leaves `out` as it was (empty for a new vector).
  if (count == 0) return true;
  // Dividing the size instead of multiplying count × size cannot overflow. Example: count 3, size
  // 24: a 70-byte field gives 2 < 3 and fails; an 80-byte field gives 3 and passes.
  if (!CopyField(m, index, 0, out) || out.size() / size < count) return false;
  // Drops trailing bytes beyond the counted entries (the 80-byte field above is cut to 72).
  out.resize(static_cast<size_t>(count) * size);
  // After success `index` points at the next count field, so a second call reads the block that
  // follows.
  ++index;
  return true;
}

// The two letters the requests name a shown fast-write resource by.
struct NameForRequest {
  char serial[16];
  uint32_t letter;
};

NameForRequest RequestName(const StorPages& page) {
  NameForRequest n{};
  // Copies the first 16 bytes of page.name, the byte at index 14 included.
  std::memcpy(n.serial, page.name, sizeof n.serial);
  // With the 'E' filter the letter byte is forced to 'E', so fast-write resources are always
  // requested under that letter.
  if (page.filterLetter == 'E') n.serial[14] = 'E';
  // Through uint8_t, so a byte above 127 does not sign-extend into the u32.
  n.letter = static_cast<uint8_t>(n.serial[14]);
  return n;
}

// The field order here is the same for REQ_ARRAY_VIEW and REQ_RESOURCE_MEMBERS: address fields,
// the letter as a u32, then the 16-byte serial.
void AddNameFields(StorPages& page, IpcMessage& m, const NameForRequest& n) {
  AddAddressFields(page, m);
  AddU32Field(m, n.letter);
  m.AddParam(n.serial, sizeof n.serial);
}

void WriteTitleBlock(StorPages& page, const uint8_t* record, uint32_t titleId) {
  ExtNHttp& s = page.Stream();
  const ResString title = page.Load(titleId);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  // A null record skips the hint image; both callers pass a record.
  if (record != nullptr) page.WriteResourceHint(title.Text(), record, nullptr, true);
  s << "<br>\n      <b>" << HtmlEscaped(ResourceNameText(page, page.name)) << "</b></td>\n";
  s << "    <td><h1>" << kTitleSsa << title.Text() << "</h1>\n      " << HtmlEscaped(page.adapterSerial)
    << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";
}

void Label(StorPages& page, uint32_t id) { page.Stream() << "    <td><b>" << page.Load(id).Text() << "</b></td>\n"; }

void WriteDetails(StorPages& page, const ArrayDetails& d) {
  ExtNHttp& s = page.Stream();
  const uint8_t* r = d.record.data();
  // The usage letter of the shown resource, e.g. 'C' or 'E'.
  const uint32_t type = U32(r, rec::resource::kUsage);
  ResString text;
  s << "<table align=center border=0>\n  <tr>\n";
  Label(page, 4201);
  // An 'E' record with a non-empty parent serial shows the parent's usage type instead of its own.
  const bool covers = type == 'E' && r[rec::resource::kParentSerial] != 0;
  page.ResourceTypeText(covers ? U32(r, rec::resource::kParentUsage) : type, text);
  s << "    <td>" << TextOf(text) << "</td>\n  </tr>\n  <tr>\n";
  Label(page, 4204);
  // The status comes from the first two list bytes; bytes +2 and +3 give a second status row.
  s << "    <td>" << ResourceStatusText(page, static_cast<char>(r[rec::resource::kListBytes]), r[rec::resource::kListBytes + 1], 0)
    << "</td>\n";
  Label(page, 4503);
  s << "    <td>" << static_cast<int32_t>(U32(r, rec::resource_detail::kComponentCount)) << "</td>\n    <td></td>\n  </tr>\n";
  // The second status row is written only when byte +4 of the list bytes is exactly 1.
  if (r[rec::resource::kListBytes + 4] == 1) {
    s << "  <tr>\n";
    Label(page, 4220);
    s << "    <td>" << ResourceStatusText(page, static_cast<char>(r[rec::resource::kListBytes + 2]), r[rec::resource::kListBytes + 3], 0)
      << "</td>\n  </tr>\n";
  }
  float size;
  // The size is stored as a float; memcpy reads it without an aligned float access.
  std::memcpy(&size, r + rec::resource::kSize, sizeof size);
  s << "  <tr>\n";
  // A size of zero or less leaves the row empty.
  if (size > 0.0f) {
    Label(page, 4401);
    s << "    <td>" << page.FormatSize(size, 1.0e9f) << page.Load(3310).Text() << "</td>\n";
  }
  s << "  </tr>\n";
  if (type == 'C') {
    const uint32_t access = U32(r, rec::resource::kDiskAccess);
    s << "  <tr>\n";
    Label(page, 4601);
    // Access values 0 to 3 pick texts 4602 to 4605; any larger value picks 4606. Example: access 7
    // gives 4606.
    s << "    <td>" << TextOf(page.Load(4602 + (access < 4 ? access : 4))) << "</td>\n  </tr>\n  <tr>\n";
    Label(page, 3305);
    char number[16];
    // At least two uppercase hex digits. Example: 10 gives "0A".
    std::snprintf(number, sizeof number, "%.2X", U32(r, rec::resource::kDiskNumber));
    s << "    <td>" << number << page.Load(3309).Text() << "</td>\n  </tr>\n";
  }
  // The attribute values follow the details.
  WriteAttributeRows(page, d.sds, page.filterLetter);
  // State 2 with a fast-write SDS that was read adds the 'E' attribute rows and the hidden "fw";
  // state 1 only carries the block size.
  const uint32_t relation = U32(r, rec::resource::kFastWriteState);
  if (relation == 2 && d.fastWriteRead) {
    WriteAttributeRows(page, d.fastWriteSds, 'E');
    s.Hidden("fw", "1");
    if (type == 'E') {
      // The parent serial is bounded to 15 characters because it need not end in a NUL.
      const std::string covered(SerialAt(r, rec::resource::kParentSerial), strnlen(SerialAt(r, rec::resource::kParentSerial), 15));
      s.Hidden("fwpr", HtmlEscaped(covered.c_str()).c_str());
      // Also set as an argument when the request lacks it, so later code in this request finds
      // "fwpr". The hidden field is escaped; the argument is kept raw.
      if (s.GetArg("fwpr") == nullptr) s.AddArg("fwpr", covered.c_str());
    }
  } else if (relation == 1) {
    s.HiddenULong("bs", U32(r, rec::resource::kBlockSize));
  }
  s << "</table>\n<p>\n";
}

// The link of a component: the disk view for disks (and for members not
// present), the component's own array view otherwise.
void WriteMemberLink(StorPages& page, const uint8_t* m, bool disk, const ResString& title) {
  ExtNHttp& s = page.Stream();
  char serial[16];
  SerialField(m, rec::resource::kSerial, serial);
  const int32_t node = static_cast<int32_t>(page.address.nodeNumber);
  // A one-character C string of the filter letter for the link arguments.
  const char letter[2] = {page.filterLetter, 0};
  ResString link;
  // A disk goes to the disk view with the array view as previous page and the array name passed
  // along. Any other member opens its own array view with kListPage as previous page.
  if (disk)
    page.WriteStateLink(link, kDiskViewPage, kArrayViewPage, &node, page.address.local, page.address.ssaUid,
                        page.adapterSerial, letter, page.name, serial);
  else
    page.WriteStateLink(link, kArrayViewPage, kListPage, &node, page.address.local, page.address.ssaUid,
                        page.adapterSerial, letter, serial, nullptr);
  // Members of disk type 'D' are shown by serial text; all others by name text.
  const bool diskUsage = U32(m, rec::resource::kTypeCode) == 'D';
  const std::string text = HtmlEscaped(diskUsage ? ResourceSerialText(page, serial) : ResourceNameText(page, serial));
  const ResString over = page.Load(3613);
  s.Anchor(link.Text(), nullptr, nullptr, over.Text(), title.Text(), 0, nullptr, nullptr);
  s << text << "</a>";
}

void WriteMembers(StorPages& page, const uint8_t* members, uint32_t count, bool pools, bool offlineCache) {
  ExtNHttp& s = page.Stream();
  const char filter = page.filterLetter;
  // The pool column appears only when the reply kept pools and the filter is not 'F' or 'T'.
  const bool poolColumn = pools && filter != 'F' && filter != 'T';
  const ResString title = page.Load(kTitle);
  const ResString component = page.Load(3225);
  auto head = [&](uint32_t id) { s << "    <td align=center><b>" << page.Load(id).Text() << "</b></td>\n"; };
  s << "<table align=center border>\n  <tr>\n    <td></td>\n";
  head(4203);
  // An offline fast-write cache has no size column.
  if (!offlineCache) head(4401);
  head(4204);
  if (filter == 'O') head(3695);
  if (poolColumn) {
    head(3673);
    // page.poolNumber is reset before the rows are written.
    page.poolNumber = 0;
  }
  s << "  </tr>\n";
  // The number of following rows still covered by the last pool cell's rowspan.
  uint32_t spanned = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Members are packed records of rec::kResourceRecord bytes each.
    const uint8_t* m = members + static_cast<size_t>(i) * rec::kResourceRecord;
    const char state = static_cast<char>(m[rec::resource::kListBytes]);
    s << "  <tr>\n    <td align=center>";
    page.WriteResourceHint(title.Text(), m, component.Text(), true);
    s << "</td>\n    <td align=center nowrap>";
    float size;
    std::memcpy(&size, m + rec::resource::kSize, sizeof size);
    // Members in states '<', '=', '>' or 'D' get no size. Offline, only the escaped name is
    // written; otherwise a disk-view link and an empty size cell.
    if (state == '<' || state == '=' || state == '>' || state == 'D') {
      if (offlineCache) {
        s << HtmlEscaped(ResourceNameText(page, SerialAt(m, rec::resource::kSerial))) << "</td>\n";
      } else {
        WriteMemberLink(page, m, true, title);
        s << "</td>\n    <td></td>\n";
      }
    } else {
      WriteMemberLink(page, m, U32(m, rec::resource::kTypeCode) == 'D', title);
      s << "</td>\n    <td align=right nowrap>" << page.FormatSize(size, 1.0e9f) << page.Load(3310).Text()
        << "</td>\n";
    }
    s << "    <td align=center nowrap>" << ResourceStatusText(page, state, m[rec::resource::kListBytes + 1], 0) << "</td>\n";
    if (filter == 'O')
      s << "    <td align=center>" << (i / 2 + 1) << " (" << page.Load(i % 2 == 0 ? 3696 : 3697).Text() << ")</td>\n";
    const uint8_t pool = m[rec::resource::kPoolId];
    // Pool id 255 or a pool list number of 2 or more gets no pool cell.
    if (poolColumn && pool != 255 && m[rec::resource::kPoolListNumber] < 2) {
      if (spanned > 0) {
        --spanned;
      } else {
        uint32_t n = 0;
        // Counts the following members with the same pool id. Example: pools 5,5,5,7 give rowspan
        // 3 at i = 0, the next two rows only decrement `spanned`, and i = 3 opens a new cell.
        while (i + n + 1 < count && members[static_cast<size_t>(i + n + 1) * rec::kResourceRecord + rec::resource::kPoolId] == pool)
          ++n;
        spanned = n;
        s << "    <td align=center bgcolor=lightgreen rowspan=" << (n + 1) << ">" << static_cast<uint32_t>(pool)
          << "</td>\n";
      }
    }
    s << "  </tr>\n";
  }
  s << "</table>\n";
}

// Back to the page the view was opened from, with the messages.
uint32_t BackToPrevious(StorPages& page, uint32_t& goOn) {
  // goOn 0 makes ArrayView return without drawing the view, since the redirect is the response.
  goOn = 0;
  page.RedirectToPage(1);
  return 1;
}

uint32_t DeleteStep(StorPages& page, char letter, uint32_t& goOn) {
  ExtNHttp& s = page.Stream();
  // page.usage starts as the given letter; the confirmation test below reads it.
  page.usage = static_cast<uint8_t>(letter);
  const char* rsrcState = s.GetArg("rsrcState");
  // Outside the NVRAM entry view, a resource not already of usage 'C' takes the first character of
  // a submitted "rsrcState". This lets a "C" written by an earlier view lead to the confirmation.
  if (page.filterLetter != 'X' && page.usage != 'C' && !Empty(rsrcState)) page.usage = static_cast<uint8_t>(rsrcState[0]);
  const char* answer = s.GetArg("answer");
  const bool fw = QueryIsOne(page, "fw");
  // The first 'C' submission has no answer and shows a confirmation. Detach uses texts 6006/6007,
  // delete 6008/6009. "rsrcState" and "fw" are carried so the answer comes back through this path.
  if (page.filterLetter != 'X' && page.usage == 'C' && Empty(answer)) {
    goOn = 0;
    const bool detach = page.actionId == kDetach;
    const uint32_t result = Confirmation(page, detach ? 6006 : 6008, detach ? 6007 : 6009);
    s.Hidden("rsrcState", "C");
    if (fw) s.Hidden("fw", "1");
    return result;
  }
  // An NVRAM entry is deleted as 'X' without confirmation.
  if (page.filterLetter == 'X') letter = 'X';
  else if (page.usage == 'C' && !page.Load(kYes).Equals(answer)) return 0;
  const uint32_t status = SendDelete(page, letter, fw ? 1 : 0);
  // On success the page goes back to where the view was opened; a failure redirects with its
  // status.
  if (status == 0) return BackToPrevious(page, goOn);
  return RedirectAfterAction(page, goOn, status);
}

uint32_t ArrayViewActions(StorPages& page, uint32_t& goOn) {
  ExtNHttp& s = page.Stream();
  // goOn stays 1 unless an action produces its own response.
  goOn = 1;
  // The letter byte of the array name, used for delete and the access actions.
  char letter = page.name[14];
  const char* action = s.GetArg("action");
  // No action: result 0 with goOn 1, so ArrayView draws the view.
  if (Empty(action)) return 0;
  page.actionId = page.ActionId(action);
  const char* answer = s.GetArg("answer");
  uint32_t result = 0;
  switch (page.actionId) {
    case kRefresh: break;
    case kFlashOn:
    case kFlashOff: result = SendFlash(page, page.actionId); break;
    case kAttach: {
      bool sent = false;
      result = AttachAction(page, answer, goOn, sent);
      // A successful attach returns to the previous page, except from the physical view, which
      // gets the redirect instead.
      if (sent && result == 0 && page.previousPageId != kPhysicalViewPage) result = BackToPrevious(page, goOn);
      else if (sent) result = RedirectAfterAction(page, goOn, result);
      break;
    }
    case kDetach: result = DeleteStep(page, 'C', goOn); break;
    case kDelete: result = DeleteStep(page, letter, goOn); break;
    case kPrivate:
    case kPublic:
    case kNoAccess:
      result = RedirectAfterAction(page, goOn, SendAccess(page, AccessLetter(page, letter), page.actionId));
      break;
    case kCreate: result = RunCreationWizard(page, goOn); break;
    case kCreateFw: result = CreateFastWriteAction(page, goOn); break;
    case kModifyAttributes: result = ModifyAttributesAction(page, answer, page.filterLetter, goOn); break;
    case kModifyFw: result = ModifyAttributesAction(page, answer, 'E', goOn); break;
    case kDeleteFw:
      // Deletes the fast-write resource with letter 'E' and flag 1. On success "rExp" is added,
      // and the page goes back only when the shown resource is that fast-write resource.
      result = SendDelete(page, 'E', 1);
      if (result == 0) s.AddArg("rExp", "1");
      if (result == 0 && page.filterLetter == 'E') result = BackToPrevious(page, goOn);
      else result = RedirectAfterAction(page, goOn, result);
      break;
    case kAssignPool: result = SendAssignPool(page, 1); break;
    // Any unknown action id only adds an error message; the view is still drawn.
    default: page.AddMessage(static_cast<int32_t>(kInvalidAction), kMessageError, kClassString, nullptr); break;
  }
  return FinishAction(page, goOn, result);
}

uint32_t NvramEntryView(StorPages& page) {
  IpcMessage message(REQ_RESOURCE_LIST);
  AddAddressFields(page, message);
  // The filter letter is sent as a u32 (zero-extended through uint8_t).
  AddU32Field(message, static_cast<uint8_t>(page.filterLetter));
  std::vector<uint8_t> list;
  uint32_t count = 0;
  if (const uint32_t status = AskForResources(page, message, kListFailed, list, count); status != 0) return status;
  const uint8_t* found = nullptr;
  // Linear search; the first record whose serial matches the first 15 bytes of page.name wins.
  for (uint32_t i = 0; i < count && found == nullptr; ++i) {
    const uint8_t* r = list.data() + static_cast<size_t>(i) * rec::kResourceRecord;
    if (std::memcmp(r + rec::resource::kSerial, page.name, 15) == 0) found = r;
  }
  // A missing entry gives a message page and returns kNvramNotFound as the status.
  if (found == nullptr) {
    page.AddMessage(static_cast<int32_t>(kNvramNotFound), kMessageError, kClassSrn, nullptr);
    page.WriteMessagePage(1);
    return kNvramNotFound;
  }
  // Cleared before the header so no usage from an earlier view remains.
  page.usage = 0;
  if (const uint32_t header = page.WritePageHeader(nullptr); header != 0) return header;
  WriteTitleBlock(page, found, kNvramTitle);
  ExtNHttp& s = page.Stream();
  s << "<table align=center border=0>\n  <tr>\n";
  Label(page, 3301);
  s << "    <td>" << HtmlEscaped(ResourceNameText(page, SerialAt(found, rec::resource::kSerial))) << "</td>\n  </tr>\n  <tr>\n";
  Label(page, 4204);
  s << "    <td>"
    << ResourceStatusText(page, static_cast<char>(found[rec::resource::kListBytes]), found[rec::resource::kListBytes + 1], 0)
    << "</td>\n  </tr>\n</table>\n";
  return 0;
}

}  // namespace

uint32_t ArrayView(StorPages& page) {
  ExtNHttp& s = page.Stream();
  const char* filter = s.GetArg("filter");
  // Without a "filter" argument there is nothing to look up, so a message page is written.
  if (Empty(filter)) {
    page.AddMessage(static_cast<int32_t>(kWrongRequest), kMessageError, kClassString, nullptr);
    page.WriteMessagePage(1);
    return kWrongRequest;
  }
  page.filterLetter = filter[0];
  // A failed read of the array name is reported with its own code as the message id.
  if (const uint32_t failed = page.ReadArrayName(); failed != 0) {
    page.AddMessage(static_cast<int32_t>(failed), kMessageError, kClassString, nullptr);
    page.WriteMessagePage(1);
    return failed;
  }
  uint32_t goOn = 1;
  // Actions run before the details are fetched, so the drawn view shows their effect.
  const uint32_t handled = ArrayViewActions(page, goOn);
  // goOn other than 1 means the action wrote its own page or redirect.
  if (goOn != 1) return handled;
  // Statuses from kIpcNotSent up are returned without a page.
  if (handled >= kIpcNotSent) return handled;
  if (page.filterLetter == 'X') return NvramEntryView(page);

  // Built once and sent with both the view and the members request.
  const NameForRequest requestName = RequestName(page);
  IpcMessage view(REQ_ARRAY_VIEW);
  AddNameFields(page, view, requestName);
  uint32_t status = AskStorBase(page, view);
  if (status >= kIpcNotSent) return status;
  RequestStatus failure = ReplyStatus(view, status);
  ArrayDetails d;
  // Reply fields 0 and 1 are the adapter type and the detail record; SDS count/entries pairs
  // follow from index 2.
  uint32_t next = 2;
  if (status == 0) {
    std::vector<uint8_t> type;
    // A missing type, a short record or a truncated SDS block counts as failure 6822 and gives the
    // details error page.
    if (!CopyField(view, 0, 4, type) || !CopyField(view, 1, rec::kResourceDetailRecord, d.record) ||
        !CopyEntries(view, next, kSdsEntry, d.sds)) {
      status = 6822;
      failure = StatusOf(status);
    } else {
      page.adapterType = plat::LoadLE32(type.data());
    }
  }
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, kDetailsFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }
  const uint8_t* r = d.record.data();
  const char state = static_cast<char>(r[rec::resource::kListBytes]);
  // An 'E' resource in state '(' skips the fast-write SDS and the members request; WriteMembers
  // then gets a count of 0.
  const bool offlineCache = page.filterLetter == 'E' && state == '(';
  std::vector<uint8_t> members;
  uint32_t memberCount = 0;
  bool pools = false;
  if (!offlineCache) {
    // The fast-write SDS follows the first SDS block, read at the position `next` was left at.
    if (U32(r, rec::resource::kFastWriteState) == 2) d.fastWriteRead = CopyEntries(view, next, kSdsEntry, d.fastWriteSds);
    IpcMessage list(REQ_RESOURCE_MEMBERS);
    AddNameFields(page, list, requestName);
    const uint32_t listStatus = AskStorBase(page, list);
    if (listStatus >= kIpcNotSent) return listStatus;
    if (listStatus == 0) {
      std::vector<uint8_t> flag;
      // `pools` is set only when the first byte equals kPoolsKept.
      if (CopyField(list, 0, 1, flag)) pools = flag[0] == kPoolsKept;
      uint32_t copyStatus = 0;
      // The returned array holds a 4-byte count followed by the records; the caller releases it
      // with delete[].
      uint8_t* copy = CopyCountedField(list, 1, 0, 4, rec::kResourceRecord, &memberCount, &copyStatus);
      if (copy != nullptr) {
        members.assign(copy + 4, copy + 4 + static_cast<size_t>(memberCount) * rec::kResourceRecord);
        delete[] copy;
      }
    } else {
      // A failed members request adds a message, but the view is still drawn without a member
      // table.
      const RequestStatus listFailure = ReplyStatus(list, listStatus);
      page.AddSrnStatusMessage(&listFailure, kMembersFailed, kMessageError, kClassSrn);
    }
  }

  // These page fields are filled from the record before WritePageHeader and the rest of the page
  // are written.
  page.usage = U32(r, rec::resource::kUsage);
  page.resourceState = state;
  page.parentUsage = U32(r, rec::resource::kParentUsage);
  page.fastWriteState = U32(r, rec::resource::kFastWriteState);
  page.accessMode = static_cast<uint8_t>(U32(r, rec::resource::kDiskAccess));
  if (pools) page.resourceFlags |= kPoolsKept;
  if (const uint32_t header = page.WritePageHeader(nullptr); header != 0) return header;
  WriteTitleBlock(page, r, kTitle);
  WriteDetails(page, d);
  if (memberCount > 0) WriteMembers(page, members.data(), memberCount, pools, offlineCache);
  // Makes a later detach or delete from this view take DeleteStep's confirmation path.
  if (page.usage == 'C') s.Hidden("rsrcState", "C");
  // The hidden "mbr" and flag bit 1 are the values AttachPg checks to show its boot-record
  // message.
  if (U32(r, rec::resource::kHasBootRecord) != 0) {
    s.Hidden("mbr", "1");
    page.resourceFlags |= 1;
  }
  return 0;
}
