// The attach page: the administrator picks the disk number under which a
// disk or resource is attached to the host. Its buttons come back to the
// view that showed it, which then attaches.
#include <cstdio>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/resourceops.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr uint32_t kTitle = 4950;           // "Attach"
constexpr uint32_t kNoNumber = 4970;        // "Failed to get a valid default resource number."
constexpr uint32_t kBootRecordFound = 4647;

}  // namespace

uint32_t AttachPg(StorPages& page) {
  ExtNHttp& s = page.Stream();
  ShiftPageIds(page, kAttachPage);

  IpcMessage message(REQ_NEXT_DISK_NUMBER);
  AddAddressFields(page, message);
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  if (status != 0 || message.ReplyParamCount() < 1 || message.ReplyParamSize(0) < 4) {
    // The view that asked is drawn again with the message.
    const RequestStatus failure = status != 0 ? ReplyStatus(message, status) : StatusOf(6822);
    page.AddSrnStatusMessage(&failure, kNoNumber, kMessageError, kClassSrn);
    return failure.Code;
  }
  const uint32_t next = plat::LoadLE32(static_cast<const uint8_t*>(message.ReplyParam(0)));
  if (s.GetArg("mbr") != nullptr) {
    page.AddMessage(static_cast<int32_t>(kBootRecordFound), kMessageInfo, kClassSrn, nullptr);
    page.resourceFlags |= 1;
  }
  if (const uint32_t header = page.WritePageHeader(nullptr); header != 0) return header;

  const ResString title = page.Load(kTitle);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kAttachPage].icon, title.Text(), 3, 0, 40, 175, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "<br>\n      <b>";
  if (page.previousPageId == kArrayViewPage) s << HtmlEscaped(ResourceNameText(page, page.name));
  else s << HtmlEscaped(ResourceSerialText(page, page.diskSerial));
  s << "</b></td>\n    <td><h1>" << kTitleSsa << title.Text() << "</h1>\n      " << HtmlEscaped(page.adapterSerial)
    << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";

  char number[16];
  std::snprintf(number, sizeof number, "%.2X", next);
  s << "<table align=center>\n  <tr>\n    <td><b>" << page.Load(4960).Text() << "</b></td>\n    <td>";
  s.TextInput("diskNum", number, 2, 2, nullptr);
  s << page.Load(3309).Text() << "</td>\n  </tr>\n</table>\n";

  if (page.returnPage == kEnclosureViewPage)
    if (const char* elid = s.GetArg("elid")) s.Hidden("elid", HtmlEscaped(elid).c_str());
  s.Hidden("action", page.Load(page.actionId).Text());
  if (QueryIsOne(page, "fw")) s.Hidden("fw", "1");
  if (const char* covered = s.GetArg("fwpr")) s.Hidden("fwpr", HtmlEscaped(covered).c_str());
  if (page.resourceFlags & 1) s.Hidden("mbr", "1");
  return 0;
}
