// The adapter list, the adapter menu and the adapter VPD screen.
#pragma once

#include <cstdint>
#include <string>

#include "engine.h"
#include "queue.h"

struct OperatingData;

// Items of the adapter menu; a filter's item id is its letter.
enum : int32_t {
  ForeignDiskItem = 1,
  AttachDetachDiskItem = 2,
  UnownedDiskItem = 3,
  ConcurrentDiagnosticsItem = 20,
  NonConcurrentDiagnosticsItem = 21,
  AdapterVpdItem = 22,
  DiskServiceAidsItem = 23,
  RejectedDiskItem = 'W',
  HotSpareDiskItem = 'Y',
};

// One entry of the event-log analysis report: its texts in report order
// (the first, the device id, ..., the fifth).
struct ReportEntry {
  QUE links;
  char texts[5][128];
};

// An entry's fifth text starts with its SRN; for a disk in an enclosure the
// logger adds the enclosure's ID and the slot, for an enclosure its ID, each
// behind a '|'. Gives the SRN, and in `place` where the device sits in
// words ("DRW1 slot 2"), empty when the line names no place.
std::string ReportSrn(const ReportEntry& entry, std::string* place);

struct ReportList {
  QUE queue;
  int32_t count;
};

// Items of the event-log menu.
enum : int32_t {
  AnalyseLogItem = 15,
  ViewLogItem = 16,
  TerminateLogItem = 17,
  ModifyProxyTimeoutItem = 18,
};

// The logger state the event-log action keeps for one visit of its menu.
enum : uint8_t { LoggerStateUnknown = 1, LoggerRunning = 2, LoggerStopped = 3 };

constexpr uint32_t PromptDelete = 0x40;

// The name of a filter as the screens show it.
std::string FilterName(char letter);

// Builds the adapter entries when the screen is built anew.
int ShowAdapterList(OperatingData* data);
void RemoveAdapterListScreen();
// The menu of the current adapter: the filters it has.
int ShowAdapterMenu(ScreenRecord* record, bool rebuild);
void RemoveAdapterMenu();
int ShowAdapterVpdScreen(ScreenRecord* record, const char* vpdText);
void RemoveAdapterVpdScreen();
// A report row longer than a menu line is cut to it.
int ShowReportList(ScreenRecord* record, ReportList* list, bool rebuild);
void RemoveReportList();
// 1 shown, 2 failure. While the state is unknown, `loggerRuns` is asked.
int ShowEventLogMenu(ScreenRecord* record, uint8_t* loggerState, bool (*loggerRuns)());
void RemoveEventLogMenu();
