// The back-end as a client of the event logger: requests put into the
// driver's proxy event queue and paired with the logger's replies within a
// wait budget in seconds, the start of the logger service, the temporary
// files that carry the analysis and view texts, and the request handlers
// that use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "errlog/logrecord.h"
#include "errlog/requestid.h"

// Statuses of the logger requests.
constexpr uint32_t kStatusTempName = 111;     // no memory for the temporary file name
constexpr uint32_t kStatusSubCommand = 113;   // a sub-command the client does not send
constexpr uint32_t kStatusWorkingDir = 115;   // no temporary file can be made in the working directory
constexpr uint32_t kStatusNoAnswer = 4070;    // the logger did not answer within the budget
constexpr uint32_t kStatusForeignItems = 4071;  // 30 items of other clients skipped without the reply

// The longest wait budget honoured; a larger one is taken as this.
constexpr uint32_t kMaxLoggerWait = 3600;
// Items of other clients read past before the client gives up.
constexpr int kMaxForeignItems = 30;
// How far back the analyses look, in hours.
constexpr uint32_t kAnalysisHours = 24;
// The analysis's answer when it wrote a report (records analysed into SRNs).
constexpr uint32_t kAnswerReport = 1;
// The reply type of a request that gets none (stop).
constexpr int32_t kNoReply = -1;

// One record of the proxy event queue as the logger's clients fill it:
// function type at 0, request id at 4, request data (or, in a reply, the
// reply code) from 8.
struct LoggerRequest {
  uint8_t bytes[kLoggerRequestSize] = {};

  // A request of the function type with a fresh request id, its data zero.
  static LoggerRequest Make(int32_t function);
  int32_t Function() const;
  uint32_t Id() const;
  // A reply's code word (the running reply's four version characters).
  uint32_t Code() const;
  void PutU32(uint32_t at, uint32_t value);
  // Copies `text` with its NUL from `at`; false (nothing copied) when it and
  // its NUL would not end inside the part of the record that comes back.
  bool PutName(uint32_t at, const std::string& text);
};

// A request id no other request of this process carries, and unlikely to be
// another client's: two requests in one second are told apart.

// The reply type of a request's function type; kNoReply for stop and for
// function types that are not requests.
int32_t ExpectedReplyType(int32_t function);

// Builds the request of `subCommand` (value A: analysis type for 2, direction
// for 3; value B: hours back for 2; `time`: reference time for 2 and 3, now
// when 0; `text`: report or output file for 2 and 3, device key for 4,
// control file for 9), sends it and sets `answer`: on status 0 the reply's
// code word, otherwise the last queue status word of the read. 113 for a
// sub-command that is not sent; 115 for a file name too long for the record.
uint32_t EventLoggerRequest(int32_t subCommand, uint32_t valueA, const std::string& text, uint32_t valueB,
                            uint32_t time, uint32_t* answer, uint32_t budget);
// Puts the request and reads the queue for the reply of `expectedType` with
// the request's id: 0 with the reply's 128 bytes in `reply`, the put's
// transaction result (stop only), 4070 or 4071. `queueStatus` receives the
// last queue status word (the delivered item's number, 0 when none came).
uint32_t SendLoggerRequest(const LoggerRequest& request, LoggerRequest* reply, int32_t expectedType,
                           uint32_t* queueStatus, uint32_t budget);
// Starts the logger service; 0 (whether or not it reached RUNNING within 6
// seconds) or the error number of the failing call.
uint32_t StartEventLogger();

// Working-directory limits of the temporary files: the name must end inside
// the request's field (107 characters for the analysis, 111 for the view).
constexpr size_t kAnalysisDirMax = 94;
constexpr size_t kViewDirMax = 98;
// Creates "<working directory>/SSA<n>.tmp" holding one blank, for a number n
// below 100000 not yet in use. 0 with its name; 115 when the working
// directory cannot be read, is longer than `dirMax` or no name is free.
uint32_t MakeTempFile(std::string& name, size_t dirMax);

// The keys of a fix request's key list (its text up to the NUL or `length`):
// each up to the next '.' or the end of the text, at most 15 characters (the
// character after 15 is taken as the separator).
std::vector<std::string> SplitFixKeys(const char* text, size_t length);
