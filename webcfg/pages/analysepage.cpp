// The analysis page (17): the event logger's analysis of the last 24 hours,
// one group of rows per device and one row per SRN, and the Fix of the ticked
// devices, which flags their logged errors so that the next analysis leaves
// them out. A Fix is followed by a fresh analysis, through a redirect.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/loggerpages.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kAnalysisPage = 17;
constexpr uint32_t kLoggerPage = 15;
constexpr uint32_t kFixButton = 3024;
constexpr uint32_t kYes = 3040;
constexpr uint32_t kFixQuestion = 6017;     // "Do you really want to fix these records ?"
constexpr uint32_t kFixExplanation = 6018;
constexpr uint32_t kAnalyseAlt = 3021;      // "Analyse"
constexpr uint32_t kLoggerTitle = 4060;     // "Event Logger"
constexpr uint32_t kReportWritten = 4076;
constexpr uint32_t kReportEmpty = 4077;
constexpr uint32_t kNoEntries = 4078;
constexpr uint32_t kFlagged = 4082;         // "Errors were flagged as fixed."
constexpr uint32_t kReportCode = 1;
constexpr uint32_t kTimedOut = 4070;
constexpr uint32_t kOutOfMemory = 111;
constexpr uint32_t kNoWorkingDir = 115;

// The message of a back-end status that is not the logger's answer: the
// logger did not answer (info, and the logger page offers Start), the
// back-end ran out of memory or temporary files (no message), or anything
// else (error).
uint32_t BackEndFailure(StorPages& page, uint32_t status, bool quietTempFile) {
  if (status == kTimedOut) {
    page.actionId = kLoggerDownMarker;
    page.AddMessage(kLoggerNotResponding, kMessageInfo, kClassSrn, nullptr);
    return kLoggerNotResponding;
  }
  if (status == kOutOfMemory || (quietTempFile && status == kNoWorkingDir)) return status;
  page.AddMessage(kLoggerActionFailed, kMessageError, kClassSrn, nullptr);
  return kLoggerActionFailed;
}

uint32_t CountEvents(ExtNHttp& s) {
  uint32_t n = 0;
  for (int32_t i = 0; const char* event = s.GetArg("event", i); ++i)
    if (*event != '\0') ++n;
  return n;
}

void WriteTitle(StorPages& page) {
  ExtNHttp& s = page.Stream();
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kAnalysisPage].icon, TextOf(page.Load(kAnalyseAlt)), 3, 0, 26, 26, nullptr, nullptr, nullptr, -1,
          -1, nullptr, nullptr, 0);
  s << "</td>\n    <td> <h1>" << kTitleSsa << TextOf(page.Load(kLoggerTitle)) << "</h1>\n      <h2>"
    << TextOf(page.Load(PageTable[kAnalysisPage].title)) << "</h2></td>\n  </tr>\n</table>\n</center>\n<br>\n";
}

}  // namespace

uint32_t FixSelectedEvents(StorPages& page) {
  ExtNHttp& s = page.Stream();
  page.actionId = 0;
  // Each key once, in the order ticked; the values stay in the request
  // while the set names them.
  std::unordered_set<std::string_view> list;
  std::string keys;
  for (int32_t i = 0; const char* event = s.GetArg("event", i); ++i) {
    if (*event == '\0' || !list.insert(event).second) continue;
    keys += event;
    keys += '.';
  }
  if (list.empty()) {
    page.AddMessage(kNoEventsSelected, kMessageInfo, kClassSrn, nullptr);
    return kNoEventsSelected;
  }
  keys.back() = '\0';
  IpcMessage message(REQ_LOGGER_FIX);
  message.AddParam(keys.data(), static_cast<uint32_t>(keys.size()));
  AddU32Field(message, static_cast<uint32_t>(list.size()));
  AddU32Field(message, LoggerTimeout());
  // The back-end asks the logger once per key.
  uint32_t status = AskLogger(page, message, static_cast<uint32_t>(list.size()));
  if (status >= kIpcNotSent) return status;
  if (status == 0) {
    uint32_t code = ReplyU32(message, 0);
    LoggerReplyMessage(page, code);
    if (code != kFlagged) {
      status = code;
      page.AddMessage(static_cast<int32_t>(code), kMessageError, kClassSrn, nullptr);
    }
    return status;
  }
  return BackEndFailure(page, status, false);
}

uint32_t AnalyseELog(StorPages& page) {
  ExtNHttp& s = page.Stream();
  page.pageId = kAnalysisPage;
  page.previousPageId = kLoggerPage;

  const char* action = s.GetArg("action");
  if (action != nullptr && *action != '\0') {
    page.actionId = page.ActionId(action);
    if (page.actionId == kFixButton) {
      const char* answer = s.GetArg("answer");
      if (answer == nullptr || *answer == '\0') {
        if (CountEvents(s) > 0) return Confirmation(page, kFixQuestion, kFixExplanation);
        page.AddMessage(kNoEventsSelected, kMessageInfo, kClassSrn, nullptr);
      } else if (page.Load(kYes).Equals(answer)) {
        // The fresh analysis follows through a redirect, under the fix's
        // messages.
        return RedirectAfterAction(page, FixSelectedEvents(page));
      }
    }
    page.actionId = 0;
  }

  IpcMessage message(REQ_LOGGER_ANALYSE);
  AddU32Field(message, LoggerTimeout());
  uint32_t status = AskLogger(page, message);
  if (status >= kIpcNotSent) return status;
  std::unique_ptr<uint8_t[]> report;
  if (status == 0) {
    uint32_t code = ReplyU32(message, 0);
    if (code == kReportCode) {
      report.reset(CopyReplyField(message, 1, &status));
      // The report is read as a text: it ends inside its field.
      const uint32_t size = message.ReplyParamCount() > 1 ? message.ReplyParamSize(1) : 0;
      if (report && report[size - 1] != '\0') status = 6822;
    }
    if (status == 0) {
      LoggerReplyMessage(page, code);
      if (code != kReportWritten) {
        status = code;
        const bool info = code == kReportEmpty || code == kNoEntries;
        page.AddMessage(static_cast<int32_t>(code), info ? kMessageInfo : kMessageError, kClassSrn, nullptr);
      }
    } else {
      status = BackEndFailure(page, status, true);
    }
  } else {
    status = BackEndFailure(page, status, true);
  }
  if (status != 0) {
    page.RedirectToPage(0);
    return status;
  }

  const uint32_t header = page.WritePageHeader(nullptr);
  if (header != 0) return header;
  WriteTitle(page);
  WriteAnalysisReport(page, reinterpret_cast<const char*>(report.get()), nullptr, 1);
  return 0;
}
