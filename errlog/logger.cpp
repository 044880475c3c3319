#include "logger.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "alerts.h"
#include "analysis.h"
#include "enclosure_map.h"
#include "logfile.h"
#include "logger_io.h"
#include "logrecord.h"
#include "nls.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "linkcheck.h"
#include "snmp.h"
#include "ssalibrary/inject.h"
#include "view.h"

LoggerConfig g_Config;

namespace {

const char kDefaultControlFile[] = "evnctrlf.txt";
const char kInvalidSerial[] = "Invalid S/N !  ";

std::string g_controlFile;     // as named
std::string g_controlPath;     // resolved: the only file a reload may read
uint64_t g_nextHourly = 0;     // seconds of run time
std::atomic<bool> g_stop{false};
LogRecord g_record;            // reused from event to event

// The logger reads its own replies back from the queue. A reply to a
// function type it does not know keeps that type, so it would be read as a
// new request and answered again, for ever: the replies it put are
// remembered and skipped when they come back.
struct EchoKey {
  int32_t type;
  uint32_t id;
};
EchoKey g_echoes[16];
size_t g_echoNext = 0, g_echoCount = 0;

bool IsOwnEcho(int32_t type, uint32_t id, int32_t code) {
  if (code != 4) return false;
  for (size_t i = 0; i < g_echoCount; ++i) {
    if (g_echoes[i].type == type && g_echoes[i].id == id) {
      g_echoes[i] = g_echoes[--g_echoCount];  // seen once: forget it
      if (g_echoNext > g_echoCount) g_echoNext = g_echoCount;
      return true;
    }
  }
  return false;
}

void RememberEcho(int32_t type, uint32_t id) {
  if (g_echoCount < 16) {
    g_echoes[g_echoCount++] = {type, id};
  } else {
    g_echoes[g_echoNext] = {type, id};
    g_echoNext = (g_echoNext + 1) % 16;
  }
}

[[noreturn]] void DefaultExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
void (*g_exitHook)(int) = nullptr;
void (*g_endReport)(int32_t) = nullptr;
int32_t g_endError = 0;  // why ExitLogger ends the logger; 0: it was asked to

// The logger ends itself on an error: remembered for the end report.
void EndOnError(int32_t error) { g_endError = error ? error : 1; }

constexpr uint32_t kSyncBoxStyle = plat::MB_SERVICE_NOTIFICATION | plat::MB_SETFOREGROUND | plat::MB_ICONERROR;

void SyncBox(const std::string& text) {
  plat::MessageBeep(plat::MB_ICONERROR);
  plat::MessageBox(text, Msg(MSG_Caption), kSyncBoxStyle);
}

uint32_t Now() { return static_cast<uint32_t>(plat::Time()); }

// A name in a request must end inside its field.
bool FieldName(const uint8_t* item, uint32_t from, std::string& name) {
  const char* p = reinterpret_cast<const char*>(item + from);
  size_t room = kItemDeliveredBytes - from;
  size_t n = strnlen(p, room);
  if (n == room) return false;
  name.assign(p, n);
  return true;
}

void LogEvent(const uint8_t* ev) {
  LogRecord& r = g_record;
  std::memset(r.b, 0, sizeof r.b);
  r.b[kRecKind] = 'C';
  plat::StoreLE32(r.b + kRecTime, Now());
  const uint8_t deviceKind = ev[kEvDeviceKind];
  if (ValidateSerial(ev + kEvSerial, deviceKind))
    std::memcpy(r.b + kRecSerial, ev + kEvSerial, kSerialLength);
  else
    std::memcpy(r.b + kRecSerial, kInvalidSerial, kSerialLength);
  r.b[kRecType] = ev[kEvType];
  r.b[kRecQualifier] = ev[kEvQualifier];
  // The event says how long its data is; the record holds 36 bytes of it.
  uint32_t length = plat::LoadLE32(ev + kEvDataLength);
  if (length > kRecDataMax) length = kRecDataMax;
  std::memcpy(r.b + kRecData, ev + kEvData, length);
  r.b[kRecDeviceKind] = deviceKind;
  // An enclosure status change is logged as the faults of its enclosures.
  const int enclosureRecords = HandleEnclosureEvent(r, g_Config.alertFlags);
  if (enclosureRecords == 0) {
    if (deviceKind == kDeviceDisk)
      LookupEnclosureSlot(r.Serial(), reinterpret_cast<char*>(r.b + kRecEnclosureId), &r.b[kRecSlot]);
    ReportAppend(LOG_Append(kLogRecordSize, r.b), r.Time());
  }
  RecordPfaEvent(r);
  // Each of those faults had its own alert (or word to the adapter); the
  // event itself is in no record, so an alert of its own would name an SRN
  // that neither the log nor its analysis shows.
  if (enclosureRecords != 0) return;
  const uint8_t type = r.Type();
  static const std::vector<PopupPattern> kNone;
  const auto& patterns = type >= 1 && type <= kEventTypeCount ? g_Config.popups[type - 1] : kNone;
  unsigned level = 0;
  if (g_Config.alertFlags & (kAlertCommand | kAlertSnmp | kAlertReserved)) {
    if (!AnalyseEvent(r, g_Config.alertFlags) && MatchPopupFilter(type, r.Data(), deviceKind, patterns, &level))
      RaiseAlert(r, "WRN", level, g_Config.alertFlags);
  } else if (MatchPopupFilter(type, r.Data(), deviceKind, patterns, &level)) {
    NotifyReportingAdapter(ev);
  }
}

void LogLostMarker() {
  LogRecord lost;
  lost.b[kRecKind] = 'L';
  plat::StoreLE32(lost.b + kRecTime, Now());
  ReportAppend(LOG_Append(kLogRecordSize, lost.b), lost.Time());
}

// Answers one request; kItemExit when the logger must end.
ItemOutcome HandleRequest(uint8_t* item) {
  uint8_t rec[kLoggerRequestSize] = {};
  std::memcpy(rec, item, kItemDeliveredBytes);
  const int32_t fn = static_cast<int32_t>(plat::LoadLE32(rec));
  auto reply = [&](int32_t replyType, LogResult r) {
    plat::StoreLE32(rec, static_cast<uint32_t>(replyType));
    ReplyToRequest(rec, r);
  };
  std::string name;
  switch (fn) {
    case kFnStop:
      return kItemExit;
    case kFnRunning:
      plat::StoreLE32(rec, kFnRunningReply);
      std::memcpy(rec + kReqData, kLoggerVersion, 4);
      IPN_Reply(kProxyNode, rec);
      return kItemContinue;
    case kFnAnalyse: {
      AnalysisRequest req;
      req.type = static_cast<int32_t>(plat::LoadLE32(rec + kAnaType));
      req.refTime = plat::LoadLE32(rec + kAnaTime);
      req.hours = static_cast<int32_t>(plat::LoadLE32(rec + kAnaHours));
      if (!FieldName(rec, kAnaFile, req.reportFile)) {
        reply(kFnAnalyseReply, LogError(LOGERROR_BadRequest));
        return kItemContinue;
      }
      reply(kFnAnalyseReply, AnalyseLog(req));
      return kItemContinue;
    }
    case kFnView: {
      ViewRequest req;
      req.bound = plat::LoadLE32(rec + kViewTime);
      req.direction = static_cast<int32_t>(plat::LoadLE32(rec + kViewDirection));
      if (!FieldName(rec, kViewFile, req.outputFile)) {
        reply(kFnViewReply, LogError(LOGERROR_BadRequest));
        return kItemContinue;
      }
      reply(kFnViewReply, ViewLog(req));
      return kItemContinue;
    }
    case kFnFix:
      reply(kFnFixReply, MarkDeviceFixed(reinterpret_cast<const char*>(rec + kFixSerial)));
      return kItemContinue;
    case kFnReload: {
      LogResult r = FieldName(rec, kReloadFile, name) ? ReloadControlFile(name, g_Config, g_controlPath)
                                                      : LogError(LOGERROR_BadRequest);
      reply(kFnReloadReply, r);
      if (!(r.cls && r.code == LOGERROR_ReloadNoLog)) return kItemContinue;
      EndOnError(r.code);
      return kItemExit;
    }
    case kFnClear:
      reply(kFnClearReply, LOG_Clear());
      return kItemContinue;
    case kFnLinkCheck:
      // Started unless a check runs already; either way the answer is
      // success.
      StartLinkCheckThread();
      reply(kFnLinkCheckReply, LogOk());
      return kItemContinue;
    default:
      if (static_cast<uint32_t>(fn) >= 15) {
        const uint32_t id = plat::LoadLE32(rec + kReqId);
        if (IsOwnEcho(fn, id, static_cast<int32_t>(plat::LoadLE32(rec + kReqData)))) return kItemContinue;
        RememberEcho(fn, id);
        reply(fn, LogOk());
      }
      return kItemContinue;  // replies, the logger's own among them
  }
}

}  // namespace

