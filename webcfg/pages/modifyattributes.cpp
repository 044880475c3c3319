// Changing the attributes of an array, fast-write resource or hot-spare
// pool: the page with the current values as an editable form, and the
// request that sends the edited values.
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/pagetable.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

// The zero check is needed because strchr also finds the string's terminating NUL when asked for
// '\0'.
bool IsRaidTypeLetter(char letter) { return letter != 0 && std::strchr("FGHIJKOPT", letter) != nullptr; }

constexpr uint32_t kModifyPage = 14, kEnclosureViewPage = 28;
constexpr uint32_t kNoSds = 4711, kModifyFailed = 4982;
// The size of one attribute record, used both to check the reply field and to size the request
// field.
constexpr uint32_t kEntrySize = sizeof(SdsEntry);

// The serial the requests address for the letter: a fast-write resource by
// "fwpr" or by the covered resource's serial ending in 'E'.
void TargetSerial(StorPages& page, char letter, char target[16]) {
  // The target starts zero-filled and at most 15 bytes are copied into it, so byte 15 is always
  // zero.
  std::memset(target, 0, 16);
  if (letter == 'E') {
    // A fwpr argument, when present, names the fast-write resource directly.
    if (const char* fw = page.Stream().GetArg("fwpr")) {
      std::memcpy(target, fw, strnlen(fw, 15));
      return;
    }
    // Otherwise the covered resource's serial is used (the array name for RAID letters, else the
    // disk serial), with byte 14 set to 'E'; a shorter serial leaves zeros before that 'E'.
    const char* covered = IsRaidTypeLetter(page.filterLetter) ? page.name : page.diskSerial;
    std::memcpy(target, covered, strnlen(covered, 15));
    target[14] = 'E';
    return;
  }
  std::memcpy(target, page.name, strnlen(page.name, 15));
}

// A request about the letter's resource `target`: the adapter's address,
// the letter and the serial.
void AddTargetFields(StorPages& page, IpcMessage& message, char letter, const char target[16]) {
  // Both requests begin with these fields: the address, the letter widened to a u32, then the
  // 16-byte serial.
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(letter));
  message.AddParam(target, 16);
}

std::string HeadingName(StorPages& page, char letter, const char* target) {
  if (IsRaidTypeLetter(target[14])) return ResourceNameText(page, target);
  if (letter == 'E') {
    if (page.diskSerial[14] == 'D') return ResourceSerialText(page, page.diskSerial);
    return ResourceNameText(page, target);
  }
  // For 'Y', the heading is the text after the first byte, a dash, then the first byte: "A123"
  // gives "123-A".
  if (letter == 'Y') return std::string(target + 1) + "-" + std::string(1, target[0]);
  return ResourceSerialText(page, target);
}

}  // namespace

uint32_t ModifyRDVs(StorPages& page, char letter) {
  ExtNHttp& s = page.Stream();
  // The ids are saved before ShiftPageIds so that a failure can restore them and leave the context
  // unchanged.
  const uint32_t id = page.pageId, previous = page.previousPageId, origin = page.returnPage;
  ShiftPageIds(page, kModifyPage);
  char target[16];
  TargetSerial(page, letter, target);
  IpcMessage message(REQ_RESOURCE_ATTRIBUTES);
  AddTargetFields(page, message, letter, target);
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  RequestStatus failure = ReplyStatus(message, status);
  std::vector<SdsEntry> entries;
  if (status == 0) {
    const uint32_t count = ReplyU32(message, 0, 0);
    const uint32_t size = message.ReplyParamCount() > 1 ? message.ReplyParamSize(1) : 0;
    // Needs at least one entry and a field holding count whole entries. A count of 4 with a field
    // of 3 entries plus 5 bytes fails with kNoSds.
    if (count < 1 || size / kEntrySize < count) {
      failure = StatusOf(kNoSds);
    } else {
      entries.resize(count);
      std::memcpy(entries.data(), message.ReplyParam(1), static_cast<size_t>(count) * kEntrySize);
    }
  }
  // Entries stay empty on a failed status or a bad reply; either way the message is shown and the
  // ids are put back.
  if (entries.empty()) {
    page.AddSrnMessage(&failure, kMessageError, kClassString);
    page.pageId = id;
    page.previousPageId = previous;
    page.returnPage = origin;
    return failure.Code;
  }

  // The form is written under the request's letter, and the page's own filter letter is restored
  // afterwards.
  const char saved = page.filterLetter;
  page.filterLetter = letter;
  page.WritePageHeader(nullptr);
  const ResString picture = page.Load(3015);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kModifyPage].icon, picture.Text(), 3, 0, 40, 175, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  // 'E' and 'Y' have titles of their own, and every other letter uses the page table's title.
  const uint32_t title = letter == 'E' ? 4981 : letter == 'Y' ? 3691 : PageTable[kModifyPage].title;
  s << "<br>\n <b>" << HtmlEscaped(HeadingName(page, letter, target).c_str()) << "</b></td>\n    <td> <h1>"
    << kTitleSsa << TextOf(page.Load(title)) << "</h1>\n      " << HtmlEscaped(page.adapterSerial)
    << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";
  WriteAttributeForm(page, entries.data(), static_cast<uint32_t>(entries.size()), 0, 0, true, kFormModify, nullptr, 0);
  page.filterLetter = saved;
  s << "</table>\n";
  // The fwpr argument is carried forward only if it arrived, so the send reaches the same
  // resource.
  if (letter == 'E' && s.GetArg("fwpr") != nullptr) s.Hidden("fwpr", HtmlEscaped(target).c_str());
  // When returning to the enclosure view, the elid argument is carried so that page can be found
  // again.
  if (page.returnPage == kEnclosureViewPage) {
    if (const char* elid = s.GetArg("elid")) s.Hidden("elid", HtmlEscaped(elid).c_str());
  }
  return 0;
}

uint32_t SendModifyAttributes(StorPages& page, char letter) {
  const char saved = page.filterLetter;
  // ReadAttributes reads the form under the request's letter, and the filter letter is restored
  // right after.
  page.filterLetter = letter;
  AttributeValues values;
  const RequestStatus read = ReadAttributes(page, kFormModify, values);
  page.filterLetter = saved;
  if (read.Code != 0) return read.Code;
  char target[16];
  TargetSerial(page, letter, target);
  IpcMessage message(REQ_MODIFY_ATTRIBUTES);
  AddTargetFields(page, message, letter, target);
  // The count comes first, then the records, each kEntrySize bytes long.
  AddU32Field(message, static_cast<uint32_t>(values.entries.size()));
  message.AddParam(values.entries.data(), static_cast<uint32_t>(values.entries.size() * kEntrySize));
  const uint32_t status = AskStorBase(page, message);
  // 0 and unreached-IPC statuses are returned as they are; only a back-end failure adds a message,
  // under kModifyFailed.
  if (status >= kIpcNotSent || status == 0) return status;
  const RequestStatus failure = ReplyStatus(message, status);
  page.AddSrnStatusMessage(&failure, kModifyFailed, kMessageError, kClassString);
  return failure.Code;
}
