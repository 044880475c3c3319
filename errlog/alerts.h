// Alerts after a logged event: the alert command (flag 1) and the SNMP pipe
// (flag 2); POPUP patterns of the control file; the predictive-failure file;
// message boxes on threads of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ctrlfile.h"
#include "logrecord.h"

void RaiseAlert(const LogRecord& record, const char* kind, unsigned level, uint8_t alertFlags);
// 1 with the pattern's level on a match, else 0. `data` is the record's
// event data (record byte 25 on).
int MatchPopupFilter(uint8_t eventType, const uint8_t* data, uint8_t deviceKind,
                     const std::vector<PopupPattern>& patterns, unsigned* level);

// The alert command's argument vector and its one-line form (for the box).
std::vector<std::string> AlertCommandArgs(const std::string& text, const std::string& srn, unsigned level,
                                          uint8_t deviceKind, const char* kind, uint8_t eventType);
std::string AlertCommandLine(const std::vector<std::string>& args);
// Runs the command found along PATH, without a shell; its exit status, or
// -1 when it could not be run.
int RunAlertCommand(const std::vector<std::string>& args);

void RecordPfaEvent(const LogRecord& record);
int PfaRecordReport(const char serial[kSerialLength], const char* timeText);

// Message boxes on threads of their own: at most one single box and three
// multiple boxes at a time; a request beyond that is dropped. Gives true
// when the box was started.
bool ShowPopup(const std::string& text, uint32_t style, int multiple);
void ShowPopupText(const std::string& text);
// For tests and the exit path: waits until no box thread runs.
void WaitForPopups();