std::string LoggerControlFile() { return g_controlFile; }

void SetLoggerExitHook(void (*hook)(int)) { g_exitHook = hook; }
void SetLoggerEndReport(void (*report)(int32_t)) { g_endReport = report; }

bool ValidateSerial(const uint8_t* serial, uint8_t deviceKind) {
  const int n = deviceKind == kDeviceAdapter ? 8 : 15;
  for (int i = 0; i < n; ++i)
    if (serial[i] < ' ' || serial[i] > '~') return false;
  return true;
}

std::string IpnErrorText(int32_t result) {
  const int cls = IpnClass(result);
  const int16_t app = IpnApp(result);
  std::string value = std::to_string(app);
  const char* detail =
      cls == 3 && app == -8 ? ", Invalid Node !\nCheck if the QVX SSA driver is running." : "!";
  return FormatLogTime(Now()) + "\n" +
         NLS_Format(Msg(MSG_IpnError), {cls == 3 ? "DSB" : "Network", value.c_str(), detail, Msg(MSG_ExitText)});
}

void PopupIpnError(int32_t result) {
  if (IpnClass(result) == 0) return;
  SyncBox(IpnErrorText(result));
}

std::string LogErrorText(LogResult r, uint32_t time, bool synchronous) {
  const char* tail = synchronous ? Msg(MSG_ExitText) : "";
  std::string text = FormatLogTime(time) + "\n";
  char buf[2048];
  if (r.cls == kLogSystemError) {
    text += NLS_Format(Msg(MSG_LogSystemError), {std::strerror(r.code), tail});
  } else if (r.code <= -400) {
    int slot = r.code >= -409 ? MSG_LogErrorFirst + (-400 - r.code) : MSG_LogErrorOther;
    std::snprintf(buf, sizeof buf, "%s\n\n%s\n\n%s", Msg(slot), Msg(MSG_LogRenamed), tail);
    text += buf;
  } else {
    int slot = r.code <= -200 && r.code >= -209 ? MSG_LogErrorFirst + (-200 - r.code) : MSG_LogErrorOther;
    std::snprintf(buf, sizeof buf, "%s !\n\n%s", Msg(slot), tail);
    text += buf;
  }
  return text;
}

