/*
 * Drives the event logger from the configurator. Each request is packed into a zeroed fixed-size
 * record with little-endian fields and put on the proxy event queue. AwaitResponse then reads the
 * queue from the item just after the put until one of three things happens: an item with the same
 * function and request id arrives, the time-out runs out, or too many other items pass. An
 * analysis writes a report file in the current directory, which is read into a ReportList of five
 * text fields per line and shown so that a device can be fixed. View, stop and the reply time-out
 * are the other items of the event-log menu that EventLogAction loops over.
 */
#include "eventlog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "cfgassert.h"
#include "dialogs.h"
#include "engine.h"
#include "errorlog.h"
#include "errlog/logrecord.h"
#include "errlog/requestid.h"
#include "nls.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/statedir.h"
#include "replytimeout.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

// Module name given with every line this file writes to the error log.
constexpr const char* kModule = "cfgelog";
// Put in byte 4 of each get parameter, beside the sequence number wanted.
constexpr uint8_t kLoggerReplyKind = 16;
// Size of the buffer one delivered queue item is read into; its first four bytes hold the item's
// sequence number, which AwaitResponse reads to move past it.
constexpr uint32_t kQueueItemBytes = 136;
// The logger's record starts here in a delivered queue item.
constexpr uint32_t kItemRecordAt = 8;
// Items of other requests that AwaitResponse skips before it takes the logger as absent, however
// much time-out is left.
constexpr int kMaxForeignItems = 30;
// CopyField keeps at most 127 characters of a field plus its terminator; ReadLine keeps up to 128
// characters of a line.
constexpr size_t kReportLine = 128;
// Joined to the current directory by ReportFileName.
constexpr char kReportFile[] = "elreport.cfg";
// Help topic numbers handed to ShowHelp from the report screen and from the event-log menu.
constexpr int kHelpErrorLogReport = 47;
constexpr int kHelpEventLogMenu = 49;
// A view file name the logger can give back in its reply.
constexpr size_t kMaxViewRequestName = 111;

// Texts of the "Screen" section; the second form fills one value into the item.
std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }
std::string ScreenText(const char* item, const char* value) { return NLS_Text("Screen", item, 1, value); }

// An error screen of an "Error" item with an optional text.
void ShowElError(const char* item, const char* value = nullptr) {
  // With no module the item takes no module and line, so `value` alone must fill its one
  // conversion, checked against "s"; an item that does not fit gives an empty text and a log line.
  const std::string text =
      value ? FormatErrorItem(item, nullptr, nullptr, 0, "s", value) : FormatErrorItem(item, nullptr, nullptr, 0, "");
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
}

// The SoftwareError item with `comment` as its $1 and module and line in its first conversions;
// `value` goes to the comment's own conversion, since the signature before it is empty.
void ShowSoftware(int line, const char* comment, long value) {
  const std::string text = FormatErrorItem("SoftwareError", comment, kModule, line, "", value);
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
}

// A failure of the status window is logged and otherwise ignored, so the request it accompanies
// goes on.
void Status(const std::string& text) {
  if (StatusWindow(text.c_str(), 1) != 0) LogDisplayStatus(kModule, __LINE__);
}
void StatusDown() {
  if (StatusWindow(nullptr, 3) != 0) LogDisplayStatus(kModule, __LINE__);
}
void Waiting(const std::string& text) {
  if (StatusWindow(text.c_str(), 2) != 0) LogDisplayStatus(kModule, __LINE__);
}

// The platform time cut to the 32 bits that the time fields of a request hold.
uint32_t Now() { return static_cast<uint32_t>(plat::Time()); }

// One request record: every byte is zero except those written, with function and request id stored
// little-endian at their offsets; Put32 fills other fields the same way.
struct Request {
  uint8_t bytes[kLoggerRequestSize] = {};
  explicit Request(int32_t function, uint32_t id) {
    plat::StoreLE32(bytes + kReqFunction, static_cast<uint32_t>(function));
    plat::StoreLE32(bytes + kReqId, id);
  }
  void Put32(uint32_t at, uint32_t value) { plat::StoreLE32(bytes + at, value); }
};

