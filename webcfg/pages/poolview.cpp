// One hot-spare pool: its network and number, status, attributes, hot-spare
// disks with links to their disk views, and the arrays whose components it
// protects, with each component's protection. Its actions delete the pool,
// add hot spares to it (candidate page, then the pool request) and change
// its attributes.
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
#include "webcfg/pages/poolpages.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr uint32_t kPoolListPage = 24, kPoolViewPage = 25, kDiskPage = 6;
constexpr uint32_t kTitle = 4471;          // "Hot-spare pool"
constexpr uint32_t kBadRequest = 5004;     // "Wrong page request values."
constexpr uint32_t kUnavailable = 5014;    // "Unavailable action."
constexpr uint32_t kBadNetwork = 6808;     // "Invalid network identification."
constexpr uint32_t kNoReference = 6809;    // "No pool ID and network ID."
constexpr uint32_t kViewFailed = 6811;     // "Unable to get the hot-spare pool view."
constexpr uint32_t kDeleteFailed = 6812;   // "Unable to delete hot-spare pool."
constexpr uint32_t kShowResource = 3613;   // "Display the resource view."
// Status used in place of a successful reply whose count field is shorter than four bytes or whose
// view record fails ReadPoolView, so the page shows the view-failed message instead of reading
// past the data.
constexpr uint32_t kNoData = 6822;
// Request status after which, when the URL's flag argument is HDskD, the browser is sent back to
// the pool list instead of getting a failure page.
constexpr uint32_t kPoolGone = 114;
constexpr uint32_t kFull = 6417;
// kModifyAnswer is a string id whose loaded text is compared with the posted answer, not an action
// of its own.
constexpr uint32_t kRefresh = 3001, kDelete = 3010, kModify = 3015, kModifyAnswer = 3016,
                   kAddHotspare = kActionAddHotspare;
// Bounds the scan of the hpId argument and the copy into the delete request's 16-byte reference
// field, which keeps its last byte zero.
constexpr uint32_t kReferenceWidth = 15;
// Bit of the view's flags that switches the page's picture to hpoolng.gif.
constexpr uint8_t kOutOfSync = 0x08;
// Bits of a component's status word; kTooLarge is tested first, so a component with both bits set
// shows the kTooLarge text.
constexpr uint32_t kTooLarge = 0x10, kWrongPool = 0x20;

namespace pr = poolrec;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// A 16-byte serial field, NUL-ended.
std::string SerialAt(const uint8_t* p) {
  const auto* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, 15));
}

// One array the pool protects; components points into the received record at count entries of 21
// bytes each and is valid only while that record is kept.
struct PoolArray {
  std::string serial;
  uint32_t count = 0;
  const uint8_t* components = nullptr;
};

// The pool view record as received, every part checked against its size.
struct PoolViewReply {
  // hotspares is the head's count and, once ReadPoolView succeeds, also the number of serials in
  // spares.
  uint32_t minimum = 0, configured = 0, hotspares = 0;
  uint8_t poolId = 0, flags = 0;
  std::vector<std::string> spares;
  std::vector<PoolArray> arrays;
};

// Fills view and returns false as soon as a part would run past the record: the 22-byte head holds
// the minimum, configured, hot-spare and array counts at 0, 4, 8 and 12, the pool id at 20 and the
// flags at 21. Example: a 60-byte record with 2 hot spares and 1 array needs 22 + 32 + 20 = 74
// bytes before any component, so it is refused.
bool ReadPoolView(const std::vector<uint8_t>& field, PoolViewReply& view) {
  if (field.size() < pr::kViewHead) return false;
  const uint8_t* p = field.data();
  view.minimum = plat::LoadLE32(p);
  view.configured = plat::LoadLE32(p + 4);
  view.hotspares = plat::LoadLE32(p + 8);
  const uint32_t arrays = plat::LoadLE32(p + 12);
  view.poolId = p[20];
  view.flags = p[21];
  size_t at = pr::kViewHead;
  // Dividing the remaining bytes instead of multiplying the count keeps a huge count from
  // overflowing; at never exceeds the size here, so the subtraction cannot wrap.
  if (view.hotspares > (field.size() - at) / pr::kSpareSerial) return false;
  for (uint32_t i = 0; i < view.hotspares; ++i, at += pr::kSpareSerial) view.spares.push_back(SerialAt(p + at));
  for (uint32_t i = 0; i < arrays; ++i) {
    // Each array starts with a 20-byte head: its component count, then the array serial.
    if (field.size() - at < pr::kArrayHead) return false;
    PoolArray a;
    a.count = plat::LoadLE32(p + at);
    a.serial = SerialAt(p + at + 4);
    at += pr::kArrayHead;
    // The same division test for the components; on success at moves past them to the next array
    // head.
    if (a.count > (field.size() - at) / pr::kComponent) return false;
    a.components = p + at;
    at += static_cast<size_t>(a.count) * pr::kComponent;
    view.arrays.push_back(a);
  }
  return true;
}