void PopupLogError(LogResult r, uint32_t time, bool synchronous) {
  if (r.cls == kLogOk) return;
  std::string text = LogErrorText(r, time, synchronous);
  if (synchronous)
    SyncBox(text);
  else
    ShowPopup(text, plat::MB_SETFOREGROUND | plat::MB_ICONWARNING, 1);
}

namespace {

// Records the log could not take. Without a desktop every box is answered at
// once, so a full disk would add a box for every event that arrives: the
// first record a failure loses has its box, the ones it loses after that are
// counted and told in one box, so that no loss goes untold and the boxes stay
// few.
struct LostRecords {
  bool failing = false;     // the last append failed
  LogResult result;         // how
  uint32_t counted = 0;     // records lost since `since` and not yet told
  uint32_t since = 0;       // the time of the first of them
  uint32_t toldAt = 0;      // the time of the last box about them
};
LostRecords g_lost;

// While records keep being lost, their count is told at most this often.
constexpr uint32_t kLostReminderSeconds = 3600;

// The log error's own words, without the time line and the tail.
std::string LostReason(LogResult r) {
  std::string text = LogErrorText(r, 0, false);
  text.erase(0, text.find('\n') + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '!')) text.pop_back();
  for (size_t at; (at = text.find("\n\n")) != std::string::npos;) text.replace(at, 2, " ");
  return text;
}