// requestId is read back from the record itself, so the caller waits for exactly the id that was
// sent; 1 on success, 2 after logging a failed put.
int Put(const Request& request, uint32_t* sequence, uint32_t* requestId) {
  if (requestId) *requestId = plat::LoadLE32(request.bytes + kReqId);
  if (ProxyPutEvent(request.bytes, kLoggerRequestSize, sequence) != 1) {
    LogError(kModule, __LINE__);
    return 2;
  }
  return 1;
}

// The result of a finished request by the logger's return code.
int ResultOfCode(int32_t code) {
  // Codes 1, 5, 7 and 13 all count as success; an unlisted code such as 4 is written to the log
  // only if the log is open, and becomes ElError.
  switch (code) {
    case 1: case 5: case 7: case 13: return ElSuccess;
    case 2: return ElNoErrors;
    case 3: case 6: case 9: return ElNoEntries;
    case 8: return ElNoFix;
    case 10: return ElBadUserFile;
    case 11: return ElBadBinaryFile;
    default: {
      const std::string line = FormatErrorItem("EL_ReturnedError", nullptr, kModule, __LINE__, "d", code);
      if (ErrorLogIsOpen) ErrorLogPrintf("%s\n", line.c_str());
      return ElError;
    }
  }
}

// Splits off the next '|'-separated field, skipping a run of separators.
const char* NextField(const char* p, const char** end) {
  while (*p == '|') ++p;
  // Only separators are left, so there is no field; a run such as "a||b" therefore yields two
  // fields, not an empty one between them.
  if (!*p) return nullptr;
  const char* e = p;
  while (*e && *e != '|') ++e;
  *end = e;
  return p;
}

// Copies [begin, end) into a field, cut to 127 characters so the terminator always fits; `trim`
// drops spaces at both ends first.
void CopyField(char* out, const char* begin, const char* end, bool trim) {
  if (trim) {
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
  }
  size_t n = static_cast<size_t>(end - begin);
  if (n > kReportLine - 1) n = kReportLine - 1;
  std::memcpy(out, begin, n);
  out[n] = '\0';
}

// Reads one line of at most kReportLine characters without its new-line; a
// longer line is cut there and its rest skipped. false at the end or on an
// error.
bool ReadLine(FILE* f, char (&line)[kReportLine + 2]) {
  // The buffer takes 129 characters. A 128-character line arrives whole with its new-line
  // stripped. A 200-character line fills the buffer, is cut to 128 below, and fgetc skips the rest
  // through its new-line.
  if (!std::fgets(line, sizeof line, f)) return false;
  const size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\n') {
    line[n - 1] = '\0';
  } else if (n > kReportLine) {
    line[kReportLine] = '\0';
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
  }
  return true;
}

// A device can have several report lines, so every entry whose device field matches is dropped;
// the next link is taken before the entry is deleted, and count drops with each removal.
void RemoveEntriesOf(ReportList* list, const char* deviceId) {
  QUE* q = Que_First(&list->queue);
  while (q && q != &list->queue) {
    QUE* next = Que_Next(q);
    auto* e = reinterpret_cast<ReportEntry*>(q);
    if (std::strcmp(e->texts[1], deviceId) == 0) {
      Que_Remove(q);
      delete e;
      --list->count;
    }
    q = next;
  }
}