// Runs the posted action before the view is drawn; goOn is set to 0 when the action wrote or
// redirected the answer itself, and the returned value is then the page's result.
uint32_t PoolViewActions(StorPages& page, int32_t& goOn) {
  goOn = 1;
  if (ReadAction(page) == 0) return 0;
  uint32_t result = 0;
  switch (page.actionId) {
    case kRefresh: break;
    case kDelete:
      // A successful delete redirects and returns 1, since the pool can no longer be viewed; a
      // failure keeps its messages and falls through to the view.
      result = SendDeletePool(page, page.name);
      if (result == 0) {
        goOn = 0;
        page.RedirectToPage(1);
        return 1;
      }
      break;
    case kModify: {
      // Without an answer this is the first step, which writes the attribute form; an answer equal
      // to the loaded kModifyAnswer text sends the change; any other answer drops the action.
      const char* answer = page.LastVariable("answer");
      if (Empty(answer)) {
        result = ModifyRDVs(page, page.filterLetter);
        // 0 means ModifyRDVs wrote its own page, and an IPC status ends the page; any other result
        // falls through to draw the view with its messages.
        if (result == 0 || result >= kIpcNotSent) {
          goOn = 0;
          return result;
        }
        page.pageId = page.previousPageId;
        page.previousPageId = page.returnPage;
      } else if (page.Load(kModifyAnswer).Equals(answer)) {
        goOn = 0;
        return RedirectAfterAction(page, SendModifyAttributes(page, page.filterLetter));
      } else {
        page.RemoveVariable("action");
        page.RemoveVariable("answer");
      }
      break;
    }
    case kAddHotspare: {
      // The candidate page in summary mode, then the pool request ("Add");
      // any other answer (a "Cancel") ends the action with nothing left of it
      // in the request.
      const char* answer = page.LastVariable("answer");
      if (!Empty(answer) && !page.Load(kAnswerAdd).Equals(answer)) {
        page.RemoveVariable("action");
        page.RemoveVariable("answer");
        break;
      }
      // The wizard clears drawView when it wrote a page itself; its result is then the page's
      // result.
      uint32_t drawView = 1;
      result = RunCreationWizard(page, drawView);
      goOn = static_cast<int32_t>(drawView);
      if (goOn == 0) return result;
      break;
    }
    default: page.AddMessage(static_cast<int32_t>(kUnavailable), kMessageWarning, kClassString, nullptr); break;
  }
  // The action is consumed so the view drawn next carries none.
  page.actionId = 0;
  // A failure reported by the storage service keeps this view current, with the pool list as the
  // previous page, so the redraw shows its messages.
  if (result != 0 && result < kIpcNotSent) {
    page.pageId = kPoolViewPage;
    page.previousPageId = kPoolListPage;
  }
  return result;
}

