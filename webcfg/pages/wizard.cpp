// The creation wizard's first page (the attributes of the new resource) and
// the steps that the action handlers of the starting pages run: the
// attribute page, the candidate page, the mirroring confirmation and the
// creation requests, chosen by the pending action and the submitted answer.
#include <cstring>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/pagetable.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr uint32_t kNoSds = 4711;         // "Failed to get the SDS."
constexpr uint32_t kBadBlockSize = 4729;  // "Invalid block size transferred."
// Page ids that the wizard compares with the context's history: 5 is the array view (a named
// resource there switches to the REQ_FW_ATTRIBUTES request and shows the name in the heading), 24
// the pool list (adds the pool-number script), 28 the enclosure view (carries "elid") and 26 the
// mirroring confirmation.
constexpr uint32_t kArrayViewPage = 5, kPoolListPage = 24, kEnclosureViewPage = 28, kConfirmPage = 26;
// The reply's entry field is cut into whole entries of this size, so a trailing partial entry is
// dropped.
constexpr uint32_t kEntrySize = sizeof(SdsEntry);

// A missing query argument and an empty one take the same path.
bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// Both array actions get attribute page 10 and are the only ones the "Confirm" answer is taken
// for.
bool ArrayAction(uint32_t action) { return action == kActionCreateArray || action == kActionCreate; }

// The title of the wizard's pages for the pending action.
uint32_t WizardTitle(const StorPages& page, uint32_t pageId) {
  // Pool creation uses its action id as the title's text id and firmware creation a fixed text, so
  // those titles do not depend on the page table.
  if (page.actionId == kActionCreatePool) return kActionCreatePool;
  if (page.actionId == kActionCreateFw) return 4701;
  return PageTable[pageId].title;
}

// The page ids before a step, put back when the step leaves the starting
// page to be drawn.
struct PageIds {
  // The three ids are taken at construction, so the object must be made before any step shifts
  // them.
  explicit PageIds(StorPages& p) : page(p), id(p.pageId), previous(p.previousPageId), origin(p.returnPage) {}
  void Restore() {
    page.pageId = id;
    page.previousPageId = previous;
    page.returnPage = origin;
  }
  // Held by reference: the context must outlive this object.
  StorPages& page;
  uint32_t id, previous, origin;
};

// When the network select (field 21, kIdNetwork) changes, the pool-number field (44,
// kIdPoolNumber) takes the newPoolNumbers entry at the selected index, so choosing the second
// network shows nextPools[1]. It needs FindInputField and newPoolNumbers written before it in the
// same script.
const char* const kNetworkScript =
    "function OnNetworkIdChange()\n"
    "  {\n"
    "  var network = FindInputField( '21' );\n"
    "  if ( network == null ) return;\n"
    "  var pool = FindInputField( '44' );\n"
    "  if ( pool != null ) pool.value = newPoolNumbers[network.selectedIndex];\n"
    "  }\n";

}  // namespace

uint32_t ReplyU32(const IpcMessage& m, uint32_t index, uint32_t fallback) {
  // The count is checked before the size, so a missing field is never read; a field of 3 bytes
  // also gives the fallback. The value is read little-endian whatever the host's order.
  if (index >= m.ReplyParamCount() || m.ReplyParamSize(index) < 4) return fallback;
  return plat::LoadLE32(static_cast<const uint8_t*>(m.ReplyParam(index)));
}

void ShiftPageIds(StorPages& page, uint32_t newPage) {
  // Shifts the history by one step. Example: on page 5 with previous 0, a shift to 10 gives id 10,
  // previous 5, return 0, so after a shift previousPageId names the page the request came from.
  page.returnPage = page.previousPageId;
  page.previousPageId = page.pageId;
  page.pageId = newPage;
}

void WriteWizardHeading(StorPages& page, uint32_t pageId, int32_t height, int32_t width, uint32_t subtitle) {
  ExtNHttp& s = page.Stream();
  // Loaded once and used both as the picture's text and as the h1.
  const ResString title = page.Load(WizardTitle(page, pageId));
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[pageId].icon, title.Text(), 3, 0, height, width, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "<br>\n      <b>";
  if (const uint32_t id = FilterTypeText(page.filterLetter, 0)) s << TextOf(page.Load(id));
  s << "</b>";
  // The name need not end in a NUL, so at most 16 characters are taken; it is escaped because it
  // comes from the back-end.
  if (page.previousPageId == kArrayViewPage && page.name[0] != '\0')
    s << "(" << HtmlEscaped(ResourceNameText(page, std::string(page.name, strnlen(page.name, 16)).c_str())) << ")";
  s << "</td>\n    <td> <h1>" << kTitleSsa << TextOf(title) << "</h1>\n      <h2>" << TextOf(page.Load(subtitle))
    << "</h2>\n      " << HtmlEscaped(page.adapterSerial) << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";
}

