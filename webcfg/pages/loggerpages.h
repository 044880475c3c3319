// The event logger's pages: the logger's state and actions (page 15), the
// log view (16), the analysis with its Fix (17, and the adapter diagnostics'
// report of page 18) and the control-file form (22), with the helpers the
// other pages share: the message of a logger reply code, the analysis table
// and the requests that wait for the logger.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IpcMessage;
class StorPages;

// Recorded in the context's action id when the logger did not answer or has
// just been stopped: no button has this id, and page 15's tail then offers
// Start in place of the logger's actions.
constexpr uint32_t kLoggerDownMarker = 3052;
constexpr uint32_t kLoggerNotResponding = 4065;  // "SSA Event Logger is NOT responding."
constexpr uint32_t kLoggerActionFailed = 4072;   // "Failed to process action."
constexpr uint32_t kNoEventsSelected = 4059;     // "No analysed events were selected to fix."

// Sends a request that the back-end answers after asking the logger up to
// `waits` times, each within the wait budget: the reply is waited for that
// long and a margin, never less than the pages' usual 60 s.
uint32_t AskLogger(StorPages& page, IpcMessage& message, uint32_t waits = 1);
// The reply wait in milliseconds for `waits` logger waits of `budget` seconds.
uint32_t LoggerReplyTimeout(uint32_t budget, uint32_t waits);

// Replaces a logger reply code by the id of its message (0 for 13, done).
void LoggerReplyMessage(StorPages& page, uint32_t& code);

// Page 15 and its parts.
uint32_t EventLogger(StorPages& page);
uint32_t EventLoggerActions(StorPages& page, int32_t& goOn);
uint32_t QueryLoggerStatus(StorPages& page, char version[5]);
uint32_t StopEventLoggerRequest(StorPages& page);
uint32_t StartEventLoggerRequest(StorPages& page);
uint32_t ClearEventLogRequest(StorPages& page, uint32_t& code);

// Page 16.
uint32_t ViewELog(StorPages& page);

// Page 17, and what the adapter diagnostics share of it.
uint32_t AnalyseELog(StorPages& page);
// Writes the table of the report's devices (only those of the 8-character
// adapter serial when one is given; then, in mode 0, under page 18's title)
// with checkboxes to fix them in mode 1. The number of devices; 0 when none
// was found and nothing was written.
uint32_t WriteAnalysisReport(StorPages& page, const char* report, const char* adapterSerial, int32_t mode);
uint32_t FixSelectedEvents(StorPages& page);
// year * 10000 + month * 100 + day of a report date: "13/12/1999" (day,
// month, year) or "13 Dec 1999".
uint32_t DateValue(const char* date);

// One SRN of one device in the report, with its first and last occurrence.
struct SRNEvns {
  SRNEvns(const std::string& srn, const std::string& date, const std::string& time);
  void AddOccurrence(const std::string& date, const std::string& time, uint32_t day);

  std::string srn;  // 5 characters
  std::string firstDate, firstTime, lastDate, lastTime;
  uint32_t firstDay = 0, lastDay = 0;
  uint32_t count = 1;
};

// One device of the report with its SRNs in SRN order.
struct AnalysedEvns {
  void AddSrn(const std::string& srn, const std::string& date, const std::string& time);

  std::string key;          // the device field: a serial of 15 characters, an enclosure's 16
  std::string fixKey;       // what Fix names the device by: the key, or an enclosure's id
  std::string enclosureId;  // up to 4 characters; empty without one
  uint8_t slot = 0;         // 1..16; 0 when absent or out of range
  std::vector<SRNEvns> srns;
};

// The devices of a report in key order (only those whose key begins with the
// adapter serial when one is given).
std::vector<AnalysedEvns> ReadAnalysisReport(const char* report, const char* adapterSerial);
// The report's lines from the form the adapter diagnostics receive it in:
// its words, each followed by a line feed (`size` bytes, or up to a NUL).
std::string ReportFromWords(const char* words, size_t size);

// Page 22 and its parts.
uint32_t ELogModifyCtrlFile(StorPages& page);
uint32_t ControlFileActions(StorPages& page, int32_t& goOn);
uint32_t WriteControlFileRequest(StorPages& page);
bool IsSrnChar(char c);
