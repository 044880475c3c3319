// The logger's worker: reads the proxy event queue item by item, logs
// adapter events in the binary event log, analyses and alerts, answers the
// requests of the logger's clients, and once an hour sends the asynchronous
// health check to every node number.
#pragma once

#include <cstdint>
#include <string>

#include "ctrlfile.h"
#include "logresult.h"

// The worker's configuration and its control file (only the worker uses
// them).
extern LoggerConfig g_Config;
std::string LoggerControlFile();

// What ends the process in ExitLogger (by default _Exit(0) after flushing);
// tests install a hook that returns.
void SetLoggerExitHook(void (*hook)(int code));

// Start-up steps of the worker: messages, control file, the stop request
// for an earlier instance, SNMP, the log and its check. False when the
// worker must end (ExitLogger has run). `firstWanted` receives the first
// sequence number to read.
bool LoggerStartup(const char* controlFile, int32_t* firstWanted);

enum ItemOutcome { kItemContinue, kItemExit };
// One result of the queue read with its item: logs, analyses, answers.
// `sequence` is the number of the next item wanted.
ItemOutcome HandleLoggerItem(int32_t readResult, uint8_t kind, uint8_t item[136], int32_t* sequence);
// The hourly pass when it is due (seconds of run time).
void LoggerHourlyPass();

// The worker thread's body. `ready` is called once the start-up is done and
// the worker reads the queue. Returns after a STOP (RequestLoggerStop) once
// the current item is done, the log is closed and the adapters are closed.
void LoggerThread(const char* controlFile, void (*ready)() = nullptr);
void RequestLoggerStop();
bool LoggerStopRequested();

void ExitLogger(int show, int snmp);
// Called by ExitLogger just before the process ends, with 0 when the logger
// was asked to end (a stop request) and otherwise the error that ended it:
// the failed proxy read's result, or the code of the message file, control
// file or log that failed (1 where there is none). The service reports it.
void SetLoggerEndReport(void (*report)(int32_t error));
void LoggerCleanup();
// After a failed check: 1 when a fresh log was started.
int RecoverLogFile(LogResult check);
// Checks the log just opened; a damaged one is set aside and a fresh log
// started (RecoverLogFile). False when no usable log is open.
bool CheckOpenedLog();

// The serial of an event is logged only when it is printable: 8 characters
// for an adapter, else 15.
bool ValidateSerial(const uint8_t* serial, uint8_t deviceKind);

std::string IpnErrorText(int32_t result);
void PopupIpnError(int32_t result);
std::string LogErrorText(LogResult r, uint32_t time, bool synchronous);
void PopupLogError(LogResult r, uint32_t time, bool synchronous);
// The result of appending a record of the given time to the log. The first
// record a failure loses shows the log error box; the ones it loses after
// that are counted and told in one box ("N records lost since ..."): when
// the log takes a record again or fails another way, at most once an hour
// while the failure lasts, and when the logger ends
// (TellLostRecordsAtEnd).
void ReportAppend(LogResult r, uint32_t time);
void TellLostRecordsAtEnd();

// Resets the worker's state between tests.
void ResetLoggerForTest();
