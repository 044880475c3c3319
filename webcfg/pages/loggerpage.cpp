// The event logger page (15): whether the logger answers and its version,
// with a button that opens the level check for it; Stop, Start and Clear;
// the ways to the analysis, the view and the control file; and the wait
// budget of every logger request ("timeOut").
#include <cstring>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/loggerpages.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kLoggerPage = 15;
// Button ids, compared in EventLoggerActions against the id of the submitted "action" argument.
constexpr uint32_t kRefreshButton = 3001;
constexpr uint32_t kStopButton = 3018;
constexpr uint32_t kStartButton = 3019;
constexpr uint32_t kClearButton = 3020;
constexpr uint32_t kAnalyseButton = 3021;
constexpr uint32_t kViewButton = 3022;
constexpr uint32_t kCtrlFileButton = 3023;
constexpr uint32_t kIconAlt = 3017;        // "Event Logger"
constexpr uint32_t kCheckVersion = 3328;   // "Check ELog Version"
constexpr uint32_t kTimeoutHint = 4061;
constexpr uint32_t kTimeoutLabel = 4062;   // "Timeout"
constexpr uint32_t kClearFailed = 4073;    // "Failed to clear SSA Event Log."
constexpr uint32_t kInvalidAction = 5017;
constexpr uint32_t kNotInstalled = 6802;
constexpr uint32_t kAccessDenied = 6803;
constexpr uint32_t kStartFailed = 6804;
constexpr uint32_t kTimedOut = 4070;
constexpr uint32_t kDone = 13;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorNoService = 1060;

// Each logger request carries the current wait budget, and AskLogger derives its reply wait from
// the same LoggerTimeout, so the back-end and the page wait on one value.
void AddBudget(IpcMessage& message) { AddU32Field(message, LoggerTimeout()); }

// The button that opens the level check of the logger's version in a window
// of its own.
void WriteVersionCheck(StorPages& page, const char* version) {
  ExtNHttp& s = page.Stream();
  ResString base;
  GetLevelCheckUrl(base);
  std::string url = std::string("http://") + TextOf(base) + "?ELVersion=";
  AppendLinkValue(url, (std::string("v") + version).c_str());
  url += "&OS=NT4";
  ResString script;
  ExtNHttp::MakeWindowOpenScript(script, url.c_str(), "ELoggerVersionCheck", "410", "400");
  s << "<center>\n<table bgcolor=lightgrey border=1 cellpadding=0 cellspacing=0>\n  <tr>\n    <td>";
  s.SubmitButtonOnClick(nullptr, TextOf(page.Load(kCheckVersion)), kClickScriptFalse, script.Text());
  // The row is closed but the table and center stay open; EventLogger's following
  // "</table></center>" closes them.
  s << "</td></tr>\n";
}

}  // namespace

uint32_t QueryLoggerStatus(StorPages& page, char version[5]) {
  IpcMessage message(REQ_LOGGER_STATUS);
  AddBudget(message);
  uint32_t status = AskLogger(page, message);
  // At kIpcNotSent and above the back-end was not reached: the status goes back unchanged and
  // version is not touched.
  if (status >= kIpcNotSent) return status;
  std::memset(version, 0, 5);
  // The version is copied whenever the first reply parameter has at least 4 bytes, even for a
  // failed status; otherwise it stays all zeros.
  if (message.ReplyParamCount() > 0 && message.ReplyParamSize(0) >= 4)
    std::memcpy(version, message.ReplyParam(0), 4);
  if (status == 0) return 0;
  // A timed-out query marks the logger down, drops the version and returns kLoggerNotResponding,
  // for which EventLogger still draws the page; any other failure returns kLoggerActionFailed and
  // no page.
  if (status == kTimedOut) {
    page.actionId = kLoggerDownMarker;
    std::memset(version, 0, 5);
    page.AddMessage(kLoggerNotResponding, kMessageInfo, kClassSrn, nullptr);
    return kLoggerNotResponding;
  }
  page.AddMessage(kLoggerActionFailed, kMessageError, kClassSrn, nullptr);
  return kLoggerActionFailed;
}

uint32_t StopEventLoggerRequest(StorPages& page) {
  IpcMessage message(REQ_LOGGER_STOP);
  AddBudget(message);
  const uint32_t status = AskLogger(page, message);
  // The logger stops without a reply, so the back-end's wait runs out.
  return status == kTimedOut ? kLoggerNotResponding : status;
}

uint32_t StartEventLoggerRequest(StorPages& page) {
  IpcMessage message(REQ_LOGGER_START);
  AddBudget(message);
  uint32_t status = AskLogger(page, message);
  // Success and back-end failures return unchanged; any other status is a logger error turned into
  // a warning message id.
  if (status >= kIpcNotSent || status == 0) return status;
  status = status == kErrorAccessDenied ? kAccessDenied : status == kErrorNoService ? kNotInstalled : kStartFailed;
  page.AddMessage(static_cast<int32_t>(status), kMessageWarning, kClassSrn, nullptr);
  return status;
}

