// The adapter view's actions: switching the primary adapter of a pair, the
// two diagnostics, the asynchronous health check, formatting the fast-write
// cache, resetting its battery count, switching every identify light off,
// and the configuration dump. Each is one back-end request whose outcome
// becomes the page's messages; the consequential ones are confirmed first,
// and those that change the adapter end with a redirect to the view.
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/adapterview.h"
#include "webcfg/pages/loggerpages.h"
#include "webcfg/pages/pages.h"

namespace {

enum : uint32_t {
  kRefresh = 3001,
  kSwitchPrimary = 3002,
  kConcurrentDiagnostics = 3025,
  kNonConcurrentDiagnostics = 3026,
  kDumpCfg = 3027,
  kYes = 3040,
  kHealthCheck = 3055,
  kFormatCache = 3056,
  kResetBattery = 3057,
  kFlashAllOff = 3067,
  kViewCfg = 3068,
};

constexpr uint32_t kUnavailable = 5014;       // "Unavailable action."
constexpr uint32_t kActionFailed = 4072;      // "Failed to process action."
constexpr uint32_t kSwitchFailed = 4152;      // "Failed to switch adapter primary."
constexpr uint32_t kConcurrentDone = 4154;
constexpr uint32_t kNonConcurrentDone = 4155;
constexpr uint32_t kHealthCheckDone = 4156;
constexpr uint32_t kHealthCheckFailed = 6510;
constexpr uint32_t kNoCacheMessage = 6821;    // "Invalid action, it does not support cache."
constexpr uint32_t kUnsynchronised = 6820;
constexpr uint32_t kFormatFailed = 6800;
constexpr uint32_t kBatteryFailed = 6801;
constexpr uint32_t kStillFlashing = 7001;
constexpr uint32_t kFlashedOff = 4622;
constexpr uint32_t kNoCache = 10002;          // the adapter has no fast-write cache
constexpr uint32_t kCacheResult = 5;          // a library failure with the adapter's result in Detail
constexpr uint16_t kCacheHoldsData = 0xFFFD;  // that result: data not yet written to its resource
constexpr uint32_t kLoggerNoAnswer = 4070, kNoWorkDirectory = 115;
// The logger's analysis answers the concurrent diagnostics meet.
constexpr uint32_t kReportWritten = 4076, kReportEmpty = 4077, kNoEntriesForPeriod = 4078, kLogEmpty = 4084;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// Sends one request with the adapter's address; the status, and the reply's
// failure record when it is not 0.
uint32_t SendAdapterRequest(StorPages& page, IpcMessage& message, RequestStatus& failure) {
  AddAddressFields(page, message);
  const uint32_t status = AskStorBase(page, message);
  failure = ReplyStatus(message, status);
  return status;
}

// A request whose outcome is one message: `done` (information) on success,
// `failed` on failure, with the reply's status when `withStatus`.
uint32_t RunWithMessages(StorPages& page, uint32_t code, uint32_t done, uint32_t failed, bool withStatus) {
  IpcMessage message(code);
  RequestStatus failure;
  const uint32_t status = SendAdapterRequest(page, message, failure);
  if (status >= kIpcNotSent) return status;
  if (status == 0) page.AddMessage(static_cast<int32_t>(done), kMessageInfo, kClassSrn, nullptr);
  else if (withStatus) page.AddSrnStatusMessage(&failure, failed, kMessageError, kClassSrn);
  else page.AddMessage(static_cast<int32_t>(failed), kMessageError, kClassSrn, nullptr);
  return status;
}

// The cache requests say nothing when they succeed; a failure is shown by its
// own message with the reply's Detail and Extra: no cache, unsynchronised data
// (for the format), anything else.
uint32_t RunCacheRequest(StorPages& page, uint32_t code, uint32_t failed) {
  IpcMessage message(code);
  RequestStatus failure;
  const uint32_t status = SendAdapterRequest(page, message, failure);
  if (status == 0 || status >= kIpcNotSent) return status;
  const bool unsynchronised = code == REQ_FORMAT_CACHE && failure.Code == kCacheResult &&
                              (failure.Detail & 0xFFFF) == kCacheHoldsData;
  failure.Code = failure.Code == kNoCache ? kNoCacheMessage : unsynchronised ? kUnsynchronised : failed;
  page.AddSrnMessage(&failure, kMessageError, kClassSrn);
  return status;
}

}  // namespace

uint32_t RequestSwitchPrimary(StorPages& page) {
  IpcMessage message(REQ_SWITCH_PRIMARY);
  AddU32Field(message, page.address.nodeNumber);
  const uint32_t status = AskStorBase(page, message);
  if (status != 0 && status < kIpcNotSent) {
    const RequestStatus failure = ReplyStatus(message, status);
    page.AddSrnStatusMessage(&failure, kSwitchFailed, kMessageError, kClassSrn);
  }
  return status;
}

uint32_t RequestNonConcurrentDiagnostics(StorPages& page) {
  return RunWithMessages(page, REQ_NONCONCURRENT_DIAG, kNonConcurrentDone, kActionFailed, true);
}

