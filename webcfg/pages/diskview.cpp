// The disk view: one disk of an adapter with its use, status, size, network,
// access, resource number, hot-spare pool, its vital product data and the
// attributes of a fast-write resource over it, and the disk actions of its
// button bar.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/adapterview.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/resourceops.h"

namespace {

constexpr uint32_t kTitle = 4600;          // "Disk view"
constexpr uint32_t kNoDiskSerial = 4630;   // (the string table has no text for it)
constexpr uint32_t kVpdFailed = 4631;      // "Failed to get disk VPD"
constexpr uint32_t kWrongRequest = 5004;   // "Wrong page request values."
constexpr uint32_t kNoElid = 6502;         // "No Enclosure Logical Identifier in request."
constexpr uint32_t kNoExchangeChoice = 4812;
constexpr uint32_t kNotFound = 4646, kNotWrappable = 4645, kServiceModeFailed = 4644;
// Action ids that page.ActionId gives for the request's "action" argument, and DiskViewActions
// switches on them; kYes and kExchangeAnswer are the ids of the texts that an "answer" argument is
// compared with through page.Load.
constexpr uint32_t kRefresh = 3001, kFlashOn = 3005, kFlashOff = 3006, kAttach = 3007, kDetach = 3009,
                   kDelete = 3010, kCertify = 3011, kFormat = 3012, kExchange = 3013, kServiceMode = 3028,
                   kPrivate = 3033, kPublic = 3034, kNoAccess = 3035, kCreateFw = 3048, kDeleteFw = 3049,
                   kModifyFw = 3051, kDiagnostics = 3054, kAssignPool = 3062, kYes = 3040, kExchangeAnswer = 3039;
// Bytes in one attribute entry of the reply's fast-write attribute field; ReadDiskDetails copies
// head[3] of them, so 3 entries take 72 bytes.
constexpr uint32_t kSdsEntry = 24;
// WriteDetails shows at most this many vital product data texts, two to a table row, each labelled
// by string id 4610 plus its index.
constexpr uint32_t kVpdItems = 8;

// A missing argument and an empty one are treated alike, so callers need no separate null check.
bool Empty(const char* text) { return text == nullptr || *text == '\0'; }
// Reads a 32-bit field at a byte offset through plat::LoadLE32, so the record's byte order decides
// the value whatever the host's is.
uint32_t U32(const uint8_t* r, uint32_t at) { return plat::LoadLE32(r + at); }
// For these state bytes DiskView does not ask for the disk's details, and WriteDetails writes only
// the type and status rows.
bool NotPresent(char state) { return state == '<' || state == '=' || state == '>' || state == 'D'; }

// Back to the page the disk was opened from; from the physical and the
// enclosure views the disk view is shown again with the messages.
uint32_t BackToPrevious(StorPages& page, uint32_t& goOn, bool always = false) {
  // Unless always is set, a disk opened from the physical or enclosure view is shown again through
  // RedirectAfterAction with status 0. Every other origin, and every call with always, stops the
  // view (goOn 0) and redirects with 1.
  if (!always && (page.previousPageId == kPhysicalViewPage || page.previousPageId == kEnclosureViewPage))
    return RedirectAfterAction(page, goOn, 0);
  goOn = 0;
  page.RedirectToPage(1);
  return 1;
}

// Sends the service-mode request and turns its status into the next step. Success leaves the view.
// A missing resource adds a warning and redirects with 0. Any other failure adds an error and
// returns its status with goOn unchanged.
uint32_t ServiceMode(StorPages& page, uint32_t& goOn) {
  const uint32_t status = SendServiceMode(page);
  // Statuses at or above kIpcNotSent come back unchanged, with no message and goOn as it was.
  if (status >= kIpcNotSent) return status;
  if (status == 0) return BackToPrevious(page, goOn, true);
  if (status == kReqNotFound) {
    page.AddMessage(static_cast<int32_t>(kNotFound), kMessageWarning, kClassString, nullptr);
    goOn = 0;
    page.RedirectToPage(0);
    return 1;
  }
  // Maps the remaining statuses: 416 gives kNotWrappable, kReqUnusable or 101 give kNotFound, and
  // any other status gives kServiceModeFailed.
  const uint32_t message = status == 416 ? kNotWrappable
                           : (status == kReqUnusable || status == 101) ? kNotFound
                                                                       : kServiceModeFailed;
  page.AddMessage(static_cast<int32_t>(message), kMessageError, kClassString, nullptr);
  return status;
}

// Works in two requests. With no answer it writes the component-exchange choice for the disk. With
// the exchange answer it sends the chosen 15-character serial, and success leaves the view as
// BackToPrevious with always does.
uint32_t Exchange(StorPages& page, uint32_t& goOn, const char* answer) {
  if (Empty(answer)) {
    goOn = 0;
    const char own = page.filterLetter;
    // Filters 'G' and 'K' pass their own letter. Any other filter needs a name that ReadOrigin
    // stored, and the byte at page.name[14] is passed. Without a name the action is refused and
    // the view is written again (goOn 1).
    if (own == 'G' || own == 'K') return ComponentExchange(page, static_cast<uint8_t>(own));
    if (page.name[0] == '\0') {
      page.AddMessage(static_cast<int32_t>(kUnavailableAction), kMessageError, kClassString, nullptr);
      goOn = 1;
      return 0;
    }
    return ComponentExchange(page, static_cast<uint8_t>(page.name[14]));
  }
  // An answer other than the exchange answer's text ends the action with status 0 and goOn 1, so
  // the view is simply redrawn.
  if (!page.Load(kExchangeAnswer).Equals(answer)) return 0;
  const char* chosen = page.Stream().GetArg("compExch");
  // The choice must be a full 15-character serial; anything else writes a message page and stops
  // the view with kNoExchangeChoice.
  if (Empty(chosen) || std::strlen(chosen) != 15) {
    page.AddMessage(static_cast<int32_t>(kNoExchangeChoice), kMessageError, kClassString, nullptr);
    page.WriteMessagePage(1);
    goOn = 0;
    return kNoExchangeChoice;
  }
  const uint32_t status = SendExchange(page, chosen);
  if (status == 0) return BackToPrevious(page, goOn, true);
  return RedirectAfterAction(page, goOn, status);
}

// Runs the request's action, if there is one, before the disk is read. goOn stays 1 when the view
// is to be written afterwards; it becomes 0 when a confirmation, message page or redirect has
// taken the response.
uint32_t DiskViewActions(StorPages& page, uint32_t& goOn) {
  ExtNHttp& s = page.Stream();
  goOn = 1;
  const char* action = s.GetArg("action");
  if (Empty(action)) return 0;
  page.actionId = page.ActionId(action);
  const char* answer = s.GetArg("answer");
  // A view opened without a filter, which only the physical view allows, acts as the disk filter
  // 'D' when AccessLetter chooses the letter for an access change.
  const char letter = page.filterLetter != 0 ? page.filterLetter : 'D';
  // "fw" marks a view that shows a fast-write resource over the disk; confirm writes it into the
  // confirmation page, so the answer brings it back.
  const bool fw = QueryIsOne(page, "fw");
  uint32_t result = 0;
  // Writes the yes/no page for the question and explanation ids. The action returns its status at
  // once with goOn 0, so FinishAction is not reached.
  auto confirm = [&](uint32_t question, uint32_t explanation) {
    goOn = 0;
    const uint32_t shown = Confirmation(page, question, explanation);
    if (fw) s.Hidden("fw", "1");
    page.actionId = 0;  // the confirmation page carries the action
    return shown;
  };
  // A delete that went out: back to where the disk was opened from when it
  // is gone, else the view again.
  auto deleted = [&](uint32_t status) {
    return status == 0 ? BackToPrevious(page, goOn) : RedirectAfterAction(page, goOn, status);
  };
  switch (page.actionId) {
    case kRefresh: break;
    case kFlashOn:
    // The flash request's status is not kept: result stays 0 and the view is written again.
    case kFlashOff: SendFlash(page, page.actionId); break;
    case kAttach: {
      bool sent = false;
      // AttachAction sets sent only when the attach request went out. Until then its result, such
      // as a question page, passes to FinishAction unchanged.
      result = AttachAction(page, answer, goOn, sent);
      if (sent) result = result == 0 ? BackToPrevious(page, goOn) : RedirectAfterAction(page, goOn, result);
      break;
    }
    case kDetach:
      // Detach asks first; the yes answer sends it as a delete with the letter 'C', and any other
      // answer redraws the view.
      if (Empty(answer)) return confirm(6006, 6007);
      if (page.Load(kYes).Equals(answer)) result = deleted(SendDelete(page, 'C', 0));
      break;
    case kDelete:
      // Hot spares and rejected disks are deleted at once, as their button
      // offers; every other delete goes through its confirmation step, so a
      // link made by hand cannot delete a disk that holds a host's data.
      if (page.filterLetter != 'Y' && page.filterLetter != 'W') {
        // A pool ('U') and filter 'B' each get their own explanation; every other filter gets the
        // general one.
        if (Empty(answer))
          return confirm(6008, page.filterLetter == 'U' ? 6037 : page.filterLetter == 'B' ? 6038 : 6009);
        // Any answer other than yes leaves result 0, and the view is redrawn without a delete.
        if (!page.Load(kYes).Equals(answer)) break;
      }
      result = deleted(SendDelete(page, page.filterLetter, 0));
      break;
    case kCertify: SendCertify(page); break;
    case kFormat:
      if (Empty(answer)) return confirm(6000, 6001);
      // The format request's status goes through RedirectAfterAction, whether it succeeded or not.
      if (page.Load(kYes).Equals(answer)) result = RedirectAfterAction(page, goOn, SendFormat(page, 'D'));
      break;
    case kExchange: result = Exchange(page, goOn, answer); break;
    case kServiceMode: result = ServiceMode(page, goOn); break;
    case kPrivate:
    case kPublic:
    case kNoAccess:
      // AccessLetter chooses the letter to send from the page's filter (or 'D'), and the action id
      // itself selects private, public or no access.
      result = RedirectAfterAction(page, goOn, SendAccess(page, AccessLetter(page, letter), page.actionId));
      break;
    case kCreateFw: result = CreateFastWriteAction(page, goOn); break;
    case kModifyFw: result = ModifyAttributesAction(page, answer, 'E', goOn); break;
    case kDeleteFw:
      // Deletes the fast-write resource ('E') over the disk; on success the argument "rExp" is
      // added to the request before deleted decides where to go.
      result = SendDelete(page, 'E', 1);
      if (result == 0) s.AddArg("rExp", "1");
      result = deleted(result);
      break;
    case kDiagnostics:
      if (Empty(answer)) return confirm(6027, 6028);
      // The test's verdict is the message; its code is no page status.
      if (page.Load(kYes).Equals(answer)) {
        SendDiskTest(page);
        result = RedirectAfterAction(page, goOn, 0);
      }
      break;
    // The pool assignment's status becomes the result with goOn still 1.
    case kAssignPool: result = SendAssignPool(page, 0); break;
    default: page.AddMessage(static_cast<int32_t>(kInvalidAction), kMessageError, kClassString, nullptr); break;
  }
  // Every action that did not return early ends here with its result and goOn.
  return FinishAction(page, goOn, result);
}

// The query of the page the disk was opened from.
uint32_t ReadOrigin(StorPages& page) {
  ExtNHttp& s = page.Stream();
  const uint32_t previous = page.previousPageId;
  // Only these origins carry a query to check; from any other page the disk serial alone is
  // enough, and 0 is returned.
  if (previous != 4 && previous != kArrayViewPage && previous != kPhysicalViewPage && previous != kPoolViewPage &&
      previous != kEnclosureViewPage)
    return 0;
  const char* filter = s.GetArg("filter");
  // Only the physical view may leave out the filter; for example, an array view request without
  // "filter" fails with kWrongRequest.
  if (!Empty(filter)) page.filterLetter = filter[0];
  else if (previous != kPhysicalViewPage) return kWrongRequest;
  // From the array view, the status of reading the array's name is the result, and the checks
  // below are skipped.
  if (previous == kArrayViewPage) return page.ReadArrayName();
  if (previous == kPoolViewPage) {
    const char* pool = s.GetArg("hpId");
    // A pool id may have 1 to 15 characters. name is zeroed first, so the bytes after the copied
    // id read as zero.
    if (Empty(pool) || std::strlen(pool) > 15) return kWrongRequest;
    std::memset(page.name, 0, sizeof page.name);
    std::memcpy(page.name, pool, std::strlen(pool));
  }
  if (previous == kEnclosureViewPage) {
    const char* elid = s.GetArg("elid");
    // The enclosure view must pass a 16-character enclosure logical identifier. It is only checked
    // here; WriteDetails writes it back as a hidden field.
    if (elid == nullptr || std::strlen(elid) != 16) return kNoElid;
  }
  return 0;
}

// The reply of the disk view request: the vital product data texts and the
// attributes of a fast-write resource over the disk.
struct DiskDetails {
  // The vital product data texts in reply order; WriteLevelCheck reads entries 1, 3 and 4, and
  // WriteDetails shows at most kVpdItems.
  std::vector<std::string> items;
  // Set when the texts' field was present and read, even if it yielded no texts.
  bool itemsRead = false;
  // The raw attribute entries, kSdsEntry bytes each, which WriteAttributeRows shows.
  std::vector<uint8_t> sds;
};

// Asks the back-end for the disk's details and fills d. On a failure or a malformed reply it
// writes the message page itself and returns non-zero, so DiskView only has to return.
uint32_t ReadDiskDetails(StorPages& page, DiskDetails& d) {
  IpcMessage message(REQ_DISK_VIEW);
  AddAddressFields(page, message);
  message.AddParam(page.diskSerial, sizeof page.diskSerial);
  uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  RequestStatus failure = ReplyStatus(message, status);
  if (status == 0) {
    // The reply opens with four 32-bit values. head[0] is the text count, head[1] must also be at
    // least 1 for texts to be read, head[2] is the adapter type and head[3] is the attribute entry
    // count.
    uint32_t head[4] = {};
    bool ok = message.ReplyParamCount() >= 4;
    for (uint32_t i = 0; ok && i < 4; ++i) {
      ok = message.ReplyParamSize(i) >= 4;
      if (ok) head[i] = plat::LoadLE32(static_cast<const uint8_t*>(message.ReplyParam(i)));
    }
    // Fields after the head are optional, so next tracks the one to read: the attributes are at
    // index 4 when no texts were read and at 5 after them.
    uint32_t next = 4;
    if (ok && head[0] >= 1 && head[1] >= 1) {
      ok = message.ReplyParamCount() > next;
      if (ok) {
        // The texts are read within the field: each ends at its zero or at
        // the field's end.
        const auto* block = static_cast<const char*>(message.ReplyParam(next));
        const uint32_t size = message.ReplyParamSize(next);
        uint32_t at = 0;
        for (uint32_t i = 0; i < head[0] && at < size; ++i) {
          // For a 6-byte field holding "AB", a zero and "CDE", the first text is "AB" and at
          // becomes 3; "CDE" ends at the field's end, at becomes 7, and the loop stops.
          const size_t length = strnlen(block + at, size - at);
          d.items.emplace_back(block + at, length);
          at += static_cast<uint32_t>(length) + 1;
        }
        d.itemsRead = true;
        ++next;
      }
    }
    if (ok && head[3] >= 1) {
      // The field must hold all head[3] entries. A short field fails the whole reply with 6822
      // after the texts are dropped.
      ok = message.ReplyParamCount() > next && message.ReplyParamSize(next) / kSdsEntry >= head[3];
      if (ok) {
        const auto* p = static_cast<const uint8_t*>(message.ReplyParam(next));
        d.sds.assign(p, p + static_cast<size_t>(head[3]) * kSdsEntry);
      } else {
        d.items.clear();
        d.itemsRead = false;
      }
    }
    if (ok) {
      // adapterType is taken only from a reply that passed every check.
      page.adapterType = head[2];
      return 0;
    }
    // A reply that is too short or lacks fields gets status 6822, so the message page reports it
    // the same way as a back-end failure.
    status = 6822;
    failure = StatusOf(status);
  }
  // Reached with either a back-end failure or a malformed reply; the failure's message is added
  // under kVpdFailed, and the message page is written.
  page.AddSrnStatusMessage(&failure, kVpdFailed, kMessageError, kClassSrn);
  page.WriteMessagePage(1);
  return status;
}

// Adds a button that opens the level-check service in a new window, passing texts 3, 4 and 1 as
// ROS, RAM and PID, each through AppendLinkValue. Nothing is written when fewer than five texts
// were read.
void WriteLevelCheck(StorPages& page, const DiskDetails& d) {
  if (!d.itemsRead || d.items.size() < 5) return;
  ExtNHttp& s = page.Stream();
  ResString base, script;
  GetLevelCheckUrl(base);
  std::string url = "http://";
  url += base.Text();
  url += "?ROS=";
  AppendLinkValue(url, d.items[3].c_str());
  url += "&RAM=";
  AppendLinkValue(url, d.items[4].c_str());
  url += "&PID=";
  AppendLinkValue(url, d.items[1].c_str());
  url += "&OS=NT4";
  ExtNHttp::MakeWindowOpenScript(script, url.c_str(), "DiskLevelCheck", "410", "400");
  s << "<center>\n<table bgcolor=lightgrey border=1 cellpadding=0 cellspacing=0>\n  <tr>\n    <td nowrap>";
  s.SubmitButtonOnClick(nullptr, page.Load(3326).Text(), kClickScriptFalse, script.Text());
  s << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";
}

// One row with a label and a value; the value is written as given, so the caller escapes any text
// that needs it.
void Row(StorPages& page, uint32_t label, const std::string& value) {
  page.Stream() << "  <tr>\n    <td nowrap><b>" << page.Load(label).Text() << "</b></td>\n    <td colspan=3>" << value
                << "</td>\n  </tr>\n";
}

// Writes the details table from the resource record r and the reply d. For a blank serial ('Z' at
// byte 14), or a state that NotPresent accepts, only the type and status rows are written.
void WriteDetails(StorPages& page, const uint8_t* r, const DiskDetails& d) {
  ExtNHttp& s = page.Stream();
  const uint32_t type = U32(r, rec::resource::kUsage);
  const char state = static_cast<char>(r[rec::resource::kListBytes]);
  const auto* partner = reinterpret_cast<const char*>(r + rec::resource::kParentSerial);
  // A fast-write resource ('E') with a parent serial shows the type in kParentUsage, the use of
  // the resource it covers; any other record shows its own use.
  const uint32_t shownType = type == 'E' && partner[0] != 0 ? U32(r, rec::resource::kParentUsage) : type;
  ResString text;
  page.ResourceTypeText(shownType, text);
  s << "<table border=0>\n";
  Row(page, IsDiskFilterType(static_cast<char>(shownType)) ? 4201 : 4202, TextOf(text));
  Row(page, 4204, ResourceStatusText(page, state, r[rec::resource::kListBytes + 1], 0));
  if (page.diskSerial[14] != 'Z' && !NotPresent(state)) {
    float size;
    std::memcpy(&size, r + rec::resource::kSize, sizeof size);
    // State '3' and a size of zero get no size row; FormatSize is given 1.0e9 as its unit.
    if (state != '3' && size != 0.0f)
      Row(page, 4401, std::string(page.FormatSize(size, 1.0e9f)) + TextOf(page.Load(3310)));
    const uint8_t network = r[rec::resource::kPoolListNumber];
    // Only for use 'Y': network byte 0 shows "A" and 1 shows "B", and 2 writes no row.
    if (type == 'Y' && network != 2) Row(page, 3421, std::string(1, static_cast<char>('A' + network)));
    const uint32_t access = U32(r, rec::resource::kDiskAccess);
    // Access values 0 to 3 pick one of the four texts from 4602 upward; any other value writes no
    // row.
    if (type == 'C' && access < 4) Row(page, 4601, TextOf(page.Load(4602 + access)));
    const uint32_t number = U32(r, rec::resource::kDiskNumber);
    if (type == 'C' && number < 256) {
      char hex[8];
      // Shows the number as two upper-case hex digits, so 26 gives "1A"; numbers from 256 up write
      // no row.
      std::snprintf(hex, sizeof hex, "%2.2X", number);
      Row(page, 3305, std::string(hex) + TextOf(page.Load(3309)));
    }
    // Array members on network 0 or 1 show their hot-spare pool, built from the network and the
    // pool id byte.
    if (IsArrayFilterLetter(type) && network < 2) {
      char pool[8];
      Row(page, 3694, PoolReference(network, r[rec::resource::kPoolId], pool));
    }
    if (!d.items.empty()) {
      s << "  <tr><td>&nbsp;</td></tr>\n  <tr>\n    <td nowrap>";
      WriteInitialCapsText(s, page.Load(4101).Text());
      s << "</td>\n    <td colspan=3><hr></td>\n  </tr>\n";
      // Texts go two to a row. A row closes after an odd index or after the last text, so three
      // texts give one row of two and one row of one.
      for (size_t i = 0; i < d.items.size() && i < kVpdItems; ++i) {
        if (i % 2 == 0) s << "  <tr>\n";
        s << "    <td nowrap><b>" << page.Load(4610 + static_cast<uint32_t>(i)).Text() << "</b></td>\n    <td nowrap>"
          << HtmlEscaped(d.items[i].c_str()) << "</td>\n";
        if (i % 2 == 1 || i + 1 == d.items.size()) s << "  </tr>\n";
      }
    }
    // The fast-write resource over the disk: its attributes follow the
    // details.
    const uint32_t relation = U32(r, rec::resource::kFastWriteState);
    // A disk under fast write (relation 2), or a fast-write resource that covers another, gets the
    // attribute rows and the "fw" mark that DiskViewActions reads on the next request.
    if (relation == 2 || (type == 'E' && U32(r, rec::resource::kParentUsage) != 0)) {
      if (!d.sds.empty()) {
        s << "  <tr><td>&nbsp;</td></tr>\n";
        WriteAttributeRows(page, d.sds, 'E');
      }
      s.Hidden("fw", "1");
      if (type == 'E') {
        // The covered resource's serial, at most 15 characters, goes into a hidden field, and into
        // the request's arguments when they have no "fwpr" yet.
        const std::string covered(partner, strnlen(partner, 15));
        s.Hidden("fwpr", HtmlEscaped(covered.c_str()).c_str());
        if (s.GetArg("fwpr") == nullptr) s.AddArg("fwpr", covered.c_str());
      }
    } else if (relation == 1) {
      // Relation 1 carries only the block size in the form.
      s.HiddenULong("bs", U32(r, rec::resource::kBlockSize));
    }
  }
  if (page.previousPageId == kEnclosureViewPage)
    if (const char* elid = s.GetArg("elid")) s.Hidden("elid", HtmlEscaped(elid).c_str());
  s << "</table>\n";
}

}  // namespace