// The report screen: Delete fixes the chosen entry's device.
int SelectFix(ReportList* list) {
  // The screen level taken here is given back at the end on every way out of the loop.
  int32_t level = 0;
  if (TakeScreenLevel(&level) != 0) return ElError;
  ScreenRecord record{};
  record.level = level;
  record.promptMask = PromptExit | PromptDelete | PromptHelp;
  int result = ElSuccess;
  // Makes ShowReportList rebuild the screen from the list; it stays false after each draw until a
  // fix has removed entries.
  bool rebuild = true;
  for (;;) {
    if (ShowReportList(&record, list, rebuild) != 0) {
      LogError(kModule, __LINE__);
      result = ElError;
      break;
    }
    rebuild = false;
    const int32_t action = record.choice.CHOICE_ControlAction;
    if (action == ActionExit) break;
    if (action == ActionHelp) {
      if (ShowHelp(kHelpErrorLogReport) != 0) LogError(kModule, __LINE__);
    } else if (action == ActionDelete) {
      // Entries are counted from 1 in queue order, as ShowReportList numbers its rows, so itemId
      // finds the same entry; an id with no entry is ignored.
      int32_t ordinal = 0;
      ReportEntry* chosen = nullptr;
      for (QUE* q = Que_First(&list->queue); q && q != &list->queue; q = Que_Next(q))
        if (++ordinal == record.choice.itemId) chosen = reinterpret_cast<ReportEntry*>(q);
      if (!chosen) continue;
      const std::string heading = ScreenText("ConfirmFix");
      const std::string comment = ScreenText("ConfirmFixComments", chosen->texts[1]);
      int answer = 0;
      // Only answer 1 from a working dialog goes on to the fix.
      if (AskYesNo(heading.c_str(), comment.c_str(), 1, &answer) != 0 || answer != 1) continue;
      // The id is copied out because RemoveEntriesOf deletes the chosen entry while it still
      // compares later entries against the id.
      char deviceId[kReportLine];
      std::strcpy(deviceId, chosen->texts[1]);
      if (FixDevice(deviceId) == ElSuccess) {
        // After a failed fix the list stays as it was; FixDevice has already shown why.
        RemoveEntriesOf(list, deviceId);
        rebuild = true;
      }
    }
  }
  // The screen, window and level are released in this order whatever result ended the loop.
  RemoveReportList();
  RemoveActiveWindow();
  GiveScreenLevel();
  return result;
}

// The text shown by the analysis, view and fix for the results that they
// share; false when the result is not one of them.
bool ShowCommonResult(int result, const char* userFile) {
  // Results that all three requests can end with; each caller handles its own other results before
  // calling this.
  switch (result) {
    case ElNoLogger: ShowElError("EL_NoErrorLogger"); return true;
    case ElBadBinaryFile: ShowElError("EL_BadBinaryFile"); return true;
    case ElBadUserFile: ShowElError("EL_BadUserFile", userFile); return true;
    default: return false;
  }
}

// Handed to ShowEventLogMenu, which calls it only while the logger's state is unknown.
bool LoggerRunsForMenu() { return LoggerIsRunning(); }

}  // namespace

int SendIsRunning(uint32_t* sequence, uint32_t* requestId) {
  // A matching running reply counts as success without a code, so the reply itself is the answer.
  return Put(Request(kFnRunning, NewLoggerRequestId()), sequence, requestId);
}

int SendAnalyse(uint32_t analysisType, uint32_t hours, const char* fileName, uint32_t* sequence, uint32_t* requestId) {
  Request r(kFnAnalyse, NewLoggerRequestId());
  r.Put32(kAnaType, analysisType);
  // The request carries the time it was made, together with the hours to analyse.
  r.Put32(kAnaTime, Now());
  r.Put32(kAnaHours, hours);
  const size_t n = std::strlen(fileName);
  // The name goes in with its terminator, so a longer name is logged and nothing is put.
  if (n > kMaxReportFileName) {
    LogErrorWithComment(kModule, __LINE__, "report file name too long");
    return 2;
  }
  std::memcpy(r.bytes + kAnaFile, fileName, n + 1);
  return Put(r, sequence, requestId);
}

int SendView(const char* fileName, uint32_t* sequence, uint32_t* requestId) {
  Request r(kFnView, NewLoggerRequestId());
  r.Put32(kViewTime, Now());
  r.Put32(kViewDirection, 0);
  const size_t n = std::strlen(fileName);
  if (n > kMaxViewRequestName) {
    LogErrorWithComment(kModule, __LINE__, "view file name too long");
    return 2;
  }
  std::memcpy(r.bytes + kViewFile, fileName, n + 1);
  return Put(r, sequence, requestId);
}