// Tells the count so far; kept when the box cannot be shown now.
void TellLostRecords(uint32_t now) {
  if (g_lost.counted == 0) return;
  const std::string count = std::to_string(g_lost.counted);
  const std::string since = FormatLogTime(g_lost.since);
  const std::string text =
      FormatLogTime(now) + "\n" + NLS_Format(Msg(MSG_RecordsLost), {count.c_str(), since.c_str(), LostReason(g_lost.result).c_str()});
  if (!ShowPopup(text, plat::MB_SETFOREGROUND | plat::MB_ICONWARNING, 1)) return;
  g_lost.counted = 0;
  g_lost.toldAt = now;
}

}  // namespace

void ReportAppend(LogResult r, uint32_t time) {
  const bool same = g_lost.failing && r == g_lost.result;
  if (!same) {
    // The log takes records again, or fails another way: what was lost
    // until now is told (or stays counted while no box can show).
    TellLostRecords(time);
    g_lost.failing = false;
  }
  if (r.cls == kLogOk) return;
  if (!same) {
    g_lost.failing = true;
    g_lost.result = r;
    g_lost.toldAt = time;
    if (g_lost.counted == 0 && ShowPopup(LogErrorText(r, time, false), plat::MB_SETFOREGROUND | plat::MB_ICONWARNING, 1))
      return;
  }
  if (g_lost.counted++ == 0) g_lost.since = time;
  if (time - g_lost.toldAt >= kLostReminderSeconds) TellLostRecords(time);
}

void TellLostRecordsAtEnd() {
  TellLostRecords(Now());
  g_lost = LostRecords{};
}

void LoggerCleanup() {
  std::fflush(stdout);
  bool hadLists = false;
  for (auto& l : g_Config.popups) {
    hadLists |= !l.empty();
    l.clear();
  }
  if (hadLists && *Msg(MSG_PopupCleanup)) std::fprintf(stderr, "%s\n", Msg(MSG_PopupCleanup));
  g_Config.nonEmptyLists = 0;
  LOG_Close();
  NLS_Free(kLoggerMessageCount, g_Messages);
}

void ExitLogger(int show, int snmp) {
  FreeEnclosureMap();
  if (snmp) SsaSnmpFinish();
  if (show == 1) SyncBox(Msg(MSG_ExitText));
  TellLostRecordsAtEnd();
  WaitForPopups();
  LoggerCleanup();
  if (g_endReport) g_endReport(g_endError);
  g_endError = 0;
  if (g_exitHook)
    g_exitHook(0);
  else
    DefaultExit(0);
}

int RecoverLogFile(LogResult check) {
  if (check.cls == kLogLoggerError) {
    const std::string name = LOG_FileName();
    const int32_t size = LOG_Size();
    LOG_Close();
    PopupLogError(LogResult{kLogLoggerError, check.code - 200}, Now(), false);
    const std::string damaged = LOG_SiblingName(name, ".err");
    std::remove(damaged.c_str());
    if (std::rename(name.c_str(), damaged.c_str()) != 0) {
      PopupLogError(LogFileErr(errno), Now(), false);
      return 0;
    }
    LogResult opened = LOG_Open(0, name.c_str(), size);
    if (opened.cls) {
      PopupLogError(opened, Now(), false);
      return 0;
    }
    return 1;
  }
  if (check.cls == kLogFileError) PopupLogError(check, Now(), false);
  return 0;
}

bool CheckOpenedLog() {
  LogResult check = LOG_Check();
  return check.cls == kLogOk || RecoverLogFile(check);
}