// The disk view's entry point. It checks the request, runs any action, reads the disk's record
// and, where possible, its details, and then writes the page. Each failure returns its status.
uint32_t DiskView(StorPages& page) {
  ExtNHttp& s = page.Stream();
  const char* disksn = s.GetArg("disksn");
  // disksn must be a full 15-character serial; copying 16 bytes takes its terminator as well.
  if (disksn == nullptr || std::strlen(disksn) != 15) {
    page.AddMessage(static_cast<int32_t>(kNoDiskSerial), kMessageError, kClassString, nullptr);
    page.WriteMessagePage(1);
    return kNoDiskSerial;
  }
  std::memcpy(page.diskSerial, disksn, 16);
  if (const uint32_t failed = ReadOrigin(page); failed != 0) {
    page.AddMessage(static_cast<int32_t>(failed), kMessageError, kClassString, nullptr);
    page.WriteMessagePage(1);
    return failed;
  }
  uint32_t goOn = 1;
  const uint32_t handled = DiskViewActions(page, goOn);
  // When an action has taken the response (goOn not 1), or its status is kIpcNotSent or above, the
  // call ends before the record is read.
  if (goOn != 1 || handled >= kIpcNotSent) return handled;

  uint8_t r[rec::kResourceRecord] = {};
  if (const uint32_t failed = ReadDiskRecord(page, r); failed != 0) return failed;
  const uint32_t type = U32(r, rec::resource::kUsage);
  const char state = static_cast<char>(r[rec::resource::kListBytes]);
  // Stores the record's use, state, access and fast-write state in the page, where the header and
  // the resource hint written below can read them.
  page.usage = type;
  page.parentUsage = U32(r, rec::resource::kParentUsage);
  page.resourceState = state;
  page.accessMode = static_cast<uint8_t>(U32(r, rec::resource::kDiskAccess));
  page.fastWriteState = U32(r, rec::resource::kFastWriteState);

  DiskDetails d;
  const bool blank = page.diskSerial[14] == 'Z';
  // No details are requested for a blank serial, a disk that NotPresent reports, or a fast-write
  // view ('E') in state '('. d then stays empty, and WriteLevelCheck writes nothing.
  if (!blank && !NotPresent(state) && !(page.filterLetter == 'E' && state == '(')) {
    if (const uint32_t failed = ReadDiskDetails(page, d); failed != 0) return failed;
  }
  // For these uses the page's filter becomes the disk's own use, whatever filter the origin
  // passed.
  if (type == 'B' || type == 'Y' || type == 'W' || type == 'U') page.filterLetter = static_cast<char>(type);
  if (const uint32_t header = page.WritePageHeader(nullptr); header != 0) return header;

  const ResString title = page.Load(kTitle);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  // A blank serial sets usage to 2 before the hint picture is written.
  if (blank) page.usage = 2;
  page.WriteResourceHint(nullptr, r, nullptr, true);
  s << "<br>\n      <b>" << HtmlEscaped(ResourceSerialText(page, page.diskSerial)) << "</b></td>\n";
  s << "    <td><h1>" << kTitleSsa << title.Text() << "</h1>\n      " << HtmlEscaped(page.adapterSerial)
    << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";
  WriteLevelCheck(page, d);
  WriteDetails(page, r, d);
  if (U32(r, rec::resource::kHasBootRecord) != 0) s.Hidden("mbr", "1");
  // Service mode is offered while the disk is shown as the physical view
  // links to it; the mark travels with the form.
  if (s.GetArg("wrap") != nullptr) s.Hidden("wrap", "1");
  page.fastWriteState = U32(r, rec::resource::kFastWriteState);
  return 0;
}
