// The logger's own picture of the drawer enclosures: which enclosure and slot
// each disk sits in (read from the SES pages of the disks that provide
// enclosure services), stamped on every logged disk event; and the enclosure
// status changes the adapters report, turned into one record and one alert
// per failed component.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "logrecord.h"

constexpr int kEnclosureSlots = 16;
constexpr uint8_t kNoSlot = 0xFF;
// How long a refreshed map is used, and how long an enclosure's faults,
// once logged, are not logged again.
constexpr uint64_t kEnclosureMapSeconds = 300;
constexpr uint32_t kEnclosureRepeatSeconds = 2;

struct EnclosureMapEntry {
  uint8_t logicalId[8] = {};
  char enclosureId[4] = {};
  char slots[kEnclosureSlots][kSerialLength] = {};  // disk serials; empty = zero
};

using FaultItem = std::array<uint8_t, 3>;  // {0x08, 0x02, component code}

struct EnclosureReport {
  uint8_t logicalId[8] = {};
  char enclosureId[4] = {};
  uint32_t time = 0;
  std::vector<FaultItem> faults;
};

// ---- adapter commands of the enclosure code --------------------------------
// 2/101/6 on the node's adapter.
bool IsFilterPresent(uint32_t node, char letter);
// The 15-character serials of filter 'D' of a node.
std::vector<std::string> LoadDiskSerials(uint32_t node);
bool IsSesDisk(uint32_t node, const std::string& serial);
// 2/32/1: the device value of a disk, or false.
bool LocateDeviceBySerial(uint32_t node, const std::string& serial, uint32_t* device);
// The node (11..48) that locates the device; 1 found, else 0.
int FindNodeOfDevice(const char serial[kSerialLength], uint32_t* node);
// Reads SES page `page` of the located device into `buffer` (zeroed for the
// page's length first): opens it, sends the command up to 3 times and closes
// it. Gives the transaction class of the last command.
int SesPassThrough(uint8_t operation, uint8_t page, uint8_t* buffer, uint32_t node, uint32_t device);
uint32_t LoggerSesPageLength(uint8_t page);
// The slot (1..16) whose element in page 2 reports; 0 when none does.
int FindReportingSlotIndex(const uint8_t* page2);
// The fault items of a status page 2, in the order they are logged.
std::vector<FaultItem> CollectEnclosureFaults(const uint8_t* page2);

// ---- the map -----------------------------------------------------------------
void RefreshEnclosureMap();
// 0 with the disk's enclosure ID and slot (1..16); 1 with four zero bytes
// and slot 0xFF when the disk is in no enclosure of the map. Refreshes the
// map first when it is due.
int LookupEnclosureSlot(const char serial[kSerialLength], char enclosureId[4], uint8_t* slot);
void FreeEnclosureMap();
const std::vector<EnclosureMapEntry>& EnclosureMap();

// ---- enclosure events ----------------------------------------------------------
// Whether an adapter event's data announce an enclosure status change.
bool IsEnclosureEvent(const uint8_t* data);
// The number of records logged for the event's enclosures; 0 when it is no
// enclosure event or nothing was logged (the caller then logs it itself);
// kEnclosureEventRepeated when nothing was logged because the faults of its
// enclosures were logged within the last 2 seconds (nothing is to be logged).
constexpr int kEnclosureEventRepeated = -1;
int HandleEnclosureEvent(const LogRecord& record, uint8_t alertFlags);
// Resets the map and the reports between tests.
void ResetEnclosureStateForTest();
