// The mirroring confirmation of a new RAID-10 array: the chosen components
// paired as primary and secondary, the order selects that change the
// pairing, the buttons that flash the primaries or secondaries, and the
// creation itself. Every button rebuilds the page from the submitted fields.
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "webcfg/framework/pagetable.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

// Page ids: this confirmation page, and the logical view, which a creation swaps for the resource
// list as the previous page.
constexpr uint32_t kConfirmPage = 26, kLogicalViewPage = 3, kResourceListPage = 4;
constexpr uint32_t kBadFilter = 4402;
// Button texts, matched against the submitted answer; each one selects a light mode (0, 1 or 3)
// for SendFlashSelection.
constexpr uint32_t kFlashPrimaries = 3065, kFlashSecondaries = 3066, kFlashAllOff = 3067;
// The first id of the flash messages: mode 0 gives 3706, mode 1 gives 3707 and mode 3 gives 3709.
constexpr uint32_t kFlashingMessage = 3706;

// A null answer and an empty one both count as no answer.
bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// Sends the lights of the components in their current order: 0, an IPC
// status or the failure added as a message.
uint32_t SendFlashSelection(StorPages& page, uint32_t mode) {
  CandidateSelection selection;
  // Reads the components in the order the form now holds, so the lights follow any reordering the
  // user has made.
  if (const uint32_t rc = ReadCandidateSelection(page, false, false, 0, selection); rc != 0) return rc;
  // Each serial gets a zero-filled 16-byte slot and at most 15 bytes are copied, so every slot
  // ends in a zero byte; 4 components make a 64-byte field.
  std::vector<uint8_t> serials(selection.refs.size() * 16, 0);
  for (size_t i = 0; i < selection.refs.size(); ++i)
    std::memcpy(&serials[i * 16], selection.refs[i].serial.data(), std::min<size_t>(15, selection.refs[i].serial.size()));
  // The fields go in this order: the adapter's address, the serial block, the component count,
  // then the mode.
  IpcMessage message(REQ_FLASH_DISKS);
  AddAddressFields(page, message);
  message.AddParam(serials.data(), static_cast<uint32_t>(serials.size()));
  AddU32Field(message, static_cast<uint32_t>(selection.refs.size()));
  AddU32Field(message, mode);
  const uint32_t status = AskStorBase(page, message);
  // A status from kIpcNotSent up is handed back unchanged, with no message added.
  if (status >= kIpcNotSent) return status;
  // A back-end failure becomes a request status record, is shown as an SRN error, and its code is
  // returned.
  if (status != 0) {
    const RequestStatus failure = ReplyStatus(message, status);
    page.AddSrnMessage(&failure, kMessageError, kClassString);
    return failure.Code;
  }
  page.AddMessage(static_cast<int32_t>(kFlashingMessage + mode), kMessageInfo, kClassString, nullptr);
  return 0;
}

// The page's own answer, before it is drawn.
uint32_t CArr10ConfirmAnswer(StorPages& page, uint32_t& goOn) {
  // Starts at 1 so that the page is still drawn unless an answer below ends it.
  goOn = 1;
  const char* answer = page.LastVariable("answer");
  if (Empty(answer)) return 0;
  // The answer is the button's displayed text, so each button is found by comparing the loaded
  // string for its id.
  auto is = [&](uint32_t id) { return page.Load(id).Equals(answer); };
  if (is(kAnswerCreate)) {
    page.actionId = kAnswerCreate;
    const uint32_t result = SendCreateResource(page, page.filterLetter);
    // When the back-end is not reached, the page stops with that status and no redirect.
    if (result >= kIpcNotSent) {
      goOn = 0;
      return result;
    }
    // After a creation that started from the logical view, the resource list becomes the previous
    // page instead.
    if (page.previousPageId == kLogicalViewPage) page.previousPageId = kResourceListPage;
    goOn = 0;
    page.RedirectToPage(1);
    // A successful creation gives 1, not 0, and a failure gives its code; either way goOn is 0, so
    // CArr10Confirm returns this without drawing.
    return result == 0 ? 1 : result;
  }
  if (is(kAnswerCancel)) {
    goOn = 0;
    page.actionId = kAnswerCancel;
    page.RedirectToPage(0);
    return 1;
  }
  // The flash buttons leave goOn at 1, so the page is drawn again and their result is dropped. Any
  // failure shows only as the message it added.
  if (is(kFlashPrimaries)) return SendFlashSelection(page, 0);
  if (is(kFlashSecondaries)) return SendFlashSelection(page, 1);
  if (is(kFlashAllOff)) return SendFlashSelection(page, 3);
  // An answer that matches no button is ignored, and the page is drawn as usual.
  return 0;
}