int SendFix(const char* deviceId, uint32_t* sequence, uint32_t* requestId) {
  // The id is copied as exactly 15 bytes without a terminator, so any other length is refused
  // before a request is built.
  if (std::strlen(deviceId) != 15) {
    LogErrorWithComment(kModule, __LINE__, "device id not 15 characters");
    return 2;
  }
  Request r(kFnFix, NewLoggerRequestId());
  std::memcpy(r.bytes + kFixSerial, deviceId, 15);
  return Put(r, sequence, requestId);
}

// The stop uses request id 1 and keeps no sequence, because no reply to it is awaited.
int SendStop() { return Put(Request(kFnStop, 1), nullptr, nullptr); }

int AwaitResponse(uint32_t sequence, uint32_t requestId, int32_t responseType, uint32_t timeoutSeconds) {
  CFG_ASSERT((responseType > 0) && (responseType < 15));
  // Waits one second before the first look, giving the logger time to answer.
  Sleep(1);
  // Reading starts at the first item after the put; each other item seen moves the start past
  // itself.
  uint32_t wanted = sequence + 1;
  uint32_t left = timeoutSeconds;
  int foreign = 0;
  for (;;) {
    // The get parameter holds the wanted sequence little-endian at byte 0 and the reply kind at
    // byte 4; the rest is zero.
    uint8_t parameter[12] = {};
    plat::StoreLE32(parameter, wanted);
    parameter[4] = kLoggerReplyKind;
    uint8_t item[kQueueItemBytes] = {};
    int16_t result = 0;
    if (ProxyGetEvent(parameter, item, &result) != 1) {
      LogError(kModule, __LINE__);
      return ElError;
    }
    if (result == 0 || result == -400) {
      // After lost items the queue delivers the oldest match it still
      // holds: it may be the reply, so it is looked at like any other.
      const uint8_t* record = item + kItemRecordAt;
      if (static_cast<int32_t>(plat::LoadLE32(record + kReqFunction)) == responseType &&
          plat::LoadLE32(record + kReqId) == requestId) {
        // A running reply needs only to match; other replies carry the logger's code, which
        // ResultOfCode maps.
        if (responseType == kFnRunningReply) return ElSuccess;
        return ResultOfCode(static_cast<int32_t>(plat::LoadLE32(record + kReqData)));
      }
      // With 30 items of other requests already seen, the 31st ends the wait as ElNoLogger.
      if (++foreign > kMaxForeignItems) return ElNoLogger;
      wanted = plat::LoadLE32(item) + 1;
    } else if (result == -399) {
      // Nothing is there yet, so the remaining time-out is slept in steps of at most 5 seconds: 12
      // gives 5, 5 and 2, and the next empty get then returns ElNoLogger.
      if (left >= 5) {
        Sleep(5);
        left -= 5;
      } else if (left >= 1) {
        Sleep(left);
        left = 0;
      } else {
        return ElNoLogger;
      }
    } else {
      // Any other queue result is shown as a software error and ends the wait.
      ShowSoftware(__LINE__, "Unknown ErrorLog AppResult (%ld)", result);
      return ElError;
    }
  }
}

bool SplitReportLine(const char* line, ReportEntry* entry) {
  const char* p = line;
  // Four fields are cut at '|', all trimmed except the second (the device id), which is kept as
  // written; the whole rest, further '|' included, becomes the fifth. So "a | DEV | c | d | e | f"
  // gives "a", " DEV ", "c", "d" and "e | f".
  for (int i = 0; i < 4; ++i) {
    const char* end = nullptr;
    const char* begin = NextField(p, &end);
    if (!begin) return false;
    CopyField(entry->texts[i], begin, end, i != 1);
    p = end;
  }
  while (*p == '|') ++p;
  if (!*p) return false;
  CopyField(entry->texts[4], p, p + std::strlen(p), true);
  return true;
}

void EmptyReportList(ReportList* list) {
  // Deletes every entry and leaves the head initialized, so the list can be filled again.
  while (Que_First(&list->queue) && Que_First(&list->queue) != &list->queue) {
    QUE* q = Que_First(&list->queue);
    Que_Remove(q);
    delete reinterpret_cast<ReportEntry*>(q);
  }
  list->count = 0;
}