// Writes the status line, the pool's attribute values and one row per hot spare. Resource records
// come from reply field recordsField as a 4-byte count followed by records; a spare at or beyond
// that count, or with no field at all, gets the default disk picture and empty size and status
// cells.
void WriteHotspares(StorPages& page, const IpcMessage& message, const PoolViewReply& view,
                    const std::vector<SdsEntry>& entries, uint32_t recordsField) {
  ExtNHttp& s = page.Stream();
  const ResString title = page.Load(kTitle);
  uint32_t records = 0, copyStatus = 0;
  // The copied field is owned here and freed after the table.
  uint8_t* field = CopyCountedField(message, recordsField, 0, 4, rec::kResourceRecord, &records, &copyStatus);
  s << "<table border=0>\n  <tr>\n    <td><b>" << page.Load(4204).Text() << "</b></td>\n    <td>";
  const uint32_t status = PoolStatusText(view.flags, view.hotspares);
  if (status != kFull) s << "<b><font color=red>" << page.Load(status).Text() << "</font></b>";
  else s << page.Load(status).Text();
  s << "</td></tr>\n";
  WriteAttributeForm(page, entries.data(), static_cast<uint32_t>(entries.size()), 0, 0, false, kFormView, nullptr, 0);
  s << "</table>\n<h2>" << page.Load(3688).Text() << "</h2>\n<table border=1>\n<tr>\n  <td></td>\n";
  for (uint32_t id : {4203u, 4401u, 4204u}) s << "  <td><b>" << page.Load(id).Text() << "</b></td>\n";
  s << "</tr>\n";
  const int32_t node = static_cast<int32_t>(page.address.nodeNumber);
  const char filter[2] = {page.filterLetter, 0};
  const ResString over = page.Load(kShowResource);
  const ResString resource = page.Load(3650);
  for (uint32_t j = 0; j < view.spares.size(); ++j) {
    const std::string& serial = view.spares[j];
    const uint8_t* r = field != nullptr && j < records ? field + 4 + static_cast<size_t>(j) * rec::kResourceRecord : nullptr;
    ResString link;
    // Each spare links to the disk view with this pool's reference and the spare's serial, with
    // this page as the one to return to.
    page.WriteStateLink(link, kDiskPage, kPoolViewPage, &node, page.address.local, page.address.ssaUid,
                        page.adapterSerial, filter, page.name, serial.c_str());
    s << "<tr>\n<td>";
    if (r != nullptr)
      page.WriteResourceHint(title.Text(), r, resource.Text(), true);
    else
      s.Image("hotsdisk.gif", resource.Text(), 0, -1, 26, 25, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
    s << "</td><td>";
    // The serial, at most 15 characters, in a zeroed 16-byte buffer so ResourceSerialText gets a
    // NUL-ended field.
    char padded[16] = {};
    std::memcpy(padded, serial.data(), serial.size());
    s.Anchor(link.Text(), nullptr, nullptr, over.Text(), title.Text(), 0, nullptr, nullptr);
    s << HtmlEscaped(ResourceSerialText(page, padded)) << "</a>";
    if (r != nullptr) {
      float size;
      // The size is a float copied out with memcpy, since the record offset gives no alignment
      // guarantee.
      std::memcpy(&size, r + rec::resource::kSize, sizeof size);
      s << "</td><td>" << page.FormatSize(size, 1000000000.0f) << page.Load(3310).Text() << "</td><td>"
        << ResourceStatusText(page, static_cast<char>(r[rec::resource::kListBytes]), r[rec::resource::kListBytes + 1], 0);
    } else {
      s << "</td><td></td><td>";
    }
    s << "</td>\n</tr>\n";
  }
  s << "</table>\n";
  delete[] field;
}

// Without hot spares the page shows the pool number, the network letter from the reference, the
// configured count and the status, in red unless it is the kFull text, then heading 3683.
void WriteNoHotspares(StorPages& page, const PoolViewReply& view) {
  ExtNHttp& s = page.Stream();
  const uint32_t status = PoolStatusText(view.flags, view.hotspares);
  s << "<table border=0>\n  <tr>\n    <td><b>" << page.Load(3673).Text() << "</b></td><td>"
    << static_cast<unsigned>(view.poolId) << "</td><td>&nbsp</td><td><b>" << page.Load(3421).Text()
    << "</b></td><td>" << page.name[0] << "</td></tr>\n  <tr>\n    <td><b>" << page.Load(3676).Text()
    << "</b></td><td>" << view.configured << "</td><td>&nbsp</td><td><b>" << page.Load(4204).Text() << "</b></td><td>";
  if (status != kFull) s << "<font color=red>" << page.Load(status).Text() << "</font>";
  else s << page.Load(status).Text();
  s << "</td></tr>\n</table>\n<p><h2>" << page.Load(3683).Text() << "</h2><p>\n";
}

// One row per protected component with its picture, serial and protection; the first row of each
// array adds type and name cells spanning all its rows. An empty list gives heading 3680 alone.
void WriteComponents(StorPages& page, const PoolViewReply& view) {
  ExtNHttp& s = page.Stream();
  if (view.arrays.empty()) {
    s << "<h2>" << page.Load(3680).Text() << "</h2><p>\n";
    return;
  }
  const ResString title = page.Load(kTitle);
  s << "<h2>" << page.Load(3679).Text() << "</h2>\n<table border=1>\n<tr>\n  <td></td>\n";
  for (uint32_t id : {4203u, 3681u, 4202u, 3682u}) s << "  <td><b>" << page.Load(id).Text() << "</b></td>\n";
  s << "</tr>\n";
  for (const PoolArray& array : view.arrays) {
    char arraySerial[16] = {};
    std::memcpy(arraySerial, array.serial.data(), array.serial.size());
    // Byte 14 of the array serial is used as its type code for the picture, the type text and the
    // hint.
    const uint8_t type = static_cast<uint8_t>(arraySerial[14]);
    for (uint32_t k = 0; k < array.count; ++k) {
      const uint8_t* c = array.components + static_cast<size_t>(k) * pr::kComponent;
      // WritePoolResourceHint reads savedLetter, so it is set from the array before the first
      // component's picture and stays set for the rest.
      if (k == 0) page.savedLetter = type;
      char serial[16] = {};
      // Component layout: 15 serial bytes, a status word at 16 and the protected flag at 20; the
      // copy leaves byte 15 zero.
      std::memcpy(serial, c, 15);
      s << "<tr>\n<td>";
      page.WritePoolResourceHint(title.Text(), serial, type, nullptr, 0xFFFFFFFF, 0, 0);
      s << "</td><td>" << HtmlEscaped(ResourceSerialText(page, serial)) << "</td><td align=center>";
      // WriteComponentPoolStatus closes the status cell, so the spanning cells follow directly.
      WriteComponentPoolStatus(page, title.Text(), plat::LoadLE32(c + 16), c[20]);
      if (k == 0) {
        ResString typeText;
        page.ResourceTypeText(type, typeText);
        s << "<td align=center bgcolor=lightblue rowspan=" << array.count << ">" << TextOf(typeText)
          << "</td><td align=center bgcolor=lightblue rowspan=" << array.count << ">"
          << HtmlEscaped(ResourceNameText(page, arraySerial)) << "</td>";
      }
      s << "\n</tr>\n";
    }
  }
  s << "</table>\n";
}

}  // namespace