bool LoggerStartup(const char* controlFile, int32_t* firstWanted) {
  g_controlFile = controlFile && *controlFile ? controlFile : kDefaultControlFile;
  InitMessageArgCounts();
  g_Config = LoggerConfig{};
  NlsResult nls = NLS_Load("evnlog.nls", kLoggerMessageCount, g_Messages);
  if (nls.cls) {
    PopupNlsError(nls, "evnlog.nls");
    EndOnError(nls.code);
    ExitLogger(0, 0);
    return false;
  }
  CtrlFileResult ctrl;
  ReadControlFile(g_controlFile, g_Config, ctrl);
  if (ctrl.code) {
    PopupCtrlFileError(ctrl, g_controlFile);
    EndOnError(ctrl.code);
    ExitLogger(0, 0);
    return false;
  }
  std::string found;
  g_controlPath.clear();
  if (FindFileOnPath(g_controlFile, "PATH", R_OK, found) == 0) {
    if (char* real = realpath(found.c_str(), nullptr)) {
      g_controlPath = real;
      std::free(real);
    }
  }
  uint8_t stop[kLoggerRequestSize] = {};  // function 0, request id 0
  IPN_Reply(kProxyNode, stop);
  const bool snmp = g_Config.alertFlags & kAlertSnmp;
  if (snmp) SsaSnmpStart(1, "snmplib.log");
  LogResult opened = LOG_Open(0, g_Config.logFileName.c_str(), g_Config.logSize);
  if (opened.cls) {
    PopupLogError(opened, Now(), true);
    EndOnError(opened.code);
    ExitLogger(0, snmp);
    return false;
  }
  if (!CheckOpenedLog()) {
    EndOnError(1);
    ExitLogger(0, snmp);
    return false;
  }
  int32_t newest = 0;
  *firstWanted = IPN_GetSequence(kProxyNode, &newest) == 0 ? newest + 1 : 1;
  return true;
}

void LoggerHourlyPass() {
  const uint64_t seconds = plat::RunTimeMs() / 1000;
  if (seconds < g_nextHourly) return;
  PollAllAdapters();
  if (g_Config.alertFlags & kLinkSpeedCheck) StartLinkCheckThread();
  g_nextHourly = seconds + 3600;
}

ItemOutcome HandleLoggerItem(int32_t result, uint8_t kind, uint8_t item[136], int32_t* sequence) {
  const int cls = IpnClass(result);
  const int16_t app = IpnApp(result);
  if (cls == 1 && app == kIpnNoItemYet) return kItemContinue;
  if (cls == 1 && app == kIpnItemsLost) {
    // Items before the delivered one are gone, and the mark says so. The
    // delivered item itself is here: it is logged (or answered) like any
    // other, since passing over it, as reading on behind it would, loses one
    // more event that did arrive, or leaves a client without its reply.
    LogLostMarker();
  } else if (result != 0) {
    PopupIpnError(result);
    EndOnError(result);
    return kItemExit;
  }
  ItemOutcome outcome = kItemContinue;
  if (kind == 1 && item[kEvType] != 20) {
    LogEvent(item);
  } else if (kind == 16) {
    outcome = HandleRequest(item);
  }
  if (outcome == kItemContinue) ++*sequence;
  return outcome;
}

void RequestLoggerStop() { g_stop = true; }
bool LoggerStopRequested() { return g_stop; }

void LoggerThread(const char* controlFile, void (*ready)()) {
  int32_t wanted = 1;
  if (!LoggerStartup(controlFile, &wanted)) return;
  if (ready) ready();
  uint8_t item[kLoggerRequestSize];
  while (!g_stop) {
    LoggerHourlyPass();
    uint8_t kind = 17;
    std::memset(item, 0, sizeof item);
    int32_t r = IPN_ReadEvent(kProxyNode, &wanted, &kind, 3, item);
    if (HandleLoggerItem(r, kind, item, &wanted) == kItemExit) {
      ExitLogger(0, g_Config.alertFlags & kAlertSnmp);
      return;
    }
  }
  // STOP: the item in hand is done and the log is whole; close it all.
  if (g_Config.alertFlags & kAlertSnmp) SsaSnmpFinish();
  TellLostRecordsAtEnd();
  WaitForPopups();
  WaitForLinkCheck();
  FreeEnclosureMap();
  LoggerCleanup();
  InjectTerm();
}

void ResetLoggerForTest() {
  WaitForLinkCheck();
  ResetEnclosureStateForTest();
  LoggerCleanup();
  g_nextHourly = 0;
  g_stop = false;
  g_controlFile.clear();
  g_controlPath.clear();
  g_Config = LoggerConfig{};
  g_echoCount = g_echoNext = 0;
  g_lost = LostRecords{};
}
