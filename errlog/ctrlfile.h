// The logger's control file "evnctrlf.txt": log file name and size, alert
// flags and the POPUP patterns per event type. The reader is a character
// state machine that reports the first error with its row and column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logresult.h"
#include "logrecord.h"

// Alert flags.
constexpr uint8_t kAlertCommand = 1;    // "Vantrel": the alert command
constexpr uint8_t kAlertSnmp = 2;       // "SNMP": the SNMP pipe
constexpr uint8_t kAlertReserved = 4;   // counted as an alert flag by the worker
constexpr uint8_t kLinkSpeedCheck = 8;  // "LINKSPEEDHEALTHCHECK"

constexpr size_t kLogNameMax = 50;

struct PopupPattern {
  char pattern[5];  // upper-case hexadecimal digits or '?'
  uint8_t level;    // 0..7
};

struct LoggerConfig {
  std::string logFileName;
  int32_t logSize = 0;  // bytes
  uint8_t alertFlags = 0;
  uint16_t nonEmptyLists = 0;
  std::vector<PopupPattern> popups[kEventTypeCount];
};

struct CtrlFileResult {
  int row = 0;
  int column = 0;
  int code = 0;  // 0, -1..-16, or a positive error number of the file
};

// Finds the file along PATH, empties the lists, the name and the flags, and
// parses it into `config`.
void ReadControlFile(const std::string& name, LoggerConfig& config, CtrlFileResult& result);
// The same on a text, for the tests.
void ParseControlText(const std::string& text, LoggerConfig& config, CtrlFileResult& result);
int AddPopupEntry(const char pattern[5], int typeIndex, LoggerConfig& config);
void AdoptLoggerConfig(LoggerConfig& current, LoggerConfig& fresh);
// Reads `name` and switches to it; `allowedPath` is the control file the
// logger was started with: only that file may be reloaded (empty: any).
LogResult ReloadControlFile(const std::string& name, LoggerConfig& current, const std::string& allowedPath);

// The message-box text for a failure of the control file `name`.
std::string ControlFileErrorText(const CtrlFileResult& r, const std::string& name);
void PopupCtrlFileError(const CtrlFileResult& r, const std::string& name);
