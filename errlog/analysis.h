// Event analysis: turns logged events into service request numbers (SRNs).
// A record is a finding when its kind of event is reported directly, or when
// the same SRN came often enough from the same device within the window.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "logrecord.h"
#include "logresult.h"
#include "platform/atomicfile.h"

struct SrnCounter {
  uint8_t key[3];
  uint16_t count;
};

struct ReportingUnit {
  bool hasSerial = false;
  char serial[kSerialLength] = {};
  std::vector<SrnCounter> counters;
};

struct TypeEntry {
  uint8_t type = 0;
  std::vector<ReportingUnit> units;  // types with a priority
  std::vector<SrnCounter> counters;  // types without
};

struct AnalysedDevice {
  std::string key;  // 15-character serial, or an enclosure's 8-byte identifier
  uint8_t priority = 14;
  std::vector<TypeEntry> types;
};

struct AnalysisState {
  std::vector<AnalysedDevice> devices;              // in the order met
  std::unordered_map<std::string, size_t> byKey;    // index into devices
};

struct AnalysisRequest {
  int32_t type = 2;      // 0, 1 or 2
  uint32_t refTime = 0;  // seconds since 1970
  int32_t hours = 24;
  std::string reportFile;  // empty: count only
};

int CountAnalysisRecord(const LogRecord& record, int analysisType, AnalysisState& state);
void FreeAnalysisState(AnalysisState& state);
// A client's analysis: a walk of the whole log.
LogResult AnalyseLog(const AnalysisRequest& request);
// 1 when the analysis found the new event's device and type among its
// findings (and raised a fault alert for it). Findings of other devices do
// not count: they must not silence the POPUP patterns of this event.
int AnalyseEvent(const LogRecord& record, uint8_t alertFlags);
// Whether that analysis finds such a finding, without the alert: from the
// records the log's index finds for it (those of the event's device and
// type, and of the device's more important types, within the window), and
// by a walk of the whole log. The walk is what the index saves; it stays as
// the reference the index is tested against, and answers when the log
// cannot be read whole.
bool EventFinding(const LogRecord& current);
bool EventFindingByWalk(const LogRecord& current);
// The SRN as alerts show it, and as reports and the view show it.
std::string FormatSrn(const LogRecord& record);
// The device kind is data[3] (record byte 28).
std::string FormatReportSrn(const uint8_t* data, uint8_t eventType);

// Shared by the report and the view.
std::string FormatLogTime(uint32_t time, size_t limit = 100);
const char* DeviceWord(const LogRecord& record);
// Starts an output file named by a client: names with ".." are refused and
// links are not followed; only a regular file is written, and it is replaced
// only when the new content is committed whole. False with errno.
bool CreateClientFile(const std::string& name, plat::AtomicFile& file);