uint32_t RequestConcurrentDiagnostics(StorPages& page, uint32_t& goOn) {
  IpcMessage message(REQ_CONCURRENT_DIAG);
  AddAddressFields(page, message);
  AddU32Field(message, LoggerTimeout());
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  // Field 0 is always the outcome record: the back-end's status and the
  // event logger's answer to the analysis.
  RequestStatus outcome = ReplyStatus(message, status);
  if (outcome.Code != 0) {
    const uint32_t id = outcome.Code == kLoggerNoAnswer || outcome.Code == kNoWorkDirectory ||
                                outcome.Code == kReqNoMemory
                            ? outcome.Code
                            : kActionFailed;
    page.AddSrnStatusMessage(&outcome, id, kMessageError, kClassSrn);
    return outcome.Code;
  }
  // The logger's answer to the analysis it ran, as its message.
  uint32_t id = outcome.Detail;
  LoggerReplyMessage(page, id);
  if (id == kReportWritten) {
    // This adapter's devices of the report, when it names any, are the
    // answer, under the diagnostics' own title and header. The report comes
    // word by word, as long as its field.
    const std::vector<uint8_t> field = ReplyField(message, 1);
    const std::string report = ReportFromWords(reinterpret_cast<const char*>(field.data()), field.size());
    if (!ReadAnalysisReport(report.c_str(), page.adapterSerial).empty()) {
      goOn = 0;
      WriteAnalysisReport(page, report.c_str(), page.adapterSerial, 0);
      return 0;
    }
    id = kConcurrentDone;
  }
  if (id == kConcurrentDone || id == kReportEmpty || id == kNoEntriesForPeriod || id == kLogEmpty) {
    page.AddMessage(static_cast<int32_t>(kConcurrentDone), kMessageInfo, kClassSrn, nullptr);
    return 0;
  }
  page.AddMessage(static_cast<int32_t>(id), kMessageError, kClassSrn, nullptr);
  return id;
}

uint32_t RequestAsyncHealthCheck(StorPages& page) {
  return RunWithMessages(page, REQ_HEALTH_CHECK, kHealthCheckDone, kHealthCheckFailed, true);
}

uint32_t RequestFormatCache(StorPages& page) { return RunCacheRequest(page, REQ_FORMAT_CACHE, kFormatFailed); }

uint32_t RequestBatteryReset(StorPages& page) { return RunCacheRequest(page, REQ_RESET_BATTERY, kBatteryFailed); }

uint32_t RequestFlashAllOff(StorPages& page) {
  return RunWithMessages(page, REQ_FLASH_ALL_OFF, kFlashedOff, kStillFlashing, false);
}

uint32_t AdapterViewActions(StorPages& page, uint32_t& goOn) {
  goOn = 1;
  ExtNHttp& s = page.Stream();
  const char* action = s.GetArg("action");
  if (Empty(action)) return 0;
  page.actionId = page.ActionId(action);
  uint32_t result = 0;
  switch (page.actionId) {
    case kRefresh: break;
    case kSwitchPrimary:
    case kConcurrentDiagnostics:
    case kNonConcurrentDiagnostics: {
      const char* answer = s.GetArg("answer");
      if (Empty(answer)) {
        goOn = 0;
        const uint32_t question = page.actionId == kSwitchPrimary ? 6010
                                  : page.actionId == kConcurrentDiagnostics ? 6019
                                                                            : 6021;
        return Confirmation(page, question, question + 1);
      }
      if (!page.Load(kYes).Equals(answer)) break;
      if (page.actionId == kSwitchPrimary) {
        result = RequestSwitchPrimary(page);
        if (result == 0) {
          // The other adapter leads now: back to the adapter list.
          goOn = 0;
          page.RedirectToPage(1);
          result = 1;
        }
      } else if (page.actionId == kConcurrentDiagnostics) {
        result = RequestConcurrentDiagnostics(page, goOn);
      } else {
        result = RequestNonConcurrentDiagnostics(page);
      }
      // Done or refused, the view comes back through a redirect, unless the
      // action already answered (the adapter list, the diagnostics' report,
      // which is the answer of this request itself).
      if (goOn == 1) result = RedirectAfterAction(page, goOn, result);
      break;
    }
    case kDumpCfg:
    case kViewCfg:
      result = DumpAdpCfg(page, page.actionId == kViewCfg ? 1 : 0);
      if (result == 0) {
        goOn = 0;
        return 0;
      }
      // The view follows with the messages; the page it is is the adapter
      // view again.
      page.pageId = page.previousPageId;
      page.previousPageId = 0;
      break;
    // They change the adapter: done or refused, the view comes back through
    // a redirect, so that a reload does not send them again.
    case kHealthCheck: result = RedirectAfterAction(page, goOn, RequestAsyncHealthCheck(page)); break;
    case kFormatCache: result = RedirectAfterAction(page, goOn, RequestFormatCache(page)); break;
    case kResetBattery: result = RedirectAfterAction(page, goOn, RequestBatteryReset(page)); break;
    case kFlashAllOff: result = RedirectAfterAction(page, goOn, RequestFlashAllOff(page)); break;
    default: page.AddMessage(static_cast<int32_t>(kUnavailable), kMessageWarning, kClassString, nullptr); break;
  }
  page.actionId = 0;
  return result;
}
