// storcfg's client of the event logger: requests through the proxy event
// queue, the wait for their replies, the analysis report and its fixes, the
// view file, stop, and the event-log menu of the main menu.
#pragma once

#include <cstdint>
#include <string>

#include "listscreens.h"

struct OperatingData;

// Results of AwaitResponse.
enum : int {
  ElSuccess = 1,
  ElError = 2,
  ElNoFix = 3,
  ElNoErrors = 4,
  ElNoEntries = 5,
  ElNoLogger = 6,
  ElBadBinaryFile = 11,
  ElBadUserFile = 12,
};

// The longest report file name an analysis request can carry back.
constexpr size_t kMaxReportFileName = 107;
// The view file name the user types (and its default).
constexpr int kMaxViewFileName = 47;

// Each puts one request into the queue: 1 sent, 2 after logging "Error".
// `sequence` gets the queue's newest number before the put; `requestId`
// the id the reply will carry.
int SendIsRunning(uint32_t* sequence, uint32_t* requestId);
int SendAnalyse(uint32_t analysisType, uint32_t hours, const char* fileName, uint32_t* sequence, uint32_t* requestId);
int SendView(const char* fileName, uint32_t* sequence, uint32_t* requestId);
int SendFix(const char* deviceId, uint32_t* sequence, uint32_t* requestId);
int SendStop();

// Waits for the logger's reply of `responseType` to the request `requestId`
// put after `sequence`, within `timeoutSeconds`; see the result enum.
int AwaitResponse(uint32_t sequence, uint32_t requestId, int32_t responseType, uint32_t timeoutSeconds);

// 1 read (the list holds the good lines), 2 failure (shown).
int ReadReportFile(const char* name, ReportList* list);
void EmptyReportList(ReportList* list);
// Splits a report line at '|' as the report reader does; false when it has
// fewer than five fields.
bool SplitReportLine(const char* line, ReportEntry* entry);

// The analysis, view, stop and time-out items of the event-log menu.
int AnalyseLog(OperatingData* data);
int ViewLog(OperatingData* data);
// `sent` tells whether the stop went into the queue.
int StopLogger(bool* sent);
int ChangeReplyTimeout();
// 1 when the logger answers that it runs.
bool LoggerIsRunning();
// 1 found: `text` gets "<first>  Srn: <fifth>" of the report's first line
// of the adapter with this serial.
int ReportEntriesOfDevice(const char* adapterSerial, const char* reportFile, std::string* text);
// Fixes one device: 1 success, 2 failure (shown).
int FixDevice(const char* deviceId);

// Main-menu item: the event-log menu until the user leaves.
int EventLogAction(OperatingData* data);
// The report file of an analysis: the current directory and "elreport.cfg";
// "" when the directory cannot be read.
std::string ReportFileName();