uint32_t ClearEventLogRequest(StorPages& page, uint32_t& code) {
  IpcMessage message(REQ_LOGGER_CLEAR);
  AddBudget(message);
  const uint32_t status = AskLogger(page, message);
  if (status >= kIpcNotSent) return status;
  // code is read only on success; the return is the request status alone, so a reply code other
  // than kDone still returns 0 with the warning added.
  if (status == 0) code = ReplyU32(message, 0);
  if (status != 0 || code != kDone) page.AddMessage(kClearFailed, kMessageWarning, kClassSrn, nullptr);
  return status;
}

uint32_t EventLoggerActions(StorPages& page, int32_t& goOn) {
  ExtNHttp& s = page.Stream();
  // goOn stays 1 when EventLogger should draw page 15; actions that wrote or redirected the
  // response set it to 0.
  goOn = 1;
  uint32_t result = 0;
  const char* action = s.GetArg("action");
  if (action == nullptr || *action == '\0') return 0;
  page.actionId = page.ActionId(action);

  // The entered budget is saved before the action runs, so the action's own request already waits
  // with it; Refresh, Start and unknown actions return this save's status.
  result = SaveTimeoutEntry(page, s.GetArg("timeOut"));

  switch (page.actionId) {
    case kRefreshButton: break;
    case kStopButton:
      result = StopEventLoggerRequest(page);
      // After a stop, or a stop whose reply timed out, the marker makes EventLogger skip the
      // status query.
      if (result == 0 || result == kLoggerNotResponding) page.actionId = kLoggerDownMarker;
      break;
    case kStartButton: StartEventLoggerRequest(page); break;
    case kClearButton: {
      // The browser asked first; the page then comes back through a
      // redirect, so that a reload does not empty the log again.
      uint32_t code = 0;
      goOn = 0;
      return RedirectAfterAction(page, ClearEventLogRequest(page, code));
    }
    case kAnalyseButton:
      goOn = 0;
      result = AnalyseELog(page);
      // The analysis page redirects by itself after a failure it reported;
      // when the back-end was not reached nothing was written yet.
      if (result >= kIpcNotSent) {
        page.previousPageId = kLoggerPage;
        page.RedirectToPage(0);
      }
      break;
    case kViewButton:
      result = ViewELog(page);
      // A logger that does not answer brings back page 15 with its message; other failures
      // redirect to page 0, and on success EventLogger stops without drawing page 15.
      if (result == kLoggerNotResponding) {
        page.pageId = kLoggerPage;
      } else {
        goOn = 0;
        if (result != 0) page.RedirectToPage(0);
      }
      break;
    case kCtrlFileButton:
      result = ELogModifyCtrlFile(page);
      // Only a successful control-file action stops EventLogger; on failure page 15 is drawn
      // instead.
      if (result == 0) goOn = 0;
      else page.pageId = kLoggerPage;
      break;
    default: page.AddMessage(kInvalidAction, kMessageError, kClassString, nullptr); break;
  }
  return result;
}

uint32_t EventLogger(StorPages& page) {
  ExtNHttp& s = page.Stream();
  page.pageId = kLoggerPage;
  page.previousPageId = 0;
  int32_t goOn = 1;
  uint32_t status = EventLoggerActions(page, goOn);
  if (goOn == 0) return status;

  char version[5] = {};
  // With the marker set the query is skipped and status keeps the action's result, 0 or
  // kLoggerNotResponding after a stop, while version stays all zeros.
  if (page.actionId != kLoggerDownMarker) status = QueryLoggerStatus(page, version);
  if (status != 0 && status != kLoggerNotResponding) return status;
  const bool haveVersion = status == 0 && (version[0] || version[1] || version[2] || version[3]);
  // A version whose second character is not '.' is shown as four spaces: "1.23" stays, "1234"
  // becomes "    ".
  if (haveVersion && version[1] != '.') std::memcpy(version, "    ", 4);

  const uint32_t header = page.WritePageHeader(nullptr);
  // When the header fails the page is not written; the browser is sent to page 0 and the header's
  // status returned.
  if (header != 0) {
    page.RedirectToPage(0);
    return header;
  }
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kLoggerPage].icon, TextOf(page.Load(kIconAlt)), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1,
          nullptr, nullptr, 0);
  s << "</td>\n    <td> <h1>" << kTitleSsa << TextOf(page.Load(PageTable[kLoggerPage].title)) << "</h1>";
  if (haveVersion) {
    s << "<b>v" << HtmlEscaped(version) << "</b></td>\n  </tr>\n</table>\n</center>\n<br>\n";
    WriteVersionCheck(page, version);
  }
  s << "</table>\n</center>\n<br>\n" << TextOf(page.Load(kTimeoutHint)) << "\n<br><br><br>\n<b>"
    << TextOf(page.Load(kTimeoutLabel)) << "</b> ";
  // The field's name matches the "timeOut" argument that SaveTimeoutEntry reads on the next
  // submit.
  s.TextInput("timeOut", std::to_string(static_cast<int32_t>(LoggerTimeout())).c_str(), 4, 6, nullptr);
  s << "sec.<br>\n";
  return 0;
}