uint32_t CreateAttributesPage(StorPages& page, char letter) {
  ExtNHttp& s = page.Stream();
  // Page 10 for array and firmware creation, 12 for every other action.
  const uint32_t pageId =
      (ArrayAction(page.actionId) || page.actionId == kActionCreateFw) ? 10 : 12;
  ShiftPageIds(page, pageId);

  // True for any action but firmware creation that starts from the array view with a resource
  // name; the request then names that resource's serial.
  const bool fwOfResource =
      page.actionId != kActionCreateFw && page.previousPageId == kArrayViewPage && page.name[0] != '\0';
  IpcMessage message(fwOfResource ? REQ_FW_ATTRIBUTES : REQ_CREATE_ATTRIBUTES);
  AddAddressFields(page, message);
  // The letter goes as the u32 of its byte value, e.g. 'E' as 69.
  AddU32Field(message, static_cast<uint8_t>(letter));
  if (fwOfResource) {
    // Zero-filled and given only 15 bytes, so the 16th byte always stays NUL.
    char serial[16] = {};
    std::memcpy(serial, page.name, 15);
    message.AddParam(serial, sizeof serial);
  }
  const uint32_t status = AskStorBase(page, message);
  // IPC statuses go back without a message; RunCreationWizard then stops the starting page from
  // being drawn.
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    // Any other failure is shown with the kNoSds text and its own code becomes the result.
    const RequestStatus failure = ReplyStatus(message, status);
    page.AddSrnStatusMessage(&failure, kNoSds, kMessageError, kClassString);
    return failure.Code;
  }
  // A missing count reads as 0: no entries, limits of 0, and the form is written empty.
  const uint32_t count = ReplyU32(message, 0, 0);
  std::vector<SdsEntry> entries;
  uint32_t minComponents = 0, maxComponents = 0, components = 0;
  uint8_t nextPools[2] = {255, 255};
  if (count >= 1) {
    minComponents = ReplyU32(message, 1, 0);
    maxComponents = ReplyU32(message, 2, 0);
    // The entries are read within their field.
    const uint32_t size = message.ReplyParamCount() > 3 ? message.ReplyParamSize(3) : 0;
    // Never more entries than both the count and the field hold: a count of 10 with a field of 3.5
    // entries gives 3.
    entries.resize(std::min(count, size / kEntrySize));
    if (!entries.empty()) std::memcpy(entries.data(), message.ReplyParam(3), entries.size() * kEntrySize);
    components = fwOfResource ? ReplyU32(message, 4, minComponents) : minComponents;
    // For 'Y' field 4 carries the next two pool numbers; 0xFF in the first leaves the pool-number
    // default as the reply gave it.
    if (letter == 'Y' && !fwOfResource && message.ReplyParamCount() > 4 && message.ReplyParamSize(4) >= 2) {
      std::memcpy(nextPools, message.ReplyParam(4), 2);
      if (nextPools[0] != 0xFF)
        for (SdsEntry& e : entries)
          if (e.id == kIdPoolNumber) e.def = nextPools[0];
    }
  }

  if (letter == 'E') {
    // A block size brought by the view must be one the attribute allows.
    const char* bs = s.GetArg("bs");
    if (!Empty(bs)) {
      for (SdsEntry& e : entries) {
        // Only entries with id 1 are checked and pinned.
        if (e.id != 1) continue;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(bs, &end, 10);
        // The first-character test refuses a sign or leading blank that strtoull would accept; the
        // whole text must be consumed and fit 32 bits. With min 512, max 4096 and step 512, "1024"
        // passes, while "1000" fails because (1000 - 512) % 512 is 488.
        const bool number = *bs >= '0' && *bs <= '9' && *end == '\0' && value <= 0xFFFFFFFFull;
        const auto v = static_cast<uint32_t>(value);
        if (!number || v < e.minimum || v > e.maximum || (e.step != 0 && (v - e.minimum) % e.step != 0)) {
          page.AddMessage(static_cast<int32_t>(kBadBlockSize), kMessageError, kClassString, nullptr);
          // A bad value ends the step before any output, so the caller draws the starting page
          // with the message.
          return kBadBlockSize;
        }
        // Pinning default, minimum and maximum to the value leaves the form only that block size.
        e.def = e.minimum = e.maximum = v;
      }
    }
  }

  std::string script = "<script language=\"JavaScript\">\n<!-- Begin to hide script contents from old browsers\n";
  script += "window.defaultStatus='";
  script += TextOf(page.Load(WizardTitle(page, pageId)));
  script += "';\n";
  script += FindInputFieldScript();
  if (page.previousPageId == kPoolListPage) {
    // Both values stay 255 when the reply gave no pool numbers.
    script += "newPoolNumbers = new Array(" + std::to_string(nextPools[0]) + "," + std::to_string(nextPools[1]) + ");\n";
    script += kNetworkScript;
  }
  script += "// End the hiding here -->\n</script>\n";
  page.WritePageHeader(script.c_str());
  WriteWizardHeading(page, pageId, 40, 175, 4704);
  // After the shift, returnPage holds the page two steps back.
  if (page.returnPage == kEnclosureViewPage) {
    if (const char* elid = s.GetArg("elid")) s.Hidden("elid", HtmlEscaped(elid).c_str());
  }
  if (letter == 'E') {
    // A disk serial, when set, takes the place of the resource name; either is capped at 16
    // characters.
    const char* component = page.diskSerial[0] ? page.diskSerial : page.name;
    s.Hidden("cArrCandSN", HtmlEscaped(std::string(component, strnlen(component, 16)).c_str()).c_str());
  }

  // WriteAttributeForm reads the filter letter from the context, so it is set to the wizard's
  // letter just for the call and then put back.
  const char saved = page.filterLetter;
  page.filterLetter = letter;
  WriteAttributeForm(page, entries.data(), static_cast<uint32_t>(entries.size()), minComponents, maxComponents, true,
                     kFormCreate, nullptr, components);
  page.filterLetter = saved;
  s << "</table>\n";
  return 0;
}