int ReadReportFile(const char* name, ReportList* list) {
  // Emptied first so that entries of an earlier read never remain.
  EmptyReportList(list);
  FILE* f = std::fopen(name, "r");
  if (!f) {
    const std::string text = FormatErrorItem("ReadFileOpenError", nullptr, nullptr, 0, "ss", name, std::strerror(errno));
    if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
    return ElError;
  }
  char line[kReportLine + 2];
  int number = 0;
  // Each line that splits is queued in file order; one that does not is logged with its 1-based
  // number and skipped, so a file of only bad lines still succeeds with an empty list.
  while (ReadLine(f, line)) {
    ++number;
    auto* entry = new ReportEntry{};
    if (!SplitReportLine(line, entry)) {
      delete entry;
      LogErrorWithComment(kModule, __LINE__, "Invalid line %d ignored", number);
      continue;
    }
    Que_InsertTail(&list->queue, &entry->links);
    ++list->count;
  }
  // ferror tells a read failure from the end of the file, since both end the loop; on failure the
  // lines read so far stay in the list.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    const std::string text = FormatErrorItem("ReadFileError", nullptr, nullptr, 0, "s", name);
    if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
    return ElError;
  }
  return ElSuccess;
}

std::string ReportFileName() {
  char directory[4096];
  if (!getcwd(directory, sizeof directory)) return "";
  std::string name = directory;
  // "/tmp" gives "/tmp/elreport.cfg" and "/" gives "/elreport.cfg".
  if (name.empty() || name.back() != '/') name += '/';
  return name + kReportFile;
}

int FixDevice(const char* deviceId) {
  // Checked here as well so that a bad id is shown on screen, since SendFix only logs it.
  if (std::strlen(deviceId) != 15) {
    ShowElError("EL_BadDeviceId", deviceId);
    return ElError;
  }
  uint32_t sequence = 0, id = 0;
  if (SendFix(deviceId, &sequence, &id) != 1) {
    ShowElError("EL_FixError", deviceId);
    return ElError;
  }
  // The time-out is loaded before each wait, so a value changed through the menu applies to the
  // next request.
  LoadReplyTimeout();
  const int result = AwaitResponse(sequence, id, kFnFixReply, ReplyTimeout);
  switch (result) {
    case ElSuccess: return ElSuccess;
    case ElError: ShowElError("EL_FixError", deviceId); break;
    case ElNoFix: ShowElError("EL_NoFixError", deviceId); break;
    case ElNoEntries: ShowElError("EL_NoEntries"); break;
    case ElNoLogger: ShowElError("EL_NoErrorLogger"); break;
    case ElBadBinaryFile: ShowElError("EL_BadBinaryFile"); break;
    default: ShowSoftware(__LINE__, "Unexpected Rc from AwaitResponse() (%d)", result); break;
  }
  return ElError;
}

int AnalyseLog(OperatingData*) {
  const std::string report = ReportFileName();
  CFG_ASSERT(!report.empty());
  // Checked before the status window goes up, so a name the request cannot carry sends nothing.
  if (report.size() > kMaxReportFileName) {
    ShowElError("EL_ReportNameTooLong", report.c_str());
    return -1;
  }
  Status(ScreenText("EL_AnalysisStatus"));
  uint32_t sequence = 0, id = 0;
  int result = ElError;
  // When the put fails, result stays ElError and the analysis error is shown.
  if (SendAnalyse(2, 24, report.c_str(), &sequence, &id) == 1) {
    LoadReplyTimeout();
    result = AwaitResponse(sequence, id, kFnAnalyseReply, ReplyTimeout);
  }
  StatusDown();
  switch (result) {
    case ElSuccess: {
      ReportList list{};
      Que_Init(&list.queue);
      int rc = ReadReportFile(report.c_str(), &list);
      if (rc == ElSuccess) rc = SelectFix(&list);
      // The report file is removed and the list freed whether reading and the fix screen succeeded
      // or not.
      std::remove(report.c_str());
      EmptyReportList(&list);
      if (rc != ElSuccess) {
        LogError(kModule, __LINE__);
        return -1;
      }
      return 0;
    }
    case ElNoErrors: Waiting(ScreenText("EL_AnalysisNoErrors")); return 0;
    case ElNoEntries: Waiting(ScreenText("EL_NoEntries")); return 0;
    case ElError: ShowElError("EL_AnalysisError"); return -1;
    default:
      if (!ShowCommonResult(result, report.c_str()))
        ShowSoftware(__LINE__, "Unexpected Rc from AwaitResponse() (%d)", result);
      return -1;
  }
}

