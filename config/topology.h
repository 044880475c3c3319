// The two loops of an adapter as lists of devices in loop order, from the
// device next to port 1 of a SIC to the device next to its port 2. Disks
// are placed by the hop counts of their hardware inquiry; the positions
// they leave open are asked of the adapter's topology request.
#pragma once

#include <cstdint>

#include "queue.h"

struct OperatingData;
struct CfgList;

constexpr uint8_t kHopUnknown = 255;
constexpr uint8_t kWalkToEnd = 127;

// Service states of a disk on the topology screen.
enum : uint8_t {
  ServiceNormal = 1,
  ServiceFormatting = 2,
  ServiceCertifying = 3,
  ServiceWrapped = 4,
  ServiceDiagnostics = 5,
  ServiceInitialising = 6,
};

struct TopologyItem {
  QUE links;
  char SerialNumber[16];
  char* displayName;  // SerialNumber, or the item's own copy while short names are on
  uint8_t hop1;       // hops from port 1 of its SIC, kHopUnknown when not known
  uint8_t hop2;       // and from port 2
  uint8_t hardwareStatus;
  uint8_t serviceState;
  uint8_t flashMark;
  uint8_t disk;
  uint8_t identifiedAdapter;
};

struct TopologyList {
  QUE queue;
  int32_t count;
};

void InitTopologyList(TopologyList* list);
void EmptyTopologyList(TopologyList* list);

// 0, or -1 after "TopologyUnavailable" (both lists left empty). Wrapped
// disks are unwrapped first, except the one named by `serviceMode` (a
// 15-character serial, or null). A disk that no port reaches is in neither
// list.
int BuildTopologyLists(OperatingData* data, uint32_t node, TopologyList* sicA, TopologyList* sicB,
                       const char* serviceMode = nullptr);
// Puts a disk into the list of the SIC its known counts name: 0, or -1
// ("TopologyError") when they name none or both.
int PlaceDisk(TopologyItem* item, uint8_t a1, uint8_t a2, uint8_t b1, uint8_t b2, TopologyList* sicA,
              TopologyList* sicB);
// Asks the adapter for the devices between the disks of one SIC's list:
// 0 or -1.
int FillGaps(const CfgList* adapters, uint32_t node, uint8_t sic, TopologyList* list);
// The service state a disk's state code stands for.
uint8_t ServiceStateOf(uint8_t stateCode);
// 8 when a disk's service state changed since the lists were built, else 1.
int RefreshServiceStates(OperatingData* data, uint32_t node, TopologyList* sicA, TopologyList* sicB);