uint32_t RunCreationWizard(StorPages& page, uint32_t& goOn) {
  ExtNHttp& s = page.Stream();
  // 1 unless a step below writes its own page or fails at IPC level.
  goOn = 1;
  PageIds ids(page);
  const uint32_t action = page.actionId;
  const char* answer = page.LastVariable("answer");
  const char letter = action == kActionCreateFw ? 'E' : action == kActionAddHotspare ? 'Y' : page.filterLetter;
  // The answer is the text of the pressed button, so it is compared with each button's loaded
  // text; the empty case is handled first.
  auto is = [&](uint32_t id) { return page.Load(id).Equals(answer); };

  uint32_t result = 0;
  bool pageWritten = false;
  bool sent = false;  // a creation was asked for (the pages' checks may refuse it)
  // The steps work on the wizard's letter; the forms carry the starting
  // page's filter back to it.
  const char startFilter = page.filterLetter;
  page.filterLetter = letter;
  if (Empty(answer)) {
    result = action == kActionAddHotspare ? CreateArrayCands(page, kFormSummary) : CreateAttributesPage(page, letter);
    pageWritten = true;
  } else if (is(kAnswerOk)) {
    if (action == kActionCreateFw) {
      result = SendCreateResource(page, 'E');
      sent = true;
    } else {
      result = CreateArrayCands(page, kFormCreate);
      pageWritten = true;
    }
  } else if (is(kAnswerAuto)) {
    result = SendAutoCreate(page);
    sent = true;
  } else if (is(kAnswerCreate)) {
    if (action == kActionCreateHotspare) result = SendCreateHotspares(page);
    else if (action == kActionCreatePool) result = SendCreatePool(page);
    else result = SendCreateResource(page, letter);
    sent = true;
  } else if (is(kAnswerAdd) && action == kActionAddHotspare) {
    result = SendCreatePool(page);
    sent = true;
  } else if (is(kAnswerConfirm) && ArrayAction(action)) {
    // The answer is removed so the confirmation page does not read it as its own button.
    s.RemoveArgs("answer");
    if (page.pageId == 4) page.previousPageId = page.pageId;
    page.pageId = kConfirmPage;
    result = CArr10Confirm(page);
    pageWritten = true;
  }
  // "Cancel" and anything else: nothing is sent, the starting page is drawn.
  page.filterLetter = startFilter;
  // A creation, done or refused, shows the starting page through a
  // redirect: reloading that page then draws it again instead of creating
  // once more.
  if (sent) {
    ids.Restore();
    return RedirectAfterAction(page, goOn, result);
  }
  // Set only when an 'E' page was written without failure while the starting page's filter was
  // another letter.
  if (pageWritten && result == 0 && letter == 'E' && startFilter != 'E') page.fastWriteState = 1;
  // A written page, or an IPC status, ends the handler and keeps the shifted ids for that page.
  // Failures with a message, "Cancel" and unknown answers (result 0, no page) restore the ids and
  // leave goOn at 1, so the starting page is drawn with the messages.
  if (result >= kIpcNotSent || (pageWritten && result == 0)) {
    goOn = 0;
    return result;
  }
  ids.Restore();
  return result;
}
