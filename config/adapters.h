// The adapters of the host: node records found by probing node numbers,
// adapter entries for the local adapters and the remote ones on their loops,
// the master of a pair, and the adapter-list and adapter-menu actions.
#pragma once

#include <cstdint>
#include <string>

#include "adapterrecords.h"

struct OperatingData;

constexpr uint32_t kFirstNode = 11;
constexpr uint32_t kLastNode = 63;
constexpr uint32_t kLastSickNode = 28;
constexpr uint32_t kPeerIdsBytes = 256;
constexpr uint32_t kMaxPeerIds = kPeerIdsBytes / 8;

// Empties the adapter list and probes the node numbers; 0, or -1 when a
// record could not be had.
int BuildNodeList(OperatingData* data);
// 3/1/1: the node information; 0 when it answered.
int ReadNodeInformation(uint32_t nodeNumber, uint8_t info[8]);
NodeRecord* BuildNodeRecord(uint32_t nodeNumber);
// The sum of the remote passes' results, or -1 on an allocation failure.
int BuildAdapterEntries(CfgList* adapterList);
int RemotePass(NodeRecord* node, int32_t* nextOrdinal);
int ChooseMaster(NodeRecord* node);
AdapterEntry* FindEntry(CfgList* adapterList, int32_t ordinal);
// Whether any node holds adapter entries.
bool HasAdapterEntries(CfgList* adapterList);
void DropAdapterEntries(CfgList* adapterList);
void FreeNodeList(CfgList* adapterList);

// The type bits from the level code at VPD offsets 87 and 88.
uint16_t AdapterTypeFromVpd(const uint8_t* vpd);
// The 8 characters of the first "*SN" keyword of the 256 VPD bytes, or "".
std::string SerialFromVpd(const uint8_t* vpd);
// The line of an entry in the adapter list. A remote entry is aligned
// under the bus-and-slot column of the last local entry shown.
std::string EntryDisplayText(const AdapterEntry* entry);
std::string NodeDescription(uint32_t nodeNumber);

int SetMaster(OperatingData* data, int32_t ordinal);
int AdapterListAction(OperatingData* data);
int AdapterMenuAction(OperatingData* data, int32_t ordinal);