namespace {
// The last view file name given, kept between calls as the next default; it is filled from the
// message file's default only while it is empty.
char g_viewFile[kMaxViewFileName + 1] = "";

}  // namespace

int ViewLog(OperatingData*) {
  if (!g_viewFile[0]) DefaultFileName(g_viewFile, sizeof g_viewFile, "DefaultViewFileName");
  char answer[kMaxViewFileName + 1] = {};
  const std::string prompt = ScreenText("GetViewFile");
  const int asked = AskText(prompt.c_str(), g_viewFile, answer, kMaxViewFileName);
  // Any answer other than 1 leaves without a request; all but 7 are logged.
  if (asked != 1) {
    if (asked != 7) LogError(kModule, __LINE__);
    return 0;
  }
  // Blanks are trimmed before the name is kept and sent; answer is the size of g_viewFile, so the
  // copy fits.
  TrimBlanks(answer);
  std::strcpy(g_viewFile, answer);
  Status(ScreenText("EL_ViewLogStatus"));
  uint32_t sequence = 0, id = 0;
  int result = ElError;
  if (SendView(g_viewFile, &sequence, &id) == 1) {
    LoadReplyTimeout();
    result = AwaitResponse(sequence, id, kFnViewReply, ReplyTimeout);
  }
  StatusDown();
  switch (result) {
    case ElSuccess: Waiting(ScreenText("EL_ViewLogSuccess", g_viewFile)); return 0;
    case ElNoEntries: Waiting(ScreenText("EL_NoEntries")); return 0;
    case ElError: ShowElError("EL_ViewLogError"); return -1;
    default:
      if (!ShowCommonResult(result, g_viewFile))
        ShowSoftware(__LINE__, "Unexpected Rc from AwaitResponse() (%d)", result);
      return -1;
  }
}

int StopLogger(bool* sent) {
  *sent = false;
  const std::string heading = ScreenText("ConfirmKillErrorLog");
  const std::string comment = ScreenText("ConfirmKillErrorLogComments");
  int answer = 0;
  if (AskYesNo(heading.c_str(), comment.c_str(), 1, &answer) != 0) return -1;
  if (answer != 1) return 0;
  *sent = SendStop() == 1;
  Waiting(ScreenText(*sent ? "EL_TerminateSuccess" : "EL_TerminateFailure"));
  return 0;
}

int ChangeReplyTimeout() {
  LoadReplyTimeout();
  char current[8];
  std::snprintf(current, sizeof current, "%u", ReplyTimeout);
  // The answer field takes two characters, so the current value must have at most two digits.
  CFG_ASSERT(std::strlen(current) <= 2);
  long value = 0;
  for (;;) {
    char answer[3] = {};
    const std::string prompt = ScreenText("GetProxyTimeout");
    // Leaving the prompt keeps the old time-out and returns 0.
    if (AskText(prompt.c_str(), current, answer, 2) != 1) return 0;
    char* end = nullptr;
    value = std::strtol(answer, &end, 10);
    // A time-out below 10 seconds would be read back as 10: it is refused
    // here, with the range, instead of being taken without a word.
    if (end != answer && value >= kLeastReplyTimeout && value <= kMostReplyTimeout) break;
    // An empty or non-numeric answer leaves end at answer and is refused like an out-of-range one;
    // the prompt repeats until a value fits.
    const std::string why = ScreenText("WrongReplyTimeout");
    if (ShowErrorText(why.c_str()) != 0) LogDisplayError(kModule, __LINE__);
  }
  // The value stays in ReplyTimeout even when saving fails, so later waits in this run use it.
  ReplyTimeout = static_cast<uint32_t>(value);
  if (SaveReplyTimeout() != 1) {
    LogError(kModule, __LINE__);
    return -1;
  }
  return 0;
}

