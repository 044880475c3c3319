// The log view page (16): the event log as the logger renders it in text,
// in a preformatted block. The text reads as the logger wrote it; what it
// holds (serials and texts of logged events, which anyone who can post an
// event chooses) is escaped, so markup in it is shown, never run.
#include <cstring>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/loggerpages.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kViewPage = 16;
constexpr uint32_t kLoggerPage = 15;
constexpr uint32_t kViewAlt = 3022;      // "View"
constexpr uint32_t kViewWritten = 4080;
constexpr uint32_t kViewEmpty = 4081;
constexpr uint32_t kTimedOut = 4070;
constexpr uint32_t kOutOfMemory = 111;
constexpr uint32_t kNoWorkingDir = 115;

}  // namespace

uint32_t ViewELog(StorPages& page) {
  ExtNHttp& s = page.Stream();
  page.pageId = kViewPage;
  page.previousPageId = kLoggerPage;

  IpcMessage message(REQ_LOGGER_VIEW);
  AddU32Field(message, LoggerTimeout());
  const uint32_t status = AskLogger(page, message);
  if (status >= kIpcNotSent) return status;
  uint32_t result = 0;
  if (status == 0) {
    uint32_t code = ReplyU32(message, 0);
    LoggerReplyMessage(page, code);
    if (code != kViewWritten) {
      result = code;
      page.AddMessage(static_cast<int32_t>(code), code == kViewEmpty ? kMessageInfo : kMessageError, kClassSrn,
                      nullptr);
    }
  } else if (status == kTimedOut) {
    page.actionId = kLoggerDownMarker;
    result = kLoggerNotResponding;
    page.AddMessage(kLoggerNotResponding, kMessageInfo, kClassSrn, nullptr);
  } else if (status == kOutOfMemory || status == kNoWorkingDir) {
    result = status;
  } else {
    result = kLoggerActionFailed;
    page.AddMessage(kLoggerActionFailed, kMessageError, kClassSrn, nullptr);
  }
  if (result != 0) return result;

  const uint32_t header = page.WritePageHeader(nullptr);
  if (header != 0) return header;
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kViewPage].icon, TextOf(page.Load(kViewAlt)), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1,
          nullptr, nullptr, 0);
  s << "</td>\n    <td> <h1>" << kTitleSsa << TextOf(page.Load(PageTable[kLoggerPage].title)) << "</h1>\n      <h2>"
    << TextOf(page.Load(PageTable[kViewPage].title)) << "</h2></td>\n  </tr>\n</table>\n</center>\n<br>\n";
  s << "<pre>\n";
  const uint32_t size = message.ReplyParamCount() > 1 ? message.ReplyParamSize(1) : 0;
  if (size > 0) {
    // The text as far as the field goes, or to a NUL that ends it sooner.
    const auto* text = static_cast<const char*>(message.ReplyParam(1));
    s << HtmlEscaped(std::string(text, strnlen(text, size)).c_str()) << "\n";
  }
  s << "</pre>\n";
  return 0;
}
