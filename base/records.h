// Records that several request handlers write, and the routines they share:
// the adapter address of a request, the SSA root, and the failure status
// read from an adapter's or a node's error registers.
#pragma once

#include <cstdint>

#include "base/requests.h"
#include "ssalibrary/address.h"

class Adapter;
class Node;
class SSA;

// Byte-packed reply records: sizes and offsets of their fields.
namespace rec {
constexpr uint32_t kNodeRecord = 24;
constexpr uint32_t kNodeNumber = 0, kBusSlot = 4, kAdapterCount = 20;

constexpr uint32_t kAdapterRecord = 88;
constexpr uint32_t kRemoteUid = 0, kIsLocal = 8, kUnusable = 12, kSerialNumber = 14, kLocalInfo = 23,
                   kHasFastWrite = 27, kMaster = 31, kLevelCode = 32, kSicPorts = 36;
constexpr uint32_t kSicPortRecord = 13;

// ResourceRecord (104 bytes).
namespace res {
constexpr uint32_t kSize = 104;
constexpr uint32_t kCapacity = 0, kBlockSize = 4, kDiskAccess = 8, kDiskNumber = 12, kTypeCode = 16, kUsage = 20,
                   kFastWriteState = 24, kHasBootRecord = 28, kSerial = 32, kListBytes = 48, kParentSerial = 53,
                   kParentUsage = 69, kPoolId = 73, kPoolListNumber = 74, kOwnerSerial = 75, kDriveLetters = 84;
// A hot-spare pool in a record's place: its pool information at kSerial.
constexpr uint32_t kPoolLetter = 33, kPoolNumber = 34, kPoolFlags = 35, kPoolMinimum = 36, kPoolConfigured = 40,
                   kPoolHotspares = 44;
}  // namespace res
}  // namespace rec

void MakeAdapterAddress(uint32_t node, uint32_t local, const uint8_t uid[8], AdapterAddress& out);

// The root with or without filters, with every adapter the nodes see or
// with their own adapters only; null when it cannot be built (111).
SSA* NewSsaRoot(int32_t loadFilters, bool localOnly = false);
void DeleteSsaRoot(SSA* root);

// The status of an adapter or node that cannot be used: 210 with Detail and
// Extra from its error registers when it reports itself failed, else 202.
RequestStatus GetAdapterFailureStatus(Adapter& adapter);
RequestStatus GetNodeFailureStatus(uint32_t nodeNumber);

// Fills one adapter record at `out` (88 zeroed bytes) and, for a local
// adapter whose bus and slot answer, the node record's BusSlot values.
// `master` is the node's master (or null). `detail` adds the fields that the
// adapter view shows (fast-write filter, SIC port states).
void FillAdapterRecord(Adapter& adapter, const Adapter* master, uint8_t* nodeRecord, uint8_t* out, bool detail);