// Writes a component's protection text and closes its cell. Example: status 0x30 has both bits;
// kTooLarge wins, so text 3684 appears in orange with an info button whose click alert is 3686. A
// zero protectedFlag adds a red 3723 mark.
void WriteComponentPoolStatus(StorPages& page, const char* mouseOut, uint32_t status, uint8_t protectedFlag) {
  ExtNHttp& s = page.Stream();
  const uint32_t text = (status & kTooLarge) ? 3684 : (status & kWrongPool) ? 3685 : 3678;
  if (text == 3678) s << page.Load(text).Text();
  else s << "<font color=orange>" << page.Load(text).Text() << "</font>";
  if (protectedFlag == 0) s << " (<font color=red>" << page.Load(3723).Text() << "</font>)";
  if (text != 3678) {
    const ResString info = page.Load(3308);
    const ResString alert = page.Load(text == 3684 ? 3686 : 3687);
    s.Anchor("", nullptr, nullptr, info.Text(), mouseOut, kClickAlertFalse, alert.Text(), nullptr);
    s.Image("Infobut.gif", info.Text(), 0, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
    s << "</a>";
  }
  s << "</td>";
}

// Accepts A or B followed by one to three digits: "B12" is stored, while "C1", "A", "A1x" and
// "A1234" give kBadNetwork. A missing argument gives kNoReference; both errors write the error
// page.
uint32_t ReadPoolReference(StorPages& page) {
  const char* reference = page.Stream().GetArg("hpId");
  if (reference == nullptr) return ErrorPage(page, kNoReference);
  const size_t length = strnlen(reference, kReferenceWidth + 1);
  // A network letter and a pool number of at most three digits.
  bool valid = (reference[0] == 'A' || reference[0] == 'B') && length >= 2 && length <= 4;
  for (size_t i = 1; valid && i < length; ++i) valid = reference[i] >= '0' && reference[i] <= '9';
  if (!valid) return ErrorPage(page, kBadNetwork);
  // page.name is zeroed first, so the copied reference stays NUL-ended.
  std::memset(page.name, 0, sizeof page.name);
  std::memcpy(page.name, reference, length);
  return 0;
}

// A reference whose first digit is '0', such as "A0", is refused without a request: a kUnavailable
// warning plus a kDeleteFailed message built from that code. Otherwise the reference goes as a
// zero-padded 16-byte field; 0 and IPC statuses are returned as they are, other statuses add the
// failure message and return its code.
uint32_t SendDeletePool(StorPages& page, const char* reference) {
  uint32_t code = kUnavailable;
  if (reference[1] != '0') {
    IpcMessage message(REQ_DELETE_POOL);
    AddAddressFields(page, message);
    char field[16] = {};
    std::memcpy(field, reference, strnlen(reference, kReferenceWidth));
    message.AddParam(field, sizeof field);
    const uint32_t status = AskStorBase(page, message);
    if (status >= kIpcNotSent || status == 0) return status;
    const RequestStatus failure = ReplyStatus(message, status);
    page.AddSrnStatusMessage(&failure, kDeleteFailed, kMessageError, kClassSrn);
    return failure.Code;
  }
  page.AddMessage(static_cast<int32_t>(kUnavailable), kMessageWarning, kClassString, nullptr);
  const RequestStatus refused = StatusOf(code);
  page.AddSrnStatusMessage(&refused, kDeleteFailed, kMessageError, kClassSrn);
  return code;
}

// Checks the filter and the hpId reference, runs the posted action, then asks for the view with
// the network index (A is 0, B is 1) and the pool number. Reply field 0 starts with the count of
// attribute values, field 1 is the view record, and field 2 holds the values when that count is
// nonzero.
uint32_t PoolView(StorPages& page) {
  ExtNHttp& s = page.Stream();
  const char* filter = s.GetArg("filter");
  if (Empty(filter)) return ErrorPage(page, kBadRequest);
  page.filterLetter = filter[0];
  if (const uint32_t bad = ReadPoolReference(page); bad != 0) return bad;
  int32_t goOn = 1;
  const uint32_t result = PoolViewActions(page, goOn);
  if (goOn == 0) return result;

  const uint32_t network = static_cast<uint32_t>(page.name[0] - 'A');
  // ReadPoolReference has left a letter and one to three digits, so "B12" gives network 1 and pool
  // 12.
  const uint32_t poolNumber = static_cast<uint32_t>(std::stoul(page.name + 1));
  IpcMessage message(REQ_POOL_VIEW);
  AddAddressFields(page, message);
  AddU32Field(message, network);
  AddU32Field(message, poolNumber);
  uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  RequestStatus failure = ReplyStatus(message, status);
  if (status == kPoolGone) {
    const char* flag = s.GetArg("flag");
    if (flag != nullptr && std::strcmp(flag, "HDskD") == 0) {
      page.previousPageId = kPoolListPage;
      page.RedirectToPage(1);
      return 1;
    }
  }
  PoolViewReply view;
  // The view's arrays point into the record: it is kept while the page is
  // written.
  const std::vector<uint8_t> record = ReplyField(message, 1);
  // Field 0 must hold the four-byte count read below; this check is what keeps that read in
  // bounds.
  if (status == 0 && (ReplyField(message, 0).size() < 4 || !ReadPoolView(record, view)))
    failure = StatusOf(status = kNoData);
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, kViewFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }
  // The pool's attribute values: as many whole entries as were received.
  const uint32_t announced = plat::LoadLE32(ReplyField(message, 0).data());
  std::vector<SdsEntry> entries;
  if (announced > 0) {
    const std::vector<uint8_t> sds = ReplyField(message, 2);
    // A short field yields fewer entries: 5 announced with bytes for 3 whole entries gives 3.
    entries.resize(std::min<size_t>(announced, sds.size() / sizeof(SdsEntry)));
    if (!entries.empty()) std::memcpy(entries.data(), sds.data(), entries.size() * sizeof(SdsEntry));
  }

  page.WritePageHeader(nullptr);
  const ResString title = page.Load(kTitle);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image((view.flags & kOutOfSync) ? "hpoolng.gif" : PageTable[kPoolViewPage].icon, title.Text(), 3, 0, 30, 62,
          nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
  s << "<br><b>" << page.name[0] << static_cast<unsigned>(view.poolId) << "</b></td>\n    <td><h1>" << kTitleSsa
    << title.Text() << "</h1>" << HtmlEscaped(page.adapterSerial) << "\n</table>\n</center>\n<p>\n";
  page.itemCount = view.hotspares;
  // With attribute values in field 2 the spares' resource records are in field 3, otherwise in
  // field 2.
  if (view.hotspares > 0) WriteHotspares(page, message, view, entries, announced > 0 ? 3 : 2);
  else WriteNoHotspares(page, view);
  // "Add hot-spare" carries the pool's values to the candidate page.
  WriteAttributeHiddenFields(page, entries.data(), entries.size());
  WriteComponents(page, view);
  s.flush();
  return 0;
}
