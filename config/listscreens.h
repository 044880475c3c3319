// The adapter list, the adapter menu and the adapter VPD screen.
#pragma once

#include <cstdint>
#include <string>

#include "engine.h"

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