bool LoggerIsRunning() {
  Status(ScreenText("EL_Running"));
  uint32_t sequence = 0, id = 0;
  bool runs = false;
  if (SendIsRunning(&sequence, &id) == 1) {
    LoadReplyTimeout();
    const int result = AwaitResponse(sequence, id, kFnRunningReply, ReplyTimeout);
    // A failed put shows an error and counts as not running.
    runs = result == ElSuccess || result == ElBadBinaryFile;
  } else {
    ShowElError("EL_QRunningError");
  }
  StatusDown();
  return runs;
}

int ReportEntriesOfDevice(const char* adapterSerial, const char* reportFile, std::string* text) {
  FILE* f = std::fopen(reportFile, "r");
  // Failing to open the file only goes to the log; the caller gets 0 as for no match.
  if (!f) {
    const std::string line =
        FormatErrorItem("ReadFileOpenError", nullptr, nullptr, 0, "ss", reportFile, std::strerror(errno));
    LogErrorWithComment(kModule, __LINE__, "%s", line.c_str());
    return 0;
  }
  char line[kReportLine + 2];
  int found = 0;
  // Stops at the first match; lines that do not split are skipped silently.
  while (!found && ReadLine(f, line)) {
    ReportEntry entry{};
    if (!SplitReportLine(line, &entry)) continue;
    // Only the first 8 characters of the device field are compared with the adapter serial.
    if (std::strncmp(entry.texts[1], adapterSerial, 8) == 0) {
      std::string place;
      *text = std::string(entry.texts[0]) + "  Srn: " + ReportSrn(entry, &place);
      found = 1;
    }
  }
  std::fclose(f);
  return found;
}

int EventLogAction(OperatingData* data) {
  int32_t level = 0;
  if (TakeScreenLevel(&level) != 0) return -1;
  ScreenRecord record{};
  record.level = level;
  record.promptMask = PromptExit | PromptSelect | PromptHelp;
  // Starts unknown so the first draw asks the logger; the value ShowEventLogMenu stores is kept,
  // so later redraws do not wait on the logger again.
  uint8_t state = LoggerStateUnknown;
  int result = 0;
  for (;;) {
    if (ShowEventLogMenu(&record, &state, LoggerRunsForMenu) != 1) {
      LogError(kModule, __LINE__);
      result = -1;
      break;
    }
    const int32_t action = record.choice.CHOICE_ControlAction;
    if (action == ActionExit) break;
    if (action == ActionHelp) {
      if (ShowHelp(kHelpEventLogMenu) != 0) LogError(kModule, __LINE__);
      continue;
    }
    // Only Select runs an item; any other action redraws the menu.
    if (action != ActionSelect) continue;
    int rc = 0;
    switch (record.choice.itemId) {
      case AnalyseLogItem: rc = AnalyseLog(data); break;
      case ViewLogItem: rc = ViewLog(data); break;
      case TerminateLogItem: {
        // A logger asked to stop answers no more: asking it at once would
        // only wait out the reply time-out to learn what is known.
        bool stopped = false;
        rc = StopLogger(&stopped);
        // When the stop was not put, the state returns to unknown so the next draw asks the logger
        // again.
        state = stopped ? LoggerStopped : LoggerStateUnknown;
        break;
      }
      case ModifyProxyTimeoutItem: rc = ChangeReplyTimeout(); break;
      default: break;
    }
    // A failing item is logged and the menu shown again rather than left.
    if (rc != 0) LogError(kModule, __LINE__);
  }
  RemoveEventLogMenu();
  RemoveActiveWindow();
  GiveScreenLevel();
  return result;
}