std::string OrderOption(const StorPages& page, size_t j) {
  // Option j is labelled with pair number j/2+1, plus text 3696 for even j or 3697 for odd j. For
  // example, j=0 gives "1 (…)" with 3696 and j=3 gives "2 (…)" with 3697.
  return std::to_string(j / 2 + 1) + " (" + TextOf(page.Load(j % 2 == 0 ? 3696 : 3697)) + ")";
}

}  // namespace

uint32_t CArr10Confirm(StorPages& page) {
  ExtNHttp& s = page.Stream();
  // The previous page is kept only when arriving from another page, so a redraw after one of this
  // page's own buttons keeps the earlier one.
  if (page.pageId != kConfirmPage) page.previousPageId = page.pageId;
  page.pageId = kConfirmPage;
  const char* filter = s.GetArg("filter");
  if (filter == nullptr || !IsValidFilterLetter(*filter)) {
    page.AddMessage(static_cast<int32_t>(kBadFilter), kMessageError, kClassString, nullptr);
    page.WriteMessagePage(1);
    return kBadFilter;
  }
  // Only the first character of the filter argument is used.
  page.filterLetter = *filter;
  uint32_t goOn = 1;
  const uint32_t answered = CArr10ConfirmAnswer(page, goOn);
  if (goOn == 0) return answered;

  CandidateSelection selection;
  if (const uint32_t rc = ReadCandidateSelection(page, true, true, 0, selection); rc != 0) return rc;
  const size_t count = selection.refs.size();

  std::string script = "<script language=\"JavaScript\">\n<!-- Begin to hide script contents from old browsers\n";
  script += "window.defaultStatus='" + std::string(TextOf(page.Load(PageTable[kConfirmPage].title))) + "';\n";
  script += "listInputFields  = new Array( ";
  // listInputFields holds each row's select name, and listInputIndexes holds each row's current
  // position, starting at i for row i.
  for (size_t i = 0; i < count; ++i) script += (i ? ", \"" : "\"") + selection.refs[i].Field('r') + "\"";
  script += " );\nlistInputIndexes = new Array( ";
  for (size_t i = 0; i < count; ++i) script += (i ? ", " : "") + std::to_string(i);
  script += " );\n";
  // CheckSelection swaps positions so each one stays used exactly once. With 4 rows, if row 1
  // picks 3, row 3's select becomes 1 and the indexes become [0,3,2,1].
  script +=
      "function CheckSelection( fieldName, index1 )\n"
      "  {\n"
      "  var field = document.CfgForm.elements[fieldName];\n"
      "  if ( index1 < listInputFields.length )\n"
      "    {\n"
      "    var chosen = field.selectedIndex;\n"
      "    for ( var i = 0; i < listInputFields.length; i++ )\n"
      "      {\n"
      "      if ( i == index1 ) continue;\n"
      "      var other = document.CfgForm.elements[listInputFields[i]];\n"
      "      if ( other.selectedIndex != chosen ) continue;\n"
      "      other.selectedIndex = listInputIndexes[index1];\n"
      "      listInputIndexes[i] = listInputIndexes[index1];\n"
      "      break;\n"
      "      }\n"
      "    listInputIndexes[index1] = chosen;\n"
      "    return true;\n"
      "    }\n"
      "  alert( '";
  // This alert is shown only when the row index is outside the list, and the select is then put
  // back to its stored position.
  script += TextOf(page.Load(3718));
  script +=
      "' );\n"
      "  field.selectedIndex = listInputIndexes[index1];\n"
      "  return false;\n"
      "  }\n"
      "// End the hiding here -->\n</script>\n";
  // Because a script is passed, the header skips its default status-line script; this script sets
  // window.defaultStatus itself.
  if (const uint32_t rc = page.WritePageHeader(script.c_str()); rc != 0) return rc;

  const std::string title = TextOf(page.Load(PageTable[kConfirmPage].title));
  // page.name is read up to 15 bytes, since it need not end in a NUL.
  const std::string name = ResourceNameText(page, std::string(page.name, strnlen(page.name, 15)).c_str());
  s << "<center>\n<table>\n  <tr align=center>\n<td>";
  s.Image(PageTable[kConfirmPage].icon, title.c_str(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr,
          0);
  s << "<br>\n<b>" << HtmlEscaped(name.c_str()) << "</b>\n<td><h1>" << kTitleSsa << title << "</h1><h2>"
    << TextOf(page.Load(4900)) << "</h2>" << HtmlEscaped(page.adapterSerial) << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";

  s << "<table border=0>\n  <tr align=left><td nowrap><b>" << TextOf(page.Load(3301)) << "</b></td><td nowrap>"
    << HtmlEscaped(name.c_str()) << "</td></tr>\n  <tr align=left><td nowrap><b>" << TextOf(page.Load(3400))
    << "</b></td><td nowrap>" << selection.components << "</td></tr>\n  <tr><td colspan=2><hr></td></tr>\n</table>\n<p>\n"
    << TextOf(page.Load(3702)) << "\n<p><b>" << TextOf(page.Load(3703)) << "</b><p>\n";

  const bool locations = selection.locations;
  s << "<table border=0>\n  <tr><td align=left><b>" << TextOf(page.Load(3704)) << "</b></td><td align=right><b>"
    << TextOf(page.Load(3705)) << "</b></td></tr>\n  <tr><td colspan=2>\n<table border=1>\n<tr align=center>\n";
  auto head = [&]() {
    s << "<td><b>" << TextOf(page.Load(3695)) << "</b></td><td><b>" << TextOf(page.Load(4203)) << "</b></td>";
    if (locations) s << "<td><b>" << TextOf(page.Load(3701)) << "</b></td>";
  };
  head();
  // The middle cell spans the heading row plus one row per pair: 4 components give a rowspan of 3.
  s << "<td valign=middle rowspan=" << count / 2 + 1 << " nowrap><b><font color=red>" << TextOf(page.Load(6418))
    << "</font></b></td>";
  head();
  // The hidden name and component count go back with the form, so every button can rebuild the
  // page from the submitted fields.
  s.Hidden("newarn", HtmlEscaped(std::string(page.name, strnlen(page.name, 15)).c_str()).c_str());
  s.HiddenULong("numacomp", selection.components);

  for (size_t i = 0; i < count; ++i) {
    const CandidateRef& ref = selection.refs[i];
    // An even index opens a new row, so components 0 and 1 form the first pair, in the left and
    // right columns.
    if (i % 2 == 0) s << "</tr>\n<tr align=center>";
    s << "<td>";
    s.HiddenULong(ref.Field('p').c_str(), ref.pool);
    const std::string field = ref.Field('r');
    // Each select tells CheckSelection its row index, which is the same index the script's arrays
    // use.
    s << "<select size=1 name=" << HtmlEscaped(field.c_str()) << " onChange=\"return CheckSelection( '"
      << HtmlEscaped(field.c_str()) << "', " << i << " );\">\n";
    // Every select lists all positions, with its own row's position preselected.
    for (size_t j = 0; j < count; ++j) s << "<option" << (j == i ? " selected" : "") << ">" << OrderOption(page, j) << "\n";
    s << "</select></td>\n<td nowrap>"
      << HtmlEscaped(ResourceSerialText(page, ref.serial.substr(0, 15).c_str()));
    // One cArrCandSN field is written per component, in the order of the rows.
    s.Hidden("cArrCandSN", HtmlEscaped(ref.Value().c_str()).c_str());
    s << "</td>\n";
    if (locations) {
      s << "<td nowrap>" << HtmlEscaped(ref.location.c_str());
      // A location field is added only when the component has a location.
      if (!ref.location.empty()) s.Hidden(ref.Field('l').c_str(), HtmlEscaped(ref.location.c_str()).c_str());
      s << "</td>\n";
    }
  }
  s << "</tr>\n</table>\n</td></tr>\n</table>\n";
  CopyAttributeFields(page);
  return 0;
}
